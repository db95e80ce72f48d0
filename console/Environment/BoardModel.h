#pragma once
// The network map board: the placed collectors, gateways and equipment, the lines from each
// node to its parent, label offsets, status colours, selection, filter and scale. It takes the
// console's messages (node elements of TinyXML), carries out the user's actions under the
// placement, location and line-style rules, and reports every change back as messages through
// the send callback; texts meant for the user go to the error callback. Drawing is left to the
// view. Not thread-safe: one thread (the user-interface thread) drives it.

#include <tinyxml.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

struct BoardRect {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Style of the line from a node to its parent, from the child's element.
struct LineStyle {
    enum class Kind { Solid, Dash, Dot };
    Kind kind = Kind::Solid;
    int thickness = 1;
    std::uint32_t colour = 0;
    double dash = 0; // dash and gap lengths (0 for solid)
    double gap = 0;
};
LineStyle GetLineStyle(const TiXmlElement& element);

enum class StatusColour { None, Red, Green, Blue, Yellow };
StatusColour StatusColourOf(const char* status);

// Whether a node of type `child` may go under a node of type `parent` (null: the top level).
bool CanBeLinkedWith(const std::string& child, const char* parent);

class BoardModel {
public:
    static constexpr double kNodeSize = 32;
    static constexpr double kLabelHeight = 16;
    static constexpr int kStageWidth = 300;
    static constexpr int kStageHeight = 200;

    struct Node {
        int id = -1;
        std::string type;
        std::unique_ptr<TiXmlElement> xml; // shallow: attributes only
        Node* parent = nullptr;
        std::vector<Node*> children;
        double x = 0, y = 0;   // top-left of the symbol, board pixels
        double lx = 0, ly = 0; // label offset from the node
        StatusColour status = StatusColour::None;
        bool visible = true;
        std::string Name() const;
    };

    using SendFn = std::function<void(const TiXmlElement&)>;
    using TextFn = std::function<void(const std::string&)>;
    using PrintFn = std::function<void(const BoardRect& area)>;

    // `seed` drives the board's own random choices; the first place of a node without a stored
    // one comes from its kind and name, whatever the seed.
    BoardModel(SendFn send, TextFn error, unsigned seed = std::random_device{}());

    void SetPrintHook(PrintFn print) { m_print = std::move(print); }

    // A message from the console; names as the console sends them.
    void Receive(const TiXmlElement& message);

    // User actions. Ids are the nodes' "_id". Each returns false when the node is unknown or
    // the action is not possible at this moment, with nothing sent.
    bool MoveNode(int id, double x, double y);            // release after a drag to (x, y)
    bool MoveLabel(int id, double lx, double ly);         // release after a label drag
    bool Remove(int id);                                  // "Remove"
    bool RemoveLink(int childId);                         // "Remove link"
    bool SelectRect(const BoardRect& band);               // rubber band released
    bool MoveSelection(double dx, double dy);             // the selection rectangle dragged
    bool RemoveSelected();                                // "Remove selected" and the Delete key
    void ClearSelection();                                // Escape, "Unselect", any other menu
    bool CustomizeLink(int childId);                      // double press or "Customize"
    // "Auto Placement": angles in degrees, counter-clockwise on screen, radius in pixels.
    bool AutoPlace(int id, double startDegrees, double endDegrees, double radius);
    void Print(); // the print job confirmed

    // State for the view.
    const std::vector<std::unique_ptr<Node>>& Nodes() const { return m_nodes; }
    const Node* Find(int id) const;
    const std::vector<int>& Selection() const { return m_selection; }
    double Scale() const { return m_scale; }
    std::optional<std::uint32_t> Background() const { return m_background; }
    const std::map<std::string, std::string>& LabelFormat() const { return m_labelFormat; }
    std::string DragType() const { return m_dragType; }
    std::optional<int> DragTarget() const { return m_dragTarget; }
    // True when the node under a drag from the tree may become the dragged type's parent
    // (it is then highlighted).
    bool DragTargetAllowed() const;
    BoardRect PrintArea() const;
    std::pair<int, int> BoardSize() const;
    static std::string TooltipText(const TiXmlElement& element);
    bool LineVisible(const Node& child) const;

private:
    Node* FindNode(int id);
    Node* CreateNode(const TiXmlElement& element, Node* parent, bool& hadPosition);
    bool AssignTree(const TiXmlElement& element, Node* parent, const std::string& errorPrefix);
    void Detach(Node* node);
    void Attach(Node* node, Node* parent);
    void Erase(const std::vector<Node*>& removed);
    void PlaceNear(Node* node, Node* target);
    bool Overlaps(const Node* node) const;
    void TakeFreePlace(Node* node, const Node* parent);
    void AdjustPos(Node* node);
    void SyncPosition(Node* node);
    Node* HitTest(double px, double py, const Node* except) const;
    bool IsInBranch(const Node* node, const Node* root) const;
    void CollectRemoval(Node* node, std::vector<Node*>& removed, std::vector<Node*>& keptCollectors);
    void RemoveNodes(const std::vector<Node*>& roots);
    bool SameLocation(const Node& a, const TiXmlElement& b) const;

    std::unique_ptr<TiXmlElement> Shallow(const Node& node) const;
    std::unique_ptr<TiXmlElement> Deep(const Node& node) const;
    void SendAssigned(const Node& node);
    void SendUpdate(const std::vector<const Node*>& nodes, bool deep);
    void SendSize();
    void SendSelected();

    void OnConfig(const TiXmlElement& message);
    void OnAssigned(const TiXmlElement& message);
    void OnUpdate(const TiXmlElement& message);
    void OnZoom(const TiXmlElement& message);
    void OnFilter(const TiXmlElement& message);
    void OnDragMove(const TiXmlElement& message);
    void OnDragDrop(const TiXmlElement& message);
    void Reset();

    SendFn m_send;
    TextFn m_error;
    PrintFn m_print;
    std::mt19937 m_random;
    std::vector<std::unique_ptr<Node>> m_nodes; // creation order
    std::unordered_map<int, Node*> m_byId;
    std::vector<int> m_selection;
    double m_scale = 100;
    std::optional<std::uint32_t> m_background;
    std::map<std::string, std::string> m_labelFormat;
    std::map<std::string, std::string> m_filter;
    std::string m_dragType;
    std::optional<int> m_dragTarget;
    int m_privateId = -2; // next id of a node that came without one
};
