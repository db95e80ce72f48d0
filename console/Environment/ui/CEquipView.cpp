/*
 * Lists the child elements of an XML element under up to three bold group rows and lets a row be
 * dragged out as a small text payload. Fill builds the rows and notes in m_elements which element
 * each came from; InfoTip and DragData look the row up there to read its attributes.
 * MakeEquipTreeMime and ReadEquipTreeDrag must agree on the field order. While startDrag runs,
 * m_dragging is set, which silences tooltips and blocks a second drag.
 */
#include "console/Environment/ui/CEquipView.h"

#include "console/Environment/MapXml.h"
#include "console/Environment/ui/EnvironmentUi.h"

#include <QCoreApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QMimeData>
#include <QRandomGenerator>
#include <QToolTip>

namespace {

const QByteArray& Token()
{
    // Made on first use, then constant for the life of the process. Hex digits hold no newline, so
    // the token cannot upset the split into fields.
    static const QByteArray token = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    return token;
}

constexpr int kGroupIcons[3] = {185, 10099, 186};
const char* const kGroupTexts[3] = {"Collectors", "Gateways", "Equipments"};

} // namespace

QMimeData* MakeEquipTreeMime(const EquipTreeDrag& drag)
{
    QByteArray data = QByteArray::number(QCoreApplication::applicationPid()) + '\n' + Token() + '\n' +
                      QByteArray::number(drag.build) + '\n' + QByteArray::number(drag.nodeId) + '\n' +
                      QByteArray::number(drag.image);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kEquipTreeMime), data);
    return mime;
}

bool ReadEquipTreeDrag(const QMimeData* mime, EquipTreeDrag* drag)
{
    if (!mime || !mime->hasFormat(QString::fromLatin1(kEquipTreeMime)))
        return false;
    const QList<QByteArray> parts = mime->data(QString::fromLatin1(kEquipTreeMime)).split('\n');
    if (parts.size() != 5)
        return false;
    bool ok[4] = {};
    // Both must match, so a payload from another running instance is refused although its format
    // name is the same.
    if (parts[0].toLongLong(&ok[0]) != QCoreApplication::applicationPid() || !ok[0] || parts[1] != Token())
        return false;
    EquipTreeDrag out;
    out.build = parts[2].toInt(&ok[1]);
    out.nodeId = parts[3].toInt(&ok[2]);
    out.image = parts[4].toInt(&ok[3]);
    // The output is written only after every number has parsed, so on false the caller's drag is
    // untouched. A null drag just tests the data.
    if (!ok[1] || !ok[2] || !ok[3] || out.nodeId < 0)
        return false;
    if (drag)
        *drag = out;
    return true;
}

CEquipView::CEquipView(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setIconSize(QSize(16, 16));
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setUniformRowHeights(true);
}

CEquipView::~CEquipView() = default;

void CEquipView::Clear()
{
    clear();
    // clear() has deleted the items, so the map keys and group pointers would otherwise point at
    // freed rows.
    m_elements.clear();
    m_groups[0] = m_groups[1] = m_groups[2] = nullptr;
}

QTreeWidgetItem* CEquipView::Group(int image)
{
    // A reference to the slot, so a new row is stored in m_groups for the next call. The index
    // needs an image of 1 to 3.
    QTreeWidgetItem*& group = m_groups[image - 1];
    if (!group) {
        group = new QTreeWidgetItem(QStringList{QString::fromLatin1(kGroupTexts[image - 1])});
        group->setIcon(0, ProgramIcon(kGroupIcons[image - 1]));
        QFont font = group->font(0);
        font.setBold(true);
        group->setFont(0, font);
        // Without the selectable and drag flags a heading can be neither picked nor dragged.
        group->setFlags(Qt::ItemIsEnabled);
        addTopLevelItem(group);
    }
    return group;
}

