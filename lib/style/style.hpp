#pragma once
// Style: a value describing how a block of terminal text is drawn (colours,
// attributes, padding, border, size, alignment). Setters return a changed
// copy, so styles chain and shared bases are never changed by their users:
//
//   auto box = style::Style().Border(style::RoundedBorder()).Padding(1, 2);
//   auto wide = box.Width(40);  // box itself is unchanged
//   std::string out = wide.Render("hello");

#include <bitset>
#include <string>
#include <string_view>

#include "style/color.hpp"

namespace style {

/// Where a block or a line sits in the room it has. Left and Top, Right and
/// Bottom are the same positions on the two axes.
enum class Position { Left = 0, Top = 0, Center = 1, Right = 2, Bottom = 2 };

/// The glyphs of a box border.
struct Border {
  std::string_view top, bottom, left, right;
  std::string_view topLeft, topRight, bottomLeft, bottomRight;
  bool operator==(const Border&) const = default;
};

/// Light box drawing: ─ │ ┌ ┐ └ ┘.
Border NormalBorder();
/// The same with rounded corners: ╭ ╮ ╰ ╯.
Border RoundedBorder();

class Style {
 public:
  constexpr Style() = default;
  /// A style whose colours are written for `profile`.
  explicit Style(Profile profile) : profile_(profile) {}

  [[nodiscard]] Style ColorProfile(Profile p) const;
  [[nodiscard]] Style Foreground(Color c) const;
  [[nodiscard]] Style Background(Color c) const;
  [[nodiscard]] Style Bold(bool v = true) const;
  [[nodiscard]] Style Underline(bool v = true) const;
  /// Swaps foreground and background (a block cursor, for instance).
  [[nodiscard]] Style Reverse(bool v = true) const;

  /// CSS order: one value for all sides; vertical, horizontal; or top,
  /// right, bottom, left.
  [[nodiscard]] Style Padding(int all) const;
  [[nodiscard]] Style Padding(int vertical, int horizontal) const;
  [[nodiscard]] Style Padding(int top, int right, int bottom, int left) const;
  [[nodiscard]] Style PaddingTop(int n) const;
  [[nodiscard]] Style PaddingRight(int n) const;
  [[nodiscard]] Style PaddingBottom(int n) const;
  [[nodiscard]] Style PaddingLeft(int n) const;

  /// A border on all four sides, or on the chosen ones (top, right, bottom, left).
  [[nodiscard]] Style Border(const style::Border& b) const;
  [[nodiscard]] Style Border(const style::Border& b, bool top, bool right, bool bottom, bool left) const;
  [[nodiscard]] Style BorderTop(bool v) const;
  [[nodiscard]] Style BorderRight(bool v) const;
  [[nodiscard]] Style BorderBottom(bool v) const;
  [[nodiscard]] Style BorderLeft(bool v) const;
  [[nodiscard]] Style BorderForeground(Color c) const;

  /// Block width including padding, excluding the border: lines are wrapped
  /// at word boundaries to fit and padded to it.
  [[nodiscard]] Style Width(int w) const;
  /// Block height including padding, excluding the border: shorter blocks
  /// are filled with blank lines; taller ones are not cut.
  [[nodiscard]] Style Height(int h) const;
  /// Lines (border included) are cut to this many cells.
  [[nodiscard]] Style MaxWidth(int w) const;
  [[nodiscard]] Style Align(Position horizontal) const;
  [[nodiscard]] Style AlignVertical(Position vertical) const;

  /// Clears a width or height set earlier.
  [[nodiscard]] Style UnsetWidth() const;
  [[nodiscard]] Style UnsetHeight() const;
  [[nodiscard]] Style UnsetMaxWidth() const;

  /// Fills the properties this style has not set from `other` (padding and
  /// sizes are not inherited).
  [[nodiscard]] Style Inherit(const Style& other) const;

  Profile GetColorProfile() const { return profile_; }
  const Color& GetForeground() const { return fg_; }
  const Color& GetBackground() const { return bg_; }
  bool GetBold() const { return bold_; }
  bool GetUnderline() const { return underline_; }
  bool GetReverse() const { return reverse_; }
  int GetPaddingTop() const { return padTop_; }
  int GetPaddingRight() const { return padRight_; }
  int GetPaddingBottom() const { return padBottom_; }
  int GetPaddingLeft() const { return padLeft_; }
  const style::Border& GetBorderStyle() const { return border_; }
  bool GetBorderTop() const { return borderTop_; }
  bool GetBorderRight() const { return borderRight_; }
  bool GetBorderBottom() const { return borderBottom_; }
  bool GetBorderLeft() const { return borderLeft_; }
  const Color& GetBorderForeground() const { return borderFg_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetMaxWidth() const { return maxWidth_; }
  Position GetAlign() const { return alignH_; }
  Position GetAlignVertical() const { return alignV_; }
  /// Cells added left and right by padding and border.
  int GetHorizontalFrameSize() const;
  /// Lines added above and below by padding and border.
  int GetVerticalFrameSize() const;

  /// The SGR sequence that switches on this style's text attributes and
  /// colours ("" when it has none).
  std::string Prefix() const;

  /// Draws `text` (lines split on "\n") through the style. Every drawn line
  /// that carries attributes ends with ESC[0m; a reset inside `text` (from a
  /// nested styled fragment) is followed by this style's attributes again.
  std::string Render(std::string_view text) const;

  bool operator==(const Style&) const = default;

 private:
  enum Prop {
    kFg, kBg, kBold, kUnderline, kReverse, kPadding, kBorderStyle, kBorderTop, kBorderRight, kBorderBottom,
    kBorderLeft, kBorderFg, kWidth, kHeight, kMaxWidth, kAlign, kAlignV, kPropCount,
  };
  bool isSet(Prop p) const { return set_.test(p); }
  std::string whitespace(int n) const;

  std::bitset<kPropCount> set_;
  Profile profile_ = Profile::TrueColor;
  Color fg_, bg_, borderFg_;
  bool bold_ = false, underline_ = false, reverse_ = false;
  int padTop_ = 0, padRight_ = 0, padBottom_ = 0, padLeft_ = 0;
  style::Border border_;
  bool borderTop_ = false, borderRight_ = false, borderBottom_ = false, borderLeft_ = false;
  int width_ = 0, height_ = 0, maxWidth_ = 0;
  Position alignH_ = Position::Left, alignV_ = Position::Top;
};

/// The colour profile of one output (a terminal, a test's buffer): makes
/// styles that write colours for it, and reduces sequences made elsewhere.
class Renderer {
 public:
  explicit Renderer(Profile profile) : profile_(profile) {}
  Profile GetColorProfile() const { return profile_; }
  Style NewStyle() const { return Style(profile_); }
  /// Text with its SGR colours rewritten for this profile (see ReduceSGR).
  std::string Reduce(std::string_view text) const { return ReduceSGR(text, profile_); }

 private:
  Profile profile_;
};

}  // namespace style
