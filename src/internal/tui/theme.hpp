#pragma once
// Colour themes: the theme record, the six built-in themes, the theme in
// force, and the escape prefixes that paint a screen line in a theme.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/error.hpp"
#include "style/color.hpp"
#include "style/style.hpp"

namespace tui {

/// A colour theme. Copied by value everywhere.
struct Theme {
  std::string Name;  ///< lower case, the key of the theme table
  bool Dark = false;
  std::string Background;  ///< "#rrggbb"; paints whole lines (frameSGR, themeSwatch)
  style::Color Text;       ///< ordinary text
  style::Color Muted;      ///< hints, inactive tabs, placeholders, scrollbar track
  style::Color Border;     ///< borders, rules, scrollbar thumb, help separators
  style::Color Accent;     ///< emphasis; background of the active tab and selected rows
  style::Color Key;        ///< labels and hot-key letters
  style::Color Title;      ///< titles and the active-field marker
  style::Color Count;      ///< counts and status lines
  style::Color Value;      ///< values in the live views' own styles
  style::Color Focus;      ///< the focused node of a graph
  style::Color Error;
  style::Color Warn;
  style::Color OK;
  style::Color Select;   ///< background of a chooser dialog's cursor marker
  style::Color Inverse;  ///< text drawn on an Accent background

  bool operator==(const Theme&) const = default;
};

/// The theme in force: qv-dark at start, changed only by SetTheme. Written
/// only on the UI's loop thread (or before it runs).
extern Theme CurrentTheme;

/// The theme of that name. "" gives qv-dark; otherwise the name is trimmed
/// and lower-cased. Unknown names fail with
/// `unknown theme "<name as passed>" — available: <ThemeNames joined by ", ">`.
rt::Result<Theme> ThemeByName(std::string_view name);

/// The six theme names in byte order.
std::vector<std::string> ThemeNames();

/// Makes `t` the current theme and rebuilds the style sheet from it. Tables
/// made earlier keep the styles they copied.
void SetTheme(const Theme& t);

/// The colour profile of the terminal the UI draws on (24-bit until set).
/// Every style of the sheet writes its colours for it.
style::Profile ColorProfile();
/// Sets the profile and rebuilds the style sheet for it. Loop thread only
/// (or before the UI runs), like SetTheme.
void SetProfile(style::Profile p);
/// An empty style that writes its colours for ColorProfile().
style::Style NewStyle();

/// frameSGR of the current theme reduced to ColorProfile(): the prefix that
/// paints a screen line.
std::string framePrefix();

/// ESC[48;2;r;g;bm for the theme's background followed by
/// foregroundSGR(t.Text); "" when the background is not six hex digits.
std::string frameSGR(const Theme& t);

/// ESC[38;2;r;g;bm for "#rrggbb", ESC[38;5;nm for a decimal 0..255, else "".
std::string foregroundSGR(const style::Color& c);

/// Six hexadecimal digits, optionally after one "#", surrounding blanks
/// ignored; nullopt for anything else.
std::optional<style::RGB> parseHex(std::string_view s);

/// A 23-cell preview of the named theme on its own background; "" for an
/// unknown name.
std::string themeSwatch(std::string_view name);

}  // namespace tui
