/*
 * Tests how stored passwords are made and checked, how a login name is packed into a fixed-size
 * block, and how a build date becomes version text. MakePasswordHash gives a salted text that
 * VerifyPassword can check on its own; a bare SHA-1 digest in hex still matches but is reported as
 * legacy. Damaged stored values, blocks and dates give a refusal, no value or a "?" text.
 */
#include "console/frame/PasswordHash.h"
#include "console/frame/RememberedLogin.h"
#include "console/frame/AboutVersion.h"

#include <gtest/gtest.h>

TEST(PasswordHash, Sha1HexOfKnownTexts)
{
    struct Case {
        const char* text;
        const char* hex;
    } cases[] = {
        {"", "da65b2d789c8e4755ffccaefdd482ef14ac16e40"},
        {"abc", "a9d6c8324dd7c13bf798e82164c14c0bfe27f39f"},
    };
    for (const auto& c : cases) {
        std::string digest;
        ASSERT_EQ(HashPasswordSha1(digest, c.text), 0);
        // The digest is raw bytes, so it needs HexEncode before it compares with the hex text.
        EXPECT_EQ(digest.size(), 20u);
        EXPECT_EQ(HexEncode(digest), c.hex);
    }
}

TEST(PasswordHash, HexDecodeRules)
{
    EXPECT_EQ(HexDecode("0aFf"), std::string("\x0a\xff", 2));
    EXPECT_EQ(HexDecode("zz1"), std::string("\x00", 1));  // other characters count 0, a lone last one is ignored
    EXPECT_EQ(HexEncode(std::string("\x00\x7f\x80", 3)), "007f80");
}

TEST(PasswordHash, CurrentFormVerifiesAndRejects)
{
    std::string stored = MakePasswordHash("s3cret pass", 1000);
    // This prefix is 19 characters, 14 up to the first $ and 5 for "1000$", so substr(19) below
    // keeps salt and digest behind a count of 0.
    ASSERT_TRUE(stored.starts_with("pbkdf2-sha256$1000$"));
    EXPECT_EQ(VerifyPassword(stored, "s3cret pass"), PasswordMatch::Yes);
    EXPECT_EQ(VerifyPassword(stored, "s3cret pasS"), PasswordMatch::No);
    EXPECT_EQ(VerifyPassword(stored, ""), PasswordMatch::No);
    // Two hashes of one password differ by their salt.
    EXPECT_NE(MakePasswordHash("s3cret pass", 1000), stored);
    // A damaged stored value never matches.
    for (std::string bad : {std::string("pbkdf2-sha256$"), std::string("pbkdf2-sha256$x$00$00"),
                            stored.substr(0, stored.size() - 2), std::string("pbkdf2-sha256$0$") + stored.substr(19)})
        EXPECT_EQ(VerifyPassword(bad, "s3cret pass"), PasswordMatch::No) << bad;
}

TEST(PasswordHash, LegacyDigestMatchesOnceAsLegacy)
{
    EXPECT_EQ(VerifyPassword("a9d6c8324dd7c13bf798e82164c14c0bfe27f39f", "abc"), PasswordMatch::YesLegacy);
    EXPECT_EQ(VerifyPassword("A98DD75BD4EA27CA8DCDFD604F907E06161E6CFE", "abc"), PasswordMatch::YesLegacy);
    EXPECT_EQ(VerifyPassword("a9d6c8324dd7c13bf798e82164c14c0bfe27f39f", "abd"), PasswordMatch::No);
    // The digest of the empty text is a real stored form, unlike the empty stored value below,
    // which matches nothing.
    EXPECT_EQ(VerifyPassword("da65b2d789c8e4755ffccaefdd482ef14ac16e40", ""), PasswordMatch::YesLegacy);
    EXPECT_EQ(VerifyPassword("abc", "abc"), PasswordMatch::No);  // plain text is no stored form
    EXPECT_EQ(VerifyPassword("", ""), PasswordMatch::No);
}

TEST(RememberedLogin, KeepsTheNameOnlyAndScramblesIt)
{
    auto block = EncodeRememberedLogin("operator");
    ASSERT_EQ(block.size(), 1024u);
    std::string raw(block.begin(), block.end());
    EXPECT_EQ(raw.find("operator"), std::string::npos);
    EXPECT_EQ(DecodeRememberedLogin(block), "operator");
    EXPECT_EQ(DecodeRememberedLogin(EncodeRememberedLogin("")), "");
    // A block of the right size can still hold no name, which differs from a remembered empty
    // name.
    EXPECT_FALSE(DecodeRememberedLogin(std::vector<uint8_t>(1024, 0)));
    EXPECT_FALSE(DecodeRememberedLogin(std::vector<uint8_t>(10, 0)));
    std::string longName(2000, 'x');
    // A name is cut to fit: 1018 characters leave 6 of the 1024 bytes for other use.
    EXPECT_EQ(DecodeRememberedLogin(EncodeRememberedLogin(longName))->size(), 1018u);
}

TEST(AboutVersion, BuildDateGivesTheVersionText)
{
    // Year less 2000, month as a letter from A, then the day: 2005 gives 5, December L, so 5L15.
    EXPECT_EQ(AboutVersionText("Dec 15 2005"), "Tessaron version 5L15");
    EXPECT_EQ(AboutVersionText("Jan  3 2024"), "Tessaron version 24A3");
    EXPECT_EQ(AboutVersionText("Foo 15 2005"), "Tessaron version: ?");
    EXPECT_EQ(AboutVersionText(""), "Tessaron version: ?");
}
