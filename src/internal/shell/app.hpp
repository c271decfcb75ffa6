#pragma once
// The application: one record that holds every piece of the shell's state,
// run by the program loop. Init, Update and View are called one at a time on
// the loop thread and every field is read and written only there; the shell
// takes no lock. Slow work (loads, detail and text fetches, switcher calls,
// action submits, the refresh listener) runs as commands on copies taken on
// the loop and reports back by message, tagged with the epoch in force when
// it started (and, for loads, detail fetches, action forms and text panes, a
// sequence number). A view has one load in flight at a time; reloads asked
// for meanwhile start one more when it ends.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/help.hpp"
#include "components/table.hpp"
#include "components/textinput.hpp"
#include "components/viewport.hpp"
#include "internal/shell/keys.hpp"
#include "internal/shell/view.hpp"
#include "internal/tui/action_form.hpp"
#include "internal/tui/graph.hpp"
#include "tea/commands.hpp"
#include "tea/program.hpp"

namespace shell {

/// Who has the keys.
enum focusKind : int {
  focusNormal = 0,
  focusPalette = 1,
  focusFilter = 2,
  focusDetail = 3,
  focusDialog = 4,
  focusForm = 5,
  focusMultiSelect = 6,
  focusPresetEditor = 7,
  focusGraph = 8,
  focusActionForm = 9,
  focusHelp = 10,
};

/// The header's context values.
struct Meta {
  std::string Context;
  std::string ClusterID;
  std::string TenantID;
  std::string User;
};

/// A user's sort choice for one view and inner tab.
struct sortChoice {
  std::string name;
  bool desc = false;
};

/// The shell's state of one view.
struct viewState {
  /// The table shown by table and dynamic views (rows sorted and filtered).
  components::Table table;
  /// A table view's rows as loaded.
  std::vector<Row> rows;
  /// A summary view's text.
  components::Viewport viewport;
  bool loaded = false;
  /// A load that shows "loading…" is under way.
  bool loading = false;
  /// The number of the view's load in flight, 0 when none: a view has one
  /// load at a time, so a build slower than the reload rate never piles up.
  std::int64_t inFlight = 0;
  /// Loads asked for while one was in flight: one more starts when it ends
  /// (silent unless one of them was visible).
  bool dirty = false;
  bool dirtySilent = true;
  /// The number of the load whose result is shown; an older one is dropped.
  std::int64_t shownSeq = 0;
  /// The error of the last failed load that was not silent.
  std::optional<rt::Error> err;
  std::vector<TreeItem> tree;
  std::vector<int> treeVis;
  int treeCursor = 0;
  int treeTop = 0;
  std::vector<Column> dynCols;
  std::vector<Row> dynRows;
  int colStart = 0;
  std::vector<int> dynVis;
  std::map<int, sortChoice> sorts;
};

/// An open row text pane (logs, dumps) inside the detail pane.
struct textPane {
  RowView view;
  Row row;
  std::int64_t seq = 0;
  std::vector<std::string> lines;
  int dropped = 0;
  std::string filter;
  bool editing = false;
  /// The progress of the current fetch of a stepped text (RowView::TextSteps);
  /// replaced by every fetch, so an older fetch reads closed.
  std::shared_ptr<tui::workProgress> progress;
};

/// The detail pane.
struct detailState {
  std::string title;
  components::Viewport viewport;
  /// The number of the pane's latest detail fetch; 0 once the pane closed,
  /// so that no late result lands in it.
  std::int64_t seq = 0;
  bool loading = false;
  std::optional<rt::Error> err;
  bool tabbed = false;
  std::vector<DetailTab> tabs;
  std::vector<components::Table> tables;
  int activeTab = 0;
  bool fromRow = false;
  std::optional<textPane> text;

