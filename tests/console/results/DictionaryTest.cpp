// Value dictionaries: the documented cases, and the fast writers against the
// literal model on seeded random input, byte for byte.

#include "console/results/NumberDictionary.h"
#include "console/results/StringDictionary.h"

#include "CaptureTestSupport.h"
#include "LiteralCaptureModel.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <random>
#include <set>

using namespace capture_test;

namespace {

struct Dict {
    ScratchFolder folder;
    std::filesystem::path base = folder.tmp() / "VF1-1_1";
    StringDictionary d;
    Dict() { EXPECT_TRUE(d.Create(base.string() + ".idx", base.string() + ".str", nullptr)); }
    int32_t add(const std::string& s, int32_t* pos = nullptr)
    {
        int32_t p = 0;
        const int32_t id = d.Insert(s.data(), static_cast<int32_t>(s.size()), &p);
        if (pos)
            *pos = p;
        return id;
    }
    std::vector<uint8_t> idx()
    {
        EXPECT_TRUE(d.Sync());
        return ReadBytes(base.string() + ".idx");
    }
    std::vector<uint8_t> str()
    {
        EXPECT_TRUE(d.Sync());
        return ReadBytes(base.string() + ".str");
    }
};

TEST(StringDictionary, FirstTextGetsIdOnePositionOneOffsetZero)
{
    Dict t;
    int32_t pos = 0;
    EXPECT_EQ(t.add("alpha", &pos), 1);
    EXPECT_EQ(pos, 1);
    const auto idx = t.idx();
    ASSERT_EQ(idx.size(), 65536u);
    EXPECT_EQ(Word(idx, 0), 0);
    EXPECT_EQ(Word(idx, 4), 65536);
    EXPECT_EQ(Word(idx, 8), 1);
    EXPECT_EQ(Word(idx, 12), 0);
    for (size_t i = 16; i < idx.size(); ++i)
        ASSERT_EQ(idx[i], 0) << i;
    const auto str = t.str();
    EXPECT_EQ(std::string(str.begin(), str.end()), std::string("\x05" "alpha"));
}

TEST(StringDictionary, SecondTextSortingFirstShiftsPositions)
{
    Dict t;
    int32_t pb = 0, pa = 0;
    EXPECT_EQ(t.add("b", &pb), 1);
    EXPECT_EQ(t.add("a", &pa), 2);
    EXPECT_EQ(pb, 1);
    EXPECT_EQ(pa, 1);
    const auto idx = t.idx();
    EXPECT_EQ(Word(idx, 8), 2);    // entry[1].a
    EXPECT_EQ(Word(idx, 16), 1);   // entry[2].a
    EXPECT_EQ(Word(idx, 12), 2);   // entry[1].b = offset of 'a'
    EXPECT_EQ(Word(idx, 20), 0);   // entry[2].b = offset of 'b'
}

TEST(StringDictionary, KnownTextKeepsItsIdAndAddsNothing)
{
    Dict t;
    t.add("x");
    t.add("y");
    const auto before = t.str();
    EXPECT_EQ(t.add("x"), 1);
    EXPECT_EQ(t.str(), before);
    EXPECT_EQ(t.d.IdCount(), 2);
}

TEST(StringDictionary, EmptyTextIsNoValue)
{
    Dict t;
    EXPECT_EQ(t.d.Insert("", 0, nullptr), -1);
    EXPECT_EQ(t.d.Insert("x", -3, nullptr), -1);
    EXPECT_EQ(t.d.IdCount(), 0);
}

// A text that does not fit a record (more than 255 bytes) or that a control
// byte cut (a byte below 0x20 other than the tab: the capture hands over the
// value, that byte and what follows it) is kept as what comes before the cut,
// the mark "…" and a 14-byte digest of the whole text: texts that differ
// anywhere, also past the 255th byte or after the control byte, get ids of
// their own; the same text again gets its id again; a text of 255 bytes, a
// tab and DEL stay whole.
TEST(StringDictionary, CutTextsAreMarkedAndKeptApartByADigestOfTheWholeText)
{
    const std::string mark = "\xE2\x80\xA6";
    const std::string shared(255, 'q');
    struct Case {
        std::string text;
        std::string head;   // what the kept text starts with: the text before the cut (at most 238 bytes)
        bool whole;         // kept as it is
    };
    std::string utf8 = "/";
    for (int i = 0; i < 150; ++i)
        utf8 += "\xC3\xA9";
    const Case cases[] = {
        {shared + "/one", std::string(238, 'q'), false},
        {shared + "/two", std::string(238, 'q'), false},
        {shared + std::string(92, 'x'), std::string(238, 'q'), false},
        {std::string(5000, 'q'), std::string(238, 'q'), false},
        {shared, shared, true},
        {utf8, utf8.substr(0, 237), false},   // never half a character
        {"/pesc\x1b[31mred", "/pesc", false},
        {"/pesc\x1b[32mgreen", "/pesc", false},
        {"/pesc\x1b", "/pesc", false},
        {"/pesc\x07", "/pesc", false},
        {std::string("/pesc\0z", 7), "/pesc", false},
        {"\x1bz", "", false},
        {std::string(252, 's') + "\x1b", std::string(238, 's'), false},
        {"/pesc", "/pesc", true},
        {"/pesc\t", "/pesc\t", true},
        {"/pesc\x7f", "/pesc\x7f", true},
    };
    Dict t;
    std::set<std::string> keys;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        std::array<char, StringDictionary::kMaxTextLength> buffer;
        const std::string key(
            StringDictionary::KeyOf(c.text.data(), static_cast<int32_t>(c.text.size()), buffer));
        if (c.whole) {
            EXPECT_EQ(key, c.text);
        } else {
            ASSERT_EQ(key.size(), c.head.size() + mark.size() + 14);
            EXPECT_EQ(key.substr(0, c.head.size() + mark.size()), c.head + mark);
            EXPECT_EQ(key[c.head.size() + mark.size()], '[');
            EXPECT_EQ(key.back(), ']');
        }
        EXPECT_TRUE(keys.insert(key).second) << "merged with another text";
        EXPECT_EQ(StringDictionary::TextHash(c.text.data(), static_cast<int32_t>(c.text.size())),
                  StringDictionary::TextHash(key.data(), static_cast<int32_t>(key.size())));
        EXPECT_EQ(t.add(c.text), static_cast<int32_t>(i + 1));
    }
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(t.add(cases[i].text), static_cast<int32_t>(i + 1)) << i;
    // Stored as kept, one record each, never longer than 255 bytes.
    ASSERT_TRUE(t.d.Sync());
    const auto dec = DecodeDictionary(t.base, true);
    ASSERT_TRUE(dec.ok);
    EXPECT_EQ(dec.texts.size(), std::size(cases));
    for (const auto& [id, text] : dec.texts)
        EXPECT_TRUE(keys.count(text)) << id;
}

