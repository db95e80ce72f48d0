#include "console/frame/ui/CXFormView.h"

#include "console/frame/CommandIds.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The focused edit box (an editable combo box gives its line edit), or none.
template <typename F>
void OnFocusedEdit(F&& act)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return;
    if (auto* combo = qobject_cast<QComboBox*>(focus))
        focus = combo->lineEdit();
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        act(*line);
    else if (auto* text = qobject_cast<QTextEdit*>(focus))
        act(*text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        act(*plain);
}

} // namespace

CXFormView::CXFormView(QWidget* parent)
    : CNavView(parent)
{
}

void CXFormView::EditCopy()
{
    OnFocusedEdit([](auto& edit) { edit.copy(); });
}

void CXFormView::EditCut()
{
    OnFocusedEdit([](auto& edit) { edit.cut(); });
}

void CXFormView::EditPaste()
{
    OnFocusedEdit([](auto& edit) { edit.paste(); });
}

bool CXFormView::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case cmd::ID_EDIT_COPY: EditCopy(); return true;
    case cmd::ID_EDIT_CUT: EditCut(); return true;
    case cmd::ID_EDIT_PASTE: EditPaste(); return true;
    default: return CNavView::OnRoutedCommand(op, arg);
    }
}
