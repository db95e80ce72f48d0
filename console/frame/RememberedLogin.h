#pragma once
// The remembered login "LLI": a 1,024-byte block in the user part of the
// program key that keeps the last login name (never a password), scrambled so
// that it does not read as plain text. Stateless; thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kRememberedLoginSize = 1024;
inline constexpr const char* kRememberedLoginValue = "LLI";

// The block for a login name; a name longer than the block allows is cut.
std::vector<uint8_t> EncodeRememberedLogin(std::string_view login);
// The login name kept in a block; nullopt for a block of another size or form.
std::optional<std::string> DecodeRememberedLogin(const std::vector<uint8_t>& block);
