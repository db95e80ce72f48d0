#include "console/results/ui/DialogParts.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

namespace dialog_parts {

QPushButton* Button(QWidget* parent, const char* text, int id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    b->setAutoDefault(false);
    return b;
}

QTreeWidget* List(QWidget* parent, int id, const QStringList& headers, const std::vector<int>& widths)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("list%1").arg(id));
    list->setRootIsDecorated(false);
    list->setHeaderLabels(headers);
    for (size_t i = 0; i < widths.size(); ++i)
        list->header()->resizeSection(static_cast<int>(i), widths[i]);
    return list;
}

QComboBox* Combo(QWidget* parent, int id, bool editable)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("combo%1").arg(id));
    box->setEditable(editable);
    return box;
}

} // namespace dialog_parts
