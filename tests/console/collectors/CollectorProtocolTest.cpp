// Reading the collector link: message cutting and joining, the reply parsers.
#include <gtest/gtest.h>

#include "console/collectors/CollectorProtocol.h"

namespace {

// The word before the comma must match whole and in the same letter case, and the comma must be
// there: "Info" alone is Other.
TEST(CollectorProtocol, ClassifiesByTextBeforeFirstComma)
{
    struct Case {
        const char* message;
        MessageKind kind;
    } cases[] = {
        {"Info,Run ok", MessageKind::Info},
        {"Collect,Network,c1,line", MessageKind::Collect},
        {"Info", MessageKind::Other},
        {"Infos,x", MessageKind::Other},
        {"info,x", MessageKind::Other},
        {"", MessageKind::Other},
        {",Info", MessageKind::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyMessage(c.message), c.kind) << c.message;
}

// The separator ends a piece rather than standing between two, so "x;y;" gives two pieces and an
// empty text gives none.
TEST(CollectorProtocol, SplitAtCharKeepsEmptyPiecesButNotAnEmptyTail)
{
    using V = std::vector<std::string>;
    // The length is given because a view built from the bare literal would stop at the first NUL.
    EXPECT_EQ(SplitAtChar(std::string_view("a\0b\0", 4), '\0'), (V{"a", "b"}));
    EXPECT_EQ(SplitAtChar(std::string_view("a\0\0b", 4), '\0'), (V{"a", "", "b"}));
    EXPECT_EQ(SplitAtChar("x;y;", ';'), (V{"x", "y"}));
    EXPECT_EQ(SplitAtChar("", ';'), V{});
}

TEST(CollectorProtocol, JoinerGivesTheSameMessagesWhereverTheStreamIsCut)
{
    // The NULs are added as single characters, since a literal converted to std::string ends at
    // its first NUL. Two in a row make an empty message, which must come out as "" and not be
    // skipped.
    const std::string stream = std::string("Info,Run ok") + '\0' + "Collect,Network,c,line one" + '\0' + '\0' +
                               "Info,STATUS:110011" + '\0';
    const std::vector<std::string> expected = {"Info,Run ok", "Collect,Network,c,line one", "", "Info,STATUS:110011"};
    // Two cuts make three feeds. Both run from 0 to the stream's 59 bytes, which gives 60 * 61 / 2
    // = 1830 pairs, among them feeds of zero bytes and cuts just before and just after a NUL.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        for (std::size_t cut2 = cut; cut2 <= stream.size(); ++cut2) {
            MessageJoiner joiner;
            std::vector<std::string> out;
            joiner.Feed(stream.data(), cut, out);
            joiner.Feed(stream.data() + cut, cut2 - cut, out);
            joiner.Feed(stream.data() + cut2, stream.size() - cut2, out);
            ASSERT_EQ(out, expected) << "cuts at " << cut << " and " << cut2;
            // The stream ends with a NUL, so no part of a message may be left waiting.
            EXPECT_EQ(joiner.Pending(), 0u);
        }
    }
}

TEST(CollectorProtocol, JoinerBoundsAnUnendedMessageAndRecoversAtItsEnd)
{
    MessageJoiner joiner;
    std::vector<std::string> out;
    // Half the bound plus one: the first feed fits, and the second brings the total to at least
    // kMaxPending + 1.
    const std::string big(MessageJoiner::kMaxPending / 2 + 1, 'x');
    joiner.Feed(big.data(), big.size(), out);
    joiner.Feed(big.data(), big.size(), out);   // now past the bound: dropped
    EXPECT_LE(joiner.Pending(), MessageJoiner::kMaxPending);
    // "rest" still belongs to the dropped message, so everything up to the first NUL is thrown
    // away. Reading resumes with the message after it.
    const std::string tail = std::string("rest") + '\0' + "Info,Stop ok" + '\0';
    joiner.Feed(tail.data(), tail.size(), out);
    EXPECT_EQ(out, std::vector<std::string>{"Info,Stop ok"});
    // The count is of messages, not of bytes or feeds.
    EXPECT_EQ(joiner.Dropped(), 1u);
}

