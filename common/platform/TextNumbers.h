#pragma once
// Numbers in text, written and read the same whatever the locale says
// (std::to_chars / std::from_chars). Thread-safe (no state).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The whole text as a decimal integer (optional leading '-' or '+'); nullopt for anything else
// or a value out of range.
std::optional<std::int64_t> ParseInt64(std::string_view text);
// The whole text as a floating-point number ("1.5", "-2e3"); nullopt otherwise.
std::optional<double> ParseDouble(std::string_view text);
// The C library's atoi read: leading blanks, an optional sign, the digits up to the first other
// character; 0 when there is no digit; clamped to the int range instead of overflowing.
int AtoI(std::string_view text);
// Decimal text of an integer.
std::string IntToText(std::int64_t value);
// Fixed-point text with `decimals` digits after the point ('.' whatever the locale), rounded
// as printf's "%.*f" rounds.
std::string FixedToText(double value, int decimals);
