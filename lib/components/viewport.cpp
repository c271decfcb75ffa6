/*
 * Viewport methods that keep the content as lines and a first-line offset, which is always clamped
 * to 0 .. lines minus height. Keys become line steps through pagingStep, every scroll goes through
 * SetYOffset, and View draws exactly height_ rows, each fitted by appendFitted when a width is
 * set.
 */
#include "components/viewport.hpp"

#include <algorithm>

#include "components/window_internal.hpp"

namespace components {

void Viewport::SetHeight(int h) {
  // The offset is clamped again because its upper limit depends on the height. Example: 20 lines
  // at offset 16 with height 4; height 10 lowers the limit to 10, so the offset becomes 10.
  height_ = std::max(0, h);
  SetYOffset(yoffset_);
}

// Empty text gives one empty line, and a trailing newline gives an empty last line. A CR is
// dropped only when it is the line's last byte, so CRLF endings split like LF.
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
  // The offset moves only when the new content can no longer fill the view from it.
  if (yoffset_ > maxOffset()) GotoBottom();
}

void Viewport::SetYOffset(int n) { yoffset_ = std::clamp(n, 0, maxOffset()); }

tea::Cmd Viewport::Update(const tea::Msg& msg) {
  const auto* k = tea::MsgAs<tea::KeyMsg>(msg);
  if (k == nullptr) return nullptr;
  const PagingKeys paging{Keys.Up, Keys.Down, Keys.PageUp, Keys.PageDown, Keys.HalfPageUp, Keys.HalfPageDown};
  // Unbound keys give step 0. Up steps are negative and go through ScrollDown, where SetYOffset
  // clamps them.
  if (const int step = pagingStep(*k, paging, height_); step != 0) ScrollDown(step);
  return nullptr;
}

std::string Viewport::View() const {
  std::string out;
  for (int i = 0; i < height_; ++i) {
    if (i > 0) out += "\n";
    const int idx = yoffset_ + i;
    // Rows past the last line are drawn as empty lines, which are still padded to the width.
    std::string_view line = idx < static_cast<int>(lines_.size()) ? std::string_view(lines_[static_cast<std::size_t>(idx)]) : std::string_view();
    if (width_ > 0) {
      appendFitted(out, line, width_);
    } else {
      out += line;
    }
  }
  return out;
}

}  // namespace components
