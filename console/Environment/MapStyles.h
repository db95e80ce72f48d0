#pragma once
// The network map's style editing: the label font of "config", the style of one line (kept by
// its child node) and of several lines at once, and the preview boards the style dialogs show,
// driven by the text "gXml.str" as the map board is driven by messages. The dialogs present
// these and only read and set values through them. Not thread-safe: GUI thread only.

#include "console/Environment/BoardModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class NetworkDocument;

// Between the map's 0xRRGGBB and the colour buttons' 0x00BBGGRR (either way).
std::uint32_t SwapRedBlue(std::uint32_t colour);
// The compact TinyXML text (stream form) of an element.
std::string CompactText(const TiXmlElement& element);

// A board that nobody listens to, driven only through its text "gXml.str": a new value is
// parsed and each of its top-level elements is dispatched to the board as a message; setting
// the same text again does nothing. What the board sends and its error texts are dropped.
class PreviewBoard {
public:
    PreviewBoard();
    PreviewBoard(const PreviewBoard&) = delete;
    PreviewBoard& operator=(const PreviewBoard&) = delete;

    // True when the text differed from the previous one and was dispatched.
    bool SetStr(const std::string& text);
    const std::string& Str() const { return m_str; }
    BoardModel& Board() { return m_board; }
    const BoardModel& Board() const { return m_board; }
    int Dispatched() const { return m_dispatched; } // messages dispatched so far

private:
    BoardModel m_board;
    std::string m_str;
    int m_dispatched = 0;
};

// The label font dialog's edit: a shallow copy of "config" (attributes only) whose "font",
// "size", "color", "bold" and "italic" the dialog changes.
class FontStyleEdit {
public:
    static constexpr int kMinSize = 5;
    static constexpr int kMaxSize = 40;

    explicit FontStyleEdit(const TiXmlElement& config);

    std::string Font() const;
    int Size() const;                  // "size", 10 when missing
    std::uint32_t ButtonColour() const; // "color" (0 when missing) as 0x00BBGGRR
    bool Bold() const;                 // "bold" is "true"
    bool Italic() const;

    void SetFont(const std::string& face);
    void SetSize(int points); // kept within kMinSize..kMaxSize
    void SetButtonColour(std::uint32_t colourRef); // ignored when it holds no colour
    void SetBold(bool on);
    void SetItalic(bool on);

    // The index of the first face that begins with `font` (case-insensitive); 0 when none
    // matches or `font` is empty.
    static int FontItem(const std::vector<std::string>& faces, const std::string& font);
    // The first text of the preview: one equipment "Equipment label" at (100, 25), zoom 200.
    static std::string PreviewSeed();
    // The text that makes the preview reformat its label: the edited "config".
    std::string PreviewText() const { return CompactText(*m_edit); }

    const TiXmlElement& Edited() const { return *m_edit; }

private:
    std::unique_ptr<TiXmlElement> m_edit;
};

// The single-line dialog's edit: copies of the line's parent and child (placed at (250, 70)
// and (120, 80), label offsets removed), the child under the parent under an "assigned".
// The line's style is the child's "_color", "_style" and "_thick".
class LinkStyleEdit {
public:
    static constexpr int kMinThickness = 1;
    static constexpr int kMaxThickness = 10;

    LinkStyleEdit(const TiXmlElement& parent, const TiXmlElement& child, const TiXmlElement& config);

    int StyleIndex() const;             // 1 for "dash", 2 for "dot", else 0
    int Thickness() const;              // "_thick", 1 when missing
    std::uint32_t ButtonColour() const; // "_color" (0 when missing) as 0x00BBGGRR

    // False (nothing changed) for an index outside 0..2: the caller says "Unknow style".
    bool SetStyleIndex(int index);
    void SetThickness(int thickness); // kept within 1..10
    void SetButtonColour(std::uint32_t colourRef);

    const TiXmlElement& Assigned() const { return *m_assigned; }
    const TiXmlElement& Child() const { return *m_child; }
    // "config" then "assigned": the preview draws both nodes and their line.
    std::string PreviewSeed() const;
    // An "update" holding a copy of the child: the preview redraws the line.
    std::string PreviewText() const;
    // What OK sends and stores: an "update" holding the child copy without its positions.
    std::unique_ptr<TiXmlElement> UpdateMessage() const;

private:
    std::unique_ptr<TiXmlElement> m_assigned;
    TiXmlElement* m_child = nullptr;
    std::string m_config;
};

// The style value stored for a style combo item: "solid", "dash", "dot"; null for another.
const char* StyleValue(int index);

// One line between two nodes of the selection set, as the several-lines dialog lists it.
struct LinkRow {
    int parentId = -1;
    int childId = -1;
    std::string parentName, childName;
    int parentImage = 0, childImage = 0; // 1 collector, 2 gateway, 3 equipment, 0 other
};
// The lines whose both ends are in `ids`: for each id in ascending order, its child nodes in
// document order. Ids outside the node table are ignored.
std::vector<LinkRow> LinkRows(const NetworkDocument& document, const std::set<int>& ids);
// The image index of a node element's type.
int NodeImage(const TiXmlElement& element);

// The values the several-lines dialog sets; what is unset is left as it is on every line.
struct LinkChoice {
    std::optional<int> thickness;
    std::optional<int> styleIndex;
    std::optional<std::uint32_t> buttonColour; // 0x00BBGGRR
};
// Writes the chosen values into `link` ("_thick", "_style", "_color"). False for a style index
// outside 0..2 (the caller says "Unknow style"); nothing is written then.
bool FillLinkElement(const LinkChoice& choice, TiXmlElement& link);
// The "update" that restyles the lines of the children `ids` (ascending): a copy of each
// node's element with the attributes of `link` over it. Unknown ids are skipped.
std::unique_ptr<TiXmlElement> MultiLinkUpdate(const NetworkDocument& document, const std::set<int>& ids,
                                              const TiXmlElement& link);
