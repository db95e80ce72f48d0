#pragma once
// The step both whole-console walks take on a timer: menus and modal windows that a command
// runs with its own event loop (rather than through the modal hook) are named and closed, as
// a user would close them after seeing them.

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace walk {

// Closes the open menu ("menu <class>" in `seen`) and the active modal window
// ("<modalLabel> <class>"; a dialog is rejected) unless `keep` holds for it.
inline void CloseStrayWindows(std::vector<std::string>& seen, const std::string& modalLabel,
                              const std::function<bool(QWidget*)>& keep = {})
{
    if (QWidget* popup = QApplication::activePopupWidget()) {
        seen.push_back(std::string("menu ") + popup->metaObject()->className());
        popup->close();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (keep && keep(modal))
            return;
        seen.push_back(modalLabel + " " + modal->metaObject()->className());
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

} // namespace walk
