/*
 * Edits the map's label and line styles on private copies of its elements and turns the results
 * into XML text for a preview or into "update" messages. PreviewSeed is the first text for a
 * PreviewBoard's SetStr, and PreviewText the one to set after a change. For lines, UpdateMessage,
 * or FillLinkElement followed by MultiLinkUpdate, yields an "update" of the form
 * NetworkDocument::Apply takes. Colours sit in the attributes as 0xRRGGBB numbers and pass through
 * SwapRedBlue whenever a button's value is read or set.
 */
#include "console/Environment/MapStyles.h"

#include "console/Environment/MapXml.h"
#include "console/Environment/NetworkDocument.h"
#include "common/platform/AsciiLowered.h"

#include <algorithm>
#include <cctype>

// Green and the top byte stay while the two outer colour bytes change places: 0x123456 becomes
// 0x563412. Applying it twice gives the first value back, which is why one function serves both
// directions.
std::uint32_t SwapRedBlue(std::uint32_t colour)
{
    return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}

std::string CompactText(const TiXmlElement& element)
{
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    element.Accept(&printer);
    return printer.Str();
}

// ---- preview board ---------------------------------------------------------------------------

PreviewBoard::PreviewBoard() : m_board([](const TiXmlElement&) {}, [](const std::string&) {}, 1) {}

bool PreviewBoard::SetStr(const std::string& text)
{
    if (text == m_str)
        return false;
    // The text is remembered before it is parsed, so a text that fails to parse is not tried again
    // when it is set unchanged.
    m_str = text;
    TiXmlDocument document;
    ParseMapText(document, text, TIXML_ENCODING_UTF8);
    if (document.Error())
        return true; // a text that does not parse whole dispatches nothing
    // A seed may hold several elements side by side, as "assigned" and "zoom" do, and they reach
    // the board in text order.
    for (const TiXmlElement* e = document.FirstChildElement(); e; e = e->NextSiblingElement()) {
        m_board.Receive(*e);
        ++m_dispatched;
    }
    return true;
}

// ---- font ------------------------------------------------------------------------------------

namespace {
std::string Attr(const TiXmlElement& e, const char* name)
{
    const char* v = e.Attribute(name);
    return v ? v : "";
}
} // namespace

// The copy belongs to this object, so the setters leave the caller's "config" alone.
FontStyleEdit::FontStyleEdit(const TiXmlElement& config) : m_edit(CloneElement(config, false)) {}

std::string FontStyleEdit::Font() const { return Attr(*m_edit, "font"); }
int FontStyleEdit::Size() const { return TextToInt(m_edit->Attribute("size"), 10); }
std::uint32_t FontStyleEdit::ButtonColour() const
{
    // The mask drops the top byte before the swap, so a stored "-1" reads as 0xFFFFFF and the
    // result fits a colour button.
    return SwapRedBlue(static_cast<std::uint32_t>(TextToInt(m_edit->Attribute("color"), 0)) & 0xFFFFFFu);
}
bool FontStyleEdit::Bold() const { return Attr(*m_edit, "bold") == "true"; }
bool FontStyleEdit::Italic() const { return Attr(*m_edit, "italic") == "true"; }

void FontStyleEdit::SetFont(const std::string& face) { m_edit->SetAttribute("font", face); }
void FontStyleEdit::SetSize(int points) { m_edit->SetAttribute("size", std::clamp(points, kMinSize, kMaxSize)); }
void FontStyleEdit::SetButtonColour(std::uint32_t colourRef)
{
    if (colourRef > 0xFFFFFFu)
        return; // "no colour" and the palette's "no choice"
    m_edit->SetAttribute("color", static_cast<int>(SwapRedBlue(colourRef)));
}
void FontStyleEdit::SetBold(bool on) { m_edit->SetAttribute("bold", on ? "true" : "false"); }
void FontStyleEdit::SetItalic(bool on) { m_edit->SetAttribute("italic", on ? "true" : "false"); }

int FontStyleEdit::FontItem(const std::vector<std::string>& faces, const std::string& font)
{
    if (font.empty())
        return 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (StartsWithNoCase(faces[i], font))
            return static_cast<int>(i);
    }
    return 0;
}

std::string FontStyleEdit::PreviewSeed()
{
    TiXmlElement assigned("assigned");
    auto* equipment = new TiXmlElement("equipment");
    equipment->SetAttribute("name", "Equipment label");
    equipment->SetAttribute("_posx", "100");
    equipment->SetAttribute("_posy", "25");
    assigned.LinkEndChild(equipment);
    TiXmlElement zoom("zoom");
    zoom.SetAttribute("value", 200);
    return CompactText(assigned) + CompactText(zoom);
}

// ---- one line --------------------------------------------------------------------------------

const char* StyleValue(int index)
{
    switch (index) {
    case 0: return "solid";
    case 1: return "dash";
    case 2: return "dot";
    default: return nullptr;
    }
}

