/*
 * Checks how a typed value is stored in a configuration node as a map of an integer "Type" and a
 * string "Content", and read back. Writing needs an empty node, and a refused read must leave the
 * value as it was.
 */
#include <gtest/gtest.h>

#include "common/config/GodNode.h"
#include "console/results/TypedValue.h"

namespace {

TEST(TypedValueNode, WritesAnItemIntoAnEmptyNodeOnly)
{
    struct Case {
        int32_t type;
        std::string text;
    };
    // Each text is already in the form ToString gives, because the test expects "Content" to equal
    // it exactly; "1:2:3" would be stored as "01:02:03".
    const Case cases[] = {{1, "-17"}, {2, "GET /index.html"}, {3, "0AFF"}, {4, "10.1.2.3"},
                          {5, "2.500000"}, {6, "01:02:03"}, {0, ""}};
    for (const Case& c : cases) {
        TypedValue v;
        ASSERT_TRUE(v.FromString(c.type, c.text)) << c.text;
        GodNode node;
        ASSERT_TRUE(v.WriteToNode(node));
        ASSERT_TRUE(node.is_smp());
        EXPECT_EQ(node.size(), 2u);
        EXPECT_TRUE(node["Type"].is_int());
        EXPECT_EQ(node["Type"].int_value(), c.type);
        EXPECT_EQ(node["Content"].str_value(), c.text);

        TypedValue back;
        ASSERT_TRUE(back.ReadFromNode(node)) << c.text;
        EXPECT_EQ(back, v) << c.text;

        EXPECT_FALSE(v.WriteToNode(node)) << "a node that holds a value is not written";
        EXPECT_EQ(node["Content"].str_value(), c.text);
    }
    GodNode text;
    text.set_str("x");
    EXPECT_FALSE(TypedValue(3).WriteToNode(text));
    EXPECT_EQ(text.str_value(), "x");
}

TEST(TypedValueNode, ReadsOnlyWellFormedItems)
{
    // The 42 has to survive all four refused reads below, so they share this one value.
    TypedValue v(42);
    GodNode stringType;
    stringType["Type"].set_str("1");
    stringType["Content"].set_str("5");
    EXPECT_FALSE(v.ReadFromNode(stringType));

    GodNode noContent;
    noContent["Type"].set_int(1);
    EXPECT_FALSE(v.ReadFromNode(noContent));

    GodNode badBytes;
    badBytes["Type"].set_int(3);
    badBytes["Content"].set_str("0aff");
    EXPECT_FALSE(v.ReadFromNode(badBytes));

    GodNode notMap;
    notMap.set_int(1);
    EXPECT_FALSE(v.ReadFromNode(notMap));
    EXPECT_EQ(v.GetInt(), 42);

    // Integer content is read up to the first character that is no digit, so "12 items" is
    // accepted as 12.
    GodNode list;
    list["Type"].set_int(1);
    list["Content"].set_str("12 items");
    ASSERT_TRUE(v.ReadFromNode(list));
    EXPECT_EQ(v.GetInt(), 12);
}

}  // namespace
