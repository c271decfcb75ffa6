#pragma once
// The style sheet: every style the widgets and the shell draw with, one value
// built from the current theme for the terminal's colour profile by SetTheme
// (and SetProfile). Users copy a style and may add a width to their copy.

#include <memory>
#include <string>

#include "components/help.hpp"
#include "components/table.hpp"
#include "internal/tui/theme.hpp"
#include "style/style.hpp"

namespace tui {

/// The footer help bar's styles.
struct HelpStyles {
  style::Style Ellipsis;
  style::Style ShortKey;
  style::Style ShortDesc;
  style::Style ShortSeparator;
  style::Style FullKey;
  style::Style FullDesc;
  style::Style FullSeparator;
  bool operator==(const HelpStyles&) const = default;
};
/// Every style of the app (widgets, shell and views), built for one theme
/// and one colour profile. The sheet in force is swapped whole on a theme
/// change, so a frame never mixes two themes.
struct StyleSheet {
  style::Profile profile = style::Profile::TrueColor;  ///< the profile it was built for
  style::Style sortKeyStyle;  ///< hot-key letter in a sortable column title
  style::Style sortArrowStyle;  ///< the sort arrow of the sorted column
  style::Style tabActiveStyle;  ///< active view or detail tab, chosen preset
  style::Style tabStyle;  ///< other ready tabs
  style::Style tabDimStyle;  ///< tabs of views not ready, presets not chosen
  style::Style alertStyle;  ///< the connection text in the header
  style::Style bannerStyle;  ///< loading-screen art
  style::Style progressStyle;  ///< loading-screen status line
  style::Style bodyStyle;  ///< placeholders, summary and detail content
  style::Style errorStyle;  ///< error texts and error notices
  style::Style dialogStyle;  ///< every dialog box
  style::Style flowPanelStyle;  ///< frame of a flow diagram's side panel
  style::Style mutedStyle;  ///< hints, key-hint lines, plain notices
  style::Style selectStyle;  ///< a chooser dialog's cursor marker
  style::Style titleStyle;  ///< titles of dialogs, popups, panels
  style::Style activeStyle;  ///< the cursor marker of forms and editors
  style::Style labelStyle;  ///< labels
  style::Style valueStyle;  ///< values next to labels
  style::Style panelStyle;  ///< body frame of the main panel (no top side)
  style::Style ruleStyle;  ///< the panel's top rule and separator rules
  style::Style countStyle;  ///< the row count in the panel title
  style::Style titleMetaStyle;  ///< filter query and sort label in the panel title
  style::Style panelTitleStyle;  ///< the view name in the panel title
  style::Style selectedRowStyle;  ///< selected table row, tree cursor line
  style::Style scrollThumbStyle;  ///< scrollbar thumb
  style::Style scrollTrackStyle;  ///< scrollbar track
  style::Style searchStyle;  ///< the filter bar
  style::Style tableTextStyle;  ///< the whole rendered table
  style::Style statusStyle;  ///< a view's status line
  style::Style headerStyle;  ///< base of sortable column titles (rebuilt by tableStyles)
  HelpStyles helpStyles;
  // The views' styles, named by what they paint.
  style::Style ok;           ///< healthy states, filled bar cells, status pills
  style::Style warn;         ///< warning states
  style::Style err;          ///< failed states, error notes
  style::Style muted;        ///< secondary text, headers, hints, card labels
  style::Style key;          ///< bold: active sub-tab, titles of cards, panels and details
  style::Style accent;       ///< inactive sub-tabs and highlights
  style::Style value;        ///< values in cards, panels and detail texts
  style::Style panel;        ///< rounded border in the theme's border colour
  style::Color accentColor;  ///< line colour of charts and sparklines
  bool operator==(const StyleSheet&) const = default;
};

/// The sheet for a theme on a terminal of `profile`: every colour written the
/// way that terminal can show it. headerStyle is left default (tableStyles
/// builds it).
StyleSheet buildStyleSheet(const Theme& t, style::Profile profile);

/// The sheet in force, for the loop thread (and the names below, which
/// refer into it). Changed only between runs of the loop.
const StyleSheet& Sheet();

/// The sheet in force as one immutable value: safe from any thread (view
/// builders on the command pool); hold the pointer while drawing one thing.
/// A theme change publishes a new sheet and leaves held ones intact.
std::shared_ptr<const StyleSheet> CurrentSheet();

// The styles of the sheet in force, by name (each refers into Sheet()).
extern const style::Style& sortKeyStyle;
extern const style::Style& sortArrowStyle;
extern const style::Style& tabActiveStyle;
extern const style::Style& tabStyle;
extern const style::Style& tabDimStyle;
extern const style::Style& alertStyle;
extern const style::Style& bannerStyle;
extern const style::Style& progressStyle;
extern const style::Style& bodyStyle;
extern const style::Style& errorStyle;
extern const style::Style& dialogStyle;
extern const style::Style& flowPanelStyle;
extern const style::Style& mutedStyle;
extern const style::Style& selectStyle;
extern const style::Style& titleStyle;
extern const style::Style& activeStyle;
extern const style::Style& labelStyle;
extern const style::Style& valueStyle;
extern const style::Style& panelStyle;
extern const style::Style& ruleStyle;
extern const style::Style& countStyle;
extern const style::Style& titleMetaStyle;
extern const style::Style& panelTitleStyle;
extern const style::Style& selectedRowStyle;
extern const style::Style& scrollThumbStyle;
extern const style::Style& scrollTrackStyle;
extern const style::Style& searchStyle;
extern const style::Style& tableTextStyle;
extern const style::Style& statusStyle;
extern const style::Style& headerStyle;
extern const HelpStyles& helpStyles;


/// The styles of every view and detail table (header, cell, selected).
using TableStyles = components::Table::Styles;

/// Rebuilds the whole sheet (sort styles, graph classes, then the rest) from
/// `t` for the colour profile in force. Leaves CurrentTheme and headerStyle
/// alone.
void applyTheme(const Theme& t);

/// Rebuilds sortKeyStyle and sortArrowStyle.
void applySortStyles(const Theme& t);

/// Rebuilds the graph style classes from a theme (defined with the graph
/// drawing). Not called during static initialisation: the graph classes set
/// up their starting theme in their own unit.
void applyGraphTheme(const Theme& t);

/// The table styles for CurrentTheme; also rebuilds headerStyle from it.
TableStyles tableStyles();

/// The table's own drawing (header, visible rows, the selected one in its
/// style) drawn once more in tableTextStyle.
std::string tableView(const components::Table& m);

/// A help bar drawn in helpStyles.
components::Help newHelp();

}  // namespace tui