  /// One table per tab, in the current theme's table styles.
  void buildTables();
};

enum dialogKind : int { dialogNone = 0, dialogCluster = 1, dialogTenant = 2, dialogTheme = 3, dialogContext = 4 };

/// A chooser dialog (cluster, tenant, theme, context).
struct dialogState {
  dialogKind kind = dialogNone;
  std::string title;
  std::vector<Option> options;
  int cursor = 0;
  bool loading = false;
  std::optional<rt::Error> err;
};

/// The filter: one query for the whole shell.
struct searchState {
  std::string query;
  components::TextInput input;
};

// Messages from commands and timers.
struct dataLoadedMsg {
  std::int64_t epoch = 0;
  int index = 0;
  /// The load it answers (App::loadSeq).
  std::int64_t seq = 0;
  std::vector<Row> rows;
  std::optional<rt::Error> err;
  bool silent = false;
};
struct treeLoadedMsg {
  std::int64_t epoch = 0;
  int index = 0;
  /// The load it answers (App::loadSeq).
  std::int64_t seq = 0;
  std::vector<TreeItem> items;
  std::optional<rt::Error> err;
  bool silent = false;
};
struct summaryLoadedMsg {
  std::int64_t epoch = 0;
  int index = 0;
  /// The load it answers (App::loadSeq).
  std::int64_t seq = 0;
  std::vector<SummaryItem> items;
  std::string content;
  std::optional<rt::Error> err;
  bool silent = false;
};
struct dynamicLoadedMsg {
  std::int64_t epoch = 0;
  int index = 0;
  /// The load it answers (App::loadSeq).
  std::int64_t seq = 0;
  std::vector<Column> cols;
  std::vector<Row> rows;
  std::optional<rt::Error> err;
  bool silent = false;
};
struct detailLoadedMsg {
  std::int64_t epoch = 0;
  /// The detail fetch it answers (see detailState::seq).
  std::int64_t seq = 0;
  /// Text as the view returned it; styled on the loop, never in the
  /// background (a theme swap between two runs rebuilds the styles).
  std::string content;
  /// Label/value lines instead of `content`.
  std::optional<std::vector<SummaryItem>> items;
  std::vector<DetailTab> tabs;
  std::optional<rt::Error> err;
};
struct textLoadedMsg {
  std::int64_t epoch = 0;
  std::int64_t seq = 0;
  std::string text;
  std::optional<rt::Error> err;
};
struct dialogLoadedMsg {
  dialogKind kind = dialogNone;
  std::vector<Option> options;
  std::optional<rt::Error> err;
};
struct switchClustersMsg {
  std::string tenant;
  std::vector<Option> options;
  std::optional<rt::Error> err;
};
struct resourcesBoundMsg {
  std::int64_t epoch = 0;
  std::string tenant;
  std::string cluster;
  std::vector<Resource> resources;
};
using tui::actionDoneMsg;
struct flashClearMsg {
  std::int64_t id = 0;
};
struct refreshMsg {};
struct tickMsg {};
struct wsTickMsg {};

/// How long a notice stays, and the two reload ticks.
inline constexpr auto kFlashFor = std::chrono::seconds(6);
inline constexpr auto kPollEvery = std::chrono::seconds(5);
inline constexpr auto kLiveTickEvery = std::chrono::seconds(1);

/// One line of the help overlay and a titled group of them.
struct helpEntry {
  std::string keys;
  std::string desc;
  friend bool operator==(const helpEntry&, const helpEntry&) = default;
};
struct helpSection {
  std::string title;
  std::vector<helpEntry> entries;
};

/// The last `n` lines of a text (line breaks at its end removed) and how
/// many came before them.
std::pair<std::vector<std::string>, int> tailLines(std::string_view text, int n);
/// A text pane keeps at most this many lines.
inline constexpr int kTextPaneLines = 5000;

class App : public tea::Model {
 public:
  App(std::vector<Resource> resources, std::shared_ptr<Switcher> switcher, Meta meta);

  // The model.
  tea::Cmd Init() override;
  tea::Cmd Update(const tea::Msg& msg) override;
  std::string View() override;

  // Views and loading.
  void setResources(std::vector<Resource> list);
  void setActiveFocus(int i);
  tea::Cmd switchTo(int i);
  /// Loads the view, or marks it for one more load when one is in flight.
  tea::Cmd loadCmd(int i, bool silent);
  /// The end of a view's load `seq`: whether the result is the newest one to
  /// show, and the coalesced load to start next (if any).
  std::pair<bool, tea::Cmd> loadEnded(std::int64_t ep, int i, std::int64_t seq);
  /// Marks the view loading and loads it with "loading…".
  tea::Cmd loadVisible(int i);
  tea::Cmd listenRefresh() const;
  static tea::Cmd tickCmd();
  static tea::Cmd wsTickCmd();
  tea::Cmd setFlash(std::string text, bool error);
  tea::Cmd updateActionForm(const tea::KeyMsg& key);
  /// Opens an action form: it gets the next submission number.
  void openActionForm(std::shared_ptr<tui::ActionForm> form);
  tea::Cmd actionDone(const actionDoneMsg& m);
  void debugf(const std::string& line) const;

  // Shared questions.
  int innerWidth() const;
  int innerHeight();
  int bodyHeight();
  bool isSummary(int i) const;
  bool isTree(int i) const;
  bool isDynamic(int i) const;
  bool viewReady(int i);
  bool liveRefreshable() const;
  void openHelp();
  bool validView(int i) const { return i >= 0 && i < static_cast<int>(views.size()); }

