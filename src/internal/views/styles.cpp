#include "internal/views/styles.hpp"

namespace views {

constinit style::Style okStyle;
constinit style::Style warnStyle;
constinit style::Style errStyle;
constinit style::Style mutedStyle;
constinit style::Style keyStyle;
constinit style::Style accentStyle;
constinit style::Style valueStyle;
constinit style::Style panelStyle;
style::Style boldStyle = style::Style().Bold();
constinit style::Color accentColor;

void applyTheme(const tui::Theme& t) {
  using style::Style;
  okStyle = Style().Foreground(t.OK);
  warnStyle = Style().Foreground(t.Warn);
  errStyle = Style().Foreground(t.Error);
  mutedStyle = Style().Foreground(t.Muted);
  keyStyle = Style().Bold().Foreground(t.Key);
  accentStyle = Style().Foreground(t.Accent);
  valueStyle = Style().Foreground(t.Value);
  panelStyle = Style().Border(style::RoundedBorder()).BorderForeground(t.Border);
  accentColor = t.Accent;
}

namespace {

// Package start: views drawn before the tui command applies its theme (tests,
// the text dump) get the default theme's styles. ThemeByName builds its table
// on first use, so it is safe to call from a static initialiser.
const bool kStarted = [] {
  applyTheme(*tui::ThemeByName(""));
  return true;
}();

}  // namespace

}  // namespace views
