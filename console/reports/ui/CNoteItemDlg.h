#pragma once
// "Add Note to Report" / "Edit Note Report": the title and free text of a
// Notes item. After Accepted, m_item is the new item. UI thread only.

#include "common/config/GodNode.h"

#include <QDialog>

#include <memory>
#include <string>

class QLineEdit;
class QPlainTextEdit;

class CNoteItemDlg : public QDialog {
    Q_OBJECT
public:
    // `item`: the item to edit, or null for a new one (not owned).
    explicit CNoteItemDlg(const GodNode* item, QWidget* parent = nullptr);

    std::unique_ptr<GodNode> m_item;   // the new node after OK
    std::string m_title;               // the title, at most 127 bytes

    QLineEdit* TitleEdit() const { return m_titleEdit; }
    QPlainTextEdit* NoteEdit() const { return m_noteEdit; }

public slots:
    void accept() override;

private:
    QLineEdit* m_titleEdit;
    QPlainTextEdit* m_noteEdit;
};
