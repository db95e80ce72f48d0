/*
 * Pins down how map colours, label fonts and link lines are edited, previewed and saved.
 * FontStyleEdit and LinkStyleEdit turn a user's choices into XML text: a seed that sets the scene
 * and a preview text holding the current values. A PreviewBoard parses such texts and passes their
 * elements to its board, so the seed has to go in before an update that names a node by id. The
 * later tests fill an EnvFixture, call Build on a NetworkDocument, and only then use node ids or
 * store changes, checking the document, the entries and the file text together.
 */
#include "console/Environment/MapStyles.h"

#include "console/Environment/NetworkDocument.h"
#include "EnvTestSupport.h"
#include "MapXmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using envtest::EnvFixture;
using envtest::Parse;

TEST(MapStyles, ColoursSwapRedAndBlueBothWays)
{
    EXPECT_EQ(SwapRedBlue(0xFF0000u), 0x0000FFu);
    // The outer bytes 0x12 and 0x56 trade places and the middle byte 0x34 stays; a second swap
    // restores the value, so one function serves both directions.
    EXPECT_EQ(SwapRedBlue(0x123456u), 0x563412u);
    EXPECT_EQ(SwapRedBlue(SwapRedBlue(0xA1B2C3u)), 0xA1B2C3u);
    EXPECT_EQ(SwapRedBlue(0xFF000000u), 0xFF000000u); // "no colour" stays itself
}

TEST(MapStyles, PreviewDispatchesEachNewTextOnceAndEveryElementInIt)
{
    PreviewBoard preview;
    EXPECT_TRUE(preview.SetStr(FontStyleEdit::PreviewSeed()));
    // The seed has two top-level elements, assigned and zoom, and each counts as one dispatch; the
    // equipment nested in assigned is not counted apart.
    EXPECT_EQ(preview.Dispatched(), 2);
    ASSERT_EQ(preview.Board().Nodes().size(), 1u); // a node without "_id" is drawn all the same
    EXPECT_EQ(preview.Board().Nodes()[0]->Name(), "Equipment label");
    EXPECT_EQ(preview.Board().Nodes()[0]->x, 100);
    // The scale comes from the zoom element, which shows that dispatching goes on past the first
    // top-level element.
    EXPECT_EQ(preview.Board().Scale(), 200);
    // The same text again: nothing is dispatched (the node is not created twice).
    EXPECT_FALSE(preview.SetStr(FontStyleEdit::PreviewSeed()));
    EXPECT_EQ(preview.Dispatched(), 2);
    EXPECT_EQ(preview.Board().Nodes().size(), 1u);
    // This single element takes the running count from 2 to 3, the figure still expected after the
    // broken text below.
    EXPECT_TRUE(preview.SetStr("<config font=\"Serif\" bold=\"true\"/>"));
    EXPECT_EQ(preview.Board().LabelFormat().at("font"), "Serif");
    // Text that does not parse dispatches nothing and harms nothing.
    EXPECT_TRUE(preview.SetStr("<update><equipment"));
    // SetStr returned true for the broken text because its result says that the text differs from
    // the previous one, not that it could be parsed.
    EXPECT_EQ(preview.Dispatched(), 3);
}

