#pragma once
// CCollectorDlg: "Collector New" / "Collector Edit" (dialog 250): name, IPv4
// address, comment and location of a Collector_List entry. Its checks and
// writes are CollectorDialogModel's. GUI thread only.

#include "console/collectors/CollectorDialogModel.h"

#include <QDialog>

#include <memory>
#include <string>

class QLineEdit;

class CCollectorDlg : public QDialog {
    Q_OBJECT
public:
    // `name` empty: a new collector.
    CCollectorDlg(const EnvironmentContext& context, const QString& caption, const std::string& name,
                  QWidget* parent = nullptr);
    ~CCollectorDlg() override;
    void OnOK();
    void OnHelp();

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* AddressEdit() const { return m_address; }
    QLineEdit* CommentEdit() const { return m_comment; }
    QLineEdit* LocationEdit() const { return m_location; }

private:
    std::unique_ptr<CollectorDialogModel> m_model;
    QLineEdit* m_name;
    QLineEdit* m_address;
    QLineEdit* m_comment;
    QLineEdit* m_location;
};

// Runs the dialog modally; the caller redraws its list whatever the result.
int RunCollectorDialog(QWidget* owner, const QString& caption, const std::string& name);
