/*
 * Keeps the tree of placed nodes and turns console messages and user actions into changes of that
 * tree, followed by messages through the send callback. Receive picks a handler by element name,
 * while the user actions are called directly and find their node by id. Both ways share the same
 * helpers: CreateNode makes nodes, Attach and Detach keep the parent and child pointers in step,
 * and RemoveNodes with Erase takes nodes away. Outgoing messages are built from each node's stored
 * element, so a change of position has to reach that element before it is sent.
 */
#include "console/Environment/BoardModel.h"

#include "console/Environment/MapXml.h"
#include "common/platform/AsciiLowered.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <strings.h>

namespace {

// Pixels between a node and the parent it is placed beside, and also the step from one search ring
// to the next in TakeFreePlace.
constexpr double kPlaceDistance = 60;

// The whole text has to be a number: "12px" gives nothing, as do a missing or empty attribute and
// the "inf" and "nan" that strtod itself accepts.
std::optional<double> NumberAttr(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (*end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Board coordinates are kept within +-kMaxCoordinate pixels, so that they always fit the
// integers they are written as.
constexpr double kMaxCoordinate = 1'000'000;

double ClampCoordinate(double value) { return std::clamp(value, -kMaxCoordinate, kMaxCoordinate); }

// A number out of range is pulled to the limit and still counts as present: 5000000 becomes
// 1000000. Only a missing or unreadable attribute gives nothing.
std::optional<double> CoordinateAttr(const TiXmlElement& element, const char* name)
{
    const auto value = NumberAttr(element, name);
    return value ? std::optional<double>(ClampCoordinate(*value)) : std::nullopt;
}

// Chooses between "a" and "an" in the message about a refused drop.
bool StartsWithVowel(const std::string& text)
{
    if (text.empty())
        return false;
    const char c = AsciiLower(text[0]);
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

// Building a std::string from a null pointer is undefined, so a missing attribute is turned into
// the word "null" first.
std::string Quote(const char* text) { return text ? text : "null"; }

} // namespace

// Attributes that are missing or unreadable leave the defaults of LineStyle, and an unknown
// "_style" gives a solid line. The thickness is read first because the dash and gap are multiples
// of it: at thickness 4 a dashed line gets 4 and 12, a dotted one 0.4 and 8.
LineStyle GetLineStyle(const TiXmlElement& element)
{
    LineStyle style;
    int value = 0;
    if (QueryIntAttr(element, "_thick", &value) == TIXML_SUCCESS)
        style.thickness = value;
    if (QueryIntAttr(element, "_color", &value) == TIXML_SUCCESS)
        style.colour = static_cast<std::uint32_t>(value);
    const std::string kind = element.Attribute("_style") ? element.Attribute("_style") : "";
    if (kind == "dash" || kind == "dashed") {
        style.kind = LineStyle::Kind::Dash;
        style.dash = style.thickness;
        style.gap = 3.0 * style.thickness;
    } else if (kind == "dot" || kind == "dotted") {
        style.kind = LineStyle::Kind::Dot;
        style.dash = style.thickness / 10.0;
        style.gap = 2.0 * style.thickness;
    }
    return style;
}

// The comparison is exact, including case. A null or unknown status gives None.
StatusColour StatusColourOf(const char* status)
{
    if (!status)
        return StatusColour::None;
    const std::string s = status;
    if (s == "Down")
        return StatusColour::Red;
    if (s == "Up" || s == "Running")
        return StatusColour::Green;
    if (s == "Idle")
        return StatusColour::Blue;
    if (s == "Mind")
        return StatusColour::Yellow;
    return StatusColour::None;
}

// A collector may stand at the top level or under a collector, a gateway only under a collector,
// equipment under either of those two. Nothing goes under equipment, and an unknown child type is
// refused everywhere.
bool CanBeLinkedWith(const std::string& child, const char* parent)
{
    const std::string p = parent ? parent : "";
    if (child == "collector")
        return p.empty() || p == "collector";
    if (child == "gateway")
        return p == "collector";
    if (child == "equipment")
        return p == "collector" || p == "gateway";
    return false;
}

std::string BoardModel::Node::Name() const
{
    const char* name = xml->Attribute("name");
    return name ? name : "";
}

BoardModel::BoardModel(SendFn send, TextFn error, unsigned seed)
    : m_send(std::move(send)), m_error(std::move(error)), m_random(seed)
{
}

const BoardModel::Node* BoardModel::Find(int id) const
{
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

// Find only adds const to the pointer kept in m_byId, so taking it off again is valid. The result
// is null for an unknown id.
BoardModel::Node* BoardModel::FindNode(int id) { return const_cast<Node*>(Find(id)); }

void BoardModel::Receive(const TiXmlElement& message)
{
    const std::string name = message.Value();
    if (name == "config")
        OnConfig(message);
    else if (name == "assigned")
        OnAssigned(message);
    else if (name == "update")
        OnUpdate(message);
    else if (name == "unselect")
        ClearSelection();
    else if (name == "zoom")
        OnZoom(message);
    else if (name == "filter")
        OnFilter(message);
    else if (name == "print")
        Print();
    else if (name == "dragEnter") {
        // A new drag starts without a target; one is set only when a later "dragMove" hits a node.
        ClearSelection();
        m_dragType = message.Attribute("type") ? message.Attribute("type") : "";
        m_dragTarget.reset();
    } else if (name == "dragMove")
        OnDragMove(message);
    else if (name == "dragLeave") {
        m_dragType.clear();
        m_dragTarget.reset();
    } else if (name == "dragDrop")
        OnDragDrop(message);
    else if (name == "reset")
        Reset();
    else
        m_error("Unknow node " + name + "(_root.xmlNode_" + name + ")");
}

// ---- shapes of messages ----------------------------------------------------------------------

std::unique_ptr<TiXmlElement> BoardModel::Shallow(const Node& node) const
{
    return std::unique_ptr<TiXmlElement>(CloneElement(*node.xml, false));
}

// The children come from the node tree, because a node's own element holds attributes only.
// LinkEndChild takes ownership of the element it is given, hence the release.
std::unique_ptr<TiXmlElement> BoardModel::Deep(const Node& node) const
{
    auto element = Shallow(node);
    for (const Node* child : node.children)
        element->LinkEndChild(Deep(*child).release());
    return element;
}

// A message without "_target" stands for a node at the top level.
void BoardModel::SendAssigned(const Node& node)
{
    TiXmlElement message("assigned");
    if (node.parent)
        message.SetAttribute("_target", node.parent->id);
    message.LinkEndChild(Shallow(node).release());
    m_send(message);
}

void BoardModel::SendUpdate(const std::vector<const Node*>& nodes, bool deep)
{
    TiXmlElement message("update");
    for (const Node* node : nodes)
        message.LinkEndChild((deep ? Deep(*node) : Shallow(*node)).release());
    m_send(message);
}

// Visible nodes alone count. The extent gets 10 pixels of margin, is scaled as a percentage and
// rounded, then 1 is added: a rightmost node at x 100 gives 132 + 10 = 142, so 143 at scale 100
// and 72 at scale 50. An empty board at scale 100 is 11 by 11.
std::pair<int, int> BoardModel::BoardSize() const
{
    double right = 0, bottom = 0;
    for (const auto& node : m_nodes) {
        if (!node->visible)
            continue;
        right = std::max(right, node->x + kNodeSize);
        bottom = std::max(bottom, node->y + kNodeSize);
    }
    auto scaled = [this](double extent) {
        // The upper limit keeps the result within an int even at a huge scale.
        return 1 + static_cast<int>(std::lround(std::clamp((extent + 10) * m_scale / 100, 0.0, 1e9)));
    };
    return {scaled(right), scaled(bottom)};
}

void BoardModel::SendSize()
{
    const auto [width, height] = BoardSize();
    TiXmlElement message("size");
    message.SetAttribute("width", width);
    message.SetAttribute("height", height);
    m_send(message);
}

// An empty selection is sent too, as an element without children, which is how a cleared selection
// is reported.
void BoardModel::SendSelected()
{
    TiXmlElement message("selected");
    for (int id : m_selection)
        if (const Node* node = Find(id))
            message.LinkEndChild(Shallow(*node).release());
    m_send(message);
}

// ---- tree of nodes ---------------------------------------------------------------------------

void BoardModel::Detach(Node* node)
{
    // Both sides of the link are cut: the parent's list and the node's own pointer. The node keeps
    // its children, so a whole branch moves with it.
    if (node->parent) {
        auto& siblings = node->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
    }
    node->parent = nullptr;
}

// Detaching first keeps a node in one child list at most. A null parent puts it at the top level.
// The node goes to the end of the new list, and that order decides its sector in AutoPlace.
void BoardModel::Attach(Node* node, Node* parent)
{
    Detach(node);
    node->parent = parent;
    if (parent)
        parent->children.push_back(node);
}

// Walks up the parent pointers, and a node counts as part of its own branch. MoveNode relies on
// this to avoid hanging a node under itself or a descendant, which would close a loop and make
// this walk endless.
bool BoardModel::IsInBranch(const Node* node, const Node* root) const
{
    for (const Node* n = node; n; n = n->parent)
        if (n == root)
            return true;
    return false;
}

// Writes the rounded position to both the node and its element, so that drawing and outgoing
// messages agree. Clamping comes before the casts, so the values fit an int.
void BoardModel::SyncPosition(Node* node)
{
    node->x = std::round(ClampCoordinate(node->x));
    node->y = std::round(ClampCoordinate(node->y));
    node->xml->SetAttribute("_posx", static_cast<int>(node->x));
    node->xml->SetAttribute("_posy", static_cast<int>(node->y));
}

// Keeps a node off the left and top edges: 4 becomes 10, while 5 stays. The right and bottom are
// not limited here, since the board grows with its nodes.
void BoardModel::AdjustPos(Node* node)
{
    if (node->x < 5)
        node->x = 10;
    if (node->y < 5)
        node->y = 10;
    SyncPosition(node);
}

// Keeps the direction from the target to the node but sets the distance to kPlaceDistance. With
// the target at (100, 100) and the node at (103, 104), the direction is (0.6, 0.8) and the node
// goes to (136, 148). Near the left or top edge AdjustPos may then shift it. Without a target only
// that adjustment is done.
void BoardModel::PlaceNear(Node* node, Node* target)
{
    if (target) {
        double dx = node->x - target->x, dy = node->y - target->y;
        const double length = std::hypot(dx, dy);
        // Two nodes at the same point give no direction and would divide by zero, so the node goes
        // straight to the right.
        if (length < 1e-9) {
            dx = 1;
            dy = 0;
        } else {
            dx /= length;
            dy /= length;
        }
        node->x = target->x + dx * kPlaceDistance;
        node->y = target->y + dy * kPlaceDistance;
    }
    AdjustPos(node);
}

// Whether the symbol of `node` or its label would lie on another node's.
bool BoardModel::Overlaps(const Node* node) const
{
    // Two nodes are clear of each other when they are at least 40 pixels apart across or 56 down,
    // the latter leaving room for the label. Hidden nodes take no space.
    constexpr double kGap = 8;
    for (const auto& other : m_nodes)
        if (other.get() != node && other->visible && std::abs(other->x - node->x) < kNodeSize + kGap &&
            std::abs(other->y - node->y) < kNodeSize + kLabelHeight + kGap)
            return true;
    return false;
}

// A node the map places itself (it came without a position) is not laid on another one: when
// its place is taken it goes round its parent (a node at the top level round where it was put),
// at the place distance and then in wider rings, to the first free place.
void BoardModel::TakeFreePlace(Node* node, const Node* parent)
{
    if (!Overlaps(node))
        return;
    // The centre is copied before the loop, because node->x and node->y are overwritten by each
    // try. For a top-level node the centre is its own place, so the start angle is 0 and the
    // search begins to the right.
    const double cx = parent ? parent->x : node->x, cy = parent ? parent->y : node->y;
    const double start = std::atan2(node->y - cy, node->x - cx);
    for (int ring = 1; ring <= 64; ++ring) {
        const double radius = kPlaceDistance * ring;
        // Keeps the places about 60 pixels apart along each ring: 6 on the first, 12 on the
        // second, 18 on the third.
        const int places = std::max(6, static_cast<int>(2 * std::numbers::pi * radius / kPlaceDistance));
        for (int k = 0; k < places; ++k) {
            const double angle = start + 2 * std::numbers::pi * k / places;
            node->x = cx + radius * std::cos(angle);
            node->y = cy + radius * std::sin(angle);
            // The adjustment comes before the test because it can move the node away from an edge
            // and onto another one. If all the rings are taken, the node stays at the last place
            // tried.
            AdjustPos(node);
            if (!Overlaps(node))
                return;
        }
    }
}

// Two nodes without a "Location" count as being at the same one; when only one has it, they
// differ. The comparison is exact.
bool BoardModel::SameLocation(const Node& a, const TiXmlElement& b) const
{
    const char* la = a.xml->Attribute("Location");
    const char* lb = b.Attribute("Location");
    if (!la || !lb)
        return !la && !lb;
    return std::string(la) == lb;
}

// Tests the square of the symbol with its edges, not the label. Where symbols lie on each other
// the node created first wins. Passing null for `except` leaves no node out.
BoardModel::Node* BoardModel::HitTest(double px, double py, const Node* except) const
{
    for (const auto& node : m_nodes) {
        if (node.get() == except || !node->visible)
            continue;
        if (px >= node->x && px <= node->x + kNodeSize && py >= node->y && py <= node->y + kNodeSize)
            return node.get();
    }
    return nullptr;
}

// Checks the element, registers the node and links it under its parent, or reports an error and
// returns null with nothing added. `hadPosition` tells the caller whether the element held both
// coordinates; when it did not, the caller has to find a proper place. Whether the parent suits
// the type is not checked here.
BoardModel::Node* BoardModel::CreateNode(const TiXmlElement& element, Node* parent, bool& hadPosition)
{
    const std::string type = element.Value();
    int id = -1;
    // A node without "_id" (the style dialogs' previews) gets a private id below zero; the
    // console never addresses it.
    const bool ownId = element.Attribute("_id") != nullptr;
    if (!ownId)
        id = m_privateId--;
    // The order matters: QueryIntAttr fills `id` before Find looks for a duplicate. An id given by
    // the console must be readable and not negative, which keeps it apart from the private ones.
    if ((type != "collector" && type != "gateway" && type != "equipment") ||
        (ownId && (QueryIntAttr(element, "_id", &id) != TIXML_SUCCESS || id < 0)) || Find(id)) {
        m_error("Can't create " + Quote(element.Attribute("name")) + " clip");
        return nullptr;
    }
    auto node = std::make_unique<Node>();
    node->id = id;
    node->type = type;
    node->xml.reset(CloneElement(element, false));
    const auto px = CoordinateAttr(element, "_posx");
    const auto py = CoordinateAttr(element, "_posy");
    // One coordinate alone is not a position: the missing one is drawn, and the caller is told
    // there was none.
    hadPosition = px && py;
    // A node without a stored place takes one drawn from its kind and name: the same at every
    // opening of the map (the board never stores the places it gives by itself).
    std::uint32_t nameSeed = 2166136261u;  // FNV-1a
    // The line break keeps kind and name apart, so that different pairs do not run together into
    // the same text. The cast below makes bytes above 127 count the same whether char is signed or
    // not.
    for (const char c : type + '\n' + node->Name()) {
        nameSeed ^= static_cast<unsigned char>(c);
        nameSeed *= 16777619u;
    }
    std::mt19937 place(nameSeed);
    // Two separate statements fix the order of the draws; swapping them would change the places. x
    // falls in 20 to 299 and y in 20 to 199.
    const int drawnX = std::uniform_int_distribution<int>(20, kStageWidth - 1)(place);
    const int drawnY = std::uniform_int_distribution<int>(20, kStageHeight - 1)(place);
    node->x = px ? *px : drawnX;
    node->y = py ? *py : drawnY;
    node->status = StatusColourOf(element.Attribute("status"));
    Node* raw = node.get();
    // m_nodes owns the node and m_byId only points to it. The pointer stays valid when the vector
    // grows, because the vector moves the unique_ptr and not the node.
    m_byId[id] = raw;
    m_nodes.push_back(std::move(node));
    Attach(raw, parent);
    const auto lx = CoordinateAttr(element, "_lposx");
    const auto ly = CoordinateAttr(element, "_lposy");
    // Both offsets are needed, otherwise the label goes to (0, 33), just below the symbol. That
    // default is also written to the element and sent at once, so a single creation can already
    // cause an "update" message.
    if (lx && ly) {
        raw->lx = *lx;
        raw->ly = *ly;
    } else {
        raw->lx = 0;
        raw->ly = kNodeSize + 1;
        raw->xml->SetAttribute("_lposx", 0);
        raw->xml->SetAttribute("_lposy", static_cast<int>(kNodeSize + 1));
        SendUpdate({raw}, false);
    }
    return raw;
}

// Creates each parent before its children, which need it for their own place. An element that
// CreateNode refuses is skipped with all its descendants, and its siblings go on. A child that is
// not an element ends the whole load: false passes up through every level, while the nodes made so
// far stay.
bool BoardModel::AssignTree(const TiXmlElement& element, Node* parent, const std::string& errorPrefix)
{
    for (const TiXmlNode* child = element.FirstChild(); child; child = child->NextSibling()) {
        const TiXmlElement* childElement = child->ToElement();
        if (!childElement) {
            const bool text = child->ToText() != nullptr;
            m_error(errorPrefix + "malformed " + (text ? "3" : "8") + " null " + child->Value());
            return false;
        }
        bool hadPosition = true;
        Node* node = CreateNode(*childElement, parent, hadPosition);
        if (!node)
            continue;
        // PlaceNear first pulls the drawn place to the parent's side, then TakeFreePlace moves it
        // on if that spot is taken. This is finished before the children are loaded, so they
        // gather round the parent's final place.
        if (!hadPosition) {
            PlaceNear(node, parent);
            TakeFreePlace(node, parent);
            SendUpdate({node}, false);
            SendSize();
        }
        if (!AssignTree(*childElement, node, errorPrefix))
            return false;
    }
    return true;
}

// ---- messages of the console ----------------------------------------------------------------

void BoardModel::OnConfig(const TiXmlElement& message)
{
    for (const TiXmlAttribute* a = message.FirstAttribute(); a; a = a->Next()) {
        if (std::string(a->Name()) == "backgroundColor") {
            int value = 0;
            // Only the low 24 bits are kept, so -1 becomes 0xFFFFFF. An unreadable value leaves
            // the earlier background.
            if (QueryIntAttr(*a, &value) == TIXML_SUCCESS)
                m_background = static_cast<std::uint32_t>(value) & 0xFFFFFFu;
            continue;
        }
        // Entries add up over several "config" messages; a repeated name replaces its earlier
        // value.
        m_labelFormat[a->Name()] = a->Value();
    }
}

void BoardModel::OnAssigned(const TiXmlElement& message)
{
    if (AssignTree(message, nullptr, "error "))
        SendSize();
}

void BoardModel::OnUpdate(const TiXmlElement& message)
{
    for (const TiXmlNode* child = message.FirstChild(); child; child = child->NextSibling()) {
        const TiXmlElement* element = child->ToElement();
        if (!element) {
            const bool text = child->ToText() != nullptr;
            m_error(std::string("xmlNode_update::error malformed ") + (text ? "3" : "8") + " null " + child->Value());
            return;
        }
        int id = 0;
        // An element without a readable "_id" ends the whole message, and the elements before it
        // stay applied. An unknown id further down only skips that one element.
        if (QueryIntAttr(*element, "_id", &id) != TIXML_SUCCESS)
            return;
        Node* node = FindNode(id);
        if (!node)
            continue;
        // Merges the attributes: those not in the message keep their old value. The tree is not
        // changed, and nothing is sent back.
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
            node->xml->SetAttribute(a->Name(), a->Value());
        if (const auto x = CoordinateAttr(*element, "_posx"))
            node->x = *x;
        if (const auto y = CoordinateAttr(*element, "_posy"))
            node->y = *y;
        // The monitor pushes status changes this way; they show without a rebuild.
        if (element->Attribute("status"))
            node->status = StatusColourOf(element->Attribute("status"));
    }
}

void BoardModel::OnZoom(const TiXmlElement& message)
{
    const auto value = NumberAttr(message, "value");
    // A missing, unreadable, zero or negative value leaves the scale as it is and sends no size.
    // The scale is a percentage, 100 being full size.
    if (!value || *value <= 0)
        return;
    m_scale = *value;
    SendSize();
}

void BoardModel::OnFilter(const TiXmlElement& message)
{
    m_filter.clear();
    for (const TiXmlAttribute* a = message.FirstAttribute(); a; a = a->Next())
        m_filter[a->Name()] = a->Value();
    for (auto& node : m_nodes) {
        // Each node starts visible and is hidden by the first attribute that is missing or
        // differs, so all the conditions must hold. A filter without attributes shows the whole
        // board.
        node->visible = true;
        for (const auto& [name, value] : m_filter) {
            const char* own = node->xml->Attribute(name.c_str());
            if (!own || value != own)
                node->visible = false;
        }
    }
    // The selection could hold nodes that are now hidden, and the size counts visible nodes only,
    // so both are renewed.
    ClearSelection();
    SendSize();
}

void BoardModel::OnDragMove(const TiXmlElement& message)
{
    // Cleared first, so a move over empty board or without a readable position leaves no target
    // behind.
    m_dragTarget.reset();
    const auto x = CoordinateAttr(message, "_posx");
    const auto y = CoordinateAttr(message, "_posy");
    if (!x || !y)
        return;
    if (const Node* target = HitTest(*x, *y, nullptr))
        m_dragTarget = target->id;
}

bool BoardModel::DragTargetAllowed() const
{
    // The target is kept as an id and looked up again here, so a node removed during the drag
    // simply gives false.
    const Node* target = m_dragTarget ? Find(*m_dragTarget) : nullptr;
    return target && CanBeLinkedWith(m_dragType, target->type.c_str());
}

void BoardModel::OnDragDrop(const TiXmlElement& message)
{
    const TiXmlElement* dropped = message.FirstChildElement();
    // The drag state is cleared before the checks, so it is gone whichever way the method returns.
    m_dragType.clear();
    m_dragTarget.reset();
    if (!dropped)
        return;
    const std::string type = dropped->Value();
    const auto x = CoordinateAttr(message, "_posx");
    const auto y = CoordinateAttr(message, "_posy");
    if (!x || !y)
        return;
    Node* target = HitTest(*x, *y, nullptr);
    // A node that cannot be the parent is treated as empty board. A collector dropped on a gateway
    // therefore goes to the top level, while a gateway dropped on equipment is refused below.
    if (target && !CanBeLinkedWith(type, target->type.c_str()))
        target = nullptr;
    if (!target && type != "collector") {
        m_error(std::string(StartsWithVowel(type) ? "You can't put an " : "You can't put a ") + type + " here.");
        return;
    }
    const std::string name = dropped->Attribute("name") ? dropped->Attribute("name") : "";
    if (target && !SameLocation(*target, *dropped)) {
        m_error(target->type + " '" + target->Name() + "' and " + type + " '" + name +
                "' are not at the same location !!!");
        return;
    }
    int id = -1;
    if (QueryIntAttr(*dropped, "_id", &id) == TIXML_SUCCESS && Find(id))
        return; // already on the board: the tree offers only unplaced nodes
    // The copy loses its children but keeps its attributes, so just the dropped node is placed.
    // The drop point is written in, which makes CreateNode use it instead of drawing a place.
    TiXmlElement shallow(*dropped);
    shallow.Clear();
    shallow.SetAttribute("_posx", static_cast<int>(std::lround(*x)));
    shallow.SetAttribute("_posy", static_cast<int>(std::lround(*y)));
    bool hadPosition = true;
    Node* node = CreateNode(shallow, target, hadPosition);
    if (!node)
        return;
    // The new link is announced first with the drop point, then the update carries the place
    // beside the target.
    SendAssigned(*node);
    PlaceNear(node, target);
    SendUpdate({node}, false);
    SendSize();
}

void BoardModel::Reset()
{
    // The selection, the index and the list go together, since ids and pointers would otherwise
    // refer to destroyed nodes. Scale, filter, background and label format are kept, and no
    // message is sent.
    m_selection.clear();
    m_nodes.clear();
    m_byId.clear();
    m_dragType.clear();
    m_dragTarget.reset();
}

// ---- user actions ---------------------------------------------------------------------------

bool BoardModel::MoveNode(int id, double x, double y)
{
    Node* node = FindNode(id);
    if (!node)
        return false;
    ClearSelection();
    const double oldX = node->x, oldY = node->y;
    node->x = std::max(0.0, x);
    node->y = std::max(0.0, y);
    // The middle of the dropped symbol decides what it was dropped on: a node released at (100,
    // 100) is tested at (116, 116). The node itself is left out, or it could hit itself.
    Node* target = HitTest(node->x + kNodeSize / 2, node->y + kNodeSize / 2, node);
    if (target) {
        // The present parent is ruled out because the link already exists, and a node of the moved
        // branch because it would close a loop.
        const bool mayBeParent = CanBeLinkedWith(node->type, target->type.c_str()) &&
                                 target != node->parent && !IsInBranch(target, node);
        if (mayBeParent && SameLocation(*target, *node->xml)) {
            Attach(node, target);
            SendAssigned(*node);
            PlaceNear(node, target);
        } else {
            // A drop on a node that cannot take it goes back to the old place. The user gets a
            // text only when the location was the obstacle; a drop on the present parent or on an
            // unsuitable type returns silently.
            node->x = oldX;
            node->y = oldY;
            if (mayBeParent)
                m_error(target->type + " '" + target->Name() + "' and " + node->type + " '" + node->Name() +
                        "' are not at the same location !!!");
        }
    }
    AdjustPos(node);
    SendUpdate({node}, false);
    SendSize();
    return true;
}

bool BoardModel::MoveLabel(int id, double lx, double ly)
{
    Node* node = FindNode(id);
    if (!node)
        return false;
    // The offset is relative to the node, so it may be negative: up to 96 pixels to each side and
    // 32 up or down. A label dragged 150 to the right stops at 96.
    const double w = 3 * kNodeSize, h = kLabelHeight;
    node->lx = std::round(std::clamp(lx, -w, w));
    node->ly = std::round(std::clamp(ly, -(h + 16), h + 16));
    node->xml->SetAttribute("_lposx", static_cast<int>(node->lx));
    node->xml->SetAttribute("_lposy", static_cast<int>(node->ly));
    SendUpdate({node}, false);
    SendSize();
    return true;
}

// Gathers a node and its descendants, children before parents, but stops at collectors, which can
// stand alone and keep their own branches. The first check matters when a node is reached twice,
// as itself selected and through a selected parent.
void BoardModel::CollectRemoval(Node* node, std::vector<Node*>& removed, std::vector<Node*>& keptCollectors)
{
    if (std::find(removed.begin(), removed.end(), node) != removed.end())
        return;
    for (Node* child : node->children) {
        if (child->type == "collector")
            keptCollectors.push_back(child);
        else
            CollectRemoval(child, removed, keptCollectors);
    }
    removed.push_back(node);
}

// Each node is cut from its parent, its children, the selection and the index while it still
// exists. The nodes are destroyed in the last step only, after which the pointers in `removed`
// must not be used.
void BoardModel::Erase(const std::vector<Node*>& removed)
{
    for (Node* node : removed) {
        Detach(node);
        for (Node* child : node->children)
            child->parent = nullptr;
        node->children.clear();
        m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), node->id), m_selection.end());
        m_byId.erase(node->id);
    }
    m_nodes.erase(std::remove_if(m_nodes.begin(), m_nodes.end(),
                                 [&](const std::unique_ptr<Node>& n) {
                                     return std::find(removed.begin(), removed.end(), n.get()) != removed.end();
                                 }),
                  m_nodes.end());
}

void BoardModel::RemoveNodes(const std::vector<Node*>& roots)
{
    std::vector<Node*> removed, kept;
    for (Node* root : roots)
        CollectRemoval(root, removed, kept);
    for (Node* collector : kept) {
        // A collector can be in both lists when it was chosen for removal along with its parent;
        // removal then wins.
        if (std::find(removed.begin(), removed.end(), collector) != removed.end())
            continue;
        // The kept collector goes to the top level before its old parent is destroyed. Removing a
        // collector that holds a gateway and another collector thus takes the gateway along and
        // leaves the inner collector with its branch.
        Attach(collector, nullptr);
        SendAssigned(*collector);
    }
    // The message has to be built before Erase, which destroys the nodes it copies. It is sent
    // afterwards, so the callback already sees the board without them.
    TiXmlElement message("unassigned");
    for (const Node* node : removed)
        message.LinkEndChild(Shallow(*node).release());
    Erase(removed);
    m_send(message);
    SendSize();
}

bool BoardModel::Remove(int id)
{
    Node* node = FindNode(id);
    if (!node)
        return false;
    RemoveNodes({node});
    return true;
}

bool BoardModel::RemoveLink(int childId)
{
    Node* node = FindNode(childId);
    if (!node || !node->parent)
        return false;
    // A collector may stand without a parent, so it is only moved to the top level. A gateway or
    // equipment may not, so cutting its link removes it and its branch.
    if (node->type == "collector") {
        Attach(node, nullptr);
        SendAssigned(*node);
        SendSize();
        return true;
    }
    RemoveNodes({node});
    return true;
}

// Changes nothing on the board; it only sends which link was meant. The child is enough to name a
// link, since a node has at most one parent.
bool BoardModel::CustomizeLink(int childId)
{
    const Node* node = Find(childId);
    if (!node || !node->parent)
        return false;
    TiXmlElement message("link");
    message.SetAttribute("parent_id", node->parent->id);
    message.SetAttribute("child_id", node->id);
    m_send(message);
    return true;
}

bool BoardModel::SelectRect(const BoardRect& band)
{
    // The band may be drawn in any direction, so its corners are put in order first. A node counts
    // as soon as the band touches its symbol.
    const double left = std::min(band.left, band.right), right = std::max(band.left, band.right);
    const double top = std::min(band.top, band.bottom), bottom = std::max(band.top, band.bottom);
    if (m_nodes.empty())
        return false;
    m_selection.clear();
    for (const auto& node : m_nodes) {
        if (node->visible && node->x <= right && node->x + kNodeSize >= left && node->y <= bottom &&
            node->y + kNodeSize >= top)
            m_selection.push_back(node->id);
    }
    // A band that meets no node still replaces the old selection, and the empty result is sent.
    // Only an empty board returns earlier.
    SendSelected();
    return !m_selection.empty();
}

bool BoardModel::MoveSelection(double dx, double dy)
{
    if (m_selection.empty())
        return false;
    double minX = 1e300, minY = 1e300;
    for (int id : m_selection) {
        // The result is used without a null check, which relies on Erase and Reset dropping the
        // ids of nodes that go away.
        const Node* node = Find(id);
        minX = std::min(minX, node->x);
        minY = std::min(minY, node->y);
    }
    // Limits the shift so that the leftmost and topmost nodes stop at 1: with the smallest x at
    // 30, a shift of -50 becomes -29.
    dx = std::max(dx, 1 - minX);
    dy = std::max(dy, 1 - minY);
    std::vector<const Node*> moved;
    for (int id : m_selection) {
        Node* node = FindNode(id);
        node->x += dx;
        node->y += dy;
        // SyncPosition is used and not AdjustPos, which would push single nodes near an edge to 10
        // and upset the arrangement of the group.
        SyncPosition(node);
        moved.push_back(node);
    }
    SendSize();
    SendUpdate(moved, true);
    return true;
}

bool BoardModel::RemoveSelected()
{
    if (m_selection.empty())
        return false;
    std::vector<Node*> roots;
    for (int id : m_selection)
        roots.push_back(FindNode(id));
    // The ids have been turned into pointers by now, so the selection can be emptied before the
    // nodes go.
    m_selection.clear();
    RemoveNodes(roots);
    return true;
}

// Sends the "selected" message even when nothing was selected.
void BoardModel::ClearSelection()
{
    m_selection.clear();
    SendSelected();
}

bool BoardModel::AutoPlace(int id, double startDegrees, double endDegrees, double radius)
{
    Node* node = FindNode(id);
    if (!node || node->children.empty() || node->type == "equipment")
        return false;
    // The arc is divided into one equal sector per child, and each child goes to the middle of its
    // own: 0 to 180 degrees with three children gives 30, 90 and 150. The check for children above
    // also prevents a division by zero.
    const double step = (endDegrees - startDegrees) / static_cast<double>(node->children.size());
    std::vector<const Node*> placed;
    for (std::size_t i = 0; i < node->children.size(); ++i) {
        Node* child = node->children[i];
        const double angle = (startDegrees + step * (static_cast<double>(i) + 0.5)) * std::numbers::pi / 180;
        child->x = node->x + radius * std::cos(angle);
        // Screen y grows downwards, so the sine is subtracted to make angles run
        // counter-clockwise; 90 degrees lies straight above the node.
        child->y = node->y - radius * std::sin(angle);
        AdjustPos(child);
        placed.push_back(child);
    }
    // Sent deep, so each child's message also holds its own branch, although only the direct
    // children moved.
    SendUpdate(placed, true);
    SendSize();
    return true;
}

BoardRect BoardModel::PrintArea() const
{
    // The huge left and top give way to the first node. An empty board has to return before they
    // are used, and gives an all-zero area.
    BoardRect area{1e300, 1e300, 0, 0};
    if (m_nodes.empty())
        return BoardRect{};
    for (const auto& node : m_nodes) {
        area.left = std::min(area.left, node->x);
        area.top = std::min(area.top, node->y);
        area.right = std::max(area.right, node->x + kNodeSize);
        area.bottom = std::max(area.bottom, node->y + kNodeSize + kLabelHeight);
    }
    // Adds 20 pixels on each side without going below zero. A single node at (10, 100) gives left
    // 0, top 80, right 62 and bottom 168, the label included.
    area.left = std::max(0.0, area.left - 20);
    area.top = std::max(0.0, area.top - 20);
    area.right += 20;
    area.bottom += 20;
    return area;
}

void BoardModel::Print()
{
    // The selection is cleared before the hook runs, so none is left by the time the area is
    // printed. Without a hook nothing more happens.
    ClearSelection();
    if (m_print)
        m_print(PrintArea());
}

bool BoardModel::LineVisible(const Node& child) const
{
    // A line needs both its ends, so filtering out either node hides it, and a top-level node has
    // none.
    return child.parent && child.visible && child.parent->visible;
}

std::string BoardModel::TooltipText(const TiXmlElement& element)
{
    const char* name = element.Attribute("name");
    std::string text = std::string(" ") + (name ? name : "????");
    std::vector<std::pair<std::string, std::string>> lines;
    for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
        const std::string key = a->Name();
        // Names starting with an underscore hold the board's own data, such as place and line
        // style, and are left out along with empty values. The name is listed again among the
        // attributes, besides being the title.
        if (key.empty() || key[0] == '_' || std::string(a->Value()).empty())
            continue;
        lines.emplace_back(key, a->Value());
    }
    // Sorts without regard to case, so "Location" comes before "name". Names that differ only in
    // case keep the order of the element.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return strcasecmp(a.first.c_str(), b.first.c_str()) < 0; });
    for (const auto& [key, value] : lines)
        text += "\n  " + key + ": " + value + "  ";
    return text;
}
