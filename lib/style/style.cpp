/*
 * Draws a block of terminal text through a Style value whose setters each copy the style, change
 * one field and mark it in the set_ bitset, which Inherit and the border fallback read. Render
 * runs the text through normalise, measures lines with StringWidth, and re-wraps with Wrap when a
 * width leaves too little room. Each line is then aligned, wrapped in the SGR prefix by
 * applyPrefix and padded with background-coloured blanks. Blank lines fill the block to its
 * height, the border goes around it, and every line is cut to MaxWidth.
 */
#include "style/style.hpp"

#include <algorithm>
#include <vector>

#include "style/escape_internal.hpp"
#include "style/layout.hpp"
#include "style/layout_internal.hpp"
#include "style/width.hpp"

namespace style {

namespace {

// Closes each prefixed line and each coloured run of blanks; applyPrefix also uses isReset to spot
// resets like this inside the text.
constexpr std::string_view kReset = "\x1b[0m";

// A count of zero or less gives an empty string, so an edge over a zero-width block is only its
// corners.
std::string repeat(std::string_view s, int n) {
  std::string out;
  if (n <= 0) return out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.append(s);
  return out;
}

// Wraps `text` in `prefix` ... reset; after every reset inside the text the
// prefix is written again so the outer attributes go on after a nested
// fragment.
std::string applyPrefix(std::string_view prefix, std::string_view text) {
  // With no prefix there is nothing to reopen after a reset. Empty text stays empty, so no line
  // ever holds just a prefix and a reset.
  if (prefix.empty() || text.empty()) return std::string(text);
  std::string out(prefix);
  const char* end = text.data() + text.size();
  rewriteEscapes(text, out, [&](std::string_view seq, std::string& o) {
    o.append(seq);
    // The prefix is rewritten only when the reset is not the last thing in the text; for "a"
    // followed by a fragment ending in ESC[0m the output ends in two resets with no prefix
    // between.
    if (isReset(seq) && seq.data() + seq.size() < end) o.append(prefix);
  });
  // Render calls this once per line, so every line closes its own attributes and can be drawn
  // alone.
  out.append(kReset);
  return out;
}

// Tabs become four blanks, CRLF a plain line break, and an escape sequence
// cut off at the end of a line is dropped (it would swallow the padding).
std::string normalise(std::string_view text) {
  // Without a tab, CR or ESC nothing below would change the text, so it is copied as it is.
  if (text.find_first_of("\t\r\x1b") == std::string_view::npos) return std::string(text);
  std::string s;
  s.reserve(text.size());
  bool first = true;
  for (auto line : SplitLines(text)) {
    if (!first) s.push_back('\n');
    first = false;
    // Only one CR right before the line break is removed, turning CRLF into LF; a CR elsewhere in
    // the line stays.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // This drops a trailing run of unterminated sequences, e.g. "b\x1b[3" becomes "b", so the
    // blanks added after the line are not taken into the sequence.
    for (char c : TrimIncompleteEscape(line)) {
      if (c == '\t') {
        s.append("    ");
      } else {
        s.push_back(c);
      }
    }
  }
  return s;
}

}  // namespace

// The glyphs follow Border's field order: top, bottom, left, right, then the corners topLeft,
// topRight, bottomLeft, bottomRight.
Border NormalBorder() { return {"─", "─", "│", "│", "┌", "┐", "└", "┘"}; }
Border RoundedBorder() { return {"─", "─", "│", "│", "╭", "╮", "╰", "╯"}; }

// Every generated setter marks its property as set even for a default-looking value, so
// Bold(false) still blocks Inherit from taking a parent's bold.
#define QV_STYLE_SETTER(Name, Type, field, prop) \
  Style Style::Name(Type v) const {              \
    Style s = *this;                             \
    s.field = v;                                 \
    s.set_.set(prop);                            \
    return s;                                    \
  }

QV_STYLE_SETTER(Foreground, Color, fg_, kFg)
QV_STYLE_SETTER(Background, Color, bg_, kBg)
QV_STYLE_SETTER(Bold, bool, bold_, kBold)
QV_STYLE_SETTER(Underline, bool, underline_, kUnderline)
QV_STYLE_SETTER(Reverse, bool, reverse_, kReverse)
QV_STYLE_SETTER(BorderTop, bool, borderTop_, kBorderTop)
QV_STYLE_SETTER(BorderRight, bool, borderRight_, kBorderRight)
QV_STYLE_SETTER(BorderBottom, bool, borderBottom_, kBorderBottom)
QV_STYLE_SETTER(BorderLeft, bool, borderLeft_, kBorderLeft)
QV_STYLE_SETTER(BorderForeground, Color, borderFg_, kBorderFg)
QV_STYLE_SETTER(Align, Position, alignH_, kAlign)
QV_STYLE_SETTER(AlignVertical, Position, alignV_, kAlignV)
#undef QV_STYLE_SETTER

Style Style::ColorProfile(Profile p) const {
  // The profile is not recorded in set_ and Inherit never copies it, so a style keeps its own
  // profile.
  Style s = *this;
  s.profile_ = p;
  return s;
}

Style Style::Padding(int all) const { return Padding(all, all, all, all); }
Style Style::Padding(int vertical, int horizontal) const { return Padding(vertical, horizontal, vertical, horizontal); }
// Negative sides are clamped to 0. A single kPadding flag covers all four sides, and Inherit never
// takes padding.
Style Style::Padding(int top, int right, int bottom, int left) const {
  Style s = *this;
  s.padTop_ = std::max(0, top);
  s.padRight_ = std::max(0, right);
  s.padBottom_ = std::max(0, bottom);
  s.padLeft_ = std::max(0, left);
  s.set_.set(kPadding);
  return s;
}
// Each one-side setter goes back through the four-side form, so the other three sides keep their
// values.
Style Style::PaddingTop(int n) const { return Padding(n, padRight_, padBottom_, padLeft_); }
Style Style::PaddingRight(int n) const { return Padding(padTop_, n, padBottom_, padLeft_); }
Style Style::PaddingBottom(int n) const { return Padding(padTop_, padRight_, n, padLeft_); }
Style Style::PaddingLeft(int n) const { return Padding(padTop_, padRight_, padBottom_, n); }

Style Style::Border(const style::Border& b) const { return Border(b, true, true, true, true); }
Style Style::Border(const style::Border& b, bool top, bool right, bool bottom, bool left) const {
  Style s = *this;
  s.border_ = b;
  s.set_.set(kBorderStyle);
  // The sides go through their own setters so each side flag is marked set; otherwise Inherit
  // could replace them from a parent.
  return s.BorderTop(top).BorderRight(right).BorderBottom(bottom).BorderLeft(left);
}

// Widths are clamped to 0, and Render treats 0 as no width at all.
Style Style::Width(int w) const {
  Style s = *this;
  s.width_ = std::max(0, w);
  s.set_.set(kWidth);
  return s;
}
Style Style::Height(int h) const {
  Style s = *this;
  s.height_ = std::max(0, h);
  s.set_.set(kHeight);
  return s;
}
Style Style::MaxWidth(int w) const {
  Style s = *this;
  s.maxWidth_ = std::max(0, w);
  s.set_.set(kMaxWidth);
  return s;
}
// The value and its flag are both cleared, so Render once more sizes the block to its widest line.
Style Style::UnsetWidth() const {
  Style s = *this;
  s.width_ = 0;
  s.set_.reset(kWidth);
  return s;
}
Style Style::UnsetHeight() const {
  Style s = *this;
  s.height_ = 0;
  s.set_.reset(kHeight);
  return s;
}
Style Style::UnsetMaxWidth() const {
  Style s = *this;
  s.maxWidth_ = 0;
  s.set_.reset(kMaxWidth);
  return s;
}

Style Style::Inherit(const Style& o) const {
  Style s = *this;
  // member is a pointer to a data member, so one lambda serves fields of every type. A field is
  // copied only when this style has not set it and the other has.
  auto take = [&](Prop p, auto member) {
    if (!s.isSet(p) && o.isSet(p)) {
      s.*member = o.*member;
      s.set_.set(p);
    }
  };
  take(kFg, &Style::fg_);
  take(kBg, &Style::bg_);
  take(kBold, &Style::bold_);
  take(kUnderline, &Style::underline_);
  take(kReverse, &Style::reverse_);
  take(kBorderStyle, &Style::border_);
  take(kBorderTop, &Style::borderTop_);
  take(kBorderRight, &Style::borderRight_);
  take(kBorderBottom, &Style::borderBottom_);
  take(kBorderLeft, &Style::borderLeft_);
  take(kBorderFg, &Style::borderFg_);
  take(kAlign, &Style::alignH_);
  take(kAlignV, &Style::alignV_);
  return s;
}

// Each enabled border side counts as one cell, whatever glyph it draws.
int Style::GetHorizontalFrameSize() const {
  return padLeft_ + padRight_ + (borderLeft_ ? 1 : 0) + (borderRight_ ? 1 : 0);
}
int Style::GetVerticalFrameSize() const {
  return padTop_ + padBottom_ + (borderTop_ ? 1 : 0) + (borderBottom_ ? 1 : 0);
}

// Parameters are joined by ';' in a fixed order: bold 1, underline 4, reverse 7, then foreground,
// then background. Bold, underline and a colour "208" give ESC[1;4;38;5;208m.
std::string Style::Prefix() const {
  std::string params;
  auto add = [&](std::string_view p) {
    if (p.empty()) return;
    if (!params.empty()) params.push_back(';');
    params.append(p);
  };
  if (bold_) add("1");
  if (underline_) add("4");
  if (reverse_) add("7");
  add(fg_.SGRParams(profile_, false));
  add(bg_.SGRParams(profile_, true));
  if (params.empty()) return "";
  return "\x1b[" + params + "m";
}

// Blank cells that carry the background colour, if any.
std::string Style::whitespace(int n) const {
  // Only the background is written, so padding and alignment blanks never show underline or
  // reverse.
  if (n <= 0) return "";
  auto bg = bg_.SGRParams(profile_, true);
  std::string spaces(static_cast<std::size_t>(n), ' ');
  if (bg.empty()) return spaces;
  return "\x1b[" + bg + "m" + spaces + std::string(kReset);
}

std::string Style::Render(std::string_view text) const {
  std::string norm = normalise(text);
  const int hpad = padLeft_ + padRight_;
  // limit is the room for text inside the padding: Width(8) with one cell of padding on each side
  // leaves 6, so "hello big world" wraps into hello, big and world.
  const int limit = width_ - hpad;
  auto lines = SplitLines(norm);
  std::vector<int> widths;
  auto measure = [&] {
    widths.clear();
    widths.reserve(lines.size());
    int widest = 0;
    for (auto l : lines) {
      widths.push_back(StringWidth(l));
      widest = std::max(widest, widths.back());
    }
    return widest;
  };
  int content = measure();
  // When the padding takes the whole width, limit is zero or less and the text is left unwrapped.
  if (width_ > 0 && limit > 0 && content > limit) {
    norm = Wrap(norm, limit);
    lines = SplitLines(norm);
    content = measure();
  }
  // Narrower content is widened so that content plus padding equals the set width; content that is
  // still wider after wrapping keeps its own width.
  if (width_ > 0) content = std::max(content, width_ - hpad);
  const int total = content + hpad;
  const std::string prefix = Prefix();

  std::vector<std::string> block;
  block.reserve(lines.size() + static_cast<std::size_t>(padTop_ + padBottom_));
  for (int i = 0; i < padTop_; ++i) block.push_back(whitespace(total));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The spare cells of each line are split by the alignment: "ab" in 5 cells centred gets 1
    // blank before and 2 after.
    auto [before, after] = splitGap(content - widths[i], alignH_);
    std::string line = whitespace(padLeft_ + before);
    line += applyPrefix(prefix, lines[i]);
    line += whitespace(after + padRight_);
    block.push_back(std::move(line));
  }
  for (int i = 0; i < padBottom_; ++i) block.push_back(whitespace(total));

