#include "tea/renderer.hpp"

#include <fmt/format.h>

#include "style/width.hpp"

namespace tea {

void StandardRenderer::Start(term::Size size) {
  size_ = size;
  pending_.clear();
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

std::vector<std::string> StandardRenderer::layout(const std::string& frame) const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  const std::size_t max_lines = size_.height > 0 ? static_cast<std::size_t>(size_.height) : 0;
  while (lines.size() < max_lines) {
    std::size_t nl = frame.find('\n', start);
    std::string_view line = std::string_view(frame).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Cutting (not wrapping) keeps every frame line on one screen line.
    lines.push_back(style::StringWidth(line) > size_.width ? style::Truncate(line, size_.width) : std::string(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

void StandardRenderer::Flush() {
  if (!has_pending_) return;
  has_pending_ = false;
  std::vector<std::string> lines = layout(pending_);
  if (!repaint_ && lines == last_) return;

  std::string out;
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
  const int n = static_cast<int>(lines.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      if (i < old) {
        ++down;
      } else {
        moveDown();
        out += "\r\n";  // a new screen line (scrolls when inline at the bottom)
        col0 = true;
      }
    }
    bool changed = i >= old || i >= static_cast<int>(last_.size()) || last_[i] != lines[i];
    if (!changed) continue;
    moveDown();
    if (!col0) out += '\r';
    out += lines[i];
    col0 = false;
    // Erase the rest of an old, longer line. Not after a full-width line:
    // the cursor then sits on the last column and EL would erase that cell.
    if (style::StringWidth(lines[i]) < size_.width) out += "\x1b[K";
  }
  moveDown();
  if (n < old) {
    out += "\x1b[B\r\x1b[J\x1b[A";  // clear what is left of the taller old frame
  }
  out_.Write(out);
  written_ += out.size();
  last_ = std::move(lines);
  rendered_ = n;
  repaint_ = false;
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
