/*
 * Keeps the app's style sheet in two forms. gSheet is the mutable sheet that the loop thread reads
 * through Sheet() and the named references. The other form is an atomically published shared copy,
 * which any thread takes through CurrentSheet. buildStyleSheet derives every style from a theme
 * and a colour profile. applyTheme and applySortStyles rewrite gSheet and then publish a fresh
 * copy, and a static initialiser fills both with qv-dark before other code runs.
 */
#include "internal/tui/styles.hpp"

#include <atomic>

namespace tui {

namespace {
// The sheet in force: constant-initialised (empty) before any code runs,
// filled from qv-dark by the package start below, replaced whole by
// applyTheme.
constinit StyleSheet gSheet;
}  // namespace

// These references are constant-initialised into gSheet, whose address is fixed, so they are bound
// before any dynamic initialiser runs. Because gSheet is reassigned rather than replaced, they
// show whatever sheet is in force.
constinit const style::Style& sortKeyStyle = gSheet.sortKeyStyle;
constinit const style::Style& sortArrowStyle = gSheet.sortArrowStyle;
constinit const style::Style& tabActiveStyle = gSheet.tabActiveStyle;
constinit const style::Style& tabStyle = gSheet.tabStyle;
constinit const style::Style& tabDimStyle = gSheet.tabDimStyle;
constinit const style::Style& alertStyle = gSheet.alertStyle;
constinit const style::Style& bannerStyle = gSheet.bannerStyle;
constinit const style::Style& progressStyle = gSheet.progressStyle;
constinit const style::Style& bodyStyle = gSheet.bodyStyle;
constinit const style::Style& errorStyle = gSheet.errorStyle;
constinit const style::Style& dialogStyle = gSheet.dialogStyle;
constinit const style::Style& flowPanelStyle = gSheet.flowPanelStyle;
constinit const style::Style& mutedStyle = gSheet.mutedStyle;
constinit const style::Style& selectStyle = gSheet.selectStyle;
constinit const style::Style& titleStyle = gSheet.titleStyle;
constinit const style::Style& activeStyle = gSheet.activeStyle;
constinit const style::Style& labelStyle = gSheet.labelStyle;
constinit const style::Style& valueStyle = gSheet.valueStyle;
constinit const style::Style& panelStyle = gSheet.panelStyle;
constinit const style::Style& ruleStyle = gSheet.ruleStyle;
constinit const style::Style& countStyle = gSheet.countStyle;
constinit const style::Style& titleMetaStyle = gSheet.titleMetaStyle;
constinit const style::Style& panelTitleStyle = gSheet.panelTitleStyle;
constinit const style::Style& selectedRowStyle = gSheet.selectedRowStyle;
constinit const style::Style& scrollThumbStyle = gSheet.scrollThumbStyle;
constinit const style::Style& scrollTrackStyle = gSheet.scrollTrackStyle;
constinit const style::Style& searchStyle = gSheet.searchStyle;
constinit const style::Style& tableTextStyle = gSheet.tableTextStyle;
constinit const style::Style& statusStyle = gSheet.statusStyle;
constinit const style::Style& headerStyle = gSheet.headerStyle;
constinit const HelpStyles& helpStyles = gSheet.helpStyles;

const StyleSheet& Sheet() { return gSheet; }

namespace {

// The published copy of the sheet, read from any thread. A function's own
// static: readers in other units' static initialisers find it constructed.
std::atomic<std::shared_ptr<const StyleSheet>>& published() {
  static std::atomic<std::shared_ptr<const StyleSheet>> sheet;
  return sheet;
}

// Each publish makes a new immutable object, so a reader holding the previous pointer keeps
// drawing with its sheet unchanged.
void publish(const StyleSheet& s) { published().store(std::make_shared<const StyleSheet>(s)); }

}  // namespace

std::shared_ptr<const StyleSheet> CurrentSheet() {
  auto s = published().load();
  // Once a sheet is published, every call returns it without building anything.
  if (s) return s;
  // Asked before the package start below ran: the starting theme's sheet.
  std::shared_ptr<const StyleSheet> first =
      std::make_shared<const StyleSheet>(buildStyleSheet(*ThemeByName("qv-dark"), ColorProfile()));
  std::shared_ptr<const StyleSheet> none;
  // Two threads can race here. compare_exchange_strong stores first only if the slot is still
  // empty. On failure it loads the sheet another thread published into none, which is returned
  // instead, so every caller ends up with the same sheet.
  if (published().compare_exchange_strong(none, first)) return first;
  return none;
}

namespace {

void sortStyles(StyleSheet& s, const Theme& t, style::Profile p) {
  s.sortKeyStyle = style::Style(p).Bold().Underline().Foreground(t.Key);
  s.sortArrowStyle = style::Style(p).Foreground(t.Accent);
}

}  // namespace

StyleSheet buildStyleSheet(const Theme& t, style::Profile p) {
  const style::Style base(p);
  const auto normal = style::NormalBorder();
  StyleSheet s;
  sortStyles(s, t, p);
  // The chosen tab's one-cell side padding is matched by the spaces the preset editor adds around
  // unchosen names.
  s.tabActiveStyle = base.Bold().Foreground(t.Inverse).Background(t.Accent).Padding(0, 1, 0, 1);
  s.tabStyle = base.Foreground(t.Muted).Padding(0, 1, 0, 1);
  s.tabDimStyle = base.Foreground(t.Muted);
  s.alertStyle = base.Bold().Foreground(t.Error);
  s.bannerStyle = base.Bold().Foreground(t.Accent);
  s.progressStyle = base.Bold().Foreground(t.Count);
  s.bodyStyle = base.Padding(1, 1, 1, 1);
  s.errorStyle = base.Foreground(t.Error).Padding(1, 1, 1, 1);
  s.dialogStyle = base.Border(style::RoundedBorder()).BorderForeground(t.Border).Padding(1, 2, 1, 2);
  s.flowPanelStyle = base.Border(normal, false, false, true, false).BorderForeground(t.Border).Padding(0, 0, 0, 1);
  s.mutedStyle = base.Foreground(t.Muted);
  s.selectStyle = base.Bold().Foreground(t.Text).Background(t.Select);
  s.titleStyle = base.Bold().Foreground(t.Title);
  s.activeStyle = base.Bold().Foreground(t.Title);
  s.labelStyle = base.Bold().Foreground(t.Key);
  s.valueStyle = base.Foreground(t.Accent);
  s.panelStyle = base.Border(normal, false, true, true, true).BorderForeground(t.Border);
  s.ruleStyle = base.Foreground(t.Border);
  s.countStyle = base.Foreground(t.Count);
  s.titleMetaStyle = base.Foreground(t.Muted);
  s.panelTitleStyle = base.Bold().Foreground(t.Title);
  s.selectedRowStyle = base.Foreground(t.Inverse).Background(t.Accent);
  s.scrollThumbStyle = base.Foreground(t.Border);
  s.scrollTrackStyle = base.Foreground(t.Muted);
  s.searchStyle = base.Foreground(t.Accent).Border(normal).BorderForeground(t.Border).Padding(0, 1, 0, 1);
  s.tableTextStyle = base.Foreground(t.Text);
  s.statusStyle = base.Foreground(t.Count).Padding(0, 1, 0, 1);
  s.profile = p;
  s.ok = base.Foreground(t.OK);
  s.warn = base.Foreground(t.Warn);
  s.err = base.Foreground(t.Error);
  s.muted = base.Foreground(t.Muted);
  s.key = base.Bold().Foreground(t.Key);
  s.accent = base.Foreground(t.Accent);
  s.value = base.Foreground(t.Value);
  s.panel = base.Border(style::RoundedBorder()).BorderForeground(t.Border);
  s.accentColor = t.Accent;

  const auto key = base.Bold().Foreground(t.Accent);
  const auto desc = base.Foreground(t.Text);
  const auto sep = base.Foreground(t.Border);
  // The short and full help share the same key, description and separator styles.
  s.helpStyles = HelpStyles{
      .Ellipsis = base.Foreground(t.Muted),
      .ShortKey = key,
      .ShortDesc = desc,
      .ShortSeparator = sep,
      .FullKey = key,
      .FullDesc = desc,
      .FullSeparator = sep,
  };
  return s;
}

void applySortStyles(const Theme& t) {
  // Only the two sort styles change; gSheet is then published whole, carrying every other style
  // along.
  sortStyles(gSheet, t, ColorProfile());
  publish(gSheet);
}

void applyTheme(const Theme& t) {
  // Graph classes are rebuilt first; then the new sheet replaces gSheet in one assignment.
  // headerStyle is carried over because buildStyleSheet leaves it default and only tableStyles
  // sets it.
  applyGraphTheme(t);
  StyleSheet next = buildStyleSheet(t, ColorProfile());
  next.headerStyle = gSheet.headerStyle;  // tableStyles' own
  gSheet = std::move(next);
  publish(gSheet);
}

TableStyles tableStyles() {
  const Theme& t = CurrentTheme;
  const style::Style base(ColorProfile());
  // Writes gSheet.headerStyle as a side effect; the published copy receives it at the next
  // publish.
  gSheet.headerStyle = base.Bold().Foreground(t.Text);
  return TableStyles{
      .Header = base.Bold().Foreground(t.Text).Padding(0, 1, 0, 1),
      .Cell = base.Padding(0, 1, 0, 1),
      .Selected = gSheet.selectedRowStyle,
  };
}

std::string tableView(const components::Table& m) { return gSheet.tableTextStyle.Render(m.View()); }

components::Help newHelp() {
  // Fills the component's own Styles type from helpStyles, field by field.
  components::Help h;
  const HelpStyles& hs = gSheet.helpStyles;
  h.Style = components::Help::Styles{
      .Ellipsis = hs.Ellipsis,
      .ShortKey = hs.ShortKey,
      .ShortDesc = hs.ShortDesc,
      .ShortSeparator = hs.ShortSeparator,
      .FullKey = hs.FullKey,
      .FullDesc = hs.FullDesc,
      .FullSeparator = hs.FullSeparator,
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
  // CurrentTheme is set as well as the sheet, so tableStyles and later readers of the theme find
  // qv-dark.
  CurrentTheme = *ThemeByName("qv-dark");
  gSheet = buildStyleSheet(CurrentTheme, ColorProfile());
  // With this publish done, CurrentSheet builds its own fallback only for callers that run earlier
  // in static initialisation.
  publish(gSheet);
  return true;
}();

}  // namespace

}  // namespace tui