void CEquipView::Fill(const TiXmlElement* element, bool clear, int build)
{
    if (TESS_ASSERT_FAILED(element != nullptr))
        return;
    setUpdatesEnabled(false);
    if (clear)
        Clear();
    // Needed without clear too: rows of an earlier Fill stay in the tree, and this one starts
    // groups of its own.
    m_groups[0] = m_groups[1] = m_groups[2] = nullptr;
    m_build = build;
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string kind = child->ValueStr();
        const int image = kind == "collector" ? 1 : kind == "gateway" ? 2 : kind == "equipment" ? 3 : 0;
        if (TESS_ASSERT_FAILED(image != 0))
            continue;
        const char* name = child->Attribute("name");
        if (TESS_ASSERT_FAILED(name != nullptr))
            continue;
        auto* item = new QTreeWidgetItem(QStringList{BytesToQString(name)});
        item->setIcon(0, ProgramIcon(kGroupIcons[image - 1]));
        item->setData(0, Qt::UserRole, image);
        Group(image)->addChild(item);
        m_elements[item] = child;
    }
    for (QTreeWidgetItem* group : m_groups) {
        if (!group)
            continue;
        // Detaches the rows without deleting them, so the keys in m_elements stay valid.
        QList<QTreeWidgetItem*> items = group->takeChildren();
        std::stable_sort(items.begin(), items.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
            return QString::compare(a->text(0), b->text(0), Qt::CaseInsensitive) < 0;
        });
        group->addChildren(items);
        group->setExpanded(true);
    }
    // Groups in the order Collectors, Gateways, Equipments.
    QList<QTreeWidgetItem*> tops;
    while (topLevelItemCount())
        tops.push_back(takeTopLevelItem(0));
    // Groups were added as their first child appeared: an equipment before a collector puts
    // Equipments on top until this sort ranks them 2 and 0. Groups left from an earlier Fill get
    // rank 3 and follow.
    std::stable_sort(tops.begin(), tops.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        auto rank = [this](QTreeWidgetItem* g) {
            for (int i = 0; i < 3; ++i)
                if (m_groups[i] == g)
                    return i;
            return 3;
        };
        return rank(a) < rank(b);
    });
    addTopLevelItems(tops);
    // Taking a row out of the tree loses its expanded state, so it is set again.
    for (QTreeWidgetItem* group : m_groups)
        if (group)
            group->setExpanded(true);
    scrollToTop();
    setUpdatesEnabled(true);
}

bool CEquipView::IsGroup(QTreeWidgetItem* item) const
{
    return item && !item->parent();
}

QString CEquipView::InfoTip(QTreeWidgetItem* item) const
{
    if (m_dragging || !item || IsGroup(item))
        return {};
    const auto it = m_elements.find(item);
    if (it == m_elements.end())
        return {};
    QString text = item->text(0);
    for (const TiXmlAttribute* a = it->second->FirstAttribute(); a; a = a->Next()) {
        const std::string name = a->Name();
        if (name.empty() || name[0] == '_' || name == "name")
            continue;
        text += QStringLiteral("\n") + BytesToQString(name) + QStringLiteral(": ") + BytesToQString(a->Value());
    }
    return text;
}

QMimeData* CEquipView::DragData(QTreeWidgetItem* item) const
{
    if (m_dragging || !item || IsGroup(item))
        return nullptr;
    const auto it = m_elements.find(item);
    if (it == m_elements.end())
        return nullptr;
    int id = -1;
    if (QueryIntAttr(*it->second, "_id", &id) != TIXML_SUCCESS || id < 0)
        return nullptr;
    return MakeEquipTreeMime({m_build, id, item->data(0, Qt::UserRole).toInt()});
}

void CEquipView::startDrag(Qt::DropActions)
{
    QTreeWidgetItem* item = currentItem();
    QMimeData* mime = DragData(item);
    if (!mime)
        return;
    // Set only after DragData, which returns null while it is set. exec returns when the drag
    // ends, so the guard covers all of it.
    m_dragging = item;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(item->icon(0).pixmap(16, 16));
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    m_dragging = nullptr;
}

bool CEquipView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = InfoTip(itemAt(help->pos()));
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), PlainToolTip(tip), viewport());
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}
