#pragma once
// CSummarySaveAsDlg: asks for the name and the comment of a saved summary
// (edits 1871 and 1656); Cancel empties the name. GUI thread only.

#include <QDialog>

class QLineEdit;

class CSummarySaveAsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSummarySaveAsDlg(const QString& title, QWidget* parent = nullptr);
    QString Name() const { return m_name; }
    QString Comment() const { return m_comment; }
    QLineEdit* NameEdit() const { return m_nameEdit; }
    QLineEdit* CommentEdit() const { return m_commentEdit; }

public slots:
    void accept() override;
    void reject() override;

private:
    QLineEdit* m_nameEdit;
    QLineEdit* m_commentEdit;
    QString m_name;
    QString m_comment;
};
