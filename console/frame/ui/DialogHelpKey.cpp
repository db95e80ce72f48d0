/*
 * Turns F1 pressed inside a dialog into a click on its Help button. The filter meets the key as a
 * ShortcutOverride, which it claims, and then as a KeyPress, which does the click; HelpButtonOf
 * finds the button both times, and without one the event passes on untouched.
 */
#include "console/frame/ui/DialogHelpKey.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// Visibility is judged relative to the window, so a button also counts while its dialog is not yet
// shown.
bool Usable(const QAbstractButton* button)
{
    return button && button->isVisibleTo(button->window()) && button->isEnabled();
}

bool IsHelpKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    // The keypad flag is masked out; Shift+F1 or Ctrl+F1 does not match.
    return key->key() == Qt::Key_F1 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

QAbstractButton* DialogHelpKey::HelpButtonOf(QWidget* widget)
{
    if (!widget)
        return nullptr;
    auto* dialog = qobject_cast<QDialog*>(widget->window());
    if (!dialog)
        return nullptr;
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QDialogButtonBox::HelpRole && Usable(button))
                return button;
    // Mnemonic marks are dropped first, so "&Help" matches while "Help..." does not.
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (QString(button->text()).remove(QLatin1Char('&')) == QLatin1String("Help") && Usable(button))
            return button;
    return nullptr;
}

bool DialogHelpKey::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType() || !IsHelpKey(event))
        return QObject::eventFilter(watched, event);
    QAbstractButton* help = HelpButtonOf(static_cast<QWidget*>(watched));
    if (!help)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // The key is the dialog's own: no shortcut of another window takes it.
        event->accept();
        return true;
    }
    // Returning true afterwards stops the key from travelling on to parent widgets.
    help->click();
    return true;
}
