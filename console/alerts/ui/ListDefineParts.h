#pragma once
// Pieces shared by the alert views with a "List " / "Define " tab pair (actions,
// functions, alerts). UI thread only.

#include "console/alerts/UserFunctions.h"

#include <functional>

class CXListCtrl;
class GodNode;
class QAbstractItemView;
class QEvent;
class QPoint;
class QTabBar;
class QWidget;

namespace list_define {

// Selects tab `page` without emitting currentChanged (when it is not already current).
void SelectTabQuietly(QTabBar* tabs, int page);

// Loads the main frame's toolbar for the current tab of `tabs` while `view` is shown:
// `defineToolbar` with "Reset", "Save" on the Define tab, else `listToolbar` with `listButtons`
// (texts each ended by a NUL).
void LoadTabToolBar(const QWidget* view, const QTabBar* tabs, int listToolbar, const char* listButtons,
                    int defineToolbar);

// The list's context menu "Edit...", "Delete", "Delete All" at `at` (viewport coordinates).
void RunEditDeleteMenu(QWidget* parent, QAbstractItemView* list, const QPoint& at, const std::function<void()>& edit,
                       const std::function<void()>& remove, const std::function<void()>& removeAll);

// The message of a change's result, if any, under "Tessaron": a plain notice for Denied (and
// for BadName when `badNameAsNotice`), a warning for Busy, else an error.
void ShowChangeResult(const FunctionChangeResult& r, bool badNameAsNotice = false);

// Delete of the list's selected row: "No selected item" without one; else `check`, when given,
// runs first and a refusal (Denied) is shown and ends the delete before any question;
// else the question under `caption`; on Yes `remove` runs and its result is shown (as
// ShowChangeResult). A change that is done takes its row out of the list and selects the row
// now in its place; true then.
bool DeleteSelectedRow(CXListCtrl* list, const char* caption, const char* question,
                       const std::function<FunctionChangeResult()>& remove, bool badNameAsNotice = false,
                       const std::function<FunctionChangeResult()>& check = {});

// Shows the Define page `page`, just filled with the entry `name` of alert/<list> ("actions",
// "functions", "alerts") of `root`, read-only unless the acting profile (root's user) may change
// the entry; for an empty name (a new entry) unless it may add to the list.
void ShowEntryReadOnly(QWidget& page, GodNode* root, const char* list, const std::string& name);

// True for a key press of Delete.
bool IsDeleteKey(const QEvent* event);

} // namespace list_define
