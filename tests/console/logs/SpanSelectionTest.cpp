#include "console/logs/SpanSelection.h"

#include <gtest/gtest.h>

namespace {

TEST(SpanMouse, Table)
{
    struct Step {
        char kind;  // d down, m move, u up
        int index;
        bool modifier;
    };
    struct Case {
        const char* name;
        SpanSelection start;
        std::vector<Step> steps;
        int expStart, expEnd;
    };
    const Case cases[] = {
        {"drag 5 to 10", {}, {{'d', 5, false}, {'m', 8, false}, {'m', 10, false}, {'u', 10, false}}, 5, 11},
        {"click", {}, {{'d', 7, false}, {'u', 7, false}}, 7, 8},
        {"drag right to left", {}, {{'d', 10, false}, {'m', 5, false}, {'u', 5, false}}, 5, 10},
        {"shift click without selection", {}, {{'d', 4, true}, {'u', 4, true}}, 4, 5},
        {"shift click after start", {3, 6}, {{'d', 9, true}, {'u', 9, true}}, 3, 10},
        {"shift click before start", {3, 6}, {{'d', 1, true}, {'u', 1, true}}, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpanSelection sel = c.start;
        for (const Step& s : c.steps) {
            if (s.kind == 'd') SelectionMouseDown(sel, s.index, s.modifier);
            if (s.kind == 'm') SelectionMouseMove(sel, s.index);
            if (s.kind == 'u') SelectionMouseUp(sel, s.index, 100, s.modifier);
        }
        EXPECT_EQ(sel.start, c.expStart);
        EXPECT_EQ(sel.end, c.expEnd);
    }
    SpanSelection sel{2, 4};
    SelectionMouseUp(sel, 9, -1, false);  // negative x: nothing
    EXPECT_EQ(sel.end, 4);
}

TEST(SpanDoubleClick, TokensAndWords)
{
    const std::string line = "2023-10-10 12:30:45 host 192.168.1.20 ERROR: disk full; id=4711 user m\xC3\xBCller "
                             "from \xE6\x9D\xB1\xE4\xBA\xAC as jos\xE9;";
    struct Case {
        const char* on;  // the text the click lands in
        int offset;      // inside it
        const char* selected;
    };
    const Case cases[] = {
        {"192.168.1.20", 5, "192.168.1.20"},
        {"12:30:45", 4, "12:30:45"},
        {"ERROR:", 1, "ERROR:"},
        {"full;", 1, "full"},
        {"host", 2, "host"},
        {"4711", 2, "4711"},
        {"2023-10-10", 6, "2023-10-10"},
        // Bytes from 0x80 up are letters: UTF-8 and Latin-1 words stay whole.
        {"m\xC3\xBCller", 2, "m\xC3\xBCller"},
        {"m\xC3\xBCller", 0, "m\xC3\xBCller"},
        {"\xE6\x9D\xB1\xE4\xBA\xAC", 4, "\xE6\x9D\xB1\xE4\xBA\xAC"},
        {"jos\xE9", 3, "jos\xE9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on);
        SpanSelection sel;
        const int i = static_cast<int>(line.find(c.on)) + c.offset;
        SelectionDoubleClick(sel, line, i, false);
        EXPECT_EQ(line.substr(static_cast<size_t>(sel.start), static_cast<size_t>(sel.end - sel.start)), c.selected);
    }
    // On a key's value the value, whatever joins the pairs: never the key, the next pair or
    // the whole line.
    struct KeyCase {
        const char* line;
        const char* on;
        int offset;
        const char* selected;
    } const keyed[] = {
        {"id=7,user=alice,host=fw1", "alice", 1, "alice"},
        {"id=7,user=alice,host=fw1", "fw1", 0, "fw1"},
        {"id=7;user=alice;host=fw1", "alice", 2, "alice"},
        {"id=7 user=alice host=fw1", "alice", 4, "alice"},
        {"id=7,user=alice,host=fw1", "user", 1, "user=alice"},   // on the key: the pair
        {"a,b,c", "b", 0, "b"},
    };
    for (const KeyCase& c : keyed) {
        SCOPED_TRACE(std::string(c.line) + " on " + c.on);
        const std::string text = c.line;
        SpanSelection sel;
        SelectionDoubleClick(sel, text, static_cast<int>(text.find(c.on)) + c.offset, false);
        EXPECT_EQ(text.substr(static_cast<size_t>(sel.start), static_cast<size_t>(sel.end - sel.start)), c.selected);
    }
    // A blank under the mouse outside any token selects nothing.
    SpanSelection sel{1, 1};
    SelectionDoubleClick(sel, "ab  cd", 2, false);
    EXPECT_TRUE(sel.Empty());
    // With Shift the selection grows to the word.
    SpanSelection grow{0, 2};
    SelectionDoubleClick(grow, "ab cdef", 5, true);
    EXPECT_EQ(grow.start, 0);
    EXPECT_EQ(grow.end, 7);
}

TEST(SpanStrip, PaintingAndScrolling)
{
    struct Case {
        int a, b, first, visible;
        bool shown;
        int x, width;
    };
    const Case cases[] = {
        {2, 5, 0, 80, true, 20, 24},
        {5, 2, 0, 80, true, 20, 24},   // ends ordered
        {3, 3, 0, 80, true, 26, 4},    // empty span: a mark
        {0, 10, 5, 80, true, 4, 40},   // clipped at the first visible character
        {0, 4, 5, 80, false, 0, 0},    // ends before it
        {90, 95, 0, 80, false, 0, 0},  // starts after the last visible one
    };
    for (const Case& c : cases) {
        const SpanPaint p = PaintSpan(c.a, c.b, c.first, c.visible);
        EXPECT_EQ(p.visible, c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.width, c.width);
    }
    EXPECT_EQ(ScrollTo(ScrollCode::RightEdge, 0, 0) / kCharWidth, 704);
    EXPECT_EQ(ScrollTo(ScrollCode::LineRight, 0, 0), 8);
    EXPECT_EQ(ScrollTo(ScrollCode::LineLeft, 0, 0), 0);
    EXPECT_EQ(ScrollTo(ScrollCode::PageRight, 5400, 0), 5632);
    EXPECT_EQ(ScrollTo(ScrollCode::ThumbTrack, 0, 1000), 1000);
    EXPECT_EQ(ScrollTo(ScrollCode::EndScroll, 48, 0), 48);
    EXPECT_EQ(VisibleCharCount(806, 0, 1000), 100);
    EXPECT_EQ(VisibleCharCount(806, 950, 1000), 50);
    EXPECT_EQ(CharIndexAt(10, 4 + 8 * 3 + 7), 13);
    // Fields 0, 8 and 16 share the first colour.
    EXPECT_EQ(FieldColour(0).r, FieldColour(8).r);
    EXPECT_EQ(FieldColour(16).g, 255);
    EXPECT_EQ(FieldColour(7).r, 255);
    EXPECT_EQ(FieldColour(7).b, 80);
}

}  // namespace
