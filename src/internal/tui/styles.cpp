#include "internal/tui/styles.hpp"

namespace tui {

// Constant-initialised (empty) before any code runs; filled from qv-dark by
// the package start below.
constinit style::Style sortKeyStyle;
constinit style::Style sortArrowStyle;
constinit style::Style tabActiveStyle;
constinit style::Style tabStyle;
constinit style::Style tabDimStyle;
constinit style::Style alertStyle;
constinit style::Style bannerStyle;
constinit style::Style progressStyle;
constinit style::Style bodyStyle;
constinit style::Style errorStyle;
constinit style::Style dialogStyle;
constinit style::Style flowPanelStyle;
constinit style::Style mutedStyle;
constinit style::Style selectStyle;
constinit style::Style titleStyle;
constinit style::Style activeStyle;
constinit style::Style labelStyle;
constinit style::Style valueStyle;
constinit style::Style panelStyle;
constinit style::Style ruleStyle;
constinit style::Style countStyle;
constinit style::Style titleMetaStyle;
constinit style::Style panelTitleStyle;
constinit style::Style selectedRowStyle;
constinit style::Style scrollThumbStyle;
constinit style::Style scrollTrackStyle;
constinit style::Style searchStyle;
constinit style::Style tableTextStyle;
constinit style::Style statusStyle;
constinit style::Style headerStyle;
constinit HelpStyles helpStyles;

void applySortStyles(const Theme& t) {
  sortKeyStyle = style::Style().Bold().Underline().Foreground(t.Key);
  sortArrowStyle = style::Style().Foreground(t.Accent);
}

namespace {

// Every style of the sheet but the sort styles, the graph classes and
// headerStyle.
void applySheet(const Theme& t) {
  using style::Style;
  const auto normal = style::NormalBorder();
  tabActiveStyle = Style().Bold().Foreground(t.Inverse).Background(t.Accent).Padding(0, 1, 0, 1);
  tabStyle = Style().Foreground(t.Muted).Padding(0, 1, 0, 1);
  tabDimStyle = Style().Foreground(t.Muted);
  alertStyle = Style().Bold().Foreground(t.Error);
  bannerStyle = Style().Bold().Foreground(t.Accent);
  progressStyle = Style().Bold().Foreground(t.Count);
  bodyStyle = Style().Padding(1, 1, 1, 1);
  errorStyle = Style().Foreground(t.Error).Padding(1, 1, 1, 1);
  dialogStyle = Style().Border(style::RoundedBorder()).BorderForeground(t.Border).Padding(1, 2, 1, 2);
  flowPanelStyle = Style().Border(normal, false, false, true, false).BorderForeground(t.Border).Padding(0, 0, 0, 1);
  mutedStyle = Style().Foreground(t.Muted);
  selectStyle = Style().Bold().Foreground(t.Text).Background(t.Select);
  titleStyle = Style().Bold().Foreground(t.Title);
  activeStyle = Style().Bold().Foreground(t.Title);
  labelStyle = Style().Bold().Foreground(t.Key);
  valueStyle = Style().Foreground(t.Accent);
  panelStyle = Style().Border(normal, false, true, true, true).BorderForeground(t.Border);
  ruleStyle = Style().Foreground(t.Border);
  countStyle = Style().Foreground(t.Count);
  titleMetaStyle = Style().Foreground(t.Muted);
  panelTitleStyle = Style().Bold().Foreground(t.Title);
  selectedRowStyle = Style().Foreground(t.Inverse).Background(t.Accent);
  scrollThumbStyle = Style().Foreground(t.Border);
  scrollTrackStyle = Style().Foreground(t.Muted);
  searchStyle = Style().Foreground(t.Accent).Border(normal).BorderForeground(t.Border).Padding(0, 1, 0, 1);
  tableTextStyle = Style().Foreground(t.Text);
  statusStyle = Style().Foreground(t.Count).Padding(0, 1, 0, 1);

  const Style key = Style().Bold().Foreground(t.Accent);
  const Style desc = Style().Foreground(t.Text);
  const Style sep = Style().Foreground(t.Border);
  helpStyles = HelpStyles{
      .Ellipsis = Style().Foreground(t.Muted),
      .ShortKey = key,
      .ShortDesc = desc,
      .ShortSeparator = sep,
      .FullKey = key,
      .FullDesc = desc,
      .FullSeparator = sep,
  };
}

}  // namespace

void applyTheme(const Theme& t) {
  applySortStyles(t);
  applyGraphTheme(t);
  applySheet(t);
}

TableStyles tableStyles() {
  const Theme& t = CurrentTheme;
  headerStyle = style::Style().Bold().Foreground(t.Text);
  return TableStyles{
      .Header = style::Style().Bold().Foreground(t.Text).Padding(0, 1, 0, 1),
      .Cell = style::Style().Padding(0, 1, 0, 1),
      .Selected = selectedRowStyle,
  };
}

std::string tableView(const components::Table& m) { return tableTextStyle.Render(m.View()); }

components::Help newHelp() {
  components::Help h;
  h.Style = components::Help::Styles{
      .Ellipsis = helpStyles.Ellipsis,
      .ShortKey = helpStyles.ShortKey,
      .ShortDesc = helpStyles.ShortDesc,
      .ShortSeparator = helpStyles.ShortSeparator,
      .FullKey = helpStyles.FullKey,
      .FullDesc = helpStyles.FullDesc,
      .FullSeparator = helpStyles.FullSeparator,
  };
  return h;
}

namespace {

// Package start: the style sheet is valid before any other code of the
// package runs, even when nothing ever calls SetTheme. The graph classes are
// left to their own translation unit here: another unit's globals may not be
// constructed yet while this initialiser runs, and writing them now would be
// undone (and leaked) by their constructors. Every SetTheme rebuilds them.
const bool kStarted = [] {
  CurrentTheme = *ThemeByName("qv-dark");
  applySortStyles(CurrentTheme);
  applySheet(CurrentTheme);
  return true;
}();

}  // namespace

}  // namespace tui
