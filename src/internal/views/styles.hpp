#pragma once
// The views' own styles, named by what they paint: one value built from a
// theme for the terminal's colour profile, swapped whole. applyTheme builds
// it (at package start with the default theme, then from the tui command on
// every theme change); when the UI later learns the terminal's profile
// (tui::SetProfile), the next reader gets the sheet rebuilt for it.

#include <memory>
#include <string>
#include <string_view>

#include "internal/tui/theme.hpp"
#include "style/color.hpp"
#include "style/style.hpp"

namespace views {

struct ViewStyles {
  style::Profile profile = style::Profile::TrueColor;
  style::Style ok;           ///< healthy states, filled bar cells, status pills
  style::Style warn;         ///< warning states
  style::Style err;          ///< failed states, error notes
  style::Style muted;        ///< secondary text, headers, hints, card labels
  style::Style key;          ///< bold: active sub-tab, titles of cards, panels and details
  style::Style accent;       ///< inactive sub-tabs and highlights
  style::Style value;        ///< values in cards, panels and detail texts
  style::Style panel;        ///< rounded border in the theme's border colour
  style::Color accentColor;  ///< line colour of charts and sparklines
};

/// The styles of `t` with colours written for `profile`.
ViewStyles buildViewStyles(const tui::Theme& t, style::Profile profile);

/// Makes `t` the views' theme; the styles are rebuilt whole.
void applyTheme(const tui::Theme& t);

/// The styles in force, for the current theme and tui::ColorProfile(). Safe
/// from any thread; hold the pointer while drawing one thing.
std::shared_ptr<const ViewStyles> viewStyles();

/// Plain bold (pinned names and their markers); no colour, so one for all
/// themes and profiles.
const style::Style& boldStyle();

/// A style's escape sequences around one line of text, taken once, for
/// drawing many cells in one style (rendering each through the style costs
/// more than building the rest of a row). Only for single-line text without
/// escapes; a style that draws nothing around its text gives no sequences.
struct styleWrap {
  std::string pre, post;
  explicit styleWrap(const style::Style& st);
  std::string operator()(std::string_view text) const;
};

}  // namespace views
