/*
 * Builds and hands out the views' style sheet, plus styleWrap, which caches a style's escape
 * sequences so text can be wrapped without rendering each cell.
 */
#include "internal/views/styles.hpp"

namespace views {

ViewStyles buildViewStyles(const tui::Theme& t, style::Profile profile) { return tui::buildStyleSheet(t, profile); }

std::shared_ptr<const ViewStyles> viewStyles() { return tui::CurrentSheet(); }

const style::Style& boldStyle() {
  static const style::Style bold = style::Style().Bold();
  return bold;
}

// Renders a one-byte marker through the style and keeps what surrounds it. When the marker is
// absent from the output, pre and post stay empty.
styleWrap::styleWrap(const style::Style& st) {
  const std::string r = st.Render("\x1f");
  const auto i = r.find('\x1f');
  if (i == std::string::npos) return;
  pre = r.substr(0, i);
  post = r.substr(i + 1);
}

std::string styleWrap::operator()(std::string_view text) const {
  std::string out;
  out.reserve(pre.size() + text.size() + post.size());
  out += pre;
  out += text;
  out += post;
  return out;
}

}  // namespace views
