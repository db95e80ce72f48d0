#pragma once
// The step both whole-console walks take on a timer: menus and modal windows that a command
// runs with its own event loop (rather than through the modal hook) are named and closed, as
// a user would close them after seeing them.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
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

// The items of `path` chosen with the keyboard in the context menu that a right click at `at`
// on `target` opens (a submenu opened with the Right key): false when one is not offered.
inline bool ChooseInContextMenu(QWidget* target, QPoint at, const QStringList& path)
{
    if (target == nullptr)
        return false;
    int step = 0;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || step >= path.size())
            return;
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == path[step])
                item = a;
        if (item == nullptr) {
            if (menu->activeAction() == nullptr || menu->activeAction()->menu() == nullptr) {
                step = int(path.size()) + 1;   // not offered
                QTest::keyClick(menu, Qt::Key_Escape);
            }
            return;   // the submenu about to open
        }
        menu->setActiveAction(item);
        ++step;
        QTest::keyClick(menu, item->menu() != nullptr ? Qt::Key_Right : Qt::Key_Return);
    });
    chooser.start(10);
    QTest::mousePress(target, Qt::RightButton, {}, at);
    QTest::mouseRelease(target, Qt::RightButton, {}, at);
    QApplication::processEvents();
    chooser.stop();
    return step == int(path.size());
}

} // namespace walk