TEST(StringDictionary, HighBytesAndLongTextsSortAsUnsigned)
{
    Dict t;
    const std::string hi(200, '\xE9');
    const std::string lo(128, 'a');
    const std::string prefix(127, 'a');
    t.add(hi);
    t.add(lo);
    t.add(prefix);
    t.add("\x7F");
    t.d.Sync();
    const auto dec = DecodeDictionary(t.base, true);
    ASSERT_TRUE(dec.ok);
    // prefix < lo < "\x7F" < hi
    EXPECT_EQ(dec.sortedIds, (std::vector<int32_t>{3, 2, 4, 1}));
    EXPECT_EQ(dec.texts.at(1), hi);
    EXPECT_EQ(dec.texts.at(2), lo);
    EXPECT_EQ(t.add(hi), 1);
    EXPECT_EQ(t.add(prefix), 3);
}

TEST(StringDictionary, The8192ndIdGrowsTheIndex)
{
    Dict t;
    for (int i = 1; i <= 8191; ++i)
        ASSERT_EQ(t.add("t" + std::to_string(i)), i);
    EXPECT_EQ(t.idx().size(), 65536u);
    EXPECT_EQ(t.add("t8192"), 8192);
    const auto idx = t.idx();
    EXPECT_EQ(idx.size(), 131072u);
    EXPECT_EQ(Word(idx, 0), 0);
    EXPECT_EQ(Word(idx, 4), 131072);
}

