#pragma once
// CLeftView: the navigation tree in the left pane of the main frame. It lists
// the console's modules as a fixed tree (only the root item before a login),
// creates each item's view on first selection, swaps it into the right pane
// with its toolbar, destroys the transient views when another item is shown,
// and records the user's choices for back and forward. UI thread only.

#include "console/frame/NavItems.h"

#include <QPointer>
#include <QTreeWidget>

#include <array>

class CNavView;
class CMainFrame;

class CLeftView : public QTreeWidget {
    Q_OBJECT
public:
    explicit CLeftView(CMainFrame* frame, QWidget* parent = nullptr);

    // Inserts the root item "Tessaron" (slot 0, with its navigation icon) and sets the
    // tree's indentation; it selects nothing and shows no view (the frame shows the welcome
    // view itself; BuildTree adds the module items after a login).
    void OnInitialUpdate();
    // After a login: starts the collector poller, inserts the module items,
    // expands the groups and selects "Filters" (tab 1 of its view).
    void BuildTree();
    // At log-off, reload, restore and close: shows the intro view, destroys
    // every module view and leaves only the root item; stops the poller.
    void ResetTree();
    // Shows the view of a slot, creating it on first use.
    void ShowItemView(int slot, const QString& text);
    // Selects the item and shows its view without touching the back/forward history.
    void SelectItem(QTreeWidgetItem* item);

    QTreeWidgetItem* InsertNavItem(QTreeWidgetItem* parent, const NavItem& item);
    QTreeWidgetItem* ItemOfSlot(int slot) const;
    CNavView* ViewOfSlot(int slot) const;
    int CurrentSlot() const { return m_current; }
    int SlotCount() const { return m_count; }
    // Handles that other views jump to.
    QTreeWidgetItem* FiltersItem() const { return ItemOfSlot(15); }
    QTreeWidgetItem* FilesItem() const { return ItemOfSlot(17); }
    QTreeWidgetItem* RequesterItem() const { return ItemOfSlot(21); }
    QTreeWidgetItem* ChartItem() const { return ItemOfSlot(24); }
    QTreeWidgetItem* SummaryItem() const { return ItemOfSlot(32); }

    // Back and forward (commands 10196 and 10197 of the frame).
    void GoBack();
    void GoForward();

private:
    void OnSelChanged(QTreeWidgetItem* current);
    CNavView* CreateView(int slot);
    bool IsTransient(CNavView* view) const;

    struct Slot {
        const NavItem* item = nullptr;
        QPointer<CNavView> view;
        QTreeWidgetItem* handle = nullptr;
    };
    CMainFrame* m_frame;
    std::array<Slot, kNavSlotCount> m_slots;
    int m_count = 0;
    int m_current = 0;
    bool m_programmatic = false;
};