  // Layout.
  std::string headerView();
  std::string contextBlock();
  std::string searchView();
  std::string panelTitle();
  std::string panel(const std::string& title, const std::string& body);
  std::string bodyView();
  std::string formBodyView();
  std::string detailView();
  std::string detailTabsView();
  std::string dialogView();
  std::string multiPopupView();
  std::string progressView();
  std::string footerView();
  std::pair<int, int> loadProgress();
  void resizeTables();
  void sizeDetailTables(int w, int h);
  /// The active view's status ("" when absent), asked once per frame.
  std::string activeStatus();
  /// The status as the body draws it: from 80x20 on, no taller than leaves
  /// a table or tree under it its header and two rows.
  std::string fittedStatus();

  // Keys in normal focus, the palette and the mouse.
  tea::Cmd updateNormal(const tea::KeyMsg& key);
  tea::Cmd updatePalette(const tea::KeyMsg& key);
  tea::Cmd runPaletteCommand(const std::string& text);
  std::pair<tea::Cmd, bool> resultNavKeyExtras(const tea::KeyMsg& key);
  std::pair<tea::Cmd, bool> resultNavKey(const tea::KeyMsg& key);
  Row currentDetailRow();
  void wheel(int delta);
  int graphHit(int x, int y) const;
  tea::Cmd notThisRow(const std::string& key, const std::string& help);

  // Filter, trees and dynamic tables.
  void applyFilter(int i);
  tea::Cmd updateSearch(const tea::KeyMsg& key);
  void clearSearch();
  void rebuildTreeVis(int i);
  bool treeNavKey(const tea::KeyMsg& key);
  bool treeStep(int i, int dir);
  int treeWindowTop(int i, int lines);
  bool treeMove(int i, int dir, int lines);
  int treeHeight();
  std::string treeView(int lines);
  std::pair<std::vector<Column>, std::vector<int>> visibleDynCols(int i);
  static int dynScrollMax(int ncols);
  void rebuildDynamic(int i);
  bool columnPage(const tea::KeyMsg& key);
  std::string dynSelectedID(int i);
  void dynSelect(int i, const std::string& id);

  // Sorting.
  int sortTab(int i);
  std::vector<std::string> sortColumns(int i);
  std::pair<int, bool> sortChoiceFor(int i);
  void setSortChoice(int i, int col, bool desc);
  SortState sortState(int i);
  void pushSort(int i);
  std::pair<tea::Cmd, bool> capitalSort(const tea::KeyMsg& key);
  tea::Cmd changeSort(const std::string& key);
  tea::Cmd sortBy(int col);
  tea::Cmd applySort();
  int sortColumnForKey(char letter);
  void tableSortTitles(int i);
  std::string sortLabel(int i);
  std::string sortedTableHeader(int i, const components::Table& table);

  // The parts that open from a row or the palette (detail pane, dialogs,
  // forms, graph view, help overlay).
  // Detail pane and inspect.
  tea::Cmd openDetail();
  tea::Cmd rowDetailCmd(const Row& row);
  tea::Cmd keyedDetailCmd(const std::string& key);
  void detailLoaded(const detailLoadedMsg& m);
  tea::Cmd closeDetail();
  tea::Cmd updateDetail(const tea::KeyMsg& key);
  tea::Cmd inspectRow();
  /// The editor takes the keys; closing it returns to the focus of now.
  void openPresetEditor(std::shared_ptr<tui::PresetEditor> editor);

  // Row text panes.
  tea::Cmd openRowView(const RowView& rv);
  std::pair<tea::Cmd, bool> updateTextPane(const tea::KeyMsg& key);
  tea::Cmd fetchText();
  tea::Cmd textLoaded(const textLoadedMsg& m);
  void renderText(bool tail);

  // Dialogs and switching.
  tea::Cmd openDialog(dialogKind kind);
  tea::Cmd updateDialog(const tea::KeyMsg& key);
  tea::Cmd selectDialog();
  void dialogLoaded(const dialogLoadedMsg& m);
  tea::Cmd switchClusters(const switchClustersMsg& m);
  tea::Cmd requestContext(const std::string& name);
  tea::Cmd requestTheme(const std::string& name);
  tea::Cmd applySwitch(const std::string& tenant, const std::string& cluster);
  tea::Cmd applyBound(const resourcesBoundMsg& m);

  // Forms, the multi-select popup and the preset editor.
  tea::Cmd updateForm(const tea::KeyMsg& key);
  tea::Cmd runActiveForm();
  tea::Cmd updateMultiPopup(const tea::KeyMsg& key);
  tea::Cmd updatePresetEditor(const tea::KeyMsg& key);

  // Graph and flow views.
  bool updateGraph(const tea::KeyMsg& key);
  std::string graphView();
  std::string flowView();
  void refreshGraph();
  void closeGraph();

  // Help overlay.
  tea::Cmd updateHelp(const tea::KeyMsg& key);
  std::vector<helpSection> helpSections();
  std::string helpView();