TEST(StringDictionary, FullIndexGrowsEvenForAKnownText)
{
    Dict t;
    for (int i = 1; i <= 8191; ++i)
        t.add("t" + std::to_string(i));
    EXPECT_EQ(t.add("t5"), 5);
    EXPECT_EQ(t.idx().size(), 131072u);
}

TEST(StringDictionary, FailedGrowthGivesNoIdAndChangesNothing)
{
    Dict t;
    for (int i = 1; i <= 8191; ++i)
        t.add("t" + std::to_string(i));
    t.d.SimulateGrowthFailure(true);
    EXPECT_EQ(t.add("new"), 0);
    EXPECT_EQ(t.add("t7"), 0);
    EXPECT_EQ(t.d.IdCount(), 8191);
    EXPECT_EQ(t.idx().size(), 65536u);
    t.d.SimulateGrowthFailure(false);
    EXPECT_EQ(t.add("new"), 8192);
    EXPECT_EQ(t.add("t7"), 7);
    ASSERT_TRUE(t.d.Sync());
    const auto dec = DecodeDictionary(t.base, true);
    ASSERT_TRUE(dec.ok);
    EXPECT_EQ(dec.texts.at(8192), "new");
}

// A write of the texts that fails (a full disk: here, a file-size limit)
// leaves the index file as it was and names the texts file; a later write
// that succeeds gives the files of a dictionary that never failed. Alike
// for a few new texts and for megabytes of them (written while the index
// is sorted).
TEST(StringDictionary, AFailedWriteOfTheTextsLeavesTheIndexAsItWas)
{
    for (const int newTexts : {50, 30000}) {
        SCOPED_TRACE(newTexts);
        Dict t, twin;
        auto both = [&](const std::string& text) {
            ASSERT_EQ(t.add(text), twin.add(text));
        };
        for (int i = 0; i < 100; ++i)
            both("first " + std::to_string(i));
        ASSERT_TRUE(t.d.Sync());
        const auto idxBefore = ReadBytes(t.base.string() + ".idx");
        const auto strBytes = ReadBytes(t.base.string() + ".str").size();
        for (int i = 0; i < newTexts; ++i)
            both("then " + std::to_string(i) + " " + std::string(40 + i % 60, static_cast<char>('a' + i % 26)));

        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = strBytes + 1000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool synced = t.d.Sync();
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(synced);
        EXPECT_EQ(t.d.FailedPath(), std::filesystem::path(t.base.string() + ".str"));
        EXPECT_TRUE(ReadBytes(t.base.string() + ".idx") == idxBefore);
        EXPECT_TRUE(t.str() == twin.str());
        EXPECT_TRUE(t.idx() == twin.idx());
    }
}

