#pragma once
// The gateways: CCollectorGateway, the view of "Gateways" (the gateways of
// Gateway_List with new, edit and delete from the toolbar, the popup, a
// double click and the Delete key; rows the profile may only view in
// red-orange), and CGatewayDlg, the "Gateway New" / "Gateway Edit" dialog
// (resource 246) whose checks and writes are env::GatewayDialogModel's.
// GUI thread only.

#include "console/Environment/EnvironmentDialogModels.h"
#include "console/frame/ui/CNavView.h"

#include <QDialog>

#include <memory>
#include <string>

class QLineEdit;
class QTableWidget;

class CGatewayDlg : public QDialog {
    Q_OBJECT
public:
    // `caption` "Gateway New" (no name) or "Gateway Edit" (the gateway's name).
    CGatewayDlg(const EnvironmentContext& context, const QString& caption, const std::string& name,
                QWidget* parent = nullptr);
    ~CGatewayDlg() override;
    void OnOK();
    void OnHelp();

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* AddressEdit() const { return m_address; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* CommentEdit() const { return m_comment; }
    QLineEdit* LocationEdit() const { return m_location; }

private:
    std::unique_ptr<env::GatewayDialogModel> m_model;
    QLineEdit* m_name;
    QLineEdit* m_address;
    QLineEdit* m_port;
    QLineEdit* m_comment;
    QLineEdit* m_location;
};

// Runs the dialog; nonzero after OK and after Cancel (callers then refill their list).
int RunGatewayDialog(QWidget* owner, const QString& caption, const std::string& name);

class CCollectorGateway : public CNavView {
    Q_OBJECT
public:
    explicit CCollectorGateway(QWidget* parent = nullptr);
    ~CCollectorGateway() override;

    void OnInitialUpdate() override;
    void OnUpdate() override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    std::string SelectedName() const override;
    int SelectedRow() const override;

    void FillGatewayList(int row);
    static bool DeleteGateway(const std::string& name);
    // Popup commands 32823 New, 32824 Edit, 32825 Delete; 0 when closed without a choice.
    void OnPopupCommand(int command);
    void OnDoubleClick();
    void OnDeleteKey();
    void OnColumnClick(int column);

    QTableWidget* List() const { return m_list; }
    int CurrentRow() const { return m_row; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void EditRow(int row);
    std::string Name(int row) const;

    QTableWidget* m_list;
    int m_row = 0;
    int m_sortColumn = 0;
    bool m_ascending = true;
    bool m_sorted = false;
};
