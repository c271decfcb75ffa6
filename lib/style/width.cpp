#include "style/width.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "style/escape_internal.hpp"

namespace style {

namespace {

constexpr char kEscape = '\x1b';

// Appends the UTF-8 encoding of cp.
void appendRune(std::string& out, char32_t cp) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

template <typename Fn>
std::string perLine(std::string_view s, Fn fn) {
  std::string out;
  out.reserve(s.size());
  while (true) {
    auto nl = s.find('\n');
    fn(s.substr(0, nl), out);
    if (nl == std::string_view::npos) break;
    out.push_back('\n');
    s.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

std::size_t DecodeRune(std::string_view s, char32_t& cp) {
  if (s.empty()) {
    cp = 0;
    return 0;
  }
  auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  utf8proc_int32_t r = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                            static_cast<utf8proc_ssize_t>(s.size()), &r);
  if (n <= 0) {
    cp = 0xFFFD;
    return 1;
  }
  cp = static_cast<char32_t>(r);
  return static_cast<std::size_t>(n);
}

namespace {

// What a byte is to a CSI sequence that has begun.
constexpr unsigned char kCSIBody = 0;   // parameter or intermediate: it goes on
constexpr unsigned char kCSIFinal = 1;  // final byte: it ends with this one
constexpr unsigned char kCSIBreak = 2;  // cannot belong: it ended before this one
constexpr auto kCSIClass = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = (c >= 0x20 && c <= 0x3f) ? kCSIBody : (c >= 0x40 && c <= 0x7e) ? kCSIFinal : kCSIBreak;
  return t;
}();

}  // namespace

std::size_t EscapeLength(std::string_view s) {
  if (s.empty() || s[0] != kEscape) return 0;
  if (s.size() == 1) return 1;
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char intro = at(1);
  if (intro == '[') {
    // CSI: parameter and intermediate bytes, then one final byte. A byte that
    // cannot belong to the sequence ends it (malformed input stays bounded).
    // Colours make these the most common sequences by far, so each byte is
    // classed by one table look-up.
    std::size_t i = 2;
    while (i < s.size() && kCSIClass[at(i)] == kCSIBody) ++i;
    if (i < s.size() && kCSIClass[at(i)] == kCSIFinal) ++i;
    return i;
  }
  if (intro == ']' || intro == 'P' || intro == '_' || intro == '^' || intro == 'X') {
    // String sequences: up to ST (ESC \), or BEL for OSC as xterm accepts.
    for (std::size_t i = 2; i < s.size(); ++i) {
      if (at(i) == 0x07 && intro == ']') return i + 1;
      if (at(i) == kEscape && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
    }
    return s.size();
  }
  // ESC, intermediates 0x20-0x2F, then a final byte 0x30-0x7E.
  std::size_t i = 1;
  while (i < s.size() && at(i) >= 0x20 && at(i) <= 0x2f) ++i;
  if (i < s.size() && at(i) >= 0x30 && at(i) <= 0x7e) return i + 1;
  return i;
}

namespace {

// Whether a sequence (as measured by EscapeLength) has its terminator.
bool escapeComplete(std::string_view seq) {
  if (seq.size() < 2) return false;
  auto last = static_cast<unsigned char>(seq.back());
  char intro = seq[1];
  if (intro == '[') return seq.size() >= 3 && last >= 0x40 && last <= 0x7e;
  if (intro == ']' || intro == 'P' || intro == '_' || intro == '^' || intro == 'X') {
    return (intro == ']' && last == 0x07) || (seq.size() >= 4 && seq.substr(seq.size() - 2) == "\x1b\\");
  }
  return last >= 0x30 && last <= 0x7e;
}

}  // namespace

std::string_view TrimIncompleteEscape(std::string_view line) {
  // Walk the sequences from the start, remembering where the current run of
  // unterminated ones began: "ESC ESC" is two lone escapes, and dropping only
  // the last would leave the first at the end.
  std::size_t runStart = std::string_view::npos;
  std::size_t i = line.find(kEscape);
  if (i == std::string_view::npos) return line;
  while (i < line.size()) {
    if (line[i] != kEscape) {
      runStart = std::string_view::npos;
      i = line.find(kEscape, i);
      if (i == std::string_view::npos) break;
      continue;
    }
    auto n = EscapeLength(line.substr(i));
    if (escapeComplete(line.substr(i, n))) {
      runStart = std::string_view::npos;
    } else if (runStart == std::string_view::npos) {
      runStart = i;
    }
    i += n;
  }
  return runStart == std::string_view::npos ? line : line.substr(0, runStart);
}

int RuneWidth(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return 0;
  if (cp < 0x7f) return 1;
  int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
  return std::clamp(w, 0, 2);
}

namespace {

bool printableASCII(unsigned char c) { return c >= 0x20 && c < 0x7f; }

// Walks `line` from byte `i`, with `used` cells already taken, over the code
// points that still fit in `width` cells and the escape sequences among them.
// Returns where it stopped: at the first code point that does not fit, or at
// the end. Nothing is copied; the caller appends the measured run at once.
std::size_t fitPrefix(std::string_view line, std::size_t i, int& used, int width) {
  const std::size_t size = line.size();
  while (i < size) {
    auto c = static_cast<unsigned char>(line[i]);
    if (printableASCII(c)) {
      if (used >= width) break;
      // A run of printable ASCII, one cell each, as far as the room goes.
      const std::size_t end = std::min(size, i + static_cast<std::size_t>(width - used));
      std::size_t j = i + 1;
      while (j < end && printableASCII(static_cast<unsigned char>(line[j]))) ++j;
      used += static_cast<int>(j - i);
      i = j;
    } else if (c == static_cast<unsigned char>(kEscape)) {
      i += EscapeLength(line.substr(i));
    } else if (c < 0x80) {
      ++i;  // other controls and DEL take no cell
    } else {
      char32_t cp;
      const std::size_t n = DecodeRune(line.substr(i), cp);
      const int w = RuneWidth(cp);
      if (used + w > width) break;
      used += w;
      i += n;
    }
  }
  return i;
}

// Appends the escape sequences of `rest` and nothing else; sequences that
// follow one another go out as one run.
void appendEscapes(std::string_view rest, std::string& out) {
  std::size_t i = rest.find(kEscape);
  while (i != std::string_view::npos) {
    const std::size_t start = i;
    do {
      i += EscapeLength(rest.substr(i));
    } while (i < rest.size() && rest[i] == kEscape);
    out.append(rest.substr(start, i - start));
    i = rest.find(kEscape, i);
  }
}

// Cuts one line to `width` cells (width >= 0) into `out`; when anything
// visible is dropped, `tail` goes where the cut falls, before the escape
// sequences that follow. Returns the cells kept, the tail not counted.
int cutLine(std::string_view line, int width, std::string_view tail, std::string& out) {
  int used = 0;
  const std::size_t end = fitPrefix(line, 0, used, width);
  out.append(line.substr(0, end));
  if (end < line.size()) {
    out.append(tail);
    appendEscapes(line.substr(end), out);
  }
  return used;
}

// Whether a code point draws text rather than space, a frame or a chart.
bool ink(char32_t cp) {
  if (cp == 0 || cp == ' ' || cp == 0xA0 || cp == 0x3000) return false;
  if (cp >= 0x2500 && cp <= 0x25FF) return false;  // box drawing, blocks, geometric shapes
  if (cp >= 0x2800 && cp <= 0x28FF) return false;  // braille (charts)
  return true;
}

// The code points of `s` that take cells, in order, escapes and controls
// skipped; `fn` returns false to stop.
template <typename Fn>
void eachCell(std::string_view s, Fn fn) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == static_cast<unsigned char>(kEscape)) {
      i += EscapeLength(s.substr(i));
      continue;
    }
    char32_t cp;
    i += DecodeRune(s.substr(i), cp);
    if (RuneWidth(cp) > 0 && !fn(cp)) return;
  }
}

// Whether cutting `line` at byte `end` splits a word or a number.
bool splitsInk(std::string_view line, std::size_t end) {
  char32_t lastKept = 0, firstDropped = 0;
  eachCell(line.substr(0, end), [&](char32_t cp) {
    lastKept = cp;
    return true;
  });
  eachCell(line.substr(end), [&](char32_t cp) {
    firstDropped = cp;
    return false;
  });
  return ink(lastKept) && ink(firstDropped);
}

}  // namespace

