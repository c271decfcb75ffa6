#pragma once
// The skeleton of the live tree views: a view declares its tabs, the store
// fields it owns and a pure status function; `tabbedResource` turns that
// declaration into the view's record and owns the plumbing every such view
// needs: the cached frame the loop draws from, the one non-waiting try of
// the store lock per frame, tab cycling, the sort tab, the row-index swap
// and `Ready`.
//
// Threads.
//   - Loop (`Ready`, `Status`, `OnCycleTab`, `Sort.Tab`, `Sort.TabColumns`,
//     `Sort.Apply`, `edit`): never waits on the store lock. `Ready` runs for
//     every view on every frame and makes that frame's one try; everything
//     else reads the cached frame. A busy store shows the last frame's values.
//     A tab step moves the cached frame at once; a busy store gets it written
//     by the next try or load (live::wsStore::tryEdit): never dropped.
//   - Background (`Tree`): the load applies what the loop left pending, reads
//     the view's fields, builds the rows, swaps the row index in, then
//     computes the costly status parts (`notes`: charts, summaries) and hands
//     them to the cached frame.
//
// A view without tabs declares no `tab` field and one tab; a view whose tabs
// come from the data (one per registry) declares one tab for all of them and
// has its load name them (`loadNotes::tabs`).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/live/values.hpp"
#include "internal/shell/view.hpp"

namespace live {
class wsStore;
using rowIndex = std::unordered_map<std::string, Value>;
}  // namespace live

namespace views {

/// What a load computed for the status block, off the loop: texts by name
/// ("charts", "summary"), lists by name, and the tab titles when they come
/// from the data. `tab` is the tab the load built.
struct loadNotes {
  int tab = 0;
  std::map<std::string, std::string, std::less<>> text;
  std::map<std::string, std::vector<std::string>, std::less<>> lists;
  std::vector<std::string> tabs;

  /// The text of that name; "" when the load set none.
  const std::string& textOf(std::string_view name) const;
  /// The list of that name; empty when the load set none.
  const std::vector<std::string>& listOf(std::string_view name) const;
};

/// What the status function and the sort columns are handed: the view's
/// fields as the last try of the store lock found them, and what the last
/// load computed. Width and height are 0 before the first load.
struct tabFrame {
  int tab = 0;
  int width = 0;
  int height = 0;
  /// The declared focus fields, in their order ("" when unset); always one
  /// per declared field.
  std::vector<std::string> focus;
  /// The store has had a snapshot update since the last rebind.
  bool ready = false;
  /// The tab titles: the load's when it named them, else the declared ones.
  std::vector<std::string> tabs;
  /// The sort choice of the current tab (first column, ascending, no key
  /// letters when none was made).
  shell::SortState sort;
  /// What the newest load computed (never null).
  std::shared_ptr<const loadNotes> notes;
};

/// Whether a status block of `lines` lines leaves the rule under it and two
/// rows of the tree in the pane the last load saw (true before any load):
/// a status that would not drops its charts.
bool statusLeavesRows(const tabFrame& f, int lines);

/// What a row builder is handed (background).
struct tabLoad {
  int tab = 0;
  int width = 0;
  int height = 0;
  std::vector<std::string> focus;
  shell::SortState sort;
  /// The index the last build replaced, its records dropped, when the view
  /// declares a spare: refill its entries rather than allocate anew. Null
  /// otherwise.
  live::rowIndex* spare = nullptr;
};

/// The drawn lines of a tab's rows, built only for the rows the shell draws
/// (shell::LineSource): a row builder that would build thousands of lines
/// keeps its sorted rows here with the function that draws one, and points
/// each item at its row (`Lines`, `LineRow`). `draw` runs on the loop: it
/// reads only the row and what it captured at load (widths, styles), never
/// the store, so a line drawn late is the line the load would have built.
template <class R>
class rowLines final : public shell::LineSource {
 public:
  rowLines(std::vector<R> rows, std::function<std::string(const R&)> draw)
      : rows_(std::move(rows)), draw_(std::move(draw)) {}
  std::string Line(std::size_t n) const override { return n < rows_.size() ? draw_(rows_[n]) : std::string(); }
  const std::vector<R>& rows() const { return rows_; }

