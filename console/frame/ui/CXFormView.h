#pragma once
// CXFormView: base of the module form views. A form that never scrolls and
// that passes the standard Copy, Cut and Paste commands (57634, 57635, 57637)
// to the control that has the keyboard focus when it is an edit box or a
// combo box; other controls get nothing. UI thread only.

#include "console/frame/ui/CNavView.h"

// The edit box that has the keyboard focus (a QLineEdit, QTextEdit or
// QPlainTextEdit; an editable combo box gives its line edit), or null.
QWidget* FocusedEditBox();

// Runs an edit command (57634 copy, 57635 cut, 57637 paste, 57643 undo) on the
// focused edit box. False when there is none, or when the command would change
// a read-only box.
bool RunEditCommandOnFocus(int commandId, bool dryRun = false);

class CXFormView : public CNavView {
    Q_OBJECT
public:
    explicit CXFormView(QWidget* parent = nullptr);

    virtual void EditCopy();
    virtual void EditCut();
    virtual void EditPaste();

    // Copy, cut and paste; other operations go to the derived view.
    bool OnRoutedCommand(int op, const std::string& arg) override;
};