  // Height only adds blank lines; a taller block is kept whole.
  if (height_ > 0 && static_cast<int>(block.size()) < height_) {
    auto [above, below] = splitGap(height_ - static_cast<int>(block.size()), alignV_);
    block.insert(block.begin(), static_cast<std::size_t>(above), whitespace(total));
    block.insert(block.end(), static_cast<std::size_t>(below), whitespace(total));
  }

  bool anyBorder = borderTop_ || borderRight_ || borderBottom_ || borderLeft_;
  if (anyBorder) {
    // Sides switched on without a border style are drawn with NormalBorder glyphs.
    style::Border b = isSet(kBorderStyle) ? border_ : NormalBorder();
    auto bfg = borderFg_.SGRParams(profile_, false);
    // Each border piece is coloured and reset on its own, so the colour never leaks into the
    // content between the side glyphs.
    auto paint = [&](std::string s) { return bfg.empty() ? s : "\x1b[" + bfg + "m" + s + std::string(kReset); };
    auto edge = [&](std::string_view left, std::string_view fill, std::string_view right) {
      std::string s;
      if (borderLeft_) s += left;
      // The fill is repeated total times, one per cell, so the edge lines up with the content only
      // when the fill glyph is one cell wide.
      s += repeat(fill, total);
      if (borderRight_) s += right;
      return paint(std::move(s));
    };
    std::vector<std::string> framed;
    framed.reserve(block.size() + 2);
    if (borderTop_) framed.push_back(edge(b.topLeft, b.top, b.topRight));
    for (auto& l : block) {
      std::string s;
      if (borderLeft_) s += paint(std::string(b.left));
      s += l;
      if (borderRight_) s += paint(std::string(b.right));
      framed.push_back(std::move(s));
    }
    if (borderBottom_) framed.push_back(edge(b.bottomLeft, b.bottom, b.bottomRight));
    block = std::move(framed);
  }

  std::string out;
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (i > 0) out.push_back('\n');
    // The cut comes after the border is added, so MaxWidth counts the border cells too.
    if (maxWidth_ > 0) {
      out += Truncate(block[i], maxWidth_);
    } else {
      out += block[i];
    }
  }
  return out;
}

}  // namespace style