// A dictionary whose texts outgrow the heap block they start in (several
// megabytes) moves them once into memory of its own: every id keeps its
// text, known texts keep their ids, and the files hold every text in order
// of first appearance, synced before and after the move.
TEST(StringDictionary, TextsOutgrowingTheirFirstMemoryKeepTheirIds)
{
    Dict t;
    std::mt19937 rng(5);
    std::vector<std::string> texts;
    std::vector<uint8_t> expectedStr;
    bool synced = false;
    for (size_t bytes = 0; bytes < 3 * dictionary_detail::GrowingBytes::kReserveFrom;) {
        std::string text = "message " + std::to_string(texts.size()) + " ";
        text.resize(100 + rng() % 156, static_cast<char>('a' + rng() % 26));
        ASSERT_EQ(t.add(text), static_cast<int32_t>(texts.size() + 1));
        texts.push_back(text);
        expectedStr.push_back(static_cast<uint8_t>(text.size()));
        expectedStr.insert(expectedStr.end(), text.begin(), text.end());
        bytes = expectedStr.size();
        if (!synced && bytes > dictionary_detail::GrowingBytes::kReserveFrom / 2) {
            ASSERT_TRUE(t.d.Sync());   // a part written from the first memory
            synced = true;
        }
    }
    for (size_t i = 0; i < texts.size(); i += 7)
        ASSERT_EQ(t.add(texts[i]), static_cast<int32_t>(i + 1)) << i;
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(t.d.Text(static_cast<int32_t>(i + 1)), texts[i]) << i;
    EXPECT_EQ(t.str(), expectedStr);
    // Sorted positions: entry[id].a over the ids is the rank of the id's text.
    std::vector<uint32_t> byText(texts.size());
    for (size_t i = 0; i < byText.size(); ++i)
        byText[i] = static_cast<uint32_t>(i);
    std::sort(byText.begin(), byText.end(), [&](uint32_t a, uint32_t b) { return texts[a] < texts[b]; });
    const auto idx = t.idx();
    for (size_t p = 0; p < byText.size(); ++p)
        ASSERT_EQ(Word(idx, 8 * (byText[p] + 1)), static_cast<int32_t>(p + 1)) << p;
}

// Past a huge page the table's memory comes mapped rather than from the
// heap: every id is still found through the growths across that bound, also
// where hashes collide, and after the table is moved.
TEST(IdTable, IdsAreFoundAcrossGrowthsIntoMappedMemory)
{
    using dictionary_detail::IdTable;
    constexpr uint32_t kIds = 600000;   // a table of 2^21 slots, 16 MB, at the end
    auto hashOf = [](uint32_t id) { return id % 5000 == 0 ? 77u : id * 2654435761u; };   // some collide
    IdTable table;
    size_t heapBytes = table.MemoryBytes();
    for (uint32_t id = 1; id <= kIds; ++id)
        table.Add(hashOf(id), id);
    EXPECT_GE(table.MemoryBytes(), size_t{8} << 20);
    EXPECT_LT(heapBytes, size_t{2} << 20);
    IdTable moved;
    moved = std::move(table);
    for (uint32_t id = 1; id <= kIds; id += 3)
        ASSERT_EQ(moved.Find(hashOf(id), [id](uint32_t found) { return found == id; }), id) << id;
    EXPECT_EQ(moved.Find(hashOf(kIds + 1), [](uint32_t) { return false; }), 0u);
    EXPECT_EQ(moved.Find(77u, [](uint32_t) { return false; }), 0u);
}

