/*
 * Converts values to and from text. It checks printability and quotes UTF-8, formats and parses
 * durations, integers and floats, and encodes and decodes Base64. The UTF-8 routines decode code
 * points with utf8proc and judge them by one rule, isPrint. Parsers return a Result whose error
 * quotes the input with Quote.
 */
#include "rt/strconv.hpp"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <utf8proc.h>

namespace rt {
namespace {

const char kHex[] = "0123456789abcdef";

// Accepts the ASCII space plus letters, marks, numbers, punctuation and symbols. Other separators,
// controls, format, surrogate, private-use and unassigned code points are unprintable.
bool isPrint(utf8proc_int32_t r) {
  if (r == ' ') return true;
  switch (utf8proc_category(r)) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME: case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO: case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS: case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF: case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

// Appends the fraction of v / 10^prec without trailing zeros: fracDigits(1500, 3) -> ".5".
void appendFrac(std::string& out, std::uint64_t v, int prec) {
  // Digits arrive lowest first, so trailing zeros are skipped until the first nonzero digit, and
  // each later digit is prepended. For v=50, prec 3, the digits arrive as 0, 5, 0, which builds
  // "05".
  std::string digits;
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    int digit = static_cast<int>(v % 10);
    print = print || digit != 0;
    if (print) digits.insert(digits.begin(), static_cast<char>('0' + digit));
    v /= 10;
  }
  if (print) out += "." + digits;
}

}  // namespace

// ASCII bytes are judged directly, rejecting controls and DEL. Malformed or truncated UTF-8 makes
// the whole string unprintable. Empty input is printable.
bool IsPrintable(std::string_view s) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  const auto n = static_cast<utf8proc_ssize_t>(s.size());
  for (utf8proc_ssize_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      if (p[i] < ' ' || p[i] == 0x7f) return false;
      ++i;
      continue;
    }
    utf8proc_int32_t r = 0;
    utf8proc_ssize_t w = utf8proc_iterate(p + i, n - i, &r);
    if (w <= 0 || r < 0 || !isPrint(r)) return false;
    i += w;
  }
  return true;
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t n = static_cast<utf8proc_ssize_t>(s.size());
  utf8proc_ssize_t i = 0;
  while (i < n) {
    utf8proc_int32_t r = 0;
    utf8proc_ssize_t w = utf8proc_iterate(p + i, n - i, &r);
    // An undecodable byte becomes \x plus two hex digits and is skipped alone, so decoding resumes
    // at the next byte: 0xff gives \xff.
    if (w <= 0 || r < 0) {
      out += "\\x";
      out += kHex[p[i] >> 4];
      out += kHex[p[i] & 15];
      ++i;
      continue;
    }
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (isPrint(r)) {
      out.append(s.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(w)));
    } else {
      switch (r) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (r < ' ' || r == 0x7f) {
            out += "\\x";
            out += kHex[(r >> 4) & 15];
            out += kHex[r & 15];
          } else if (r < 0x10000) {
            out += "\\u";
            for (int sh = 12; sh >= 0; sh -= 4) out += kHex[(r >> sh) & 15];
          } else {
            out += "\\U";
            for (int sh = 28; sh >= 0; sh -= 4) out += kHex[(r >> sh) & 15];
          }
      }
    }
    i += w;
  }
  out += '"';
  return out;
}

