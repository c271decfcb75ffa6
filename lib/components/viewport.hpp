#pragma once
// A scrolling window over text: exactly Height lines, each cut to Width.

#include <string>
#include <vector>

#include "components/key.hpp"
#include "tea/msg.hpp"

namespace components {

class Viewport {
 public:
  struct KeyMap {
    Binding Up{{"up", "k"}, "↑/k", "up"};
    Binding Down{{"down", "j"}, "↓/j", "down"};
    Binding PageUp{{"pgup", "b"}, "b/pgup", "page up"};
    Binding PageDown{{"pgdown", "space", "f"}, "f/pgdn", "page down"};
    Binding HalfPageUp{{"u", "ctrl+u"}, "u", "½ page up"};
    Binding HalfPageDown{{"d", "ctrl+d"}, "d", "½ page down"};
  };
  KeyMap Keys;

  Viewport() = default;
  Viewport(int width, int height) : width_(width), height_(height) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetWidth(int w) { width_ = std::max(0, w); }
  /// A new height keeps the offset as far as the content allows.
  void SetHeight(int h);

  /// Replaces the text. The offset stays; when the text became too short
  /// for it, the view moves up to show its end.
  void SetContent(std::string_view text);
  /// Lines of the content.
  int TotalLineCount() const { return static_cast<int>(lines_.size()); }

  /// The first line shown.
  int YOffset() const { return yoffset_; }
  void SetYOffset(int n);
  bool AtTop() const { return yoffset_ <= 0; }
  bool AtBottom() const { return yoffset_ >= maxOffset(); }
  void GotoTop() { SetYOffset(0); }
  void GotoBottom() { SetYOffset(maxOffset()); }
  void ScrollUp(int n) { SetYOffset(yoffset_ - n); }
  void ScrollDown(int n) { SetYOffset(yoffset_ + n); }

  /// Scrolls on the keys of Keys.
  tea::Cmd Update(const tea::Msg& msg);

  /// Height lines, each cut and padded to Width (Width 0: not cut or
  /// padded). Height 0 draws nothing.
  std::string View() const;

 private:
  int maxOffset() const { return std::max(0, static_cast<int>(lines_.size()) - height_); }

  int width_ = 0;
  int height_ = 0;
  int yoffset_ = 0;
  std::vector<std::string> lines_;
};

}  // namespace components
