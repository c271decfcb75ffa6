#pragma once
// The style sheet: every style the widgets and the shell draw with, rebuilt
// from the current theme by SetTheme. Users copy a style and may add a width
// to their copy; only applyTheme, applySortStyles and tableStyles write them.

#include <string>

#include "components/help.hpp"
#include "components/table.hpp"
#include "internal/tui/theme.hpp"
#include "style/style.hpp"

namespace tui {

extern style::Style sortKeyStyle;      ///< hot-key letter in a sortable column title
extern style::Style sortArrowStyle;    ///< the sort arrow of the sorted column
extern style::Style tabActiveStyle;    ///< active view or detail tab, chosen preset
extern style::Style tabStyle;          ///< other ready tabs
extern style::Style tabDimStyle;       ///< tabs of views not ready, presets not chosen
extern style::Style alertStyle;        ///< the connection text in the header
extern style::Style bannerStyle;       ///< loading-screen art
extern style::Style progressStyle;     ///< loading-screen status line
extern style::Style bodyStyle;         ///< placeholders, summary and detail content
extern style::Style errorStyle;        ///< error texts and error notices
extern style::Style dialogStyle;       ///< every dialog box
extern style::Style flowPanelStyle;    ///< frame of a flow diagram's side panel
extern style::Style mutedStyle;        ///< hints, key-hint lines, plain notices
extern style::Style selectStyle;       ///< a chooser dialog's cursor marker
extern style::Style titleStyle;        ///< titles of dialogs, popups, panels
extern style::Style activeStyle;       ///< the cursor marker of forms and editors
extern style::Style labelStyle;        ///< labels
extern style::Style valueStyle;        ///< values next to labels
extern style::Style panelStyle;        ///< body frame of the main panel (no top side)
extern style::Style ruleStyle;         ///< the panel's top rule and separator rules
extern style::Style countStyle;        ///< the row count in the panel title
extern style::Style titleMetaStyle;    ///< filter query and sort label in the panel title
extern style::Style panelTitleStyle;   ///< the view name in the panel title
extern style::Style selectedRowStyle;  ///< selected table row, tree cursor line
extern style::Style scrollThumbStyle;  ///< scrollbar thumb
extern style::Style scrollTrackStyle;  ///< scrollbar track
extern style::Style searchStyle;       ///< the filter bar
extern style::Style tableTextStyle;    ///< the whole rendered table
extern style::Style statusStyle;       ///< a view's status line
extern style::Style headerStyle;       ///< base of sortable column titles (rebuilt by tableStyles)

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
extern HelpStyles helpStyles;

/// The styles of every view and detail table (header, cell, selected).
using TableStyles = components::Table::Styles;

/// Rebuilds the whole sheet (sort styles, graph classes, then the rest) from
/// `t`. Leaves CurrentTheme and headerStyle alone.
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