TEST(CollectorProtocol, StatusDigits)
{
    EXPECT_FALSE(ReadStatusDigits("00"));
    EXPECT_FALSE(ReadStatusDigits("11001"));
    // All four flags are true though the third and fourth digits are 0, so no flag depends on
    // those two. Fewer than six digits give no status at all, rather than a partly filled one.
    const auto s = ReadStatusDigits("110011");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->running);
    EXPECT_TRUE(s->configured);
    EXPECT_TRUE(s->reload);
    EXPECT_TRUE(s->crcMatch);
    const auto z = ReadStatusDigits("000000");
    ASSERT_TRUE(z);
    EXPECT_FALSE(z->running || z->configured || z->reload || z->crcMatch);
}

TEST(CollectorProtocol, FilesRecordsOfFourFieldsOnly)
{
    // Records end at ';' and must have exactly four fields. "bad,1,2" has three.
    // "with,comma.log,1,2,3" has five because of the comma in its name, and is left out rather
    // than read with its fields shifted.
    const auto r = ParseFilesRecords("a_org.log,12 B,2026-01-01 10:00:00,2026-01-02 11:00:00;bad,1,2;"
                                     "with,comma.log,1,2,3;b.log,0 B,x,y;");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].name, "a_org.log");
    EXPECT_EQ(r[0].size, "12 B");
    EXPECT_EQ(r[0].created, "2026-01-01 10:00:00");
    EXPECT_EQ(r[0].modified, "2026-01-02 11:00:00");
    EXPECT_EQ(r[1].name, "b.log");
    EXPECT_TRUE(ParseFilesRecords("").empty());
}

