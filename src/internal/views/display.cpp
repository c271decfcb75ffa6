#include "internal/views/display.hpp"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>

#include "internal/views/styles.hpp"
#include "rt/saturate.hpp"
#include "style/layout.hpp"
#include "style/width.hpp"

namespace views {

namespace {

// Bytes of the escape sequence at s[0] (ESC): up to and including the next
// "m", or the rest of the text when there is none. The views' own styles only
// write SGR sequences, so this is the one shape that matters here.
std::size_t sgrLength(std::string_view s) {
  auto m = s.find('m', 1);
  return m == std::string_view::npos ? s.size() : m + 1;
}

// Display width under the same rule for escape sequences that fit cuts by.
int visibleWidth(std::string_view s) {
  int w = 0;
  while (!s.empty()) {
    if (const auto c = static_cast<unsigned char>(s[0]); c >= 0x20 && c < 0x7f) {
      ++w;  // printable ASCII, most of what views draw: one cell, nothing to decode
      s.remove_prefix(1);
      continue;
    }
    if (s[0] == '\x1b') {
      s.remove_prefix(sgrLength(s));
      continue;
    }
    char32_t cp;
    std::size_t n = style::DecodeRune(s, cp);
    w += style::RuneWidth(cp);
    s.remove_prefix(n);
  }
  return w;
}

// "%.2f" of x written to `out`, computed from x's binary digits in
// integers: x = m * 2^e is exact, so its hundredths rounded half to even
// (as the formatting of a double rounds an exact tie) are the same digits.
// False, writing nothing, where x is not finite or too large for that.
bool displayHundredths(double x, char* out, char*& end) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const int field = static_cast<int>((bits >> 52) & 0x7ff);
  if (field == 0x7ff) return false;  // nan, inf
  const std::uint64_t frac = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t m = field == 0 ? frac : frac | (std::uint64_t{1} << 52);
  const int e = field == 0 ? -1074 : field - 1075;
  if (e > 3) return false;  // 2^56 and more: the double formatting
  const std::uint64_t scaled = m * 100;  // below 2^60
  std::uint64_t hundredths = 0;
  if (e >= 0) {
    hundredths = scaled << e;
  } else if (e >= -60) {
    const int k = -e;
    hundredths = scaled >> k;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << k) - 1), half = std::uint64_t{1} << (k - 1);
    if (rest > half || (rest == half && (hundredths & 1) != 0)) ++hundredths;
  }  // else x * 100 is below 2^60 * 2^-61, a half: zero hundredths
  char* p = out;
  if ((bits >> 63) != 0) *p++ = '-';
  p = std::to_chars(p, p + 24, hundredths / 100).ptr;
  *p++ = '.';
  *p++ = static_cast<char>('0' + hundredths / 10 % 10);
  *p++ = static_cast<char>('0' + hundredths % 10);
  end = p;
  return true;
}

}  // namespace

std::string fit(std::string_view s, int width) {
  if (width < 1) return "";
  if (visibleWidth(s) <= width) return std::string(s);
  const int limit = width == 1 ? 1 : width - 1;
  std::string out;
  out.reserve(s.size() + 3);
  int count = 0;
  bool cut = false;  // the visible part has ended; only escapes are copied now
  while (!s.empty()) {
    if (s[0] == '\x1b') {
      std::size_t n = sgrLength(s);
      out.append(s.substr(0, n));
      s.remove_prefix(n);
      continue;
    }
    char32_t cp;
    std::size_t n = style::DecodeRune(s, cp);
    if (!cut) {
      int rw = style::RuneWidth(cp);
      if (count + rw <= limit) {
        out.append(s.substr(0, n));
        count += rw;
        if (count == limit) cut = true;
      } else {
        cut = true;  // a wide character straddling the limit is dropped
      }
      if (cut && width > 1) out += "…";
    }
    s.remove_prefix(n);
  }
  return out;
}

double f64(const transit::Value& v) {
  if (v.IsInt()) return static_cast<double>(v.AsInt());
  if (v.IsFloat()) return v.AsFloat();
  return 0;
}

