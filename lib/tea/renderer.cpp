#include "tea/renderer.hpp"

#include <array>

#include <fmt/format.h>

#include "style/width.hpp"

namespace tea {

void StandardRenderer::Start(term::Size size) {
  size_ = size;
  pending_.clear();
  shown_.clear();
  raw_.clear();
  has_pending_ = false;
  repaint_ = true;
  last_.clear();
  rendered_ = 0;
  written_ = 0;
}

void StandardRenderer::Write(const std::string& frame) {
  pending_ = frame;
  has_pending_ = true;
}

void StandardRenderer::Resize(term::Size size) {
  size_ = size;
  repaint_ = true;
  if (rendered_ > 0) has_pending_ = true;  // the last frame again, at the new size
}

void StandardRenderer::Repaint() {
  repaint_ = true;
  has_pending_ = true;
}

namespace {

// Length of the escape sequence at line[i]. CSI (colours) is by far the most
// common and is measured here; the rest goes to the general function.
// Bytes of a CSI sequence: 0 for parameter and intermediate bytes (the
// sequence goes on), 1 for a final byte, 2 for a byte that breaks it off.
constexpr auto kCSIClass = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = (c >= 0x20 && c <= 0x3f) ? 0 : (c >= 0x40 && c <= 0x7e) ? 1 : 2;
  return t;
}();

std::size_t escapeAt(std::string_view line, std::size_t i) {
  if (i + 1 < line.size() && line[i + 1] == '[') {
    std::size_t j = i + 2;
    while (j < line.size() && kCSIClass[static_cast<unsigned char>(line[j])] == 0) ++j;
    if (j < line.size() && kCSIClass[static_cast<unsigned char>(line[j])] == 1) ++j;
    return j - i;
  }
  return style::EscapeLength(line.substr(i));
}

// The line cut to `width` cells, and its width. Escape sequences are all
// kept, those after the cut too, so a closing reset still applies; a wide
// character that would straddle the edge is dropped.
std::string cutLine(std::string_view line, int width, int& shown) {
  int w = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    auto c = static_cast<unsigned char>(line[i]);
    if (c >= 0x20 && c < 0x7f) {
      if (w + 1 > width) break;
      ++w;
      ++i;
    } else if (c == 0x1b) {
      i += escapeAt(line, i);
    } else if (c < 0x80) {
      ++i;
    } else {
      char32_t cp;
      std::size_t n = style::DecodeRune(line.substr(i), cp);
      int rw = style::RuneWidth(cp);
      if (w + rw > width) break;
      w += rw;
      i += n;
    }
  }
  shown = w;
  if (i >= line.size()) return std::string(line);
  std::string out(line.substr(0, i));
  while (i < line.size()) {
    if (line[i] == '\x1b') {
      std::size_t n = escapeAt(line, i);
      out.append(line.substr(i, n));
      i += n;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace

void StandardRenderer::Flush() {
  if (!has_pending_) return;
  has_pending_ = false;
  if (!repaint_ && pending_ == shown_) return;

  // The new frame's lines, at most the window's height (the top is kept).
  std::vector<std::string_view> raw;
  const std::size_t max_lines = size_.height > 0 ? static_cast<std::size_t>(size_.height) : 0;
  std::string_view rest = pending_;
  while (raw.size() < max_lines) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    raw.push_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }

  std::string& out = buf_;
  out.clear();
  int old = rendered_;
  // Back to the frame's first line, column 0.
  if (repaint_ && alt_screen_) {
    out += "\x1b[H\x1b[2J";
    old = 0;
  } else {
    if (rendered_ > 1) out += fmt::format("\x1b[{}A", rendered_ - 1);
    out += '\r';
    if (repaint_) {
      out += "\x1b[J";
      old = 0;
    }
  }

  bool col0 = true;  // the cursor is in column 0
  int down = 0;      // rows to move down over lines that did not change
  auto moveDown = [&] {
    if (down > 0) out += down == 1 ? std::string("\x1b[B") : fmt::format("\x1b[{}B", down);
    down = 0;
  };
  const int n = static_cast<int>(raw.size());
  std::vector<std::string> lines(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const auto u = static_cast<std::size_t>(i);
    if (i > 0) {
      if (i < old) {
        ++down;
      } else {
        moveDown();
        out += "\r\n";  // a new screen line (scrolls when inline at the bottom)
        col0 = true;
      }
    }
    // A line equal to the one painted before needs no cutting.
    if (i < old && u < raw_.size() && raw[u] == std::string_view(shown_).substr(raw_[u].first, raw_[u].second)) {
      lines[u] = std::move(last_[u]);
      continue;
    }
    int w = 0;
    lines[u] = cutLine(raw[u], size_.width, w);  // cut, never wrapped
    if (i < old && u < last_.size() && last_[u] == lines[u]) continue;
    moveDown();
    if (!col0) out += '\r';
    out += lines[u];
    col0 = false;
    // Erase the rest of an old, longer line. Not after a full-width line:
    // the cursor then sits on the last column and EL would erase that cell.
    if (w < size_.width) out += "\x1b[K";
  }
  moveDown();
  if (n < old) out += "\x1b[B\r\x1b[J\x1b[A";  // clear what is left of the taller old frame

  out_.Write(out);
  written_ += out.size();
  last_ = std::move(lines);
  rendered_ = n;
  repaint_ = false;
  shown_ = pending_;
  raw_.clear();
  for (auto v : raw) raw_.emplace_back(static_cast<std::size_t>(v.data() - pending_.data()), v.size());
}

void StandardRenderer::Stop() {
  Flush();
  if (!alt_screen_ && rendered_ > 0) {
    // Leave the cursor below the last frame, so the shell prompt starts on
    // a line of its own.
    out_.Write("\r\n");
    written_ += 2;
  }
}

}  // namespace tea
