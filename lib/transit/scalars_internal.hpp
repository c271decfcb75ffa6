// Text helpers shared by the decoder and the encoder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace transit::internal {

/// Length of a UTF-8 text in UTF-16 code units, the length Transit writers
/// in other languages use to decide whether a text is cached.
std::size_t Utf16Length(std::string_view s);

/// Length of the valid UTF-8 sequence at the start of `s` (no overlongs,
/// surrogates or code points past U+10FFFF), or 0.
std::size_t Utf8SequenceLength(std::string_view s);


/// Milliseconds since the epoch of an RFC 3339 date-time
/// ("2023-11-14T22:13:20.000Z", "...+01:00").
std::optional<std::int64_t> ParseRfc3339(std::string_view s);

/// Whether a Transit string in this position enters the key cache.
inline bool Cacheable(std::string_view s, bool as_map_key) {
  if (s.size() <= 3) return false;
  if (!as_map_key && !(s[0] == '~' && (s[1] == ':' || s[1] == '$' || s[1] == '#'))) return false;
  // Multi-byte characters count as UTF-16 units; only short texts can tip,
  // and only when they hold a byte outside ASCII.
  if (s.size() > 12) return true;
  std::uint64_t a = 0, b = 0;
  std::memcpy(&a, s.data(), std::min<std::size_t>(s.size(), 8));
  if (s.size() > 8) std::memcpy(&b, s.data() + 8, s.size() - 8);
  if (((a | b) & 0x8080808080808080ULL) == 0) return true;
  return Utf16Length(s) > 3;
}

/// Whether a tagged value of the one-letter tag `c` with a string rep can be
/// written as the string "~" c rep: not for the escape and tag characters, nor
/// for the letters of the kinds this codec reads itself.
inline bool ShortTagLetter(char c) {
  return std::string_view("~^`#:$_?indfzmturcb").find(c) == std::string_view::npos;
}

/// Cache geometry shared with the common Transit implementations: codes are
/// "^" and one or two digits of base 44 starting at '0'.
inline constexpr int kCacheDigits = 44;
inline constexpr int kCacheBase = 48;
inline constexpr std::size_t kCacheEntries = kCacheDigits * kCacheDigits;

}  // namespace transit::internal
