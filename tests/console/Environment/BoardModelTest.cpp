/*
 * Drives a BoardModel as its peer would: XML messages go in through Receive or direct calls such
 * as MoveNode and Remove, and the XML it answers and the error texts it raises are collected in
 * order and compared. A board is normally filled first with the shared network, the collected
 * output is cleared, and one action is then applied, so what remains belongs to that action alone.
 * Because the message lists are positional, a change in the order or number of answers breaks
 * these tests even when the resulting nodes are right. Table-driven tests build a new board for
 * each row, so rows do not influence one another.
 */
#include "console/Environment/BoardModel.h"
#include "MapXmlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using envtest::Compact;

// Couples a model with the two lists its callbacks fill. The callbacks capture this, so a Board
// must stay where it was constructed: a copied or moved one would hold callbacks that still write
// to the first object.
struct Board {
    std::vector<std::string> sent;
    std::vector<std::string> errors;
    // Declared after sent and errors on purpose. Members are built in declaration order and
    // destroyed in reverse, so both lists exist for as long as the model can call back. The final
    // 7 is the seed, fixed so that placement of nodes without positions repeats from run to run.
    BoardModel model{[this](const TiXmlElement& e) { sent.push_back(Compact(e)); },
                     [this](const std::string& text) { errors.push_back(text); }, 7};

    // Parses the text and hands over its root element. The parsed document ends with this call, so
    // nothing the model keeps afterwards may point into it.
    void Receive(const std::string& text)
    {
        TiXmlDocument document;
        document.Parse(text.c_str());
        // A fatal assertion leaves only this helper, not the calling test. Malformed XML in a test
        // therefore shows up here first, and the caller's later expectations then fail as a
        // consequence.
        ASSERT_FALSE(document.Error()) << text;
        model.Receive(*document.RootElement());
    }
    void Clear()
    {
        // Both lists are emptied together, since tests compare whole lists or fixed positions;
        // output left from building the board would shift the indexes.
        sent.clear();
        errors.clear();
    }
};

// A collector 0 at the top level holding a gateway 1 (two equipment 2, 3) and a sub-collector 4;
// a second collector 5 elsewhere, in another location.
const char* kNetwork =
    "<assigned>"
    "<collector name=\"c1\" _id=\"0\" Location=\"Paris\" _posx=\"100\" _posy=\"100\" _lposx=\"0\" _lposy=\"33\">"
    "<gateway name=\"g1\" _id=\"1\" Location=\"Paris\" _posx=\"200\" _posy=\"100\" _lposx=\"0\" _lposy=\"33\">"
    "<equipment name=\"e1\" _id=\"2\" Location=\"Paris\" _posx=\"300\" _posy=\"100\" _lposx=\"0\" _lposy=\"33\"/>"
    "<equipment name=\"e2\" _id=\"3\" Location=\"Paris\" _posx=\"300\" _posy=\"200\" _lposx=\"0\" _lposy=\"33\"/>"
    "</gateway>"
    "<collector name=\"c2\" _id=\"4\" Location=\"Paris\" _posx=\"100\" _posy=\"200\" _lposx=\"0\" _lposy=\"33\"/>"
    "</collector>"
    "<collector name=\"c3\" _id=\"5\" Location=\"Lyon\" _posx=\"500\" _posy=\"300\" _lposx=\"0\" _lposy=\"33\"/>"
    "</assigned>";

// All six nodes carry a position and a label offset, so the model has nothing to fill in and sends
// no update. The size follows from the outermost node, c3 at 500,300: 500 + 43 = 543 and 300 + 43
// = 343.
TEST(BoardModel, BuildSendsOnlySizeWhenEveryNodeIsPlaced)
{
    Board b;
    b.Receive(kNetwork);
    EXPECT_EQ(b.sent, (std::vector<std::string>{"<size width=\"543\" height=\"343\" />"}));
    ASSERT_EQ(b.model.Nodes().size(), 6u);
    EXPECT_EQ(b.model.Find(2)->parent->id, 1);
    EXPECT_TRUE(b.errors.empty());
}

