#include "tea/renderer.hpp"

#include <fmt/format.h>

#include "style/terminal_safe.hpp"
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

void StandardRenderer::Flush() {
  if (!has_pending_) return;
  has_pending_ = false;
  if (!repaint_ && pending_ == shown_) return;

  // The new frame's lines, at most the window's height (the top is kept).
  std::vector<std::string_view>& raw = split_;
  raw.clear();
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
  // The cut lines go into strings kept from earlier frames: a full repaint
  // then allocates nothing, which also spares the heap from growing and
  // shrinking at every frame.
  std::vector<std::string>& lines = next_;
  lines.resize(raw.size());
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
      lines[u].swap(last_[u]);
      continue;
    }
    lines[u].clear();
    // Frames may carry text from outside: only their colours reach the
    // terminal, so the escapes written are the renderer's own.
    std::string_view line = raw[u];
    if (!style::IsTerminalSafe(line)) {
      clean_.clear();
      style::AppendTerminalSafe(clean_, line);
      line = clean_;
    }
    const int w = style::AppendTruncated(lines[u], line, size_.width);  // cut, never wrapped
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
  last_.swap(lines);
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
