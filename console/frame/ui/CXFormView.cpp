/*
 * Finds the edit box behind the keyboard focus and runs copy, cut, paste or undo on it.
 * RunEditCommandOnFocus filters the command, gets the target from FocusedEditBox and hands it to
 * RunOn as its concrete type. Routed commands reach the same path through the virtual EditCopy,
 * EditCut and EditPaste, so a derived view can replace a single step. The target is looked up anew
 * on each call and not stored.
 */
#include "console/frame/ui/CXFormView.h"

#include "console/frame/CommandIds.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

QWidget* FocusedEditBox()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return nullptr;
    // A combo box that is not editable has no line edit; the null then fails the casts below and
    // the result is null.
    if (auto* combo = qobject_cast<QComboBox*>(focus))
        focus = combo->lineEdit();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
        return focus;
    return nullptr;
}

namespace {

template <typename Edit>
bool RunOn(Edit& edit, int commandId, bool dryRun)
{
    // Copy leaves the text as it is, so it is the one command a read-only box accepts.
    if (commandId != cmd::ID_EDIT_COPY && edit.isReadOnly())
        return false;
    if (dryRun)
        return true;
    switch (commandId) {
    case cmd::ID_EDIT_COPY: edit.copy(); return true;
    case cmd::ID_EDIT_CUT: edit.cut(); return true;
    case cmd::ID_EDIT_PASTE: edit.paste(); return true;
    case cmd::ID_EDIT_UNDO: edit.undo(); return true;
    default: return false;
    }
}

} // namespace

bool RunEditCommandOnFocus(int commandId, bool dryRun)
{
    if (commandId != cmd::ID_EDIT_COPY && commandId != cmd::ID_EDIT_CUT && commandId != cmd::ID_EDIT_PASTE &&
        commandId != cmd::ID_EDIT_UNDO)
        return false;
    QWidget* focus = FocusedEditBox();
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        return RunOn(*line, commandId, dryRun);
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        return RunOn(*text, commandId, dryRun);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return RunOn(*plain, commandId, dryRun);
    return false;
}

CXFormView::CXFormView(QWidget* parent)
    : CNavView(parent)
{
}

void CXFormView::EditCopy()
{
    RunEditCommandOnFocus(cmd::ID_EDIT_COPY);
}

void CXFormView::EditCut()
{
    RunEditCommandOnFocus(cmd::ID_EDIT_CUT);
}

void CXFormView::EditPaste()
{
    RunEditCommandOnFocus(cmd::ID_EDIT_PASTE);
}

// Reports the command as handled even when no edit box had the focus; undo has no case here and
// goes to CNavView.
bool CXFormView::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case cmd::ID_EDIT_COPY: EditCopy(); return true;
    case cmd::ID_EDIT_CUT: EditCut(); return true;
    case cmd::ID_EDIT_PASTE: EditPaste(); return true;
    default: return CNavView::OnRoutedCommand(op, arg);
    }
}