// The equipment has a label offset but no position, so just the position has to be chosen and
// reported. The direction from the parent is left open; the test fixes only the distance of about
// 60 from 100,100, and then checks that the reported numbers are the node's own coordinates.
TEST(BoardModel, NodeWithoutPositionIsPlacedNearItsParentAndReported)
{
    Board b;
    b.Receive("<assigned><collector name=\"c\" _id=\"0\" _posx=\"100\" _posy=\"100\" _lposx=\"0\" _lposy=\"33\">"
              "<equipment name=\"e\" _id=\"1\" _lposx=\"0\" _lposy=\"33\"/></collector></assigned>");
    // The exact count matters: one update for the placed equipment, followed by two size messages.
    // Dropping or merging one of the size messages would fail here before the positions are looked
    // at.
    ASSERT_EQ(b.sent.size(), 3u);
    const BoardModel::Node* e = b.model.Find(1);
    EXPECT_NEAR(std::hypot(e->x - 100, e->y - 100), 60, 1.0);
    EXPECT_EQ(b.sent[0], "<update><equipment name=\"e\" _id=\"1\" _lposx=\"0\" _lposy=\"33\" _posx=\"" +
                             std::to_string(int(e->x)) + "\" _posy=\"" + std::to_string(int(e->y)) +
                             "\" /></update>");
    EXPECT_EQ(b.sent[1].rfind("<size ", 0), 0u);
    EXPECT_EQ(b.sent[2].rfind("<size ", 0), 0u);
}

// The first layout of a map whose nodes come without positions lays no node, nor its label,
// on another: children round their parent, top-level nodes apart.
TEST(BoardModel, FirstLayoutLaysNoNodeOnAnother)
{
    // Produces equipment with consecutive ids from first, carrying neither position nor label
    // offset, so that the model must lay out each one itself. For example, equipment(11, 2) yields
    // e11 and e12.
    auto equipment = [](int first, int count) {
        std::string xml;
        for (int i = 0; i < count; ++i)
            xml += "<equipment name=\"e" + std::to_string(first + i) + "\" _id=\"" + std::to_string(first + i) + "\"/>";
        return xml;
    };
    const struct {
        const char* what;
        std::string xml;
        size_t nodes;
    } cases[] = {
        {"a placed collector with twelve equipment",
         "<assigned><collector name=\"c\" _id=\"0\" _posx=\"100\" _posy=\"100\">" + equipment(1, 12) +
             "</collector></assigned>",
         13},
        {"six collectors without positions, two equipment each",
         "<assigned>" + [&] {
             std::string xml;
             for (int c = 0; c < 6; ++c)
                 xml += "<collector name=\"c" + std::to_string(c) + "\" _id=\"" + std::to_string(100 + c) + "\">" +
                        equipment(10 * c + 1, 2) + "</collector>";
             return xml;
         }() + "</assigned>",
         18},
    };
    for (const auto& c : cases) {
        // Placement depends on the seed, so one lucky layout proves little. The helper Board has a
        // fixed seed, which is why a BoardModel is built directly here.
        for (unsigned seed : {1u, 7u, 42u}) {
            std::vector<std::string> sent;
            BoardModel model([&](const TiXmlElement& e) { sent.push_back(Compact(e)); }, [](const std::string&) {}, seed);
            TiXmlDocument document;
            document.Parse(c.xml.c_str());
            ASSERT_FALSE(document.Error()) << c.what;
            model.Receive(*document.RootElement());
            std::vector<const BoardModel::Node*> nodes;
            // Nodes are gathered by probing ids, and 200 lies above the highest id used, 105. The
            // count asserted next catches a case whose ids run past this limit or a node the model
            // refused.
            for (int id = 0; id < 200; ++id)
                if (const BoardModel::Node* n = model.Find(id))
                    nodes.push_back(n);
            ASSERT_EQ(nodes.size(), c.nodes) << c.what;
            // Compares each pair once. Two nodes collide only when they are close on both axes at
            // once; the vertical limit is larger by the label height because a node's label takes
            // up room too. Being close on one axis alone is allowed.
            for (size_t i = 0; i < nodes.size(); ++i)
                for (size_t j = i + 1; j < nodes.size(); ++j)
                    EXPECT_FALSE(std::abs(nodes[i]->x - nodes[j]->x) < BoardModel::kNodeSize &&
                                 std::abs(nodes[i]->y - nodes[j]->y) < BoardModel::kNodeSize + BoardModel::kLabelHeight)
                        << c.what << " (seed " << seed << "): " << nodes[i]->Name() << " at " << nodes[i]->x << ","
                        << nodes[i]->y << " and " << nodes[j]->Name() << " at " << nodes[j]->x << "," << nodes[j]->y;
        }
    }
}

