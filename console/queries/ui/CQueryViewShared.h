#pragma once
// What the Requester view's pages share: its message caption and history
// module name, the look of its tables and the configuration's requester tree
// (bytes and Qt text convert through NameText.h).
// GUI thread only.

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "console/frame/ui/NameText.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include <string>

namespace query_view {

inline constexpr const char* kCaption = "Tessaron";
inline constexpr const char* kModule = "requester";

inline QTableWidget* MakeTable(QWidget* parent, const QStringList& headers)
{
    auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->setShowGrid(true);
    return t;
}

// The configuration's "requester" tree, null when it has none.
inline GodNode* Requester()
{
    GodNode& r = g_god.get("requester");
    return &r == &g_god ? nullptr : &r;
}

} // namespace query_view
