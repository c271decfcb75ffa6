#pragma once
// The view contract: how a view plugs into the shell. A view is a `Resource`,
// a record of settings and callbacks filled with designated initialisers; the
// shell never reads the live store, it only calls these callbacks and draws
// what they return.
//
// A view is one of four kinds, decided by the first data callback it sets:
//   1. summary view: `Body` or `Summary` (Body wins); a scrolling text;
//   2. tree view: `Tree`; pre-rendered lines with a cursor;
//   3. dynamic view: `Dynamic`; a table whose columns come with the rows;
//   4. table view: `Fetch`; a table of the fixed `Columns` filled from JSON.
// Every view sets at least one of them.
//
// Threads. Callbacks marked "loop" run on the shell's loop thread and must
// return at once (a callback that would send over the network hands the send
// to a background task of its own and returns); the loop never waits on a
// lock, so a callback that needs a busy lock gives up after a short try.
// Callbacks marked "background" run on the shell's command pool, possibly
// several at once and at the same time as loop callbacks of the same view: a
// view guards what they share with its own lock.
//
// The row. Row callbacks get the current row of the active view:
//   - tree view: { the `Key` of the item under the cursor } (empty when the
//     cursor is on no item or the item's Key is empty);
//   - dynamic view: the whole source row as `Dynamic` returned it (all cells,
//     also those scrolled out of sight);
//   - table view: the cells of the selected row as shown, in column order;
//   - summary view: always empty.
// Views therefore put the row key first. Every row callback is skipped when
// the row is empty, except `RowAction::Form` and the tabbed `DetailEdit`.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "components/key.hpp"
#include "internal/tui/action_form.hpp"
#include "internal/tui/form.hpp"
#include "internal/tui/graph.hpp"
#include "internal/tui/preset_editor.hpp"
#include "internal/tui/theme.hpp"
#include "rt/chan.hpp"
#include "rt/error.hpp"

