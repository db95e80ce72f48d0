#pragma once
// CEquipListView: the view of "Equipments". Two tabs, "List " with the
// equipment of Equip_List and "Type " with the equipment types of Admin_List,
// each row with its icon, rows the profile may only view in red-orange; new,
// edit, delete (toolbar, popup, double click, Delete key) and, for equipment,
// the reachability test of the host status cache. Every show, command and
// dialog end refills the list from the configuration. GUI thread only.

#include "console/frame/ui/CNavView.h"

#include <string>

class QTabBar;
class QTableWidget;

class CEquipListView : public CNavView {
    Q_OBJECT
public:
    explicit CEquipListView(QWidget* parent = nullptr);
    ~CEquipListView() override;

    void OnInitialUpdate() override;
    void OnUpdate() override;
    void SelectTab(int index) override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    std::string SelectedName() const override;
    int SelectedRow() const override;

    void RefreshEquipmentList(int row);
    void RefreshEquipmentTypeList(int row);
    // 0 edit, 1 delete, 2 reachability test of the selected equipment.
    void OnEquipmentAction(int action);
    // 0 edit, 1 delete of the selected equipment type.
    void OnEquipmentTypeAction(int action);
    void ShowTab(int index);
    // A command of a list's popup menu (138, 1309, 1300, 32789; 32793, 32794, 32795).
    void OnPopupCommand(int command);
    void OnColumnClick(QTableWidget* list, int column);

    int CurrentTab() const;
    QTabBar* Tabs() const { return m_tabs; }
    QTableWidget* EquipmentList() const { return m_equipment; }
    QTableWidget* TypeList() const { return m_types; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct SortState {
        int row = 0;
        int column = 0;
        bool ascending = true;
        bool sorted = false;
    };
    void LoadToolbar();
    void ShowPopup(QTableWidget* list, const QPoint& at);
    void SelectRow(QTableWidget* list, int row);
    void SelectName(QTableWidget* list, const std::string& name);
    void ApplySort(QTableWidget* list, const SortState& state);
    int Selected(QTableWidget* list) const;
    std::string Cell(QTableWidget* list, int row, int column) const;

    QTabBar* m_tabs;
    QTableWidget* m_equipment;
    QTableWidget* m_types;
    SortState m_equipSort;
    SortState m_typeSort;
};