 private:
  std::vector<R> rows_;
  std::function<std::string(const R&)> draw_;
};

/// One tab. `rows` is required; the rest may be left empty.
struct tabDef {
  std::string title;
  /// Background: the rows of the tab; records go in `index` by row key.
  /// May put texts in `notes` that it computes anyway (a roll-up).
  std::function<std::vector<shell::TreeItem>(live::wsStore& s, const tabLoad& at, live::rowIndex& index,
                                             loadNotes& notes)>
      rows;
  /// Loop: the sortable column names (none: the tab does not sort).
  std::function<std::vector<std::string>(const tabFrame& f)> sortColumns;
  /// Loop, pure: the header lines of the tab, for the status function to place.
  std::function<std::string(const tabFrame& f)> header;
};

/// The store fields a view owns; each may be null.
struct ownedFields {
  int live::wsStore::* tab = nullptr;       ///< null: the view has one tab
  live::rowIndex live::wsStore::* index = nullptr;  ///< null: the view publishes no row index
  int live::wsStore::* width = nullptr;     ///< the load's pane width is written here
  int live::wsStore::* height = nullptr;    ///< and its height here
  std::vector<std::string live::wsStore::*> focus;  ///< read into the frame, in this order
  live::rowIndex live::wsStore::* spare = nullptr;  ///< see tabLoad::spare
};

/// A tabbed live view.
struct tabbedDef {
  /// The sort slot's name in the store ("brokers").
  std::string sortName;
  std::vector<tabDef> tabs;
  ownedFields fields;
  /// One sort choice for every tab (kept as tab 0); the shell is told no tab.
  bool oneSort = false;
  /// Background, after the rows: the costly parts of the status block.
  std::function<void(live::wsStore& s, const tabLoad& at, loadNotes& notes)> notes;
  /// Loop, under the store lock (cheap: a lookup): whether the view has its
  /// data. Absent: the store has had a snapshot update since the last rebind.
  std::function<bool(live::wsStore& s)> readyLocked;
  /// Loop, pure: the status block of a frame.
  std::function<std::string(const tabFrame& f)> status;

  /// The declaration of tab `i` (the last one for a tab past the declared:
  /// tabs named by the data share one declaration).
  const tabDef& tabAt(int i) const;
};

/// The view's record: `Tree`, `Status`, `Ready`, `OnCycleTab` and `Sort`
/// are filled from `def`; set the rest (Name, Key, details, actions) on the
/// returned record. `Sort.Apply` also stores the choice for the loads.
shell::Resource tabbedResource(const std::shared_ptr<live::wsStore>& s, tabbedDef def);

/// The same skeleton for a view that needs to reach it after building the
/// record (an Enter toggle, a pin): the `edit` of the returned handle runs a
/// change of the view's store fields on the loop without waiting.
class tabbedView {
 public:
  tabbedView(std::shared_ptr<live::wsStore> s, tabbedDef def);
  /// The record, as tabbedResource gives it.
  shell::Resource resource() const;
  /// Loop: runs `fn` under the store lock if a try gets it, else keeps it
  /// for whoever takes the lock next (live::wsStore::tryEdit: in order,
  /// never dropped); then sends the refresh signal.
  void edit(std::function<void(live::wsStore&)> fn) const;
  /// Loop: the cached frame (no lock try).
  tabFrame frame() const;

  struct state;

 private:
  std::shared_ptr<state> st_;
};

// Direct forms for callers off the loop (tests, text dumps): they wait for
// the store lock and compute everything now.

/// The view's tab as the store has it.
int tabIndexNow(live::wsStore& s, const tabbedDef& def);
/// Steps the tab, clamped to the declared tabs (or to `count` when given),
/// then sends the refresh signal.
void cycleTabNow(live::wsStore& s, const tabbedDef& def, int step, std::optional<int> count = std::nullopt);
/// The status block from the store as it is, its notes computed now for the
/// pane the last load saw.
std::string statusNow(live::wsStore& s, const tabbedDef& def);
/// One load: publishes the row index and returns the rows; with `notes`,
/// also runs the view's `notes` into it (without, the rows alone).
std::vector<shell::TreeItem> loadNow(live::wsStore& s, const tabbedDef& def, int width, int height,
                                     loadNotes* notes = nullptr);

}  // namespace views