std::string trimFloat(double x) {
  // Lists format a few of these per row: std::to_chars gives the same
  // correctly rounded digits as "{:.2f}" at a fraction of the cost.
  std::string s;
  char buf[512];
  char* end = nullptr;
  if (displayHundredths(x, buf, end)) {
    s.assign(buf, end);
  } else if (auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
             std::isfinite(x) && r.ec == std::errc()) {
    s.assign(buf, r.ptr);
  } else {
    s = fmt::format("{:.2f}", x);
  }
  if (s.find('.') == std::string::npos) return s;  // nan, inf
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string formatCount(double x) {
  if (x >= 1000000) return trimFloat(x / 1000000) + "M";
  if (x >= 1000) return trimFloat(x / 1000) + "K";
  return trimFloat(x);
}

std::int64_t addCount(std::int64_t total, std::int64_t n) {
  return n > 0 ? rt::AddSat(total, n) : total;
}

std::string humanBytes(std::int64_t n) {
  if (n <= 0) return "0";
  if (n < 1024) return fmt::format("{}B", n);
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
  double div = 1024;
  int unit = 0;
  for (std::int64_t q = n / 1024; q >= 1024 && unit < 4; q /= 1024) {
    div *= 1024;
    ++unit;
  }
  char buf[64];
  char* end = nullptr;
  if (n < (std::int64_t{1} << 53)) {
    // n / 2^k is exact here, so its tenths rounded half to even (as the
    // formatting below rounds an exact tie) give the same digits without
    // formatting a double, which lists showing a size per row feel.
    const int k = 10 * (unit + 1);
    const auto scaled = static_cast<std::uint64_t>(n) * 10;
    std::uint64_t tenths = scaled >> k;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << k) - 1), half = std::uint64_t{1} << (k - 1);
    if (rest > half || (rest == half && (tenths & 1) != 0)) ++tenths;
    end = std::to_chars(buf, buf + sizeof buf, tenths / 10).ptr;
    *end++ = '.';
    *end++ = static_cast<char>('0' + tenths % 10);
  } else {
    end = std::to_chars(buf, buf + sizeof buf, static_cast<double>(n) / div, std::chars_format::fixed, 1).ptr;
  }
  std::string out(buf, end);
  out += kUnits[unit];
  return out;
}

std::int64_t truncToInt64(double x) {
  // A cast of NaN or of a value outside the range is undefined behaviour.
  if (std::isnan(x)) return 0;
  if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

std::string statusPill(std::string_view state) {
  std::string text = fmt::format("● {:<5}", state);
  const auto st = viewStyles();
  if (state == "warn") return st->warn.Render(text);
  if (state == "error") return st->err.Render(text);
  return st->ok.Render(text);
}

std::string renderCard(std::string_view title, const std::vector<cardItem>& items, int width) {
  const int iw = std::max(width - 2, 10);
  const auto st = viewStyles();
  std::string body = " " + st->key.Render(fit(title, iw - 1));
  for (const auto& it : items) {
    body += '\n';
    if (it.label.empty() && it.value.empty()) continue;
    // Between the blanks at the two ends: the label, at least one blank and
    // the value. Too long a line gives up its label first (down to nothing),
    // then the end of its value.
    const int room = iw - 2;
    std::string label = it.label;
    std::string value = it.value;
    int vw = style::StringWidth(value);
    if (style::StringWidth(label) + 1 + vw > room) {
      // A label cut to one column would be a lone letter: none is clearer.
      label = room - vw - 1 >= 2 ? fit(label, room - vw - 1) : std::string();
    }
    if (label.empty() && vw > room) {
      value = fit(value, room);
      vw = style::StringWidth(value);
    }
    const int gap = room - style::StringWidth(label) - vw;
    body += " " + st->muted.Render(label) + std::string(static_cast<std::size_t>(gap), ' ') +
            st->value.Render(value) + " ";
  }
  return st->panel.Width(iw).Render(body);
}

std::string cardRow(const std::vector<std::string>& cards) {
  std::vector<std::string> blocks;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (i > 0) blocks.emplace_back(" ");
    blocks.push_back(cards[i]);
  }
  return style::JoinHorizontal(style::Position::Top, blocks);
}

}  // namespace views