// A FILES reply in pages is one list once its last page ("FILES:") has come; a one-message
// reply, as every collector sends for a short list, is a list at once; other messages between
// the pages change nothing.
TEST(CollectorProtocol, FilesReplyPagesGatherIntoOneList)
{
    struct Case {
        const char* name;
        std::vector<std::string> messages;
        std::vector<std::string> lists;   // the names of each list completed, joined by ' '
    };
    // The part of a record after its name, ready to be put behind "a", "b" and so on; the size
    // keeps its leading blanks as padding.
    const std::string r = ",      0 KB,2026/12/17 10:00:00,2026/12/17 10:00:00;";
    // In "two replies", b closes the list that a began, c is a list by itself, and d is closed by
    // an empty last page, which must not lose it.
    const Case cases[] = {
        {"one message", {"Info,FILES:a" + r + "b" + r}, {"a b"}},
        {"empty", {"Info,FILES:"}, {""}},
        {"pages", {"Info,FILES+:a" + r, "Info,STATUS:110000", "Collect,Network,k,x", "Info,FILES+:b" + r, "Info,FILES:c" + r},
         {"a b c"}},
        {"two replies", {"Info,FILES+:a" + r, "Info,FILES:b" + r, "Info,FILES:c" + r, "Info,FILES+:d" + r, "Info,FILES:"},
         {"a b", "c", "d"}},
        {"pages not ended yet", {"Info,FILES+:a" + r}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader holds pages between messages, so each case needs its own.
        FilesReplyReader reader;
        std::vector<std::string> lists;
        for (const std::string& m : c.messages)
            if (reader.Feed(m)) {
                std::string names;
                // The list is taken only when Feed has returned true. Taking it also has to leave
                // the reader empty, or a and b would turn up again in the list of c.
                for (const FileRecord& f : reader.TakeList())
                    names += (names.empty() ? "" : " ") + f.name;
                lists.push_back(names);
            }
        // An empty reply counts as one list without names, {""}, while pages that have not ended
        // give no list, {}.
        EXPECT_EQ(lists, c.lists);
    }
}

TEST(CollectorProtocol, CollListWithBothPrefixes)
{
    using V = std::vector<std::string>;
    // Each record is an address, a name in round brackets and its items in square brackets. Names
    // are gathered over all records in the order they come, whichever of the two prefixes is used.
    struct Case {
        const char* message;
        V names;
    } cases[] = {
        {"Info,LISTCOLLECT:10.0.0.5(fw)[c1/1/0/0/0;c2/0/1/0/0;]:10.0.0.6(sw)[c3/1/1/1/1;]:", {"c1", "c2", "c3"}},
        {"Info,COLL_LIST:10.0.0.5(fw)[c1/1/0/0/0;]:", {"c1"}},
        {"Info,LISTCOLLECT:10.0.0.5(fw)[]:", {}},
        {"Info,LISTCOLLECT:", {}},
        {"Info,LISTCOLLECT:10.0.0.5(fw)[c1/1;noslash;c2/1;]:", {"c1"}},   // an item without '/' ends the record
        {"Info,LISTCOLLECT:10.0.0.5(fw[c1/1;]:", {}},                      // no ')'
        {"Info,FILES:10.0.0.5(fw)[c1/1;]:", {}},
        {"Collect,LISTCOLLECT:10.0.0.5(fw)[c1/1;]:", {"c1"}},              // the kind is judged by the caller
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCollListNames(c.message), c.names) << c.message;
}

// A collect whose Syslog port the collector could not open has a sixth field "portinuse"; the
// five-field items of collectors that never say so read as before, and the names stay as a
// console that knows five fields reads them.
TEST(CollectorProtocol, CollListItemsSayWhichPortIsInUse)
{
    using V = std::vector<std::pair<std::string, bool>>;
    // The word counts only in its place: in "c1/1/0/0/0/portinuse" it is the sixth field, in
    // "c1/portinuse" the second, which says nothing of the port.
    struct Case {
        const char* message;
        V items;
    } cases[] = {
        {"Info,LISTCOLLECT:10.0.0.5(fw)[c1/1/0/0/0/portinuse;c2/0/1/0/0;]:10.0.0.6(sw)[c3/1/1/1/1;]:",
         {{"c1", true}, {"c2", false}, {"c3", false}}},
        {"Info,LISTCOLLECT:10.0.0.5(fw)[c1/1/0/0/0/other;]:", {{"c1", false}}},   // an unknown word says nothing
        {"Info,LISTCOLLECT:10.0.0.5(fw)[c1/portinuse;]:", {{"c1", false}}},       // not in the sixth field
        {"Info,COLL_LIST:10.0.0.5(fw)[c1/1/0/0/0;]:", {{"c1", false}}},
    };
    for (const auto& c : cases) {
        V items;
        for (const ListedCollect& item : ParseCollListItems(c.message))
            items.emplace_back(item.name, item.portInUse);
        EXPECT_EQ(items, c.items) << c.message;
    }
    // The first case again, read for names only: the extra field must neither change a name nor
    // drop an item.
    EXPECT_EQ(ParseCollListNames(cases[0].message), (std::vector<std::string>{"c1", "c2", "c3"}));
}

// Items are host:state pairs parted by commas. An item without a host is skipped and the others
// are kept, and a comma at the end adds nothing. Without a readable state, or without the exact
// "Info,PING " in front, the result is empty.
TEST(CollectorProtocol, PingItems)
{
    using V = std::vector<std::pair<std::string, PingState>>;
    constexpr auto ok = PingState::Answers, ko = PingState::Silent, untested = PingState::Untested;
    struct Case {
        const char* message;
        V items;
    } cases[] = {
        {"Info,PING 10.0.0.5:ok,10.0.0.6:ko", {{"10.0.0.5", ok}, {"10.0.0.6", ko}}},
        {"Info,PING 10.0.0.7:ok", {{"10.0.0.7", ok}}},
        {"Info,PING :ok,10.0.0.8:ok", {{"10.0.0.8", ok}}},
        // A host the collector has not pinged yet says nothing of its link.
        {"Info,PING 10.0.0.5:untested,10.0.0.6:ko,", {{"10.0.0.5", untested}, {"10.0.0.6", ko}}},
        {"Info,PING 10.0.0.9", {}},
        {"Info,PING a:ok b:ok", {}},
        {"Info,PONG 10.0.0.5:ok", {}},
        {"PING 10.0.0.5:ok", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePingItems(c.message), c.items) << c.message;
}

// The keyword stands between "Info," and the colon. "Info,Run ok" has no colon and "Info:x,y" has
// no comma before it, so both give an empty keyword.
TEST(CollectorProtocol, InfoKeyword)
{
    EXPECT_EQ(InfoKeyword("Info,STATUS:110000"), "STATUS");
    EXPECT_EQ(InfoKeyword("Info,Run ok"), "");
    EXPECT_EQ(InfoKeyword("Info:x,y"), "");
    EXPECT_EQ(AfterColon("Info,STATUS:110000"), "110000");
}

}  // namespace
