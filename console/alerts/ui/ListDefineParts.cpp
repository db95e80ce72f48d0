/*
 * Shared behaviour of the views that pair a list tab with a define tab: quiet tab switching, the
 * toolbar, the context menu, deletion and the read-only state of a page. The functions keep no
 * state; they work on the widgets and callbacks passed in, so the data change itself stays with
 * the calling view. Deletion takes the longest path, from the selection through an optional check
 * and a question to the caller's remove, and reports by way of ShowChangeResult.
 */
#include "console/alerts/ui/ListDefineParts.h"

#include "common/config/ConfRights.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CXListCtrl.h"
#include "console/frame/ui/ReadOnlyForm.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabBar>

#include <algorithm>

namespace list_define {

void ShowEntryReadOnly(QWidget& page, GodNode* root, const char* list, const std::string& name)
{
    // Without a configuration tree there are no rights to ask for, so the page is left editable.
    if (!root) {
        SetFormReadOnly(page, false);
        return;
    }
    const GodNode* alert = root->find_child("alert");
    const GodNode* map = alert ? alert->find_child(list) : nullptr;
    if (name.empty()) {
        // A new entry: read-only for a profile that may not add to the list.
        const bool mayAdd = !map || !conf_ListChangeRefusedAt(*map, root->user());
        ShowReadOnlyUnless(page, mayAdd, root->user(), conf_ListText(list));
        return;
    }
    // An entry that cannot be found counts as not changeable, while a missing list above refuses
    // nothing to a new entry.
    const GodNode* entry = map ? map->find_child(name) : nullptr;
    const bool mayChange = entry && !conf_ChangeRefusedAt(*root, *entry, root->user());
    ShowReadOnlyUnless(page, mayChange, root->user(), conf_EntryText(list, name));
}

void SelectTabQuietly(QTabBar* tabs, int page)
{
    if (tabs->currentIndex() != page) {
        // Signals stay muted until the end of this block, so slots on currentChanged do not run
        // and the caller has to bring the page in step itself.
        const QSignalBlocker block(tabs);
        tabs->setCurrentIndex(page);
    }
}

void LoadTabToolBar(const QWidget* view, const QTabBar* tabs, int listToolbar, const char* listButtons,
                    int defineToolbar)
{
    // A hidden view must not replace the toolbar of the view on screen.
    CMainFrame* frame = CMainFrame::Instance();
    if (!frame || !view->isVisible())
        return;
    if (tabs->currentIndex() == 1)
        frame->LoadToolBar(defineToolbar, "Reset\0Save\0", 2);
    else
        frame->LoadToolBar(listToolbar, listButtons, 2);
}

void RunEditDeleteMenu(QWidget* parent, QAbstractItemView* list, const QPoint& at, const std::function<void()>& edit,
                       const std::function<void()>& remove, const std::function<void()>& removeAll)
{
    QMenu menu(parent);
    QAction* editAction = menu.addAction("Edit...");
    QAction* removeAction = menu.addAction("Delete");
    QAction* removeAllAction = menu.addAction("Delete All");
    // exec blocks until the menu closes and returns null when it is dismissed, which matches none
    // of the actions below.
    QAction* chosen = menu.exec(list->viewport()->mapToGlobal(at));
    if (chosen == editAction)
        edit();
    else if (chosen == removeAction)
        remove();
    else if (chosen == removeAllAction)
        removeAll();
}

void ShowChangeResult(const FunctionChangeResult& r, bool badNameAsNotice)
{
    if (r.message.empty())
        return;
    // A refusal is a warning, as the refusals of every view are.
    PromptIcon icon = PromptIcon::Error;
    if (badNameAsNotice && r.outcome == FunctionChange::BadName)
        icon = PromptIcon::None;
    else if (r.outcome == FunctionChange::Busy || r.outcome == FunctionChange::Denied)
        icon = PromptIcon::Warning;
    promptMessage("Tessaron", r.message, icon);
}

bool IsDeleteKey(const QEvent* event)
{
    return event->type() == QEvent::KeyPress && static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Delete;
}

bool DeleteSelectedRow(CXListCtrl* list, const char* caption, const char* question,
                       const std::function<FunctionChangeResult()>& remove, bool badNameAsNotice,
                       const std::function<FunctionChangeResult()>& check)
{
    const int row = list->GetCurSel();
    if (row < 0) {
        promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
        return false;
    }
    // Only Denied stops here; any other outcome of the check goes on to the question.
    if (check) {
        const FunctionChangeResult refused = check();
        if (refused.outcome == FunctionChange::Denied) {
            ShowChangeResult(refused, badNameAsNotice);
            return false;
        }
    }
    if (promptQuestion(caption, question, PromptButtons::YesNo, PROMPT_NO, PromptIcon::Question) != PROMPT_YES)
        return false;
    // The row index was taken before the question, so remove must leave the list widget's rows
    // alone: the row is taken out below, and only when the outcome is Done.
    const FunctionChangeResult r = remove();
    ShowChangeResult(r, badNameAsNotice);
    if (r.outcome != FunctionChange::Done)
        return false;
    list->DeleteItem(row);
    const int count = list->GetItemCount();
    // The next row has moved up into the freed index. Deleting row 1 of 5 selects row 1 again;
    // deleting the last, row 4, leaves 4 rows and min(4, 3) selects row 3.
    if (count > 0)
        list->selectRow(std::min(row, count - 1));
    return true;
}

} // namespace list_define