// Below one second the value uses ns, µs or ms with up to 0, 3 or 6 fraction digits. From one
// second on it is written as hours, minutes and seconds. For example, 1500ns gives "1.5µs",
// 90061.5s gives "25h1m1.5s", and 3600s gives "1h0m0s" because minutes print whenever hours do.
std::string FormatDuration(std::chrono::nanoseconds d) {
  std::int64_t ns = d.count();
  if (ns == 0) return "0s";
  bool neg = ns < 0;
  // Negating -(ns + 1) then adding 1 keeps the most negative int64 from overflowing.
  std::uint64_t u = neg ? static_cast<std::uint64_t>(-(ns + 1)) + 1 : static_cast<std::uint64_t>(ns);
  std::string out;
  if (u < 1'000'000'000ULL) {
    int prec;
    const char* unit;
    if (u < 1'000ULL) {
      prec = 0;
      unit = "ns";
    } else if (u < 1'000'000ULL) {
      prec = 3;
      unit = "µs";
    } else {
      prec = 6;
      unit = "ms";
    }
    std::uint64_t div = 1;
    for (int i = 0; i < prec; ++i) div *= 10;
    out = std::to_string(u / div);
    appendFrac(out, u % div, prec);
    out += unit;
  } else {
    std::uint64_t secs = u / 1'000'000'000ULL;
    std::uint64_t frac = u % 1'000'000'000ULL;
    std::uint64_t h = secs / 3600, m = (secs / 60) % 60, s = secs % 60;
    if (h > 0) out += std::to_string(h) + "h";
    if (h > 0 || m > 0) out += std::to_string(m) + "m";
    out += std::to_string(s);
    appendFrac(out, frac, 9);
    out += "s";
  }
  return neg ? "-" + out : out;
}

// Reads one optional sign, then number-unit pairs, summing nanoseconds in long double: "1h30m"
// gives 3600e9 + 1800e9 = 5.4e12. A bare "0" is the only number allowed without a unit.
Result<std::chrono::nanoseconds> ParseDuration(std::string_view in) {
  auto bad = [&] { return Fail(Errorf("time: invalid duration {}", Quote(in))); };
  std::string_view s = in;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) return bad();
  long double total = 0;
  while (!s.empty()) {
    std::size_t i = 0;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) ++i;
    if (i == 0) return bad();
    std::string num(s.substr(0, i));
    // Rejects a lone dot or two dots, as in "1.2.3s"; "1." and ".5" reach strtold.
    if (num == "." || std::count(num.begin(), num.end(), '.') > 1) return bad();
    long double v = std::strtold(num.c_str(), nullptr);
    s.remove_prefix(i);
    std::size_t j = 0;
    while (j < s.size() && !((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) ++j;
    std::string_view unit = s.substr(0, j);
    s.remove_prefix(j);
    long double scale;
    if (unit == "ns") scale = 1;
    else if (unit == "us" || unit == "µs" || unit == "μs") scale = 1e3L;
    else if (unit == "ms") scale = 1e6L;
    else if (unit == "s") scale = 1e9L;
    else if (unit == "m") scale = 60e9L;
    else if (unit == "h") scale = 3600e9L;
    else return unit.empty() ? Fail(Errorf("time: missing unit in duration {}", Quote(in)))
                             : Fail(Errorf("time: unknown unit {} in duration {}", Quote(unit), Quote(in)));
    total += v * scale;
  }
  if (total > 9.2233720368547758e18L) return bad();
  auto ns = std::chrono::nanoseconds(static_cast<std::int64_t>(total));
  return neg ? -ns : ns;
}

// With 'f' and 'e', a negative prec means the shortest round-trip digits; otherwise prec digits
// follow the point. Any other fmt takes the 'g' path.
std::string FormatFloat(double v, char fmt, int prec, int exp_threshold) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[400];
  std::to_chars_result r{};
  if (fmt == 'f') {
    r = prec < 0 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                 : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
    return std::string(buf, r.ptr);
  }
  if (fmt == 'e') {
    r = prec < 0 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific)
                 : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, prec);
    return std::string(buf, r.ptr);
  }
  // 'g': decide between fixed and exponent forms from the decimal exponent of
  // the shortest digits.
  r = prec < 0 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific)
               : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, std::max(prec - 1, 0));
  std::string sci(buf, r.ptr);
  auto epos = sci.find('e');
  // The exponent is read back from the text because it reflects rounding: 9.99 at prec 2 gives
  // "1.0e+01", exponent 1, and ends as "10".
  int exp = std::atoi(sci.c_str() + epos + 1);
  int threshold = prec < 0 ? exp_threshold : std::max(prec, 1);
  // With prec 3, 0.000123 has exponent -4 and is written fixed, while 1234 has exponent 3 and
  // becomes "1.23e+03".
  if (exp < -4 || exp >= threshold) {
    // Go writes at least two exponent digits: 1e+21, 1e-07.
    std::string mant = sci.substr(0, epos);
    if (prec >= 0 && mant.find('.') != std::string::npos) {
      while (mant.back() == '0') mant.pop_back();
      if (mant.back() == '.') mant.pop_back();
    }
    int ae = exp < 0 ? -exp : exp;
    std::string es = std::to_string(ae);
    if (es.size() < 2) es = "0" + es;
    return mant + "e" + (exp < 0 ? "-" : "+") + es;
  }
  if (prec < 0) {
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
  }
  // prec counts significant digits, so 0.000123 at prec 3 needs 3 - 1 + 4 = 6 decimals.
  int decimals = std::max(prec - 1 - exp, 0);
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string out(buf, r.ptr);
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

