#pragma once
// Password digests of the users file. New passwords are stored as a salted,
// slow PBKDF2-HMAC-SHA256 hash in a prefixed text form; the legacy form (40
// lower-case hexadecimal digits of the SHA-1 of the password alone) is still
// accepted so that such an account can log in once and be upgraded.
// Stateless; thread-safe.

#include <string>
#include <string_view>

// Prefix of the current form: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
inline constexpr std::string_view kPasswordHashPrefix = "pbkdf2-sha256$";
inline constexpr int kDefaultPasswordIterations = 600000;

// SHA-1 of the text's bytes: 0 with the 20 raw bytes in `out`, -1 after a
// failure message (out unchanged).
int HashPasswordSha1(std::string& out, std::string_view text);

// Two lower-case hexadecimal digits per byte, high nibble first.
std::string HexEncode(std::string_view bytes);
// One byte per pair of characters; 0-9, a-f, A-F count, anything else counts 0;
// a last unpaired character is ignored.
std::string HexDecode(std::string_view text);

// A new stored value for the password with a fresh random salt; empty on failure.
std::string MakePasswordHash(std::string_view password, int iterations = kDefaultPasswordIterations);

enum class PasswordMatch {
    No,        // wrong password, or a stored value of no known form
    Yes,       // current form matched
    YesLegacy, // legacy SHA-1 digest matched: replace the stored value
};

// Compares in constant time (for a given stored form).
PasswordMatch VerifyPassword(std::string_view stored, std::string_view password);

// True when `stored` is a legacy 40-hex SHA-1 digest.
bool IsLegacyPasswordDigest(std::string_view stored);