LinkStyleEdit::LinkStyleEdit(const TiXmlElement& parent, const TiXmlElement& child, const TiXmlElement& config)
    : m_assigned(std::make_unique<TiXmlElement>("assigned")), m_config(CompactText(config))
{
    // Neither clone brings child nodes along, so the preview shows just these two nodes even when
    // the parent has other children.
    TiXmlElement* childCopy = CloneElement(child, false);
    TiXmlElement* parentCopy = CloneElement(parent, false);
    childCopy->SetAttribute("_posx", 120);
    childCopy->SetAttribute("_posy", 80);
    parentCopy->SetAttribute("_posx", 250);
    parentCopy->SetAttribute("_posy", 70);
    for (TiXmlElement* e : {childCopy, parentCopy}) {
        e->RemoveAttribute("_lposx");
        e->RemoveAttribute("_lposy");
    }
    parentCopy->LinkEndChild(childCopy);
    m_assigned->LinkEndChild(parentCopy);
    // A plain pointer into the tree that m_assigned owns; the getters and setters below work on
    // it, so the child must stay linked there.
    m_child = childCopy;
}

int LinkStyleEdit::StyleIndex() const
{
    // A missing or unknown "_style" shows as item 0, the solid line.
    const std::string style = Attr(*m_child, "_style");
    return style == "dash" ? 1 : style == "dot" ? 2 : 0;
}

int LinkStyleEdit::Thickness() const { return TextToInt(m_child->Attribute("_thick"), 1); }

std::uint32_t LinkStyleEdit::ButtonColour() const
{
    return SwapRedBlue(static_cast<std::uint32_t>(TextToInt(m_child->Attribute("_color"), 0)) & 0xFFFFFFu);
}

bool LinkStyleEdit::SetStyleIndex(int index)
{
    const char* value = StyleValue(index);
    if (!value)
        return false;
    m_child->SetAttribute("_style", value);
    return true;
}

void LinkStyleEdit::SetThickness(int thickness)
{
    m_child->SetAttribute("_thick", std::clamp(thickness, kMinThickness, kMaxThickness));
}

void LinkStyleEdit::SetButtonColour(std::uint32_t colourRef)
{
    // Same rule as in FontStyleEdit: larger values carry no colour. Pure red, 0x0000FF on the
    // button, is stored as 16711680.
    if (colourRef > 0xFFFFFFu)
        return;
    m_child->SetAttribute("_color", static_cast<int>(SwapRedBlue(colourRef)));
}

std::string LinkStyleEdit::PreviewSeed() const { return m_config + CompactText(*m_assigned); }

std::string LinkStyleEdit::PreviewText() const
{
    TiXmlElement update("update");
    // This copy keeps the preview's 120, 80, whereas UpdateMessage strips the positions, because
    // NetworkDocument::Apply would otherwise store them as the node's real place.
    update.LinkEndChild(CloneElement(*m_child, false));
    return CompactText(update);
}

std::unique_ptr<TiXmlElement> LinkStyleEdit::UpdateMessage() const
{
    auto update = std::make_unique<TiXmlElement>("update");
    TiXmlElement* copy = CloneElement(*m_child, false);
    for (const char* key : {"_posx", "_posy", "_lposx", "_lposy"})
        copy->RemoveAttribute(key);
    update->LinkEndChild(copy);
    return update;
}

// ---- several lines ---------------------------------------------------------------------------

int NodeImage(const TiXmlElement& element)
{
    const std::string type = element.Value();
    return type == "collector" ? 1 : type == "gateway" ? 2 : type == "equipment" ? 3 : 0;
}

std::vector<LinkRow> LinkRows(const NetworkDocument& document, const std::set<int>& ids)
{
    std::vector<LinkRow> rows;
    for (int p : ids) {
        const TiXmlElement* parent = document.NodeElement(p);
        if (!parent)
            continue;
        for (const TiXmlElement* c = parent->FirstChildElement(); c; c = c->NextSiblingElement()) {
            int q = -1;
            // The last test accepts a child only if it is the very element the node table holds
            // for that id. With ids {1, 4} and node 4 under node 1 the result is one row, parent 1
            // and child 4.
            if (QueryIntAttr(*c, "_id", &q) != TIXML_SUCCESS || !ids.count(q) || document.NodeElement(q) != c)
                continue;
            rows.push_back({p, q, Attr(*parent, "name"), Attr(*c, "name"), NodeImage(*parent), NodeImage(*c)});
        }
    }
    return rows;
}

bool FillLinkElement(const LinkChoice& choice, TiXmlElement& link)
{
    const char* style = nullptr;
    // The style is looked up before the first write, so a bad index returns with `link` untouched.
    if (choice.styleIndex && !(style = StyleValue(*choice.styleIndex)))
        return false;
    if (choice.thickness)
        link.SetAttribute("_thick", std::clamp(*choice.thickness, LinkStyleEdit::kMinThickness,
                                               LinkStyleEdit::kMaxThickness));
    if (style)
        link.SetAttribute("_style", style);
    if (choice.buttonColour && *choice.buttonColour <= 0xFFFFFFu)
        link.SetAttribute("_color", static_cast<int>(SwapRedBlue(*choice.buttonColour)));
    return true;
}

std::unique_ptr<TiXmlElement> MultiLinkUpdate(const NetworkDocument& document, const std::set<int>& ids,
                                              const TiXmlElement& link)
{
    auto update = std::make_unique<TiXmlElement>("update");
    for (int id : ids) {
        const TiXmlElement* element = document.NodeElement(id);
        if (!element)
            continue;
        TiXmlElement* copy = CloneElement(*element, false);
        // The attributes of `link` replace those of the same name, so an "_id" in it would
        // overwrite the node's own. Positions are carried along unchanged, and Apply skips values
        // equal to the stored ones.
        for (const TiXmlAttribute* a = link.FirstAttribute(); a; a = a->Next())
            copy->SetAttribute(a->Name(), a->Value());
        update->LinkEndChild(copy);
    }
    return update;
}
