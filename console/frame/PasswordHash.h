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
// The iteration counts a stored value may have: a value outside is of no known form, so that a
// file can neither make a login as cheap to guess as a plain digest nor make it take minutes.
inline constexpr int kMinPasswordIterations = 1000;
inline constexpr int kMaxPasswordIterations = 5'000'000;

// SHA-1 of the text's bytes: 0 with the 20 raw bytes in `out`, -1 after a
// failure message (out unchanged).
int HashPasswordSha1(std::string& out, std::string_view text);

// Two lower-case hexadecimal digits per byte, high nibble first.
std::string HexEncode(std::string_view bytes);
// One byte per pair of characters; 0-9, a-f, A-F count, anything else counts 0;
// a last unpaired character is ignored.
std::string HexDecode(std::string_view text);

// A new stored value for the password with a fresh random salt; empty on failure, and for an
// iteration count outside kMinPasswordIterations..kMaxPasswordIterations.
std::string MakePasswordHash(std::string_view password, int iterations = kDefaultPasswordIterations);

enum class PasswordMatch {
    No,        // wrong password, or a stored value of no known form
    Yes,       // current form matched
    YesLegacy, // legacy SHA-1 digest matched: replace the stored value
};

// Compares in constant time (for a given stored form).
PasswordMatch VerifyPassword(std::string_view stored, std::string_view password);

// The PBKDF2 iterations VerifyPassword spends on `stored`: its count for a value of the current
// form within the allowed range, else 0.
int PasswordCheckIterations(std::string_view stored);

// Spends the work of checking a password against a stored value of `iterations` rounds (a
// PBKDF2 with a fixed salt whose result is dropped): a refusal that needs no check takes as
// long as one that does, so its time does not tell which names exist.
void SpendPasswordCheckWork(std::string_view password, int iterations);

// True when `stored` is a legacy 40-hex SHA-1 digest.
bool IsLegacyPasswordDigest(std::string_view stored);
