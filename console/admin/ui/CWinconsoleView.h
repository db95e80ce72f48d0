#pragma once
// CWinconsoleView: the view of "Admin": the administrators and the profiles of
// the users tree on two tabs, created, edited and deleted by the toolbar
// (32815 New, 32816 Edit, 32817 Delete), the context menus, double clicks and
// the Delete key. The rules and saves are the engine's (AdminUsers). UI thread only.

#include "console/frame/ui/CNavView.h"

#include <string>

class QMenu;
class QTabBar;
class QTableWidget;

class CWinconsoleView : public CNavView {
    Q_OBJECT
public:
    explicit CWinconsoleView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    void OnUpdate() override;
    void SelectTab(int index) override;
    bool OnRoutedCommand(int op, const std::string& arg) override;

    void FillAdministrators();
    void FillProfiles();
    void OnNew();
    void OnEdit();
    void OnDelete();
    void NewAdministrator();
    void EditAdministrator();
    void DeleteAdministrator();
    void NewProfile();
    void EditProfile();
    void DeleteProfile();

    // The context menu of a list (0 administrators: 10331-10333, 1 profiles:
    // 10334-10336); each action runs its flow.
    QMenu* ContextMenu(int tab);

    QTabBar* Tabs() const { return m_tab; }
    QTableWidget* AdministratorsList() const { return m_administratorsList; }
    QTableWidget* ProfilesList() const { return m_profilesList; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Index of the first selected row with its first column's text; -1 after
    // "No selected item" when nothing is selected.
    int GetSelectedItem(QTableWidget* list, std::string& text);
    void OnSelchangeTab(int index);
    void OnColumnClick(QTableWidget* list, int column);
    static void SizeColumns(QTableWidget* list);

    QTableWidget* m_profilesList;
    QTableWidget* m_administratorsList;
    QTabBar* m_tab;
    bool m_administratorsSortAscending = true;
    bool m_profilesSortAscending = true;
    int m_administratorsSortColumn = 0;
    int m_profilesSortColumn = 0;
    bool m_initialized = false;
};
