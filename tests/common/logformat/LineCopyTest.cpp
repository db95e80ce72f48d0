// The word mask of a line's copy: the wide build's copy against the
// baseline one for every line length, and the walks (word starts, word
// ends, word counts) over lines whose words cross the 64-byte blocks of the
// mask, against a byte-by-byte reading of the line. Faults here at the
// blocks' edges do not always show in a split.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FormatHelpers.h"
#include "common/logformat/LineCopy.h"
#include "common/logformat/LineSplitter.h"
#include "common/logformat/SplitPlan.h"
#include "common/platform/CpuLevel.h"

using namespace logformat_split;
using namespace lftest;

namespace {

constexpr const char* kSeparators = " ,=";

// A line of every kind of byte: letters, digits, blanks, the separators,
// bytes from 0x80 up (word bytes), in runs of 1 to 5, so that words start
// and end at every offset of a block.
std::string mixedLine(int length, uint32_t seed)
{
    static const char kBytes[] = {'a', 'Z', '7', ' ', '\t', ',', '=', ':', '\xC3', '\xA9', '-'};
    std::string line;
    while (static_cast<int>(line.size()) < length) {
        seed = seed * 1103515245u + 12345u;
        const char c = kBytes[(seed >> 16) % sizeof kBytes];
        const int run = static_cast<int>((seed >> 8) % 5) + 1;
        for (int i = 0; i < run && static_cast<int>(line.size()) < length; ++i) line += c;
    }
    return line;
}

// The line's bytes read one by one: a word byte is neither blank nor one of
// the format's separators.
struct Reading {
    std::string line;
    bool word(int i) const
    {
        if (i >= static_cast<int>(line.size())) return false;
        const char c = line[static_cast<size_t>(i)];
        return static_cast<unsigned char>(c) >= 33 && std::strchr(kSeparators, c) == nullptr;
    }
    int length() const { return static_cast<int>(line.size()); }
    // A word starts at i, or is cut there by `base`.
    bool starts(int i, int base) const { return word(i) && (i == base || !word(i - 1)); }
    int nextWord(int i) const
    {
        for (; i < length(); ++i)
            if (word(i)) return i;
        return length();
    }
    int wordEnd(int i) const
    {
        while (word(i)) ++i;
        return i;
    }
    int nthWordStart(int base, int n) const
    {
        if (n <= 0) return base;
        for (int i = base; i < length(); ++i)
            if (starts(i, base) && --n == 0) return i;
        return -1;
    }
    int countWordsIn(int from, int to) const
    {
        int count = 0;
        for (int i = from; i < to; ++i) count += starts(i, from);
        return count;
    }
    int endOfWords(int from, int n, int bound) const
    {
        if (n <= 0) return from;
        const int s = nthWordStart(from, n);
        if (s < 0 || s >= bound) return -1;
        const int e = wordEnd(s);
        return e < bound ? e : bound;
    }
};

// The copy of `line` as the baseline build makes it: the line, its NUL
// padding, and the word mask of every block up to the line's end.
struct Copy {
    LineCopy copy;
    int length = 0;
    WordMask mask() const { return WordMask{copy.word, length >> 6, length}; }
};

void baselineCopy(const std::string& line, const SeparatorSet& set, Copy& out)
{
    out.length = static_cast<int>(line.size());
    std::memcpy(out.copy.buf, line.data(), line.size());
    std::memset(out.copy.buf + line.size(), 0, kPad);
    for (int b = 0; b <= out.length >> 6; ++b) out.copy.word[b] = classifyBlock(out.copy.buf, out.length, set, b);
}

SeparatorSet separatorsOf(TestFormat& format)
{
    const SplitPlanPtr plan = compileSplitPlan(format);
    return plan->set;
}

#ifdef TESS_SPLIT_V3
// The wide build copies and classifies 32 bytes at a time, the last 32 of
// the line overlapping the ones before: its copy and mask are the baseline's.
TEST(LineCopy, WideCopyMatchesTheBaselineOne)
{
    if (!cpu_level::RunsX86_64V3()) GTEST_SKIP() << "this processor runs the baseline build only";
    TestFormat format(0, kSeparators);
    const SeparatorSet set = separatorsOf(format);
    static Copy base;
    static LineCopy wide;
    for (int length = 32; length <= 300; ++length) {
        const std::string line = mixedLine(length, static_cast<uint32_t>(length) * 7u);
        baselineCopy(line, set, base);
        std::memset(&wide, 0x55, sizeof wide);
        ASSERT_TRUE(copyWide(wide.buf, line.data(), length, set, wide.word)) << length;
        ASSERT_EQ(std::memcmp(wide.buf, base.copy.buf, static_cast<size_t>(length + kPad)), 0) << length;
        for (int b = 0; b <= length >> 6; ++b)
            ASSERT_EQ(wide.word[b], base.copy.word[b]) << "block " << b << " of " << length;
    }
    // A NUL among the line's bytes is reported, wherever it stands.
    for (int at : {0, 31, 32, 40, 63, 64, 99}) {
        std::string line = mixedLine(100, 3u);
        line[static_cast<size_t>(at)] = '\0';
        EXPECT_FALSE(copyWide(wide.buf, line.data(), 100, set, wide.word)) << "NUL at " << at;
    }
}

// The wide copy tests the separators that are not blanks in two fixed
// compares and a loop for the others: with none, one, two and more of them,
// its mask is the baseline's, for lines that end anywhere in a block.
TEST(LineCopy, WideCopyMatchesTheBaselineOneForAnyNumberOfSeparators)
{
    if (!cpu_level::RunsX86_64V3()) GTEST_SKIP() << "this processor runs the baseline build only";
    static Copy base;
    static LineCopy wide;
    for (const char* separators : {" ", "\t", " ,", " ,=", " ,=:", " ,=:-"}) {
        TestFormat format(0, separators);
        const SeparatorSet set = separatorsOf(format);
        for (int length = 32; length <= 200; ++length) {
            const std::string line = mixedLine(length, static_cast<uint32_t>(length) * 13u + 5u);
            baselineCopy(line, set, base);
            std::memset(&wide, 0x55, sizeof wide);
            ASSERT_TRUE(copyWide(wide.buf, line.data(), length, set, wide.word)) << length;
            ASSERT_EQ(std::memcmp(wide.buf, base.copy.buf, static_cast<size_t>(length + kPad)), 0) << length;
            for (int b = 0; b <= length >> 6; ++b)
                ASSERT_EQ(wide.word[b], base.copy.word[b])
                    << "block " << b << " of " << length << " with \"" << separators << "\"";
        }
    }
}
#endif

TEST(LineCopy, WalksAgreeWithTheLineAcrossBlocks)
{
    TestFormat format(0, kSeparators);
    const SeparatorSet set = separatorsOf(format);
    static Copy copy;
    std::vector<std::string> lines;
    for (int length : {1, 5, 63, 64, 65, 127, 128, 129, 200})
        lines.push_back(mixedLine(length, static_cast<uint32_t>(length) * 31u + 1u));
    // Words of one byte at every odd offset (the last bit of every block),
    // and at every even one (the first bit).
    std::string odd, even;
    for (int i = 0; i < 100; ++i) {
        odd += " a";
        even += "a,";
    }
    lines.push_back(odd);
    lines.push_back(even);
    for (const std::string& line : lines) {
        const Reading r{line};
        const int length = r.length();
        baselineCopy(r.line, set, copy);
        const WordMask m = copy.mask();
        for (int i = 0; i <= length; ++i) {
            ASSERT_EQ(m.nextWord(i), r.nextWord(i)) << "nextWord " << i << " of " << length;
            ASSERT_EQ(m.wordEnd(i), r.wordEnd(i)) << "wordEnd " << i << " of " << length;
            for (int n = 0; n <= 4; ++n) {
                ASSERT_EQ(m.nthWordStart(i, n), r.nthWordStart(i, n)) << "nthWordStart " << i << ", " << n;
                for (int bound : {i + 1, i + 64, length})
                    ASSERT_EQ(m.endOfWords(i, n, bound), r.endOfWords(i, n, bound))
                        << "endOfWords " << i << ", " << n << ", " << bound << " of " << length;
            }
            for (int to = i; to <= length; ++to)
                ASSERT_EQ(m.countWordsIn(i, to), r.countWordsIn(i, to)) << "countWordsIn " << i << ", " << to;
        }
    }
}

}  // namespace
