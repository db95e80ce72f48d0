/*
 * Makes and checks stored password values. A new value is the prefix, the iteration count, '$',
 * the salt in hex, '$' and the PBKDF2-HMAC-SHA256 hash in hex; a check parses it, derives the hash
 * again with the same salt and count, and compares. Forty hex digits are taken as a legacy SHA-1
 * digest, and a match is reported as YesLegacy. A failed step gives an empty value or No, never a
 * match.
 */
#include "console/frame/PasswordHash.h"

#include "common/platform/Prompt.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// CRYPTO_memcmp takes a time that does not depend on where the bytes differ; only a difference in
// length returns early.
bool ConstantTimeEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool Pbkdf2(std::string_view password, std::string_view salt, int iterations, std::string& out)
{
    out.assign(kHashBytes, '\0');
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                             iterations, EVP_sha256(), kHashBytes,
                             reinterpret_cast<unsigned char*>(out.data())) == 1;
}

} // namespace

int HashPasswordSha1(std::string& out, std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // On failure out is left unchanged; on success it holds 20 raw bytes, not hex.
    if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha1(), nullptr) != 1 || len != 20) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "SHA-1: EVP_Digest() failed (error 0x%lx)", ERR_get_error());
        promptMessage("", msg, PromptIcon::Error);
        return -1;
    }
    out.assign(reinterpret_cast<const char*>(digest), len);
    return 0;
}

std::string HexEncode(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

std::string HexDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 2);
    // Takes whole pairs only, so "4a7" gives the one byte 0x4A; a character that is no hex digit
    // counts as 0.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        int hi = HexValue(text[i]);
        int lo = HexValue(text[i + 1]);
        out.push_back(static_cast<char>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo)));
    }
    return out;
}

bool IsLegacyPasswordDigest(std::string_view stored)
{
    if (stored.size() != 40)
        return false;
    for (char c : stored)
        if (HexValue(c) < 0)
            return false;
    return true;
}

namespace {

bool AllowedIterations(int iterations)
{
    return iterations >= kMinPasswordIterations && iterations <= kMaxPasswordIterations;
}

// The parts of a value of the current form; false for any other text.
struct Pbkdf2Value {
    int iterations = 0;
    std::string_view saltHex;
    std::string_view hashHex;
};

// Cuts the text after the prefix at its first two '$'. The views in v point into stored, which
// must outlive them; v may be partly filled when the result is false.
bool ParsePbkdf2Value(std::string_view stored, Pbkdf2Value& v)
{
    if (!stored.starts_with(kPasswordHashPrefix))
        return false;
    std::string_view rest = stored.substr(kPasswordHashPrefix.size());
    const size_t d1 = rest.find('$');
    if (d1 == std::string_view::npos)
        return false;
    const size_t d2 = rest.find('$', d1 + 1);
    if (d2 == std::string_view::npos)
        return false;
    const std::string_view iterText = rest.substr(0, d1);
    v.saltHex = rest.substr(d1 + 1, d2 - d1 - 1);
    v.hashHex = rest.substr(d2 + 1);
    auto [p, ec] = std::from_chars(iterText.data(), iterText.data() + iterText.size(), v.iterations);
    // from_chars stops at the first character that is no digit, so the end pointer is checked too,
    // which refuses "5000x". The range check bounds the work a stored value can ask for.
    if (ec != std::errc() || p != iterText.data() + iterText.size() || !AllowedIterations(v.iterations))
        return false;
    return !v.saltHex.empty() && v.saltHex.size() % 2 == 0 && v.hashHex.size() == 2 * kHashBytes;
}

} // namespace

std::string MakePasswordHash(std::string_view password, int iterations)
{
    // A count out of range, like a failure further down, gives an empty string, so callers must
    // test the result before storing it.
    if (!AllowedIterations(iterations))
        return {};
    std::string salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        return {};
    std::string hash;
    if (!Pbkdf2(password, salt, iterations, hash))
        return {};
    char num[16];
    auto [end, ec] = std::to_chars(num, num + sizeof num, iterations);
    (void)ec;
    std::string out(kPasswordHashPrefix);
    out.append(num, end);
    out += '$';
    out += HexEncode(salt);
    out += '$';
    out += HexEncode(hash);
    return out;
}

PasswordMatch VerifyPassword(std::string_view stored, std::string_view password)
{
    // The prefix alone settles the form: a damaged value that has it is No and is not tried as a
    // SHA-1 digest.
    if (stored.starts_with(kPasswordHashPrefix)) {
        Pbkdf2Value v;
        if (!ParsePbkdf2Value(stored, v))
            return PasswordMatch::No;
        std::string hash;
        if (!Pbkdf2(password, HexDecode(v.saltHex), v.iterations, hash))
            return PasswordMatch::No;
        return ConstantTimeEqual(HexEncode(hash), v.hashHex) ? PasswordMatch::Yes : PasswordMatch::No;
    }
    if (IsLegacyPasswordDigest(stored)) {
        std::string digest;
        if (HashPasswordSha1(digest, password) != 0)
            return PasswordMatch::No;
        std::string lower;
        // HexEncode writes lower case, so a digest stored in upper case is lowered before the
        // bytes are compared.
        for (char c : stored)
            lower.push_back(c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c);
        return ConstantTimeEqual(HexEncode(digest), lower) ? PasswordMatch::YesLegacy : PasswordMatch::No;
    }
    return PasswordMatch::No;
}

// Gives 0 for any value not of the current form, a legacy digest included.
int PasswordCheckIterations(std::string_view stored)
{
    Pbkdf2Value v;
    return ParsePbkdf2Value(stored, v) ? v.iterations : 0;
}

void SpendPasswordCheckWork(std::string_view password, int iterations)
{
    constexpr std::string_view kSalt = "no account here.";  // as long as a real salt
    static_assert(kSalt.size() == kSaltBytes);
    std::string hash;
    // The result is dropped; only the cost of one derivation matters. The clamp raises the 0 that
    // PasswordCheckIterations gives for a legacy value to the lowest allowed count.
    Pbkdf2(password, kSalt, std::clamp(iterations, kMinPasswordIterations, kMaxPasswordIterations), hash);
}
