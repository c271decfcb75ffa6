/*
 * Text helpers for the codec: the UTF-16 length of a UTF-8 text (used for cache decisions), the
 * length and validity of one UTF-8 sequence, and the conversion of an RFC 3339 date-time to epoch
 * milliseconds. ParseRfc3339 checks a fixed 19-byte date-and-time prefix, an optional fraction and
 * a required zone. It then combines DaysFromCivil's day count with the clock fields, less the zone
 * offset.
 */
#include <array>

#include "transit/scalars_internal.hpp"

namespace transit::internal {

// Each byte that is not a continuation byte starts a character, and each 4-byte lead adds one more
// unit for its surrogate pair. "😀" (F0 9F 98 80) gives 2, and "éé" gives 2 from 4 bytes.
std::size_t Utf16Length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;  // a lead or ASCII byte starts a character
    if (c >= 0xF0) ++n;           // beyond the BMP: a surrogate pair
  }
  return n;
}

// Returns 1 to 4 for a well-formed sequence at the front and 0 otherwise. That covers C0, C1 and
// F5-FF leads and a truncated tail; "é" (C3 A9) gives 2.
std::size_t Utf8SequenceLength(std::string_view s) {
  if (s.empty()) return 0;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  // cont checks the bound before reading, so a sequence cut off at the end of s gives 0 instead of
  // reading past it.
  auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years start in March, so January and February belong to the previous year and the leap day
  // falls last. For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097
  // + 135080 - 719468 = 0.
  y -= m <= 2;
  // Floor division puts years before 0 in the correct 400-year era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Reads exactly n ASCII digits at pos into out. It returns false if they run past the end or any
// byte is not a digit.
bool Digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> ParseRfc3339(std::string_view s) {
  int y, mo, d, h, mi, sec;
  // Digits checks its own bounds, so the year can be read before the size test. The layout is
  // YYYY-MM-DD, then T, t or a space, then hh:mm:ss in bytes 0 to 18.
  if (!Digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !Digits(s, 11, 2, h) ||
      s[13] != ':' || !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, sec)) {
    return std::nullopt;
  }
  // Each field is range-checked on its own; a second of 60 is accepted and just adds one more
  // second.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  std::size_t i = 19;
  std::int64_t ms = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    // Only milliseconds are kept: scale runs 100, 10, 1, then 0, so later digits add nothing, and
    // ".1234" gives 123.
    int scale = 100, n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ms += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
      ++n;
    }
    if (n == 0) return std::nullopt;
  }
  std::int64_t offset_min = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    // The offset must be exactly +hh:mm or -hh:mm. "+01:00" gives 60 minutes, which are subtracted
    // below to reach UTC.
    if (!Digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !Digits(s, i + 4, 2, om)) {
      return std::nullopt;
    }
    offset_min = (oh * 60 + om) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return std::nullopt;
  }
  // Any byte left after the zone rejects the whole text.
  if (i != s.size()) return std::nullopt;
  // "2023-11-14T22:13:20.000Z" gives 1700000000 seconds, so 1700000000000 ms.
  std::int64_t secs = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
                      h * 3600 + mi * 60 + sec - offset_min * 60;
  return secs * 1000 + ms;
}

}  // namespace transit::internal
