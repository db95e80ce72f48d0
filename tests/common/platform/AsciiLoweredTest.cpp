// Texts made small eight bytes at a time against the rule byte by byte: every
// byte value at every place of texts of every length up to three words and a
// half, the bytes around capitals ('@', '[', '`', '{') and bytes from 0x80 up
// whose low seven bits are capitals included.

#include "common/platform/AsciiLowered.h"

#include <gtest/gtest.h>

#include <string>

namespace {

char SmallByRule(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

TEST(AsciiLowered, EveryByteAtEveryPlaceAsTheRuleHasIt)
{
    for (size_t size = 0; size <= 28; ++size) {
        for (size_t at = 0; at < size; ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string text(size, 'Q');   // capitals around the tested byte
                for (size_t i = 0; i < size; ++i)
                    text[i] = "Q@z[A`Z{"[i % 8];
                text[at] = static_cast<char>(byte);
                std::string expected = text;
                for (char& c : expected)
                    c = SmallByRule(c);
                std::string out(size + 1, '#');   // one byte past the end stays
                CopyAsciiLowered(out.data(), text.data(), size);
                ASSERT_EQ(out.substr(0, size), expected) << "size " << size << ", byte " << byte << " at " << at;
                ASSERT_EQ(out[size], '#') << "size " << size;
            }
        }
    }
}

// The short end of a text as one word: each length below eight, its bytes
// in order from the lowest, nothing read past them.
TEST(AsciiLowered, ShortWordHoldsTheBytesInOrder)
{
    const char bytes[8] = {'\x01', '\x80', 'c', '\xFF', 'e', '\0', 'g', 'h'};
    for (size_t size = 0; size < 8; ++size) {
        std::string text(bytes, size);   // its own memory: a read past it is out of bounds
        uint64_t expected = 0;
        for (size_t i = 0; i < size; ++i)
            expected |= uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
        EXPECT_EQ(ascii_lowered_detail::ShortWord(text.data(), size), expected) << "size " << size;
    }
}

// In place, as a copy and byte by byte: the same folding.
TEST(AsciiLowered, InPlaceCopyAndByteFoldAlike)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    std::string expected = all;
    for (char& c : expected)
        c = SmallByRule(c);
    EXPECT_EQ(AsciiLowered(all), expected);
    std::string inPlace = all;
    LowerAsciiInPlace(inPlace);
    EXPECT_EQ(inPlace, expected);
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(AsciiLower(all[i]), expected[i]) << "byte " << i;
}

// Names compared as the configuration compares them: A-Z taken as a-z, every
// other byte as it is.
TEST(AsciiLowered, EqualNoCaseFoldsOnlyAToZ)
{
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"Nginx->Status", "nginx->STATUS", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"[", "{", false},                   // 0x5B and 0x7B: no letters, never folded
        {"@", "`", false},
        {"caf\xC3\xA9", "CAF\xC3\xA9", true},
        {"caf\xC3\xA9", "caf\xC3\x89", false},   // é and É: bytes from 0x80 compare as they are
        {"\xE9", "\xC9", false},
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
        {std::string("a\0b", 3), "a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(EqualNoCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

} // namespace
