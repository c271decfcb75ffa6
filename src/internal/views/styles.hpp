#pragma once
// The views' own styles, named by what they paint. They are rebuilt whole from
// a theme by applyTheme (at package start with the default theme, then by the
// tui command whenever the theme changes) and only read otherwise, on the UI
// thread and its load commands.

#include "internal/tui/theme.hpp"
#include "style/color.hpp"
#include "style/style.hpp"

namespace views {

extern style::Style okStyle;      ///< healthy states, filled bar cells, status pills
extern style::Style warnStyle;    ///< warning states
extern style::Style errStyle;     ///< failed states, error notes
extern style::Style mutedStyle;   ///< secondary text, headers, hints, card labels
extern style::Style keyStyle;     ///< bold: active sub-tab, titles of cards, panels and details
extern style::Style accentStyle;  ///< inactive sub-tabs and highlights
extern style::Style valueStyle;   ///< values in cards, panels and detail texts
extern style::Style panelStyle;   ///< rounded border in the theme's border colour
extern style::Style boldStyle;    ///< plain bold; made once, not rebuilt by applyTheme
extern style::Color accentColor;  ///< line colour of charts and sparklines

/// Rebuilds every style above but boldStyle from `t`; each is replaced whole.
void applyTheme(const tui::Theme& t);

}  // namespace views
