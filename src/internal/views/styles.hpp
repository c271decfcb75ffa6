#pragma once
// The views' styles: the fields of the app's one style sheet
// (tui::StyleSheet) named by what they paint (`ok`, `warn`, `err`, `muted`,
// `key`, `accent`, `value`, `panel`, `accentColor`). The sheet is one value
// built from a theme for the terminal's colour profile and swapped whole on
// a theme change; view builders on the command pool read it only through
// viewStyles().

#include <memory>
#include <string>
#include <string_view>

#include "internal/tui/styles.hpp"
#include "internal/tui/theme.hpp"
#include "style/color.hpp"
#include "style/style.hpp"

namespace views {

using ViewStyles = tui::StyleSheet;

/// The sheet of `t` with colours written for `profile`.
ViewStyles buildViewStyles(const tui::Theme& t, style::Profile profile);

/// Rebuilds the app's sheet whole from a theme: the one the shell uses.
using tui::applyTheme;

/// The sheet in force. Safe from any thread; hold the pointer while drawing
/// one thing.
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
