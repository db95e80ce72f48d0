#pragma once
// The equipment dialog (resource 175): "Equipment New" or "Equipment Edit"
// with the name, the type choice, the IP address, the Syslog port, the
// comment and the location, and the Test button that pings the typed address
// off the GUI thread under the wait cursor. Its checks and writes are
// env::EquipmentDialogModel's. GUI thread only.

#include "console/Environment/EnvironmentDialogModels.h"

#include <QDialog>

#include <memory>
#include <string>

struct HostFormFields;
class QComboBox;
class QLineEdit;
class QPushButton;

class CEquipmentDlg : public QDialog {
    Q_OBJECT
public:
    // New mode without a name, edit mode with the entry's name.
    CEquipmentDlg(const EnvironmentContext& context, bool edit, const std::string& name, QWidget* parent = nullptr);
    ~CEquipmentDlg() override;

    void OnOK();
    void OnTest();
    void OnHelp();
    // The entry's name (the new one after an accepted rename).
    std::string Name() const;

    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* TypeCombo() const { return m_type; }
    QLineEdit* AddressEdit() const { return m_address; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* CommentEdit() const { return m_comment; }
    QLineEdit* LocationEdit() const { return m_location; }
    QPushButton* TestButton() const { return m_test; }

private:
    env::EquipmentForm Form() const;
    HostFormFields Fields() const;

    const EnvironmentContext& m_context;
    std::unique_ptr<env::EquipmentDialogModel> m_model;
    QLineEdit* m_name;
    QComboBox* m_type;
    QLineEdit* m_address;
    QLineEdit* m_port;
    QLineEdit* m_comment;
    QLineEdit* m_location;
    QPushButton* m_test;
};

// Runs the new dialog; its result.
int ShowEquipmentNewDialog(QWidget* owner);
// Records Modify, runs the edit dialog; `name` receives the new name after a rename.
int EditEquipment(QWidget* owner, std::string& name);