// Text that is not UTF-8 reaches the parser in its one-byte mode: a lead byte never swallows
// the bytes after it (nor the end of the text), and the bytes reach the board as they were.
TEST(MapStyles, PreviewTextThatIsNotUtf8IsReadByteForByte)
{
    struct Case {
        const char* what;
        std::string text;
        std::string name;  // of the node made; empty: nothing is drawn
    };
    // In UTF-8 the byte 0xEF announces a three-byte sequence, so a parser in that mode would take
    // the closing quote and the byte after it into the name. The 0xF0 0x9F case promises two more
    // bytes than the text holds, which could carry a reader past its end.
    const Case cases[] = {
        {"Latin-1 name", "<assigned><equipment name=\"caf\xe9\" _posx=\"5\" _posy=\"6\"/></assigned>", "caf\xe9"},
        {"lead byte before the closing quote", "<assigned><equipment name=\"\xef\" _posx=\"5\"/></assigned>", "\xef"},
        {"cut sequence at the end", "<assigned><equipment name=\"a\"/></assigned>\xf0\x9f", "a"},
        {"lead byte at the very end", "<a n=\"\xef>", ""},
        {"UTF-8 name", "<assigned><equipment name=\"caf\xc3\xa9\"/></assigned>", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own board, so nodes drawn for one text cannot be counted for the
        // next.
        PreviewBoard preview;
        preview.SetStr(c.text);
        if (c.name.empty()) {
            EXPECT_TRUE(preview.Board().Nodes().empty());
            continue;
        }
        ASSERT_EQ(preview.Board().Nodes().size(), 1u);
        EXPECT_EQ(preview.Board().Nodes()[0]->Name(), c.name);
    }
}

TEST(MapStyles, FontEditReadsDefaultsAndWritesWhatChanged)
{
    // The decimal 16711680 is 0xFF0000 in the element; the button shows it with red and blue
    // swapped, as 0x0000FF.
    const TiXmlElement config = Parse("<config backgroundColor=\"255\" font=\"dejavu\" color=\"16711680\" bold=\"true\"/>");
    FontStyleEdit edit(config);
    EXPECT_EQ(edit.Size(), 10); // no "size": 10, though the network's default is 14
    EXPECT_EQ(edit.ButtonColour(), 0x0000FFu);
    EXPECT_TRUE(edit.Bold());
    EXPECT_FALSE(edit.Italic());
    // The stored "dejavu" picks the first of two candidate fonts despite the difference in case.
    // No match, an empty name and an empty list also give 0, so index 0 alone does not prove that
    // the font was found.
    EXPECT_EQ(FontStyleEdit::FontItem({"Arial", "DejaVu Sans", "DejaVu Serif"}, edit.Font()), 1);
    EXPECT_EQ(FontStyleEdit::FontItem({"Arial", "DejaVu Sans"}, "Courier"), 0);
    EXPECT_EQ(FontStyleEdit::FontItem({"Arial", "DejaVu Sans"}, ""), 0);
    EXPECT_EQ(FontStyleEdit::FontItem({}, "x"), 0);
    edit.SetFont("DejaVu Sans");
    // Sizes above the range are brought down to its top: 55 is written as 40 in the text below.
    edit.SetSize(55);
    edit.SetItalic(true);
    edit.SetBold(false);
    edit.SetButtonColour(0x00FF00u);
    edit.SetButtonColour(0xFF000000u); // no colour: ignored
    // Attributes already present keep their place, and new ones follow in the order they were set,
    // here size and then italic. Green, 0x00FF00, is 65280 and reads the same after the swap. The
    // unrelated backgroundColor passes through untouched.
    EXPECT_EQ(edit.PreviewText(), "<config backgroundColor=\"255\" font=\"DejaVu Sans\" color=\"65280\" bold=\"false\" "
                                  "size=\"40\" italic=\"true\" />");
    EXPECT_EQ(FontStyleEdit::PreviewSeed(), "<assigned><equipment name=\"Equipment label\" _posx=\"100\" _posy=\"25\" />"
                                            "</assigned><zoom value=\"200\" />");
}

TEST(MapStyles, LinkEditPlacesTheCopiesAndSendsTheChildStyle)
{
    const TiXmlElement parent = Parse("<gateway name=\"g\" _id=\"2\" _posx=\"9\" _posy=\"9\" _lposx=\"1\" _lposy=\"2\"/>");
    // The child has no _posy, so the preview has to add one; this is why _posy comes last in the
    // expected texts.
    const TiXmlElement child = Parse("<equipment name=\"e\" _id=\"3\" _posx=\"7\" _lposx=\"1\" _lposy=\"2\" "
                                     "_style=\"dotted\" _thick=\"4\" _color=\"255\"/>");
    LinkStyleEdit edit(parent, child, Parse("<config font=\"Arial\"/>"));
    EXPECT_EQ(edit.StyleIndex(), 0); // only "dash" and "dot" are recognised
    EXPECT_EQ(edit.Thickness(), 4);
    EXPECT_EQ(edit.ButtonColour(), 0xFF0000u);
    // The copies get fixed places, 250,70 for the parent and 120,80 for the child, and lose their
    // label offsets _lposx and _lposy. The unrecognised "dotted" is still carried along, since
    // nothing has been set yet.
    EXPECT_EQ(edit.PreviewSeed(),
              "<config font=\"Arial\" /><assigned><gateway name=\"g\" _id=\"2\" _posx=\"250\" _posy=\"70\">"
              "<equipment name=\"e\" _id=\"3\" _posx=\"120\" _style=\"dotted\" _thick=\"4\" _color=\"255\" _posy=\"80\" />"
              "</gateway></assigned>");
    // Only indices 0 to 2 (solid, dash, dot) exist; a refused index leaves the style as it was.
    EXPECT_FALSE(edit.SetStyleIndex(3));
    EXPECT_TRUE(edit.SetStyleIndex(1));
    // Thickness has a floor of 1, so 0 is written as "1".
    edit.SetThickness(0);
    edit.SetButtonColour(0x0000FFu);
    EXPECT_EQ(edit.PreviewText(), "<update><equipment name=\"e\" _id=\"3\" _posx=\"120\" _style=\"dash\" _thick=\"1\" "
                                  "_color=\"16711680\" _posy=\"80\" /></update>");
    // Unlike the preview text, the message for the real map carries no _posx or _posy; otherwise
    // applying a style would move the node to its place in the preview.
    EXPECT_EQ(CompactText(*edit.UpdateMessage()),
              "<update><equipment name=\"e\" _id=\"3\" _style=\"dash\" _thick=\"1\" _color=\"16711680\" /></update>");
    // The preview draws the two nodes and the line in the child's new style.
    PreviewBoard preview;
    // The seed creates node 3, and the update that follows finds it by its _id; in the other order
    // there would be no such node to restyle.
    preview.SetStr(edit.PreviewSeed());
    preview.SetStr(edit.PreviewText());
    const BoardModel::Node* drawn = preview.Board().Find(3);
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(drawn->parent, nullptr);
    const LineStyle style = GetLineStyle(*drawn->xml);
    EXPECT_EQ(style.kind, LineStyle::Kind::Dash);
    // The button colour 0x0000FF was stored swapped, as 16711680, and the line style reads that
    // stored value without swapping it back.
    EXPECT_EQ(style.colour, 0xFF0000u);
    EXPECT_EQ(drawn->x, 120);
}

TEST(MapStyles, ChoiceWritesOnlyWhatWasSet)
{
    struct Case {
        LinkChoice choice;
        bool ok;
        std::string link;
    };
    // The choice holds thickness, style index and button colour, in that order, and an unset one
    // leaves its attribute out. Thickness 12 is cut to 10, while style 0 and colour 0 are real
    // choices and are written. In the last row the valid thickness 4 is left out as well, so the
    // style is checked before anything is written.
    const Case cases[] = {
        {{}, true, "<link />"},
        {{4, std::nullopt, std::nullopt}, true, "<link _thick=\"4\" />"},
        {{std::nullopt, 2, std::nullopt}, true, "<link _style=\"dot\" />"},
        {{std::nullopt, std::nullopt, 0x0000FFu}, true, "<link _color=\"16711680\" />"},
        {{std::nullopt, std::nullopt, 0xFF000000u}, true, "<link />"},
        {{12, 0, 0u}, true, "<link _thick=\"10\" _style=\"solid\" _color=\"0\" />"},
        {{4, 5, 0u}, false, "<link />"}, // "Unknow style": nothing written
    };
    for (const Case& c : cases) {
        TiXmlElement link("link");
        EXPECT_EQ(FillLinkElement(c.choice, link), c.ok);
        EXPECT_EQ(CompactText(link), c.link);
    }
}

// c1 holds c2 and g1; c2 holds e1; g1 holds e2 and e3. Ids: c1 0, c2 1, g1 2, e1 3, e2 4, e3 5.
void Fill(EnvFixture& f)
{
    f.Set("Collector_List", "c1", "Collector", "Tessaron");
    f.Link("Collector_List", "c2", "Collector", "Collector_List", "c1");
    f.Link("Gateway_List", "g1", "Collector", "Collector_List", "c1");
    f.Link("Equip_List", "e1", "Collector", "Collector_List", "c2");
    f.Link("Equip_List", "e2", "Gateway", "Gateway_List", "g1");
    f.Link("Equip_List", "e3", "Gateway", "Gateway_List", "g1");
    // Only e3 starts with a colour and a style, so the thickness test can tell whether existing
    // line attributes survive.
    f.Set("Equip_List", "e3", "_color", "255");
    f.Set("Equip_List", "e3", "_style", "dash");
}

TEST(MapStyles, RowsListTheLinesBetweenIdsOfTheSet)
{
    EnvFixture f;
    Fill(f);
    NetworkDocument doc(f.Login());
    doc.Build();
    // Flattens a row to parent>child:images#childId: "c1>g1:12#2" is a collector (image 1) above a
    // gateway (image 2) whose id is 2.
    auto pairs = [&](const std::set<int>& ids) {
        std::vector<std::string> out;
        for (const LinkRow& r : LinkRows(doc, ids))
            out.push_back(r.parentName + ">" + r.childName + ":" + std::to_string(r.parentImage) +
                          std::to_string(r.childImage) + "#" + std::to_string(r.childId));
        return out;
    };
    EXPECT_EQ(pairs({0, 1, 2, 3, 4, 5}),
              (std::vector<std::string>{"c1>c2:11#1", "c1>g1:12#2", "c2>e1:13#3", "g1>e2:23#4", "g1>e3:23#5"}));
    // A line is listed only when both of its ends are in the set: g1 (2) and e3 (5) qualify, while
    // e2 is left out because its id 4 is absent.
    EXPECT_EQ(pairs({2, 5}), (std::vector<std::string>{"g1>e3:23#5"}));
    EXPECT_TRUE(pairs({0, 3}).empty());     // no line between them
    EXPECT_EQ(pairs({2, 4, 99, -1}), (std::vector<std::string>{"g1>e2:23#4"})); // ids out of the table ignored
}

TEST(MapStyles, ThicknessOnlyChangesThicknessOfBothLines)
{
    EnvFixture f;
    Fill(f);
    NetworkDocument doc(f.Login());
    doc.Build();
    TiXmlElement link("link");
    ASSERT_TRUE(FillLinkElement({4, std::nullopt, std::nullopt}, link));
    // Id 77 belongs to no node and adds nothing to the update, without spoiling it for the other
    // two.
    const auto update = MultiLinkUpdate(doc, {4, 5, 77}, link);
    // e3 goes out with its own colour and style beside the new thickness, so the link element adds
    // to a line's attributes and does not replace them.
    EXPECT_EQ(CompactText(*update), "<update><equipment name=\"e2\" _id=\"4\" _thick=\"4\" />"
                                    "<equipment _color=\"255\" _style=\"dash\" name=\"e3\" _id=\"5\" _thick=\"4\" />"
                                    "</update>");
    EXPECT_EQ(doc.Apply(*update), NetworkDocument::Outcome::Done);
    EXPECT_EQ(f.Entry("Equip_List", "e3")["_thick"].str_value(), "4");
    EXPECT_EQ(f.Entry("Equip_List", "e3")["_color"].str_value(), "255");
    EXPECT_EQ(f.Entry("Equip_List", "e3")["_style"].str_value(), "dash");
    EXPECT_EQ(f.Entry("Equip_List", "e2")["_thick"].str_value(), "4");
    EXPECT_NE(f.FileText().find("_thick"), std::string::npos);
}

TEST(MapStyles, LabelFormatIsStoredWholeOrNotAtAll)
{
    EnvFixture f;
    Fill(f);
    NetworkDocument doc(f.Login());
    doc.Build();
    const std::string before = f.FileText();
    struct Case {
        const char* edited;
        bool ok;
    };
    // One bad value refuses the whole element, even beside a valid font. 16777216 is 0xFFFFFF plus
    // one, the first value beyond a 24-bit colour, and the character reference in the last row is
    // parsed into a line break inside the font name.
    const Case refused[] = {
        {"<config font=\"Sans\" size=\"abc\"/>", false},
        {"<config font=\"Sans\" size=\"0\"/>", false},
        {"<config color=\"16777216\"/>", false},
        {"<config bold=\"yes\"/>", false},
        {"<config font=\"\"/>", false},
        {"<config font=\"a&#x0A;b\"/>", false},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(doc.StoreLabelFormat(Parse(c.edited)), c.ok) << c.edited;
        EXPECT_EQ(f.FileText(), before) << c.edited;
        // Arial is the default shown after Build, so the document's own copy must also be
        // unchanged after a refusal.
        EXPECT_STREQ(doc.Config()->Attribute("font"), "Arial") << c.edited;
    }
    ASSERT_TRUE(doc.StoreLabelFormat(Parse("<config font=\"DejaVu Sans\" size=\"22\" color=\"65280\" bold=\"true\" "
                                           "italic=\"false\" backgroundColor=\"1\" name=\"x\"/>")));
    EXPECT_EQ(f.Env()["font"].str_value(), "DejaVu Sans");
    EXPECT_EQ(f.Env()["size"].str_value(), "22");
    EXPECT_EQ(f.Env()["italic"].str_value(), "false");
    EXPECT_EQ(f.Env().find_child("backgroundColor"), nullptr); // not a label key (nor written by the build)
    EXPECT_EQ(f.Env().find_child("name"), nullptr);
    // A successful store refreshes the document's config element as well as the entry and the
    // file.
    EXPECT_STREQ(doc.Config()->Attribute("bold"), "true");
    EXPECT_NE(f.FileText().find("DejaVu Sans"), std::string::npos);
}

} // namespace