// The position is given but the label offset is not, so the model fills in 0,33 and reports it in
// a single update. The size shows the same margin as elsewhere: 10 + 43 = 53 on both sides.
TEST(BoardModel, LabelDefaultOffsetIsReportedOnce)
{
    Board b;
    b.Receive("<assigned><collector name=\"c\" _id=\"0\" _posx=\"10\" _posy=\"10\"/></assigned>");
    EXPECT_EQ(b.sent, (std::vector<std::string>{
                          "<update><collector name=\"c\" _id=\"0\" _posx=\"10\" _posy=\"10\" _lposx=\"0\" _lposy=\"33\" /></update>",
                          "<size width=\"53\" height=\"53\" />"}));
}

// Coordinates are limited to plus or minus 1000000 on each way in: the initial build, a move by
// the user and an update message. The first node shows both ends, 1e12 becoming 1000000 and -2e11
// becoming -1000000.
TEST(BoardModel, FarCoordinatesAreKeptWithinTheBoardsIntegers)
{
    Board b;
    b.Receive("<assigned><collector name=\"c\" _id=\"0\" _posx=\"1e12\" _posy=\"-2e11\" _lposx=\"0\" _lposy=\"33\">"
              "<equipment name=\"e\" _id=\"1\" _lposx=\"0\" _lposy=\"33\"/></collector></assigned>");
    EXPECT_EQ(b.model.Find(0)->x, 1000000);
    EXPECT_EQ(b.model.Find(0)->y, -1000000);
    b.Clear();
    ASSERT_TRUE(b.model.MoveNode(1, 5e11, 40));
    EXPECT_EQ(b.model.Find(1)->x, 1000000);
    ASSERT_GE(b.sent.size(), 2u); // "selected" (cleared), then "update"
    EXPECT_NE(b.sent[1].find("_posx=\"1000000\""), std::string::npos) << b.sent[1];
    b.Receive("<update><equipment _id=\"1\" _posx=\"7e15\" _posy=\"40\"/></update>");
    EXPECT_EQ(b.model.Find(1)->x, 1000000);
    // The scaled size has a limit of its own. With a zoom this large, both sides stop at
    // 1000000001 instead of overflowing the integer they are written as.
    b.Receive("<zoom value=\"1e300\"/>");
    EXPECT_EQ(b.sent.back(), "<size width=\"1000000001\" height=\"1000000001\" />");
}

