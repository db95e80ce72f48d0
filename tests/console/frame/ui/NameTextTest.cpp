// The console's one reading of stored bytes in widgets and the one writing back of what a
// person typed or picked: every shown text comes back as the same bytes while it is unchanged.

#include "console/frame/ui/NameText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ShownCase {
    const char* what;
    std::string bytes;
    QString shown;
};

std::vector<ShownCase> ShownCases()
{
    return {
        {"empty", "", QString()},
        {"ASCII", "ssh-format", QStringLiteral("ssh-format")},
        {"valid UTF-8", "Caf\xc3\xa9 \xe2\x82\xac", QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac")},
        {"Latin-1 byte", "Caf\xe9", QStringLiteral("Caf") + QChar(0xe9)},
        {"cut UTF-8 sequence", "ab\xc3", QStringLiteral("ab") + QChar(0xc3)},
        {"UTF-8 then a stray byte", "\xc3\xa9\xff", QString(QChar(0xc3)) + QChar(0xa9) + QChar(0xff)},
        {"overlong encoding of '/'", "\xc0\xaf", QString(QChar(0xc0)) + QChar(0xaf)},
        {"UTF-8 surrogate half", "\xed\xa0\x80", QString(QChar(0xed)) + QChar(0xa0) + QChar(0x80)},
        {"a replacement mark stored as UTF-8", "x\xef\xbf\xbd", QStringLiteral("x") + QChar(0xfffd)},
        {"C1 control bytes", "\x85\x9f", QString(QChar(0x85)) + QChar(0x9f)},
    };
}

TEST(NameText, BytesShowAsUtf8WhenValidElseOneCharacterEachByte)
{
    for (const ShownCase& c : ShownCases()) {
        SCOPED_TRACE(c.what);
        const QString shown = BytesToQString(c.bytes);
        EXPECT_EQ(shown, c.shown);
        EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter) && c.bytes.find("\xef\xbf\xbd") == std::string::npos)
            << "a byte was shown as a replacement mark";
    }
}

TEST(NameText, ATextLeftAsShownIsWrittenBackAsItsOwnBytes)
{
    for (const ShownCase& c : ShownCases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QStringToBytes(BytesToQString(c.bytes), c.bytes), c.bytes);
        EXPECT_EQ(PickedName(BytesToQString(c.bytes), {"other", c.bytes, "more"}), c.bytes);
    }
}

TEST(NameText, ValidUtf8AndAsciiRoundTripEvenWithoutTheOriginal)
{
    for (const std::string bytes : {std::string(), std::string("ssh"), std::string("Caf\xc3\xa9"),
                                    std::string("\xe6\x97\xa5\xe6\x9c\xac")}) {
        EXPECT_EQ(QStringToBytes(BytesToQString(bytes)), bytes);
    }
}

TEST(NameText, ChangedOrTypedTextIsStoredAsUtf8)
{
    const std::string latin1 = "Caf\xe9";
    // Typed anew: UTF-8, whatever the field held before.
    EXPECT_EQ(QStringToBytes(QStringLiteral("Caf") + QChar(0xe9) + QStringLiteral("s"), latin1), "Caf\xc3\xa9s");
    EXPECT_EQ(QStringToBytes(QStringLiteral("Caf") + QChar(0xe9)), "Caf\xc3\xa9");
    EXPECT_EQ(QStringToBytes(QString(), latin1), "");
    // A name typed into a picker that lists no such name.
    EXPECT_EQ(PickedName(QStringLiteral("new") + QChar(0xe9), {latin1, "ssh"}), "new\xc3\xa9");
    EXPECT_EQ(PickedName(QString(), {latin1}), "");
}

TEST(NameText, TwoStoredNamesThatLookAlikeGiveTheFirstListed)
{
    // "Café" stored once as Latin-1 and once as UTF-8 shows the same: the picker's own order decides.
    const QString shown = QStringLiteral("Caf") + QChar(0xe9);
    EXPECT_EQ(PickedName(shown, {"Caf\xe9", "Caf\xc3\xa9"}), "Caf\xe9");
    EXPECT_EQ(PickedName(shown, {"Caf\xc3\xa9", "Caf\xe9"}), "Caf\xc3\xa9");
}

TEST(NameText, NulBytesAreKept)
{
    const std::string bytes("a\0\xe9", 3);
    const QString shown = BytesToQString(bytes);
    EXPECT_EQ(shown.size(), 3);
    EXPECT_EQ(QStringToBytes(shown, bytes), bytes);
}

} // namespace