TEST(NumberDictionary, AddressesAboveTwoToThe31SortAfterSmallerOnes)
{
    ScratchFolder folder;
    const auto base = folder.tmp() / "VF1-1_2";
    NumberDictionary d;
    ASSERT_TRUE(d.Create(base.string() + ".idx", nullptr));
    EXPECT_FALSE(std::filesystem::exists(base.string() + ".str"));
    int32_t p1 = 0, p2 = 0, p3 = 0;
    const uint32_t high = (192u << 24) | (168u << 16) | 1u;   // 192.168.0.1
    const uint32_t low = (10u << 24) | 1u;                    // 10.0.0.1
    EXPECT_EQ(d.Insert(high, &p1), 1);
    EXPECT_EQ(d.Insert(low, &p2), 2);
    EXPECT_EQ(d.Insert(high, &p3), 1);
    EXPECT_EQ(p1, 1);
    EXPECT_EQ(p2, 1);
    EXPECT_EQ(p3, 2);
    ASSERT_TRUE(d.Sync());
    const auto dec = DecodeDictionary(base, false);
    ASSERT_TRUE(dec.ok);
    EXPECT_EQ(dec.sortedIds, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(dec.numbers.at(1), high);
    EXPECT_EQ(dec.numbers.at(2), low);
}

// ---- The fast writers against the literal model -------------------------------

std::string RandomText(std::mt19937& rng, int pool)
{
    static const char alphabet[] = {'a', 'b', 'c', 'A', ' ', '\x01', '\x7F', '\x80', '\xC3', '\xFF'};
    std::uniform_int_distribution<int> pick(0, pool);
    const int v = pick(rng);
    std::mt19937 local(static_cast<uint32_t>(v));
    std::uniform_int_distribution<int> len(1, v % 17 == 0 ? 300 : 12);
    std::uniform_int_distribution<int> ch(0, sizeof alphabet - 1);
    std::string s(static_cast<size_t>(len(local)), 'a');
    for (char& c : s)
        c = alphabet[ch(local)];
    return s;
}

// The order the index is written in, against a plain sort of the texts:
// texts that share long prefixes (across the eight-byte steps of the sort),
// zero bytes, texts that are prefixes of others or differ from them only by
// trailing zero bytes, lengths 1 to 255; large enough, in the last case, to
// be sorted on several threads.
TEST(DictionaryOrder, TextOrderIsTheBytewiseOrder)
{
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        const size_t wanted = seed == 4 ? 90000 : 6000;
        std::mt19937 rng(seed);
        std::set<std::string> distinct;
        const std::string stems[] = {"",         "Accepted password for ", std::string(16, '\0'),
                                     "abcdefgh", "abcdefghabcdefgh",       std::string(7, '\xFF')};
        while (distinct.size() < wanted) {
            std::string t = stems[rng() % 6];
            const size_t more = rng() % 5 == 0 ? rng() % 240 : rng() % 12;
            for (size_t i = 0; i < more; ++i) {
                static const char bytes[] = {'\0', 'a', 'b', '\x7F', '\x80', '\xFF'};
                t.push_back(bytes[rng() % 6]);
            }
            if (!t.empty() && t.size() <= 255)
                distinct.insert(t);
        }
        std::vector<std::string> texts(distinct.begin(), distinct.end());
        std::shuffle(texts.begin(), texts.end(), rng);
        std::vector<uint32_t> offsets(1, 0);
        std::vector<char> store;
        for (const std::string& t : texts) {
            offsets.push_back(static_cast<uint32_t>(store.size()));
            store.push_back(static_cast<char>(t.size()));
            store.insert(store.end(), t.begin(), t.end());
        }
        std::vector<uint32_t> expected(texts.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = static_cast<uint32_t>(i + 1);
        // std::string compares as unsigned bytes, a prefix first.
        std::sort(expected.begin(), expected.end(),
                  [&](uint32_t a, uint32_t b) { return texts[a - 1] < texts[b - 1]; });
        EXPECT_EQ(dictionary_detail::TextIdsInOrder(offsets, store), expected) << "seed " << seed;
    }
    EXPECT_TRUE(dictionary_detail::TextIdsInOrder({0}, {}).empty());
}

// The same for texts inserted in an order a sort partitions badly: already in
// order, in reverse, rising then falling, and texts whose first eight bytes
// are all alike; the last text of the store is short (its bytes end the store).
// And log messages of a few kinds, whose long shared beginnings a sort may
// step over at once.
TEST(DictionaryOrder, TextOrderWhateverTheInsertionOrder)
{
    std::vector<std::string> sorted;
    for (int i = 0; i < 5000; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%05d", i % 3 == 0 ? "host-" : "node-name-", (i * 7919) % 100000);
        sorted.push_back(text);
    }
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::string> risingFalling;
    for (size_t i = 0; i < sorted.size(); i += 2)
        risingFalling.push_back(sorted[i]);
    for (size_t i = sorted.size() - 1 - (sorted.size() % 2 == 0 ? 0 : 1); i < sorted.size(); i -= 2)
        risingFalling.push_back(sorted[i]);
    std::vector<std::string> alike;
    for (int i = 1; i <= 200; ++i)
        alike.push_back("abcdefgh" + std::string(static_cast<size_t>(i % 9), 'a' + static_cast<char>(i % 3)) +
                        std::to_string(i));
    alike.push_back("a");
    // Messages of a few kinds with long shared beginnings, among them the
    // beginnings themselves cut at and around every eighth byte, and cut ones
    // followed by NUL bytes (which a word read past a text's end also gives).
    std::vector<std::string> kinds;
    const std::string users[] = {"alice", "bob", "www-data", "deploy"};
    const std::string heads[] = {"Failed password for invalid user ", "Accepted password for ",
                                 "pam_unix(sshd:session): session opened for user "};
    for (int i = 0; i < 3000; ++i)
        kinds.push_back(heads[i % 3] + users[(i / 3) % 4] + " from 10.0." + std::to_string(i % 251) + "." +
                        std::to_string(i / 251) + " port " + std::to_string(1024 + i * 37 % 60000));
    for (const std::string& head : heads)
        for (size_t cut = 1; cut <= head.size(); ++cut) {
            kinds.push_back(head.substr(0, cut));
            kinds.push_back(head.substr(0, cut) + std::string(1 + cut % 3, '\0'));
        }
    // The same cut ones followed by other bytes.
    for (size_t nuls = 1; nuls <= 20; ++nuls) {
        kinds.push_back("abcdefgh12345678" + std::string(nuls, '\0'));
        kinds.push_back("abcdefgh12345678" + std::string(nuls, '\0') + "z");
    }
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    std::shuffle(kinds.begin(), kinds.end(), std::mt19937(5));
    // Groups of texts (each with a first word of its own) that go on with NUL
    // bytes only, most of them ending within a word that all the others
    // share: each group's longest text inserted first, the others in no order.
    std::mt19937 tails(6);
    for (char group = 'a'; group <= 'h'; ++group) {
        const std::string head = group + std::string("jklmnop12345678");
        kinds.push_back(head + std::string(20, '\0'));
        std::vector<std::string> shorter;
        for (size_t nuls = 1; nuls < 20; ++nuls)
            shorter.push_back(head + std::string(nuls, '\0'));
        std::shuffle(shorter.begin(), shorter.end(), tails);
        kinds.insert(kinds.end(), shorter.begin(), shorter.end());
    }
    const std::vector<std::vector<std::string>> cases = {
        sorted, std::vector<std::string>(sorted.rbegin(), sorted.rend()), risingFalling, alike, kinds};
    for (size_t c = 0; c < cases.size(); ++c) {
        const std::vector<std::string>& texts = cases[c];
        std::vector<uint32_t> offsets(1, 0);
        std::vector<char> store;
        for (const std::string& t : texts) {
            offsets.push_back(static_cast<uint32_t>(store.size()));
            store.push_back(static_cast<char>(t.size()));
            store.insert(store.end(), t.begin(), t.end());
        }
        std::vector<uint32_t> expected(texts.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = static_cast<uint32_t>(i + 1);
        std::sort(expected.begin(), expected.end(),
                  [&](uint32_t a, uint32_t b) { return texts[a - 1] < texts[b - 1]; });
        EXPECT_EQ(dictionary_detail::TextIdsInOrder(offsets, store), expected) << "case " << c;
    }
}

class DictionaryAgainstModel : public ::testing::TestWithParam<uint32_t> {};

TEST_P(DictionaryAgainstModel, StringFilesAreByteIdentical)
{
    std::mt19937 rng(GetParam());
    Dict t;
    capture_model::LiteralStringDictionary model;
    const int inserts = 30000;
    const int pool = static_cast<int>(GetParam() % 3 == 0 ? 12000 : 20000);
    for (int i = 0; i < inserts; ++i) {
        const std::string s = RandomText(rng, pool);
        int32_t fastPos = 0, modelPos = 0;
        const int32_t fastId = t.add(s, &fastPos);
        const int32_t modelId = model.Insert(s.data(), static_cast<int32_t>(s.size()), &modelPos);
        ASSERT_EQ(fastId, modelId) << "insert " << i;
        // The fast dictionary reports exact positions at both ends of the order.
        if (modelPos == 1 || modelPos == t.d.IdCount())
            ASSERT_EQ(fastPos, modelPos) << "insert " << i;
        else
            ASSERT_EQ(fastPos, 0) << "insert " << i;
    }
    EXPECT_EQ(t.idx(), model.index.idx);
    EXPECT_EQ(t.str(), model.str);
    EXPECT_GT(model.index.idx.size(), 65536u);   // the run crossed a growth
}

// Texts hashed beforehand (as the splitting threads of an apply do), with or
// without what the hash found about cutting bytes, give the ids, positions
// and files of texts hashed by the dictionary itself: texts beyond 255 bytes
// and texts holding a control byte that cuts them included (their whole
// values too).
TEST_P(DictionaryAgainstModel, PrehashedInsertsMatchPlainOnes)
{
    std::mt19937 rng(GetParam());
    Dict plain, prehashed;
    int cut = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string s = RandomText(rng, 8000);
        const auto length = static_cast<int32_t>(s.size());
        const StringDictionary::Hashed hashed = StringDictionary::HashText(s.data(), length);
        std::array<char, StringDictionary::kMaxTextLength> buffer;
        const std::string_view key = StringDictionary::KeyOf(s.data(), length, buffer);
        ASSERT_EQ(hashed.whole, key.data() == s.data()) << "insert " << i;
        ASSERT_EQ(hashed.hash, StringDictionary::TextHash(key.data(), static_cast<int32_t>(key.size())));
        cut += hashed.whole ? 0 : 1;
        int32_t plainPos = 0, prehashedPos = 0;
        const int32_t plainId = plain.d.Insert(s.data(), length, &plainPos);
        const int32_t prehashedId =
            i % 3 == 0   ? prehashed.d.Insert(s.data(), length, &prehashedPos)
            : i % 3 == 1 ? prehashed.d.Insert(s.data(), length, &prehashedPos, hashed.hash)
                         : prehashed.d.Insert(s.data(), length, &prehashedPos, hashed);
        ASSERT_EQ(plainId, prehashedId) << "insert " << i;
        ASSERT_EQ(plainPos, prehashedPos) << "insert " << i;
    }
    EXPECT_GT(cut, 1000);   // control bytes and long texts were among them
    ASSERT_TRUE(plain.d.Sync());
    ASSERT_TRUE(prehashed.d.Sync());
    EXPECT_EQ(plain.idx(), prehashed.idx());
    EXPECT_EQ(plain.str(), prehashed.str());
    const auto cutValues = [](const Dict& t) { return ReadBytes(StringDictionary::CutValuesPath(t.base.string() + ".str")); };
    EXPECT_FALSE(cutValues(plain).empty());
    EXPECT_EQ(cutValues(plain), cutValues(prehashed));
}

// Texts announced before their insertions (as a capture announces a batch's
// texts) give the ids, positions and files of texts that were not: rows
// announced in the order of the insertions, rows with texts left out, added,
// repeated or never inserted, announcements across growths of the table and
// of the texts, and a row left over when the dictionary closes and opens.
TEST_P(DictionaryAgainstModel, AnnouncedInsertsMatchUnannouncedOnes)
{
    std::mt19937 rng(GetParam());
    Dict plain, announced;
    auto insertBoth = [&](const std::string& s, int i) {
        const auto length = static_cast<int32_t>(s.size());
        int32_t plainPos = 0, announcedPos = 0;
        const int32_t plainId = plain.d.Insert(s.data(), length, &plainPos);
        const int32_t announcedId =
            announced.d.Insert(s.data(), length, &announcedPos, StringDictionary::TextHash(s.data(), length));
        ASSERT_EQ(plainId, announcedId) << "insert " << i;
        ASSERT_EQ(plainPos, announcedPos) << "insert " << i;
    };
    int inserted = 0;
    for (int row = 0; row < 400; ++row) {
        std::vector<std::string> texts;
        const int size = static_cast<int>(rng() % 200);
        for (int k = 0; k < size; ++k)
            texts.push_back(RandomText(rng, 30000));
        for (const std::string& s : texts)
            announced.d.Prefetch(StringDictionary::TextHash(s.data(), static_cast<int32_t>(s.size())));
        const int kind = row % 4;
        for (size_t k = 0; k < texts.size(); ++k) {
            if (kind == 1 && k % 7 == 3)
                continue;   // announced, never inserted
            if (kind == 2 && k % 11 == 5)
                insertBoth(RandomText(rng, 30000), inserted++);   // inserted, never announced
            insertBoth(texts[k], inserted++);
            if (kind == 3 && k % 5 == 0)
                insertBoth(texts[k], inserted++);   // again, known now
        }
        if (HasFailure())
            return;
    }
    EXPECT_GT(plain.d.IdCount(), 8192);   // the index and the table grew on the way
    EXPECT_EQ(plain.idx(), announced.idx());
    EXPECT_EQ(plain.str(), announced.str());

    // A row left over, then the dictionary closed: announcing to it does nothing.
    announced.d.Prefetch(StringDictionary::TextHash("left", 4));
    EXPECT_TRUE(announced.d.Close());
    announced.d.Prefetch(StringDictionary::TextHash("closed", 6));
    const std::filesystem::path base = announced.folder.tmp() / "VF1-1_2";
    ASSERT_TRUE(announced.d.Create(base.string() + ".idx", base.string() + ".str", nullptr));
    int32_t pos = 0;
    EXPECT_EQ(announced.d.Insert("left", 4, &pos, StringDictionary::TextHash("left", 4)), 1);
    EXPECT_EQ(announced.d.Insert("closed", 6, &pos, StringDictionary::TextHash("closed", 6)), 2);
}

TEST_P(DictionaryAgainstModel, NumberFileIsByteIdentical)
{
    std::mt19937 rng(GetParam());
    ScratchFolder folder;
    const auto base = folder.tmp() / "VF1-1_3";
    NumberDictionary d;
    ASSERT_TRUE(d.Create(base.string() + ".idx", nullptr));
    capture_model::LiteralNumberDictionary model;
    std::uniform_int_distribution<uint32_t> any;
    std::uniform_int_distribution<int> choose(0, 3);
    std::vector<uint32_t> seen;
    for (int i = 0; i < 25000; ++i) {
        uint32_t v;
        switch (choose(rng)) {
        case 0: v = any(rng); break;
        case 1: v = seen.empty() ? 0 : seen[any(rng) % seen.size()]; break;
        case 2: v = 0xFFFFFFFFu - (any(rng) % 64); break;
        default: v = any(rng) % 5000; break;
        }
        seen.push_back(v);
        int32_t fp = 0, mp = 0;
        ASSERT_EQ(d.Insert(v, &fp), model.Insert(v, &mp)) << i;
    }
    ASSERT_TRUE(d.Sync());
    EXPECT_EQ(ReadBytes(base.string() + ".idx"), model.index.idx);
}

INSTANTIATE_TEST_SUITE_P(Seeds, DictionaryAgainstModel, ::testing::Values(1u, 2u, 3u, 20240611u));

} // namespace
