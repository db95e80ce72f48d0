#pragma once
// CServices: the view of "Services": the catalogue of service names and ports
// of "services.gcf" ("Name", "Port", "Description"), with New, Edit and Delete
// (toolbar 10176: 10177-10179, context menu, double click, Delete key) through
// CServiceDlg. Every change is written to the file at once. UI thread only.

#include "console/admin/ServicesCatalog.h"
#include "console/frame/ui/CNavView.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QTableWidget;

class CServiceDlg : public QDialog {
    Q_OBJECT
public:
    CServiceDlg(ServicesCatalog& catalog, const std::string& name, QWidget* parent = nullptr);

    ServiceEdit& Edit() { return m_edit; }
    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* DescriptionEdit() const { return m_description; }
    QLineEdit* OtherPortEdit() const { return m_otherPort; }
    QLineEdit* OtherNameEdit() const { return m_otherName; }
    QListWidget* OtherPorts() const { return m_otherPorts; }
    QListWidget* OtherNames() const { return m_otherNames; }

    void OnAddName();
    void OnAddPort();
    void OnDeleteName();
    void OnDeletePort();
    void OnOK();

private:
    void ShowLists();

    ServiceEdit m_edit;
    QLineEdit* m_name;
    QLineEdit* m_port;
    QLineEdit* m_otherPort;
    QLineEdit* m_otherName;
    QLineEdit* m_description;
    QListWidget* m_otherPorts;
    QListWidget* m_otherNames;
};

class CServices : public CNavView {
    Q_OBJECT
public:
    explicit CServices(QWidget* parent = nullptr);
    ~CServices() override;

    void OnInitialUpdate() override;
    void OnUpdate() override;
    bool OnRoutedCommand(int op, const std::string& arg) override;

    void FillList();
    // 10177 New, 10178 Edit, 10179 Delete.
    void DoCommand(int id);
    QMenu* ContextMenu();
    QTableWidget* List() const { return m_list; }
    // The note above the list that says the services file could not be read (hidden otherwise).
    QLabel* DamageNote() const { return m_damageNote; }
    ServicesCatalog& Catalog() { return *m_catalog; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnColumnClick(int column);
    void Sort();

    void ShowDamage();

    QTableWidget* m_list;
    QLabel* m_damageNote;
    bool m_damageSaid = false;
    std::unique_ptr<ServicesCatalog> m_catalog;
    int m_sortColumn = 1;
    bool m_ascending = false;
};
