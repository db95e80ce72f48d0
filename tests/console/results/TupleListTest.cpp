/*
 * Checks that tuples and tuple lists own what they hold and that byte keys keep to their bounds
 * and order. The copy tests change or clear one side and then read the other, so shared storage
 * would show up as a changed name, parameter or count. The key test covers writing at the end of
 * the buffer, copying, and the unsigned comparison.
 */
#include <gtest/gtest.h>

#include "console/results/ByteKey.h"
#include "console/results/TupleList.h"

namespace {

// The field index is the column plus 10 (column 2 gets index 12), so the two numbers cannot pass
// for each other.
TupleSpec MakeTuple(const std::string& function, int32_t column)
{
    TupleSpec t(1);
    t.SetFieldIndex(0, column + 10);
    t.SetCaptureColumn(0, column);
    t.SetFieldName(0, "field" + std::to_string(column));
    t.SetFieldFormat(0, "fmt");
    t.SetFieldType(0, 1);
    t.SetFunctionName(function);
    return t;
}

TEST(TupleSpec, NewTupleIsEmptyAndCopiesAreDeep)
{
    TupleSpec t(2);
    EXPECT_EQ(t.GetFieldCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(t.GetFieldIndex(i), 0);
        EXPECT_EQ(t.GetCaptureColumn(i), 0);
        EXPECT_EQ(t.GetFieldType(i), 0);
        EXPECT_EQ(t.GetFieldName(i), "");
        EXPECT_EQ(t.GetFieldFormat(i), "");
    }
    EXPECT_EQ(t.GetFunctionName(), "");
    // Filled beforehand so that the check below proves GetParameters replaces the caller's list
    // instead of appending to it.
    std::vector<TypedValue> params{TypedValue(1), TypedValue(2)};
    t.GetParameters(params);
    EXPECT_TRUE(params.empty()) << "a tuple without parameters empties the list";

    t.SetParameters({TypedValue(5)});
    t.SetFieldName(1, "b");
    TupleSpec copy(t);
    t.SetFieldName(1, "changed");
    t.SetParameters({});
    EXPECT_EQ(copy.GetFieldName(1), "b");
    copy.GetParameters(params);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].GetInt(), 5);

    // Indexes outside the tuple are ignored.
    t.SetFieldIndex(5, 3);
    EXPECT_EQ(t.GetFieldIndex(5), 0);
    EXPECT_EQ(t.GetFieldName(-1), "");
}

TEST(TupleList, CopiesOwnTheirTuples)
{
    TupleList list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.IsMapped());
    list.AddTuple(MakeTuple("COUNT", 0));
    list.AddTuple(MakeTuple("MIN", 1));
    list.AddTuple(MakeTuple("MAX", 2));
    list.SetFilterName("filter");
    list.SetSourceName("source");
    list.SetMapped(true);

    TupleList copy;
    copy = list;
    copy.Clear();
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_EQ(copy.GetFilterName(), "filter") << "names stay after Clear";
    EXPECT_TRUE(copy.IsMapped());
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetTuple(2).GetFunctionName(), "MAX");
    EXPECT_EQ(list.GetTuple(0).GetCaptureColumn(0), 0);

    TupleList& self = list;
    // An assignment that dropped its own tuples before copying from the source would leave the
    // list empty here.
    list = self;
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetTuple(1).GetFunctionName(), "MIN");
    EXPECT_EQ(list.GetSourceName(), "source");
    // Index 3 is one past the last tuple. The list throws, whereas a tuple ignores a bad field
    // index.
    EXPECT_THROW(list.GetTuple(3), std::out_of_range);
}

TEST(ByteKey, WritesWithinItsLengthAndComparesOverTheShorterLength)
{
    ByteKey key(8);
    const uint32_t word = 0x01020304;
    // 4 + 4 ends exactly at the length 8, while 5 + 4 reaches 9. Offset 9 is refused even with no
    // bytes to write.
    EXPECT_TRUE(key.Write(4, &word, 4));
    EXPECT_FALSE(key.Write(5, &word, 4)) << "writing past the end is an error";
    EXPECT_FALSE(key.Write(9, &word, 0));
    // The word is copied as it lies in memory, so its low byte comes first on a little-endian
    // machine.
    EXPECT_EQ(key.GetData()[4], 0x04);

    ByteKey other;
    other.CopyFrom(key);
    EXPECT_EQ(other.GetLength(), 8u);
    EXPECT_EQ(other.View(), key.View());

    ByteKey a(1), b(1), prefix(0);
    const uint8_t x80 = 0x80, x01 = 0x01;
    a.Write(0, &x01, 1);
    b.Write(0, &x80, 1);
    EXPECT_TRUE(ByteKey::Less(a, b)) << "bytes compare as unsigned";
    EXPECT_FALSE(ByteKey::Less(b, a));
    // The second byte has no say, since only one byte is shared. An empty key is likewise
    // equivalent to both 01 and 80, although those two are ordered, so keys sorted together need
    // one common length.
    ByteKey longer(2);
    longer.Write(0, &x01, 1);
    EXPECT_FALSE(ByteKey::Less(a, longer));
    EXPECT_FALSE(ByteKey::Less(longer, a)) << "equal over the shorter length: equivalent";
    EXPECT_FALSE(ByteKey::Less(prefix, a));
}

}  // namespace