// The magnitude is parsed as uint64 and the sign applied afterwards. So "-0x8000000000000000"
// gives the int64 minimum, while the unsigned form is out of range. A leading 0 followed by a
// non-letter means octal.
Result<std::int64_t> ParseInt(std::string_view in) {
  std::string_view s = in;
  auto bad = [&] { return Fail(Errorf("invalid integer {}", Quote(in))); };
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return bad();
  int base = 10;
  bool prefixed = false;
  if (s.size() >= 2 && s[0] == '0') {
    // OR-ing 0x20 lowercases an ASCII capital, so 0X, 0O and 0B match too.
    char c = static_cast<char>(s[1] | 0x20);
    if (c == 'x') base = 16, prefixed = true;
    else if (c == 'o') base = 8, prefixed = true;
    else if (c == 'b') base = 2, prefixed = true;
    else base = 8;
    if (prefixed) s.remove_prefix(2);
    else s.remove_prefix(1);
  }
  // Underscores only between digits (or right after a base prefix).
  std::string digits;
  bool prev_underscore = false;
  // A prefix or octal leading zero counts as a preceding digit, so "0x_ff" passes. "_1", "1__2"
  // and "1_" fail.
  bool after_prefix = prefixed || base == 8;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '_') {
      if (prev_underscore || (i == 0 && !after_prefix) || i + 1 == s.size()) return bad();
      prev_underscore = true;
      continue;
    }
    prev_underscore = false;
    digits += c;
  }
  if (digits.empty()) {
    if (base == 8 && !prefixed) return 0;  // "0"
    return bad();
  }
  std::uint64_t value = 0;
  // A second sign left in digits, as in "+-5", makes from_chars fail here.
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec == std::errc::result_out_of_range) return Fail(Errorf("integer {} out of range", Quote(in)));
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return bad();
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (neg) {
    if (value > kMax + 1) return Fail(Errorf("integer {} out of range", Quote(in)));
    return value == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(value);
  }
  if (value > kMax) return Fail(Errorf("integer {} out of range", Quote(in)));
  return static_cast<std::int64_t>(value);
}

// Only ASCII A to Z change; other bytes, UTF-8 included, are copied.
std::string ToLower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// The result views s, so s's storage must outlive it.
std::string_view TrimSpace(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

namespace {
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

// Each 3 bytes become four 6-bit alphabet indexes, and a final 1 or 2 bytes are padded with "=="
// or "=": "M" gives "TQ==".
std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto u = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = u(i) << 16 | u(i + 1) << 8 | u(i + 2);
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  if (bytes.size() - i == 1) {
    std::uint32_t v = u(i) << 16;
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += "==";
  } else if (bytes.size() - i == 2) {
    std::uint32_t v = u(i) << 16 | u(i + 1) << 8;
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// All trailing '=' are dropped, then each character adds 6 bits and a byte is emitted whenever 8
// are held. Leftover bits are discarded, so "TQ" and "TQ==" both give "M". A character outside the
// alphabet, or one stray character, gives nullopt.
std::optional<std::string> Base64Decode(std::string_view text) {
  std::array<int, 256> rev;
  rev.fill(-1);
  for (int i = 0; i < 64; ++i) rev[static_cast<unsigned char>(kB64[i])] = i;
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int d = rev[static_cast<unsigned char>(c)];
    if (d < 0) return std::nullopt;
    acc = acc << 6 | static_cast<std::uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace rt
