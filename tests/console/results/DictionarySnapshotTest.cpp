// The in-memory dictionary of a text key that the result grid's row passes
// use: it gives back what the dictionary holds, and damaged or oversized
// files give no snapshot or no text instead of reads beyond its buffers.

#include "console/results/DictionarySnapshot.h"
#include "console/results/StringDictionary.h"

#include "CaptureTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace capture_test;
using result_grid::DictionarySnapshot;

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    // Binary mode keeps every byte as given, and the stream's destructor flushes and closes the
    // file before the caller goes on to load it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The explicit size lets zero bytes through, which the index entries are full of.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string LE32(int32_t value)
{
    std::string out;
    capture_io::PutLE32(out, value);
    return out;
}

// An index of entries {position, offset}, entry 0 first.
std::string Index(const std::vector<std::pair<int32_t, int32_t>>& entries)
{
    std::string out;
    for (const auto& [position, offset] : entries)
        out += LE32(position) + LE32(offset);
    return out;
}

TEST(DictionarySnapshot, GivesTheTextsOfTheDictionaryByIdAndNoneOutsideIt)
{
    ScratchFolder folder;
    const std::filesystem::path base = folder.tmp() / "VF1-1_1";
    // The texts are out of alphabetical order, so ids given by sorting would fail the test. 255 is
    // the largest length that fits in one length byte.
    const std::vector<std::string> texts = {"gamma", "alpha", std::string(255, 'z'), "beta"};
    {
        // The inner block ends the writer's lifetime before the snapshot is loaded from the same
        // two files.
        StringDictionary d;
        ASSERT_TRUE(d.Create(base.string() + ".idx", base.string() + ".str", nullptr));
        for (const std::string& t : texts)
            ASSERT_GT(d.Insert(t.data(), static_cast<int32_t>(t.size()), nullptr), 0);
        ASSERT_TRUE(d.Sync());
    }
    const auto snap = DictionarySnapshot::Load(base.string(), size_t{1} << 20);
    ASSERT_NE(snap, nullptr);
    ASSERT_EQ(snap->Count(), 4);
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string_view text;
        // Ids start at 1 and follow insertion order: "gamma" is 1 and "beta" is 4.
        ASSERT_TRUE(snap->TextOfId(static_cast<int32_t>(i) + 1, text)) << i;
        EXPECT_EQ(text, texts[i]);
    }
    // With four texts, 0 and 5 lie just outside the valid ids. 1 << 30 times the 8 bytes of an
    // entry is 2^33, which wraps to 0 in 32-bit arithmetic.
    for (const int32_t id : {0, -1, 5, 1 << 30}) {
        std::string_view text;
        EXPECT_FALSE(snap->TextOfId(id, text)) << id;
    }
}

TEST(DictionarySnapshot, DamagedOrLargeFilesGiveNoSnapshotOrNoText)
{
    struct Case {
        const char* what;
        std::string idx;
        std::string str;   // "-": no .str file
        size_t budget;
        // Damage confined to one entry still loads and shows only when that id is asked for, so
        // the two outcomes are separate.
        bool loads;
        bool textOfId1;
    };
    // One length byte, then the text: 4 bytes in all, so offset 4 is already past the last one.
    const std::string one = std::string("\x03") + "abc";
    // A two-entry index takes 16 bytes, so a budget of 8 is too small even without the texts. Cut
    // to 12 bytes, it keeps entry 0 whole and only the position of entry 1.
    const std::vector<Case> cases = {
        {"sound", Index({{0, 65536}, {1, 0}}), one, 1 << 20, true, true},
        {"no text file", Index({{0, 65536}, {1, 0}}), "-", 1 << 20, false, false},
        {"index shorter than one entry", std::string(7, '\0'), one, 1 << 20, false, false},
        {"files beyond the budget", Index({{0, 65536}, {1, 0}}), one, 8, false, false},
        {"offset at the end of the texts", Index({{0, 65536}, {1, 4}}), one, 1 << 20, true, false},
        {"offset beyond the texts", Index({{0, 65536}, {1, 4000}}), one, 1 << 20, true, false},
        {"negative offset", Index({{0, 65536}, {1, -5}}), one, 1 << 20, true, false},
        {"length past the end", Index({{0, 65536}, {1, 0}}), std::string("\x09") + "abc", 1 << 20, true, false},
        {"position beyond the entries", Index({{0, 65536}, {7, 0}}), one, 1 << 20, true, false},
        {"index cut inside an entry", Index({{0, 65536}, {1, 0}}).substr(0, 12), one, 1 << 20, true, false},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps an earlier case's .str file from turning up in the one
        // that must have none.
        ScratchFolder folder;
        const std::filesystem::path base = folder.tmp() / "VF1-1_1";
        WriteFile(base.string() + ".idx", c.idx);
        if (c.str != "-")
            WriteFile(base.string() + ".str", c.str);
        const auto snap = DictionarySnapshot::Load(base.string(), c.budget);
        EXPECT_EQ(snap != nullptr, c.loads) << c.what;
        // Cases that rightly give no snapshot stop here, as there is nothing to query.
        if (snap == nullptr)
            continue;
        std::string_view text;
        EXPECT_EQ(snap->TextOfId(1, text), c.textOfId1) << c.what;
        if (c.textOfId1) {
            EXPECT_EQ(text, "abc") << c.what;
        }
    }
}

} // namespace
