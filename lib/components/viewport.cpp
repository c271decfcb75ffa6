#include "components/viewport.hpp"

#include <algorithm>

#include "style/width.hpp"

namespace components {

void Viewport::SetHeight(int h) {
  height_ = std::max(0, h);
  SetYOffset(yoffset_);
}

void Viewport::SetContent(std::string_view text) {
  lines_.clear();
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.emplace_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  if (yoffset_ > maxOffset()) GotoBottom();
}

void Viewport::SetYOffset(int n) { yoffset_ = std::clamp(n, 0, maxOffset()); }

tea::Cmd Viewport::Update(const tea::Msg& msg) {
  const auto* k = tea::MsgAs<tea::KeyMsg>(msg);
  if (k == nullptr) return nullptr;
  const int page = std::max(1, height_);
  const int half = std::max(1, height_ / 2);
  if (Matches(*k, Keys.Up)) {
    ScrollUp(1);
  } else if (Matches(*k, Keys.Down)) {
    ScrollDown(1);
  } else if (Matches(*k, Keys.PageUp)) {
    ScrollUp(page);
  } else if (Matches(*k, Keys.PageDown)) {
    ScrollDown(page);
  } else if (Matches(*k, Keys.HalfPageUp)) {
    ScrollUp(half);
  } else if (Matches(*k, Keys.HalfPageDown)) {
    ScrollDown(half);
  }
  return nullptr;
}

std::string Viewport::View() const {
  std::string out;
  for (int i = 0; i < height_; ++i) {
    if (i > 0) out += "\n";
    int idx = yoffset_ + i;
    std::string line = idx < static_cast<int>(lines_.size()) ? lines_[static_cast<std::size_t>(idx)] : std::string();
    if (width_ > 0) {
      int w = style::StringWidth(line);
      if (w > width_) {
        line = style::Truncate(line, width_);
        w = style::StringWidth(line);
      }
      line.append(static_cast<std::size_t>(std::max(0, width_ - w)), ' ');
    }
    out += line;
  }
  return out;
}

}  // namespace components
