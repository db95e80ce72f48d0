#pragma once
// "Bookmark Rename": a new name for a bookmark class or item. UI thread only.

#include <QDialog>

#include <string>

class QLineEdit;

class CBookmarkRenameDlg : public QDialog {
    Q_OBJECT
public:
    explicit CBookmarkRenameDlg(QWidget* parent = nullptr);
    std::string NewName() const;
    QLineEdit* Edit() const { return m_edit; }

private:
    QLineEdit* m_edit;
};
