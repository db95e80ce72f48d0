// Names compared as the configuration compares them: A-Z taken as a-z, every
// other byte as it is.

#include "common/platform/TextCase.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextCase, EqualNoCaseFoldsOnlyAToZ)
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
