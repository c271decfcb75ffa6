/*
 * Keeps the newest values, at most one per column, and draws them as braille bars whose height is
 * each value's share of a maximum. In auto mode that maximum grows with each finite value pushed;
 * otherwise it stays as set. Push and Clear change the values and the maximum, and only the
 * constructor, Clear and DrawBraille replace the view, so new values appear only after the next
 * DrawBraille.
 */
#include "chart/sparkline.hpp"

#include <algorithm>
#include <cmath>

#include "style/style.hpp"

namespace chart {

namespace {

// Braille dot bits by dot row inside a cell (top to bottom), for the left
// and the right dot column (U+2800 + bits).
constexpr int kLeft[4] = {0x01, 0x02, 0x04, 0x40};
constexpr int kRight[4] = {0x08, 0x10, 0x20, 0x80};

// Encodes a code point as three UTF-8 bytes, which holds for the braille block DrawBraille passes
// (U+2800 to U+28FF).
void appendRune(std::string& out, char32_t cp) {
  out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
  out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
  out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
}

}  // namespace

Sparkline::Sparkline(int width, int height, style::Color colour)
    : width_(std::max(0, width)), height_(std::max(0, height)), colour_(std::move(colour)) {
  view_ = blank();
}

std::string Sparkline::blank() const {
  std::string line(static_cast<std::size_t>(width_), ' ');
  std::string out;
  for (int r = 0; r < height_; ++r) {
    if (r > 0) out.push_back('\n');
    out += line;
  }
  return out;
}

void Sparkline::Push(double v) {
  if (width_ == 0) return;
  values_.push_back(v);
  while (static_cast<int>(values_.size()) > width_) values_.pop_front();
  if (autoMax_ && std::isfinite(v)) max_ = std::max(max_, v);
}

void Sparkline::PushAll(const std::vector<double>& vs) {
  for (double v : vs) Push(v);
}

void Sparkline::Clear() {
  values_.clear();
  if (autoMax_) max_ = 0;
  view_ = blank();
}

void Sparkline::DrawBraille() {
  if (width_ == 0 || height_ == 0) {
    view_ = blank();
    return;
  }
  // A scale above the height or below 1 is clamped; with 0 the bars use the full height. Example:
  // height 2, no scale, so 8 dot rows; value 5 of max 10 gives lround(0.5 * 7) = 4, so the bottom
  // cell fills and the top cell lights only its lowest dot row.
  const int rows = std::clamp(scale_ > 0 ? scale_ : height_, 1, height_);
  const int dots = rows * 4;  // dot rows the values spread over, from the bottom
  // Dot row (0 = bottom) reached by each column, or -1 for an empty column.
  std::vector<int> level(static_cast<std::size_t>(width_), -1);
  // Push keeps at most width values, so this is never negative and the newest value lands in the
  // last column.
  const int offset = width_ - static_cast<int>(values_.size());
  for (std::size_t i = 0; i < values_.size(); ++i) {
    double v = values_[i];
    if (std::isnan(v)) continue;
    // A maximum of 0 or less puts every non-NaN value at level 0, which still lights the bottom
    // dot row.
    double frac = max_ > 0 ? std::clamp(v / max_, 0.0, 1.0) : 0.0;
    level[static_cast<std::size_t>(offset) + i] = static_cast<int>(std::lround(frac * (dots - 1)));
  }
  const auto paint = style::Style().Foreground(colour_);
  std::string out;
  for (int r = 0; r < height_; ++r) {
    if (r > 0) out.push_back('\n');
    std::string line;
    bool dotted = false;
    for (int c = 0; c < width_; ++c) {
      int bits = 0;
      for (int d = 0; d < 4; ++d) {
        int fromBottom = (height_ - 1 - r) * 4 + (3 - d);
        if (level[static_cast<std::size_t>(c)] >= fromBottom) bits |= kLeft[d] | kRight[d];
      }
      if (bits == 0) {
        line.push_back(' ');
      } else {
        dotted = true;
        appendRune(line, 0x2800 + static_cast<char32_t>(bits));
      }
    }
    // Lines with no dot stay plain blanks, without the colour's escapes.
    out += dotted ? paint.Render(line) : line;
  }
  view_ = std::move(out);
}

}  // namespace chart