int AppendTruncatedMarked(std::string& out, std::string_view line, int width) {
  width = std::max(width, 0);
  int used = 0;
  const std::size_t end = fitPrefix(line, 0, used, width);
  if (end == line.size()) {
    out.append(line);
    return used;
  }
  if (!splitsInk(line, end)) {
    out.append(line.substr(0, end));
    appendEscapes(line.substr(end), out);
    return used;
  }
  int kept = 0;
  const std::size_t cut = fitPrefix(line, 0, kept, width - 1);
  out.append(line.substr(0, cut));
  out.append("…");
  appendEscapes(line.substr(cut), out);
  return kept + 1;
}

std::string TruncateMarked(std::string_view s, int width) {
  return perLine(s, [&](std::string_view line, std::string& out) { AppendTruncatedMarked(out, line, width); });
}

int AppendTruncated(std::string& out, std::string_view line, int width) {
  return cutLine(line, std::max(width, 0), "", out);
}

int StringWidth(std::string_view s) {
  int w = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7f) {  // the common case: printable ASCII
      ++w;
      ++i;
      continue;
    }
    if (c == static_cast<unsigned char>(kEscape)) {
      i += EscapeLength(s.substr(i));
      continue;
    }
    if (c < 0x80) {
      w += (c >= 0x20 && c < 0x7f) ? 1 : 0;
      ++i;
      continue;
    }
    char32_t cp;
    i += DecodeRune(s.substr(i), cp);
    w += RuneWidth(cp);
  }
  return w;
}

