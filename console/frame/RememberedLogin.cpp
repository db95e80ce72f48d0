#include "console/frame/RememberedLogin.h"

#include <algorithm>
#include <cstring>

namespace {

// Layout before scrambling: "TLI1", the name length (16 bits, little end
// first), the name bytes, zeros up to 1,024 bytes.
constexpr char kMagic[4] = {'T', 'L', 'I', '1'};
constexpr size_t kHeader = 6;
constexpr size_t kMaxName = kRememberedLoginSize - kHeader;

// A fixed key stream: the block only has to not read as plain text.
void Scramble(std::vector<uint8_t>& block)
{
    uint32_t state = 0x7E55A201u;
    for (auto& b : block) {
        state = state * 1664525u + 1013904223u;
        b ^= static_cast<uint8_t>(state >> 24);
    }
}

} // namespace

std::vector<uint8_t> EncodeRememberedLogin(std::string_view login)
{
    std::vector<uint8_t> block(kRememberedLoginSize, 0);
    size_t n = std::min(login.size(), kMaxName);
    std::memcpy(block.data(), kMagic, 4);
    block[4] = static_cast<uint8_t>(n & 0xFF);
    block[5] = static_cast<uint8_t>(n >> 8);
    std::memcpy(block.data() + kHeader, login.data(), n);
    Scramble(block);
    return block;
}

std::optional<std::string> DecodeRememberedLogin(const std::vector<uint8_t>& block)
{
    if (block.size() != kRememberedLoginSize)
        return std::nullopt;
    std::vector<uint8_t> plain = block;
    Scramble(plain);
    if (std::memcmp(plain.data(), kMagic, 4) != 0)
        return std::nullopt;
    size_t n = plain[4] | (static_cast<size_t>(plain[5]) << 8);
    if (n > kMaxName)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(plain.data() + kHeader), n);
}
