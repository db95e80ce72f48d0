#pragma once
// What the alert rules view's pages share: the runners of the condition and
// action dialogs (tests replace them), its message caption and messages, and
// small readers of the configuration tree and of its lists. GUI thread only.

#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/alerts/AlertRules.h"
#include "console/alerts/ui/CAddActionDlg.h"
#include "console/alerts/ui/CAddConditionDlg.h"
#include "console/frame/ui/NameText.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QString>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace alert_rule {

inline constexpr const char* kCaption = "Tessaron";

inline std::function<bool(CAddConditionDlg&)>& ConditionRunner()
{
    static std::function<bool(CAddConditionDlg&)> runner = [](CAddConditionDlg& d) {
        return d.exec() == QDialog::Accepted;
    };
    return runner;
}

inline std::function<void(CAddActionDlg&)>& ActionRunner()
{
    static std::function<void(CAddActionDlg&)> runner = [](CAddActionDlg& d) { d.exec(); };
    return runner;
}

inline void NoSelection()
{
    promptMessage(kCaption, "No selected item", PromptIcon::Warning);
}

inline void ShowCheck(const AlertCheckResult& r)
{
    switch (r.kind) {
    case AlertMessageKind::None: return;
    case AlertMessageKind::Plain: promptMessage(kCaption, r.message); return;
    case AlertMessageKind::Error: promptMessage(kCaption, r.message, PromptIcon::Error); return;
    case AlertMessageKind::Warning: promptMessage(kCaption, r.message, PromptIcon::Warning); return;
    case AlertMessageKind::Information: promptMessage(kCaption, r.message, PromptIcon::Information); return;
    }
}

inline std::vector<std::string> Keys(GodNode* map)
{
    std::vector<std::string> keys;
    if (map && map->smp_map())
        for (auto& [key, node] : *map->smp_map())
            keys.push_back(key);
    return keys;
}

inline GodNode* Path(GodNode* node, std::initializer_list<const char*> keys)
{
    for (const char* k : keys)
        node = node ? node->find_child(k) : nullptr;
    return node;
}

// Selects the first item that begins with `text`, ignoring case.
inline void SelectByPrefix(QComboBox* box, const QString& text)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            box->setCurrentIndex(i);
            return;
        }
    box->setCurrentIndex(-1);
}

inline void SelectByPrefix(QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(text, Qt::CaseInsensitive)) {
            list->setCurrentRow(i);
            return;
        }
    list->setCurrentRow(-1);
}

inline std::vector<std::string> UserFunctionNames(GodNode* root)
{
    return Keys(Path(root, {"alert", "functions"}));
}

// The first selected row of `view`, -1 when none is.
inline int FirstSelectedRow(const QAbstractItemView* view)
{
    const auto selected = view->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.front().row();
}

} // namespace alert_rule