  // Fields (see the class comment: loop thread only).
  std::vector<Resource> resources;
  Meta meta;
  std::vector<viewState> views;
  int active = 0;
  int width = 0;
  int height = 0;
  focusKind focus = focusNormal;
  components::TextInput palette;
  detailState detail;
  dialogState dialog;
  searchState search;
  std::shared_ptr<Switcher> switcher;
  tui::Field* popup = nullptr;
  std::int64_t epoch = 0;
  /// Numbers every load of every view, across epochs.
  std::int64_t loadSeq = 0;
  std::shared_ptr<tui::PresetEditor> presetEditor;
  /// Where the keys go when the preset editor closes.
  focusKind presetReturn = focusDetail;
  std::shared_ptr<tui::ActionForm> actionForm;
  focusKind helpReturn = focusNormal;
  /// First line of the help overlay shown when it is taller than the panel.
  int helpTop = 0;
  std::function<std::string()> pinLabel;
  std::function<void()> clearPins;
  std::function<void()> toggleInternal;
  std::function<std::string()> internalLabel;
  std::string flash;
  std::int64_t textSeq = 0;
  /// Numbers the detail fetches, so that only the latest one is shown.
  std::int64_t detailSeq = 0;
  bool flashErr = false;
  std::int64_t flashID = 0;
  /// Numbers the action forms opened, so a late result finds its own form.
  std::int64_t actionSeq = 0;
  std::function<Contexts()> contexts;
  std::string contextRequest;
  std::string themeRequest;
  std::function<void(const tui::Theme&)> onThemeChange;
  std::shared_ptr<tui::Graph> graph;
  Row graphRow;
  int graphSel = 0;
  tui::graphLayout graphLayout;
  int graphOriginX = 0;
  int graphOriginY = 0;
  int graphOffX = 0;
  int graphOffY = 0;
  bool graphFollow = false;
  /// The last layered graph frame and what it was drawn from: a frame of
  /// the same graph, size, selection, pan and panel is not laid out and
  /// drawn again. Holding the graph keeps its address from being reused.
  struct graphFrameCache {
    std::shared_ptr<tui::Graph> graph;
    int W = 0, H = 0, sel = 0, offX = 0, offY = 0;
    bool follow = false;
    std::vector<std::string> info;
    int offXAfter = 0, offYAfter = 0;
    std::string out;
  } graphCache;
  components::Help help;
  keyMap keys;
  bool quitting = false;
  std::shared_ptr<RefreshQueue> refresh;
  std::function<std::string()> loadStatus;
  std::function<std::string()> conn;
  std::function<void(const std::string&)> dbg;

 private:
  friend struct FrameScope;
  // Values the frame reads several times, asked once per frame: the
  // callbacks may be slow, and their answers must agree within a frame.
  struct frameCache {
    std::vector<std::optional<bool>> ready;
    std::optional<std::string> conn, loadStatus, pinLabel, internalLabel, status;
    std::optional<int> bodyHeight;
  };
  bool inFrame_ = false;
  frameCache frame_;
  std::string cachedText(std::optional<std::string>& slot, const std::function<std::string()>& fn);

 public:
  std::string connText() { return cachedText(frame_.conn, conn); }
  std::string loadStatusText() { return cachedText(frame_.loadStatus, loadStatus); }
  std::string pinLabelText() { return cachedText(frame_.pinLabel, pinLabel); }
  std::string internalLabelText() { return cachedText(frame_.internalLabel, internalLabel); }
};

/// Sets up the loop-side caches of one frame and clears them afterwards.
struct FrameScope {
  explicit FrameScope(App& a);
  ~FrameScope();
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;
  App& app;
};

/// A stable sort of a copy of the rows by the cell at `col` (missing: "").
std::vector<Row> sortRows(const std::vector<Row>& rows, int col, bool desc);
/// Numbers (whole cell, blanks around allowed) by value and before texts;
/// texts by their lower-cased bytes. -1, 0 or 1.
int compareCells(std::string_view a, std::string_view b);

/// A text through the terminal's colours, each line padded to `width` and
/// painted on the theme's background (a reset falls back to it).
std::string paintBackground(const std::string& text, int width);
/// Label/value lines, labels padded to the longest.
std::string renderSummary(const std::vector<SummaryItem>& items);
/// The table with its header replaced by `header` (when not empty) and a
/// scrollbar on its right when it has more rows than it shows.
std::string withScrollbar(const std::string& header, const components::Table& table);
/// One column: a thumb of "█" on a track of "│"; "" when all fits.
std::string scrollbarColumn(int total, int visible, int position, bool headerLine);
/// Table columns for view columns: titles upper-cased, widths kept.
std::vector<components::Column> tableColumns(const std::vector<Column>& columns);

}  // namespace shell
