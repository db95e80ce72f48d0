#pragma once
// CEquipView: the "Available equipment" pane of the network map: the
// collectors, gateways and equipment not placed on the map, grouped under
// "Collectors", "Gateways" and "Equipments", each with a plain-text tooltip of
// its attributes. An item is dragged onto the map with a mime type of ours
// that names the node by id (with the process, a per-process token and the
// build number of the network document), never by pointer. GUI thread only.

#include <QTreeWidget>

#include <map>
#include <string>

class TiXmlElement;
class QMimeData;

// The mime type of the equipment tree's drags.
inline constexpr const char* kEquipTreeMime = "application/x-tessaron-mdragtreeitem";

struct EquipTreeDrag {
    int build = 0;     // build number of the network document the item came from
    int nodeId = -1;   // the node's "_id"
    int image = 0;     // its group's image index (1 collector, 2 gateway, 3 equipment)
};
QMimeData* MakeEquipTreeMime(const EquipTreeDrag& drag);
// The drag of a mime data made by this process; false for anything else.
bool ReadEquipTreeDrag(const QMimeData* mime, EquipTreeDrag* drag);

class CEquipView : public QTreeWidget {
    Q_OBJECT
public:
    explicit CEquipView(QWidget* parent = nullptr);
    ~CEquipView() override;

    // Shows the child elements of `element` (the "unassigned" element of the current network
    // document, which must outlive the items); `build` is that document's build number.
    void Fill(const TiXmlElement* element, bool clear, int build = 0);
    void Clear();
    // The tooltip text of an item: its name, then "name: value" for each attribute that does
    // not begin with "_" and is not "name", one a line; "" for a group or during a drag.
    QString InfoTip(QTreeWidgetItem* item) const;
    // The drag data of an item; null for a group (or none) and during a drag.
    QMimeData* DragData(QTreeWidgetItem* item) const;
    bool IsGroup(QTreeWidgetItem* item) const;

protected:
    void startDrag(Qt::DropActions actions) override;
    bool viewportEvent(QEvent* event) override;

private:
    QTreeWidgetItem* Group(int image);

    std::map<const QTreeWidgetItem*, const TiXmlElement*> m_elements;
    QTreeWidgetItem* m_groups[3] = {nullptr, nullptr, nullptr};
    QTreeWidgetItem* m_dragging = nullptr;
    int m_build = 0;
};