namespace shell {

/// The current row handed to row callbacks (see above).
using Row = std::vector<std::string>;

/// A table column. `Field` is the JSON key of the cell in a row object of a
/// table view (unused by dynamic views and detail tabs); `Width` in cells.
struct Column {
  std::string Title;
  std::string Field;
  int Width = 0;
};

/// One label/value line of a summary or detail.
struct SummaryItem {
  std::string Label;
  std::string Value;
};

/// Builds the drawn lines of a tree's rows on demand. A view with many rows
/// hands one to its items instead of building every line at load, and the
/// shell asks it for a row's line only when it draws that row (on the loop,
/// so `Line` must be quick and read nothing but what the source holds: its
/// own copies of the records, widths and styles, never the store). The line
/// is what the view would have built at load.
class LineSource {
 public:
  virtual ~LineSource() = default;
  /// The line of row `n` (an item's `LineRow`).
  virtual std::string Line(std::size_t n) const = 0;
};

/// One line of a tree view.
struct TreeItem {
  /// The line as drawn, with the colours the view chose; for an item with
  /// `Lines`, empty until the line is built (see `drawnLine`).
  std::string Line;
  /// The same text without colours; the filter matches it.
  std::string Plain;
  /// The row key handed to row callbacks; empty for lines that are not rows.
  std::string Key;
  /// The inspect value of this line; empty: no inspect jump.
  std::string Ref;
  /// The cursor stops only on selectable lines; a filter shows only them.
  bool Selectable = false;
  /// Set: the line is built by `Lines->Line(LineRow)` when first needed.
  std::shared_ptr<const LineSource> Lines;
  std::size_t LineRow = 0;
};

/// The line of an item as drawn: `Line`, built first from the item's source
/// and kept in it when it has one (so the next frame finds it built).
const std::string& drawnLine(TreeItem& item);
/// The same for an item that cannot keep it: built anew on every call.
std::string lineOf(const TreeItem& item);

/// One table of a tabbed detail pane.
struct DetailTab {
  std::string Title;
  std::vector<Column> Columns;
  std::vector<Row> Rows;
};

/// The key of a row action or row view: a `components::Binding` (one or more
/// keys, the key text and description the help shows), or for short the
/// name of one key ("R", "ctrl+d"), described by the record's `Help`.
struct ActionKey : components::Binding {
  ActionKey() = default;
  ActionKey(const char* name) : ActionKey(std::string(name)) {}
  ActionKey(std::string name) : components::Binding{.keys = {name}, .helpKey = name} {}
  ActionKey(components::Binding b) : components::Binding(std::move(b)) {}
};

/// The binding the shell matches and the help draws: `key` with `help` as
/// its description when it has none, and its keys joined by " / " as its
/// key text when it has none.
components::Binding actionBinding(const ActionKey& key, const std::string& help);

/// A key-bound action on the row: `Form` (loop) is called with the current
/// row, also when it is empty, and returns the dialog to open or null. Null
/// for a non-empty row gives the notice "<key> is for another row: <help>".
struct RowAction {
  ActionKey Key;
  std::string Help;  ///< shown in the help overlay and the notice
  std::function<std::shared_ptr<tui::ActionForm>(const Row&)> Form;
  components::Binding binding() const { return actionBinding(Key, Help); }
};

/// A key-bound text pane of the row (logs, dumps), read in the detail pane.
struct RowView {
  ActionKey Key;
  std::string Help;
  /// Loop, optional: the pane's title; "" means the pane does not apply to
  /// this row (the "is for another row" notice). Absent: the view's Name.
  std::function<std::string(const Row&)> Title;
  /// Background: the pane's content; no pane opens without it.
  std::function<rt::Result<std::string>(const Row&)> Text;
  /// Background, in place of Text: a text fetched in steps. It reports its
  /// progress on the handle ("task 2 of 5…", drawn in place of "loading…")
  /// and stops once the handle reads closed: the pane closed or refetched.
  std::function<rt::Result<std::string>(const Row&, const tui::progressHandle&)> TextSteps;
  /// The pane opens scrolled to its end.
  bool Tail = false;
  components::Binding binding() const { return actionBinding(Key, Help); }
};

/// The inspect jump: "i" sends the row's inspect value to the view whose
/// `Key` equals `Target`.
struct InspectAction {
  std::string Target;
};

/// A choice in a chooser dialog.
struct Option {
  std::string Label;
  std::string Value;
};

/// The sort choice in force, handed to a view's `SortSpec::Apply`.
struct SortState {
  int Tab = 0;           ///< the inner tab the choice belongs to
  std::string Name;      ///< the chosen column's name
  int Col = 0;           ///< its index in the sort columns
  bool Desc = false;     ///< descending
  std::vector<char> Keys;  ///< hot-key letter per sort column, 0 for none; never 'p'
  bool ShowKeys = true;
};

/// Delegated sorting of a tree or dynamic view: the view sorts its own rows
/// on its next load; the shell keeps the user's choice per view and tab.
struct SortSpec {
  /// The sort column names when `TabColumns` is absent.
  std::vector<std::string> Columns;
  /// Loop, optional: the view's current inner tab (0 when absent).
  std::function<int()> Tab;
  /// Loop, optional: the sort column names of a tab.
  std::function<std::vector<std::string>(int tab)> TabColumns;
  /// Loop, optional: the choice in force, when the views are installed,
  /// before each load and after each change.
  std::function<void(const SortState&)> Apply;
};

/// The columns and rows of a dynamic view. A row shorter than the columns
/// leaves the rest empty.
struct DynamicData {
  std::vector<Column> Columns;
  std::vector<Row> Rows;
};

/// Background: the JSON document of a table view.
using Fetcher = std::function<rt::Result<std::string>()>;
/// Background: the label/value lines of a summary view.
using SummaryFetcher = std::function<rt::Result<std::vector<SummaryItem>>()>;
/// Background: the columns and rows of a dynamic view.
using DynamicFetcher = std::function<rt::Result<DynamicData>()>;
/// Background: key → label/value lines of a detail pane.
using DetailFetcher = std::function<rt::Result<std::vector<SummaryItem>>(const std::string& key)>;
/// Background: key → the tables of a tabbed detail pane.
using DetailTabsFetcher = std::function<rt::Result<std::vector<DetailTab>>(const std::string& key)>;

/// One view. Fields in declaration order; all callbacks optional unless the
/// kind needs them.
struct Resource {
  /// Tab text ("%d %s"), panel title, detail titles; the palette matches
  /// names by prefix, lower-cased.
  std::string Name;
  /// Unique identifier: the palette's exact name, an inspect `Target`.
  std::string Key;
  /// Table views: the JSON key whose value is the array of row objects.
  std::string Envelope;
  /// Table views: the columns (titles upper-cased, widths in cells), also
  /// the local sort columns. Other kinds use them only to find `KeyField`.
  std::vector<Column> Columns;
  /// Table views, background: the JSON document.
  Fetcher Fetch;
  /// Dynamic views, background.
  DynamicFetcher Dynamic;
  /// Tree views, background: called with the panel's inner width and height.
  std::function<rt::Result<std::vector<TreeItem>>(int width, int height)> Tree;
  /// A form drawn above the view's table, shared with the view (it fills it
  /// on an inspect jump). `OnSubmit` and `OnFocus` run on the loop.
  std::shared_ptr<tui::Form> Form;
  /// Loop, several times per frame, must be cheap: a status text above the
  /// body; "" hides it.
  std::function<std::string()> Status;
  /// Loop, optional, as cheap as `Status`: the status in at most `lines`
  /// lines, asked instead of cutting `Status` when a panel is too low for
  /// the whole block (the view folds what it lists rather than lose its
  /// last lines).
  std::function<std::string(int lines)> StatusFit;
  /// The `Field` of the column whose cell in the selected row is the key of
  /// `Detail`, `DetailText`, `DetailTabs` and the inspect value.
  std::string KeyField;
  /// Background: key → label/value lines for the detail pane.
  DetailFetcher Detail;
  /// Background: key → text for the detail pane.
  std::function<rt::Result<std::string>(const std::string& key)> DetailText;
  /// Background: key → tabbed tables for the detail pane.
  DetailTabsFetcher DetailTabs;
  /// Background: the row's detail as label/value lines.
  std::function<rt::Result<std::vector<SummaryItem>>(const Row&)> RowDetail;
  /// Background: the row's detail as text.
  std::function<rt::Result<std::string>(const Row&)> RowDetailText;
  /// Loop: a graph for the row, opened full-panel, and asked again with the
  /// same row on every refresh signal while open. A failure or null falls
  /// back to the other detail sources.
  std::function<rt::Result<std::shared_ptr<tui::Graph>>(const Row&)> RowGraph;
  /// Summary views, background.
  SummaryFetcher Summary;
  /// Summary views, background: the whole body for the panel's inner width,
  /// shown as returned.
  std::function<rt::Result<std::string>(int width)> Body;
  /// The view follows the live feed (silent reloads on refresh and tick).
  bool Live = false;
  /// Loop, every frame: whether the view has its data. Absent: ready.
  std::function<bool()> Ready;
  /// The inspect jump from this view.
  std::optional<InspectAction> Inspect;
  /// Loop: on the target of an inspect jump, with the inspect value, before
  /// it becomes active and loads.
  std::function<void(const std::string& value)> Param;
  /// Loop: "enter" on a non-empty row; true: the view handled it (the shell
  /// reloads silently), false: the detail opens.
  std::function<bool(const Row&)> OnToggleRow;
  /// Loop: "c" in normal focus; no reload follows.
  std::function<void()> OnContinue;
  /// Loop: "]" (+1) and "[" (-1); the view cycles its own inner tabs.
  std::function<void(int step)> OnCycleTab;
  /// Loop: "x" in normal focus; no reload follows.
  std::function<void()> OnCancel;
  /// Loop: "o" (all false) or "a" (all true): the editor to open, or null.
  /// In normal focus with "" and the current row; in a tabbed detail with the
  /// tab's title and its selected row (possibly empty).
  std::function<std::shared_ptr<tui::PresetEditor>(const std::string& tab, const Row& row, bool all)> DetailEdit;
  /// Key-bound row actions.
  std::vector<RowAction> Actions;
  /// Loop, dynamic views: a stable identity of a row, to keep the selection
  /// across reloads.
  std::function<std::string(const Row&)> RowID;
  /// Key-bound text panes of the row.
  std::vector<RowView> Views;
  /// Loop: "p" on a non-empty row; true: something was (un)pinned and the
  /// shell reloads silently. Once set, "p" never reaches navigation.
  std::function<bool(const Row&)> OnPin;
  /// Delegated sorting of a tree or dynamic view (table views are sorted by
  /// the shell by their column titles; summary views are not sorted).
  std::optional<SortSpec> Sort;
};

/// The live side's tenant and cluster service. Its operations run in the
/// background.
class Switcher {
 public:
  virtual ~Switcher() = default;
  /// Rebinds the live side to the tenant and cluster and returns the views
  /// for them (possibly the same list).
  virtual std::vector<Resource> Bind(const std::string& tenant, const std::string& cluster) = 0;
  /// The clusters of a tenant: `Value` the cluster id, `Label` what the
  /// dialog shows.
  virtual rt::Result<std::vector<Option>> Clusters(const std::string& tenant) = 0;
  /// The tenant names.
  virtual rt::Result<std::vector<std::string>> Tenants() = 0;
};

/// The refresh signal: a queue of capacity 1 that the live side sends on
/// without blocking; each signal reloads the active live view silently.
using RefreshQueue = rt::Chan<std::monostate>;

/// The configured contexts and the current context name.
struct Contexts {
  std::vector<Option> Options;
  std::string Current;
};

class App;

/// Applied to a new App before its loop starts, in the order given; again
/// after every rebuild for a theme change.
using RunOption = std::function<void(App&)>;

/// Live mode: each signal reloads the active live view silently; a 1-second
/// live tick replaces the 5-second poll.
RunOption WithRefresh(std::shared_ptr<RefreshQueue> refresh);
/// Loop, on frames that show it: the loading screen's text; "" falls back to
/// "Loading live data … %d/%d views  %d%%".
RunOption WithLoadStatus(std::function<std::string()> loadStatus);
/// Loop, every frame: the header's "Feed: " line; "" hides it.
RunOption WithConnection(std::function<std::string()> conn);
/// Called with the new theme between two runs of the loop.
RunOption WithThemeChange(std::function<void(const tui::Theme&)> onThemeChange);
/// Loop: the context dialog and the palette's "ctx" commands.
RunOption WithContexts(std::function<Contexts()> contexts);
/// Loop: the header's "Focus:" entry and "P" to clear the pins.
RunOption WithPins(std::function<std::string()> pinLabel, std::function<void()> clearPins);
/// Loop: "_" toggles internal names; a non-empty label shows as "Internal:".
RunOption WithInternal(std::function<void()> toggleInternal, std::function<std::string()> internalLabel);
/// Loop: the shell's debug lines.
RunOption WithDebug(std::function<void(const std::string&)> dbg);

/// Runs the shell over `resources` (at least one) until the user quits (an
/// empty name), asks for another configured context (its name: the caller
/// starts over with it), or the terminal program fails (its error). A theme
/// change rebuilds the application over the same views and carries on.
/// `context`, `cluster`, `tenant` and `user` are shown in the header.
rt::Result<std::string> Run(std::vector<Resource> resources, std::shared_ptr<Switcher> switcher,
                            std::vector<RunOption> options, std::string context, std::string cluster,
                            std::string tenant, std::string user);

}  // namespace shell