int Width(std::string_view s) {
  int best = 0;
  while (true) {
    auto nl = s.find('\n');
    best = std::max(best, StringWidth(s.substr(0, nl)));
    if (nl == std::string_view::npos) return best;
    s.remove_prefix(nl + 1);
  }
}

int Height(std::string_view s) {
  return 1 + static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

std::string StripANSI(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  rewriteEscapes(s, out, [](std::string_view, std::string&) {});
  return out;
}

std::string Truncate(std::string_view s, int width) {
  width = std::max(width, 0);
  return perLine(s, [&](std::string_view line, std::string& out) { cutLine(line, width, "", out); });
}

std::string TruncateWithTail(std::string_view s, int width, std::string_view tail) {
  if (width < 1) return "";
  const int tw = StringWidth(tail);
  const int room = std::max(width - tw, 0);
  return perLine(s, [&](std::string_view line, std::string& out) {
    // One walk: first to where the tail would go, then on to see whether
    // the whole line fits after all.
    int used = 0;
    const std::size_t cut = fitPrefix(line, 0, used, room);
    if (fitPrefix(line, cut, used, width) == line.size()) {
      out.append(line);
      return;
    }
    out.append(line.substr(0, cut));
    if (tw > width) {
      // Not even the tail fits: the line's escapes, then as much tail as fits.
      appendEscapes(line.substr(cut), out);
      out.append(Truncate(tail, width));
      return;
    }
    out.append(tail);
    appendEscapes(line.substr(cut), out);
  });
}

std::string Sanitize(std::string_view s, bool keepNewlines) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == '\n' && keepNewlines) {
        out.push_back('\n');
      } else if (c < 0x20) {
        appendRune(out, 0x2400 + c);  // control pictures: ␀ .. ␟
      } else if (c == 0x7f) {
        appendRune(out, 0x2421);  // ␡
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    char32_t cp;
    auto n = DecodeRune(s.substr(i), cp);
    if (cp >= 0x80 && cp < 0xa0) {
      // C1 controls: some terminals act on them even in UTF-8 (0x9b is CSI).
      out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(cp));
    } else if (cp == 0xFFFD && n == 1) {
      appendRune(out, 0xFFFD);
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace style