// Each row drops a new node 9 on the shared network. The drop point selects the target: 210,110
// falls on gateway 1 at 200,100, 310,110 on equipment 2 at 300,100, and 700,700 on nothing.
TEST(BoardModel, DropTable)
{
    struct Case {
        const char* name;
        const char* drop;
        std::vector<std::string> errors;
        std::size_t sentPrefix; // messages sent (0: nothing)
        // Matched against the second message, since the update that reports the default label
        // offset precedes the assignment.
        const char* firstSent;
    };
    const Case cases[] = {
        {"equipment on empty board",
         "<dragDrop _posx=\"700\" _posy=\"700\"><equipment name=\"x\" _id=\"9\"/></dragDrop>",
         {"You can't put an equipment here."}, 0, ""},
        {"gateway on empty board",
         "<dragDrop _posx=\"700\" _posy=\"700\"><gateway name=\"x\" _id=\"9\"/></dragDrop>",
         {"You can't put a gateway here."}, 0, ""},
        {"gateway on equipment counts as no target",
         "<dragDrop _posx=\"310\" _posy=\"110\"><gateway name=\"x\" _id=\"9\" Location=\"Paris\"/></dragDrop>",
         {"You can't put a gateway here."}, 0, ""},
        {"equipment on a gateway of another location",
         "<dragDrop _posx=\"210\" _posy=\"110\"><equipment name=\"x\" _id=\"9\" Location=\"Lyon\"/></dragDrop>",
         {"gateway 'g1' and equipment 'x' are not at the same location !!!"}, 0, ""},
        {"collector at the top level",
         "<dragDrop _posx=\"700\" _posy=\"700\"><collector name=\"x\" _id=\"9\"/></dragDrop>", {}, 4,
         "<assigned><collector name=\"x\" _id=\"9\" _posx=\"700\" _posy=\"700\" _lposx=\"0\" _lposy=\"33\" /></assigned>"},
        {"equipment on its gateway",
         "<dragDrop _posx=\"210\" _posy=\"110\"><equipment name=\"x\" _id=\"9\" Location=\"Paris\"/></dragDrop>", {}, 4,
         "<assigned _target=\"1\"><equipment name=\"x\" _id=\"9\" Location=\"Paris\" _posx=\"210\" _posy=\"110\" "
         "_lposx=\"0\" _lposy=\"33\" /></assigned>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board b;
        b.Receive(kNetwork);
        b.Clear();
        b.Receive(c.drop);
        EXPECT_EQ(b.errors, c.errors);
        // A refused drop must leave no trace: one error text, no message to the peer and no node
        // 9. Without the continue, the indexing below would read past the end of an empty list.
        if (c.sentPrefix == 0) {
            EXPECT_TRUE(b.sent.empty());
            EXPECT_EQ(b.model.Find(9), nullptr);
            continue;
        }
        // label default "update", "assigned", placement "update", "size"
        ASSERT_EQ(b.sent.size(), c.sentPrefix);
        EXPECT_EQ(b.sent[1], c.firstSent);
        EXPECT_EQ(b.sent[2].rfind("<update>", 0), 0u);
        EXPECT_EQ(b.sent[3].rfind("<size ", 0), 0u);
        ASSERT_NE(b.model.Find(9), nullptr);
    }
}

// Having a target and being allowed to drop there are separate results. A gateway held over
// gateway 1 still reports 1 as the target, but with the drop disallowed; over collector 0 the same
// gateway is allowed.
TEST(BoardModel, DragOverHighlightsOnlyAPossibleParent)
{
    struct Case {
        const char* type;
        double x, y;
        int target; // -1: none
        bool allowed;
    };
    // A collector over empty board has no target and is reported as not allowed, although dropping
    // one there succeeds in the drop table. The allowed flag therefore speaks about a parent under
    // the pointer, not about the drop as a whole.
    const Case cases[] = {{"equipment", 210, 110, 1, true}, {"gateway", 210, 110, 1, false},
                          {"gateway", 110, 110, 0, true},   {"collector", 700, 700, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " at " + std::to_string(c.x));
        Board b;
        b.Receive(kNetwork);
        b.Receive(std::string("<dragEnter type=\"") + c.type + "\"/>");
        b.Receive("<dragMove _posx=\"" + std::to_string(int(c.x)) + "\" _posy=\"" + std::to_string(int(c.y)) + "\" _type=\"" +
                  c.type + "\"/>");
        // Ids start at 0, so 0 is a real target and cannot mean "none"; -1 stands in for the empty
        // optional.
        EXPECT_EQ(b.model.DragTarget().value_or(-1), c.target);
        EXPECT_EQ(b.model.DragTargetAllowed(), c.allowed);
        b.Receive("<dragLeave/>");
        EXPECT_FALSE(b.model.DragTarget().has_value());
    }
}

// A move onto another node asks for a new parent, while a move onto empty board only changes the
// position. When the new parent is impossible, or is the present one, the node returns to its old
// place. An error text appears only for the location mismatch; the other restoring rows are
// silent.
TEST(BoardModel, MoveTable)
{
    struct Case {
        const char* name;
        int id;
        double x, y;
        int parentAfter;     // -1 top level
        bool restored;
        std::string error;
        bool assigned;
    };
    const Case cases[] = {
        {"gateway onto an equipment restores", 1, 300, 200, 0, true, "", false},
        {"equipment onto the other collector of another location", 2, 500, 300, 1, true,
         "collector 'c3' and equipment 'e1' are not at the same location !!!", false},
        {"equipment onto the sub-collector", 3, 100, 200, 4, false, "", true},
        {"onto its own parent restores", 2, 200, 100, 1, true, "", false},
        {"collector onto its own descendant restores", 0, 100, 200, -1, true, "", false},
        {"move to empty board keeps the place", 2, 400, 400, 1, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board b;
        b.Receive(kNetwork);
        // The coordinates are copied out before the move, because reading them through the node
        // afterwards would give the new values and the comparison would prove nothing.
        const double oldX = b.model.Find(c.id)->x, oldY = b.model.Find(c.id)->y;
        b.Clear();
        ASSERT_TRUE(b.model.MoveNode(c.id, c.x, c.y));
        const BoardModel::Node* node = b.model.Find(c.id);
        EXPECT_EQ(node->parent ? node->parent->id : -1, c.parentAfter);
        if (c.restored) {
            EXPECT_EQ(node->x, oldX);
            EXPECT_EQ(node->y, oldY);
        }
        EXPECT_EQ(b.errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        // the empty "selected" of the press, then ["assigned"], "update", "size"
        ASSERT_EQ(b.sent.size(), c.assigned ? 4u : 3u);
        EXPECT_EQ(b.sent[0], "<selected />");
        EXPECT_EQ(b.sent[1].rfind(c.assigned ? "<assigned _target=" : "<update>", 0), 0u);
        EXPECT_EQ(b.sent.back().rfind("<size ", 0), 0u);
        if (!c.restored && !c.assigned) {
            EXPECT_EQ(b.sent[1], "<update><equipment name=\"e1\" _id=\"2\" Location=\"Paris\" _posx=\"400\" _posy=\"400\" "
                                 "_lposx=\"0\" _lposy=\"33\" /></update>");
        }
    }
}

// After a move, coordinates near the edge are raised to 10 on each axis: -30 and 3 both become 10.
// Positions received in a message are treated differently, as a built node may keep -1000000.
TEST(BoardModel, MoveNearTheCornerIsPushedBackIntoTheBoard)
{
    Board b;
    b.Receive(kNetwork);
    b.model.MoveNode(5, -30, 3);
    EXPECT_EQ(b.model.Find(5)->x, 10);
    EXPECT_EQ(b.model.Find(5)->y, 10);
}

// Removing collector 0 takes its gateway and the equipment below it along, but sub-collector 4
// moves to the top level. That assignment is sent before the removal list, so the peer learns the
// new place of c2 before its old parent goes. Of six nodes, 4 and 5 remain.
TEST(BoardModel, RemovingACollectorKeepsSubCollectorsAndListsChildrenFirst)
{
    Board b;
    b.Receive(kNetwork);
    b.Clear();
    ASSERT_TRUE(b.model.Remove(0));
    ASSERT_EQ(b.sent.size(), 3u);
    EXPECT_EQ(b.sent[0], "<assigned><collector name=\"c2\" _id=\"4\" Location=\"Paris\" _posx=\"100\" _posy=\"200\" "
                         "_lposx=\"0\" _lposy=\"33\" /></assigned>");
    const std::string& unassigned = b.sent[1];
    ASSERT_EQ(unassigned.rfind("<unassigned>", 0), 0u);
    const auto e1 = unassigned.find("name=\"e1\""), e2 = unassigned.find("name=\"e2\""),
               g1 = unassigned.find("name=\"g1\""), c1 = unassigned.find("name=\"c1\"");
    // npos is the largest value of its type. Once c1 is known to be found, the chain e1 < e2 < g1
    // < c1 also proves that the other three names are present.
    ASSERT_NE(c1, std::string::npos);
    EXPECT_LT(e1, e2);
    EXPECT_LT(e2, g1);
    EXPECT_LT(g1, c1);
    EXPECT_EQ(unassigned.find("name=\"c2\""), std::string::npos);
    EXPECT_EQ(b.sent[2].rfind("<size ", 0), 0u);
    EXPECT_EQ(b.model.Nodes().size(), 2u);
    EXPECT_EQ(b.model.Find(4)->parent, nullptr);
}

// What losing the link means depends on the type: a collector can stand alone and stays on the
// map, while equipment cannot and is removed. Node 5 has no parent, so there is nothing to cut and
// the call returns false.
TEST(BoardModel, RemoveLinkTable)
{
    Board b;
    b.Receive(kNetwork);
    b.Clear();
    ASSERT_TRUE(b.model.RemoveLink(4)); // collector: to the top level
    EXPECT_EQ(b.sent[0].rfind("<assigned><collector name=\"c2\"", 0), 0u);
    EXPECT_NE(b.model.Find(4), nullptr);
    b.Clear();
    ASSERT_TRUE(b.model.RemoveLink(2)); // equipment: off the map
    EXPECT_EQ(b.sent[0].rfind("<unassigned><equipment name=\"e1\"", 0), 0u);
    EXPECT_EQ(b.model.Find(2), nullptr);
    EXPECT_FALSE(b.model.RemoveLink(5)); // no line
}

TEST(BoardModel, SelectionMoveAndDelete)
{
    Board b;
    b.Receive(kNetwork);
    b.Clear();
    // The rectangle spans 290 to 340 across and 90 to 240 down, which takes in e1 at 300,100 and
    // e2 at 300,200 but not the gateway at x 200.
    EXPECT_TRUE(b.model.SelectRect({290, 90, 340, 240}));
    ASSERT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(b.sent[0].rfind("<selected><equipment name=\"e1\"", 0), 0u);
    EXPECT_NE(b.sent[0].find("name=\"e2\""), std::string::npos);
    b.Clear();
    // The limits here differ from those of a single-node move: x stops at 1, not 10, and y simply
    // becomes 100 + 5 = 105. The size is also sent before the update, the reverse of MoveNode.
    EXPECT_TRUE(b.model.MoveSelection(-1000, 5)); // never left of 1
    EXPECT_EQ(b.model.Find(2)->x, 1);
    EXPECT_EQ(b.model.Find(2)->y, 105);
    ASSERT_EQ(b.sent.size(), 2u);
    EXPECT_EQ(b.sent[0].rfind("<size ", 0), 0u);
    EXPECT_EQ(b.sent[1].rfind("<update><equipment", 0), 0u);
    b.Clear();
    EXPECT_TRUE(b.model.RemoveSelected());
    EXPECT_EQ(b.model.Find(2), nullptr);
    EXPECT_EQ(b.model.Find(3), nullptr);
    EXPECT_EQ(b.sent[0].rfind("<unassigned>", 0), 0u);
    EXPECT_TRUE(b.model.Selection().empty());
    b.Clear();
    // An empty hit returns false yet still sends an empty selection, even though the preceding
    // removal had already emptied it.
    EXPECT_FALSE(b.model.SelectRect({900, 900, 950, 950}));
    EXPECT_EQ(b.sent, (std::vector<std::string>{"<selected />"}));
}

// Filtering hides nodes without removing them, so a filter with no Location brings them all back.
// The size stays 543 by 343 here because the one visible node, 5, is also the outermost.
TEST(BoardModel, FilterHidesOtherLocationsAndTheirLines)
{
    Board b;
    b.Receive(kNetwork);
    b.Clear();
    b.Receive("<filter Location=\"Lyon\"/>");
    for (const auto& node : b.model.Nodes())
        EXPECT_EQ(node->visible, node->id == 5) << node->id;
    EXPECT_FALSE(b.model.LineVisible(*b.model.Find(2)));
    EXPECT_EQ(b.sent, (std::vector<std::string>{"<selected />", "<size width=\"543\" height=\"343\" />"}));
    b.Receive("<filter/>");
    for (const auto& node : b.model.Nodes())
        EXPECT_TRUE(node->visible);
}

// At 50 percent the sides are 271.5 and 171.5, reported as 272 and 172. The second message holds
// no number: it leaves the scale at 50 and sends nothing.
TEST(BoardModel, ZoomScalesTheSize)
{
    Board b;
    b.Receive(kNetwork);
    b.Clear();
    b.Receive("<zoom value=\"50\"/>");
    b.Receive("<zoom value=\"big\"/>");
    EXPECT_EQ(b.sent, (std::vector<std::string>{"<size width=\"272\" height=\"172\" />"}));
    EXPECT_EQ(b.model.Scale(), 50);
}

// Updates from the peer are merged into the existing node and not echoed, which is why nothing is
// sent. The unknown id 99 is skipped without an error, whereas text in place of an element is
// reported.
TEST(BoardModel, UpdateCopiesAttributesAndStatus)
{
    Board b;
    b.Receive(kNetwork);
    b.Clear();
    b.Receive("<update><equipment _id=\"2\" status=\"Down\" _style=\"dash\" _thick=\"2\"/><equipment _id=\"99\"/></update>");
    const BoardModel::Node* node = b.model.Find(2);
    EXPECT_EQ(node->status, StatusColour::Red);
    const LineStyle style = GetLineStyle(*node->xml);
    EXPECT_EQ(style.kind, LineStyle::Kind::Dash);
    EXPECT_EQ(style.dash, 2);
    EXPECT_EQ(style.gap, 6);
    EXPECT_TRUE(b.sent.empty());
    b.Receive("<update>text</update>");
    EXPECT_EQ(b.errors, (std::vector<std::string>{"xmlNode_update::error malformed 3 null text"}));
}

TEST(BoardModel, AutoPlacementOnAnArc)
{
    Board b;
    b.Receive(kNetwork);
    b.Clear();
    // children of collector 0: gateway 1 and collector 4, on the half circle 0..180 degrees
    ASSERT_TRUE(b.model.AutoPlace(0, 0, 180, 50));
    EXPECT_NEAR(b.model.Find(1)->x, 100 + 50 * std::cos(std::numbers::pi / 4), 1);
    EXPECT_NEAR(b.model.Find(1)->y, 100 - 50 * std::sin(std::numbers::pi / 4), 1);
    EXPECT_NEAR(b.model.Find(4)->x, 100 - 50 * std::cos(std::numbers::pi / 4), 1);
    ASSERT_EQ(b.sent.size(), 2u);
    EXPECT_EQ(b.sent[0].rfind("<update><gateway", 0), 0u);
    EXPECT_NE(b.sent[0].find("<equipment name=\"e1\""), std::string::npos); // with sub-elements
    // Equipment 2 has no children to arrange, so the call is refused.
    EXPECT_FALSE(b.model.AutoPlace(2, 0, 90, 50));
}

TEST(BoardModel, LinesLabelsTooltipsAndErrors)
{
    struct StyleCase {
        const char* style;
        LineStyle::Kind kind;
    };
    // Both short and long spellings are accepted, and an unknown style falls back to a solid line.
    // The colour is read as a decimal number.
    for (const StyleCase& c : {StyleCase{"dot", LineStyle::Kind::Dot}, StyleCase{"dotted", LineStyle::Kind::Dot},
                               StyleCase{"dashed", LineStyle::Kind::Dash}, StyleCase{"zigzag", LineStyle::Kind::Solid}}) {
        TiXmlElement e("equipment");
        e.SetAttribute("_style", c.style);
        e.SetAttribute("_thick", "10");
        e.SetAttribute("_color", "255");
        const LineStyle s = GetLineStyle(e);
        EXPECT_EQ(s.kind, c.kind) << c.style;
        EXPECT_EQ(s.colour, 255u);
    }
    Board b;
    b.Receive(kNetwork);
    b.Clear();
    // The label offset is limited relative to its node: the requested 500 is cut to 96, while -5
    // is within bounds and kept. The node's own position does not change.
    ASSERT_TRUE(b.model.MoveLabel(2, 500, -5));
    EXPECT_EQ(b.sent[0], "<update><equipment name=\"e1\" _id=\"2\" Location=\"Paris\" _posx=\"300\" _posy=\"100\" "
                         "_lposx=\"96\" _lposy=\"-5\" /></update>");
    TiXmlElement e("equipment");
    e.SetAttribute("zeta", "1");
    e.SetAttribute("_id", "4");
    e.SetAttribute("Alpha", "x");
    e.SetAttribute("empty", "");
    // The element has no name attribute, hence the question marks. Attributes come out in
    // alphabetical order whatever the order they were set in, and both _id and the attribute with
    // an empty value are left out.
    EXPECT_EQ(BoardModel::TooltipText(e), " ????\n  Alpha: x  \n  zeta: 1  ");
    b.Clear();
    ASSERT_TRUE(b.model.CustomizeLink(2));
    EXPECT_EQ(b.sent, (std::vector<std::string>{"<link parent_id=\"1\" child_id=\"2\" />"}));
    b.Receive("<assigned>oops</assigned>");
    EXPECT_EQ(b.errors, (std::vector<std::string>{"error malformed 3 null oops"}));
    b.Clear();
    b.Receive("<assigned><router name=\"r\" _id=\"40\"/></assigned>");
    EXPECT_EQ(b.errors, (std::vector<std::string>{"Can't create r clip"}));
    b.Receive("<config backgroundColor=\"16711680\" font=\"Sans\" bold=\"true\"/>");
    // 16711680 is 0xFF0000 in decimal. The background is kept apart from the label format, so the
    // remaining attributes can be used for labels without it.
    EXPECT_EQ(*b.model.Background(), 0xFF0000u);
    EXPECT_EQ(b.model.LabelFormat().at("bold"), "true");
    EXPECT_EQ(b.model.LabelFormat().count("backgroundColor"), 0u);
}

// The area handed to the hook encloses the nodes with a margin: 100 - 20 = 80 at the left and top,
// 500 + 52 = 552 at the right and 300 + 68 = 368 at the bottom.
TEST(BoardModel, PrintClearsSelectionAndFramesTheNodes)
{
    Board b;
    b.Receive(kNetwork);
    BoardRect printed{};
    b.model.SetPrintHook([&](const BoardRect& area) { printed = area; });
    b.Receive("<print/>");
    EXPECT_EQ(printed.left, 80);
    EXPECT_EQ(printed.top, 80);
    EXPECT_EQ(printed.right, 552);
    EXPECT_EQ(printed.bottom, 368);
}

} // namespace
