// Text forms shared across the program: quoted strings ("%q"), durations,
// shortest floating-point numbers and integers with base prefixes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rt/error.hpp"

namespace rt {

/// The double-quoted form of `s` with backslash escapes: printable characters
/// stay, control characters become \n, \t, \x1b and the like, invalid UTF-8
/// bytes become \xNN.
std::string Quote(std::string_view s);

/// Whether `s` is valid UTF-8 whose every character Quote keeps as it is
/// (quotes and backslashes aside): no control or format characters.
bool IsPrintable(std::string_view s);

/// The compact duration form: "0s", "850ns", "1.5µs", "250ms", "1.5s",
/// "1m30s", "2h0m5s".
std::string FormatDuration(std::chrono::nanoseconds d);

/// Reads a duration such as "300ms", "1.5h" or "2h45m" (units ns, us, µs,
/// ms, s, m, h; a bare "0" is zero).
Result<std::chrono::nanoseconds> ParseDuration(std::string_view s);

/// Floating-point text. `fmt` is 'e', 'f' or 'g'; `prec` < 0 asks for the
/// fewest digits that read back to the same value. For 'g' with the shortest
/// precision the exponent form is used when the exponent is below -4 or at
/// least `exp_threshold` (21 is what "%v" uses).
std::string FormatFloat(double v, char fmt = 'g', int prec = -1, int exp_threshold = 21);

/// Reads a signed 64-bit integer written in decimal, or with the prefixes 0x,
/// 0o, a bare leading 0 (octal) or 0b, with "_" allowed between digits.
/// Out-of-range values are an error, never clamped.
Result<std::int64_t> ParseInt(std::string_view s);

/// Lower-case ASCII copy.
std::string ToLower(std::string_view s);
/// Removes leading and trailing ASCII white space.
std::string_view TrimSpace(std::string_view s);

/// Standard base64 (RFC 4648 section 4) with padding.
std::string Base64Encode(std::string_view bytes);
/// Standard base64; padding optional; nullopt on any other character.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace rt
