// The detail pane: what enter opens for a row (a graph, the row's own
// detail, or a detail fetched by the row's key: lines, text or tabbed
// tables), its keys, and the inspect jump to another view.
//
// Every detail fetch carries the epoch and a number of its own; only the
// pane's latest fetch is shown, so stepping quickly through rows never puts
// an older row's detail under a newer row's title, and a result that comes
// after the pane closed is dropped.

#include "internal/shell/app.hpp"
#include "internal/tui/styles.hpp"

namespace shell {

namespace {

// The position of the column whose Field is `field`, or -1.
int keyColumn(const Resource& r) {
  // An empty KeyField returns -1 at once, so a column whose Field is also empty is never taken as
  // the key; otherwise the first column in order with a matching Field wins.
  if (r.KeyField.empty()) return -1;
  for (int i = 0; i < static_cast<int>(r.Columns.size()); ++i) {
    if (r.Columns[static_cast<std::size_t>(i)].Field == r.KeyField) return i;
  }
  return -1;
}

// The cell of the selected table row at the key column, or "".
std::string keyCell(const Resource& r, const viewState& v) {
  const int col = keyColumn(r);
  const Row* row = v.table.SelectedRow();
  // No key column, no selected row, or a row shorter than the column list all give "", which
  // openDetail and inspectRow treat as nothing to fetch or jump to.
  if (col < 0 || !row || col >= static_cast<int>(row->size())) return "";
  return (*row)[static_cast<std::size_t>(col)];
}

// A fresh pane that keeps only the viewport (its size).
detailState freshDetail(const detailState& old) {
  // Every field but the viewport starts from its default, so flags such as fromRow and tabbed,
  // tabs and tables from an earlier pane do not carry over into the new one.
  detailState d;
  d.viewport = old.viewport;
  // Clearing and scrolling to the top keep the previous pane's text and scroll position from
  // showing while the new fetch loads.
  d.viewport.SetContent("");
  d.viewport.GotoTop();
  return d;
}

}  // namespace

// Builds one focused table per tab in the same order as tabs, so tables[i] belongs to tabs[i];
// updateDetail relies on that pairing to send a tab title together with that tab's selected row.
void detailState::buildTables() {
  tables.clear();
  const auto styles = tui::tableStyles();
  for (const auto& tab : tabs) {
    components::Table t;
    t.SetColumns(tableColumns(tab.Columns));
    t.SetRows(tab.Rows);
    t.Focus();
    t.SetStyles(styles);
    tables.push_back(std::move(t));
  }
  // A tab index left from a longer result goes back to the first tab; with no tabs it becomes 0
  // while tables is empty, which updateDetail checks before indexing.
  if (activeTab >= static_cast<int>(tables.size())) activeTab = 0;
}

// Tries three sources in a fixed order and opens the first that applies; when none applies it
// returns nullptr and focus stays where it was.
tea::Cmd App::openDetail() {
  if (!validView(active)) return nullptr;
  const Resource& r = resources[active];
  const Row row = currentDetailRow();
  // 1. A graph of the row, when the view gives one.
  if (r.RowGraph && !row.empty()) {
    auto g = r.RowGraph(row);
    // A failed result or a null graph falls through to the row's own detail instead of stopping
    // here, as the failing-graph test case shows.
    if (g && *g) {
      graph = *g;
      graphRow = row;
      graphSel = 0;
      graphOffX = graphOffY = 0;
      graphFollow = true;
      focus = focusGraph;
      if (graph->OnOpen) {
        // OnOpen runs inside the returned command, not here, so opening the graph only queues its
        // work.
        return [open = graph->OnOpen]() -> tea::Msg {
          open();
          return tea::None();
        };
      }
      return nullptr;
    }
  }
  // 2. The row's own detail.
  if (r.RowDetail || r.RowDetailText) {
    // Once RowDetail or RowDetailText is set, an empty row stops here and the keyed source below
    // is not tried.
    if (row.empty()) return nullptr;
    detail = freshDetail(detail);
    detail.fromRow = true;
    detail.title = r.Name + " record";
    detail.loading = true;
    focus = focusDetail;
    return rowDetailCmd(row);
  }
  // 3. A detail fetched by the key column's cell.
  if ((r.Detail || r.DetailText || r.DetailTabs) && keyColumn(r) >= 0) {
    const std::string key = keyCell(r, views[active]);
    if (key.empty()) return nullptr;
    detail = freshDetail(detail);
    detail.title = r.Name + " · " + key;
    // Only DetailTabs makes the pane tabbed, which matches keyedDetailCmd preferring DetailTabs,
    // then DetailText, then Detail.
    detail.tabbed = static_cast<bool>(r.DetailTabs);
    detail.loading = true;
    focus = focusDetail;
    return keyedDetailCmd(key);
  }
  return nullptr;
}

// The row is captured by value, so the fetch sees the row as it was at this step even if the table
// moves again first; RowDetailText wins when both row sources are set.
tea::Cmd App::rowDetailCmd(const Row& row) {
  if (!validView(active)) return nullptr;
  const Resource& r = resources[active];
  // Each fetch takes the next number from the shared counter and the pane keeps only the latest:
  // stepping t1, t2, t3 gives seqs n, n+1, n+2, and answers carrying n or n+1 are dropped in
  // whatever order they arrive.
  detail.seq = ++detailSeq;
  const std::int64_t ep = epoch, seq = detail.seq;
  if (r.RowDetailText) {
    return [fn = r.RowDetailText, row, ep, seq]() -> tea::Msg {
      detailLoadedMsg m{.epoch = ep, .seq = seq};
      if (auto got = fn(row)) {
        m.content = std::move(*got);
      } else {
        m.err = got.error();
      }
      return m;
    };
  }
  return [fn = r.RowDetail, row, ep, seq]() -> tea::Msg {
    detailLoadedMsg m{.epoch = ep, .seq = seq};
    if (auto got = fn(row)) {
      m.items = std::move(*got);
    } else {
      m.err = got.error();
    }
    return m;
  };
}

tea::Cmd App::keyedDetailCmd(const std::string& key) {
  // resources[active] is indexed without a validView check, so this expects a caller that already
  // made it, as openDetail does.
  const Resource& r = resources[active];
  detail.seq = ++detailSeq;
  const std::int64_t ep = epoch, seq = detail.seq;
  if (r.DetailTabs) {
    return [fn = r.DetailTabs, key, ep, seq]() -> tea::Msg {
      detailLoadedMsg m{.epoch = ep, .seq = seq};
      if (auto got = fn(key)) {
        m.tabs = std::move(*got);
      } else {
        m.err = got.error();
      }
      return m;
    };
  }
  if (r.DetailText) {
    return [fn = r.DetailText, key, ep, seq]() -> tea::Msg {
      detailLoadedMsg m{.epoch = ep, .seq = seq};
      if (auto got = fn(key)) {
        m.content = std::move(*got);
      } else {
        m.err = got.error();
      }
      return m;
    };
  }
  return [fn = r.Detail, key, ep, seq]() -> tea::Msg {
    detailLoadedMsg m{.epoch = ep, .seq = seq};
    if (auto got = fn(key)) {
      m.items = std::move(*got);
    } else {
      m.err = got.error();
    }
    return m;
  };
}

void App::detailLoaded(const detailLoadedMsg& m) {
  // A switch that changed epoch, a closed pane (seq reset to 0) or a newer fetch (seq moved on)
  // each drop the message untouched, so a stale answer neither ends loading nor replaces content.
  if (m.epoch != epoch || m.seq == 0 || m.seq != detail.seq) return;
  detail.loading = false;
  detail.err = m.err;
  // On error the viewport content is left as it was; only err is kept.
  if (m.err) return;
  // The tabbed flag chosen at open, not which field of the message is filled, decides how the
  // result is shown.
  if (detail.tabbed) {
    detail.tabs = m.tabs;
    detail.buildTables();
    resizeTables();
    return;
  }
  // Styling happens here in the loop rather than in the fetch, so an answer arriving after a theme
  // swap still gets the current styles; items, when present, take precedence over content.
  detail.viewport.SetContent(tui::bodyStyle.Render(m.items ? renderSummary(*m.items) : m.content));
  detail.viewport.GotoTop();
}

tea::Cmd App::closeDetail() {
  focus = focusNormal;
  detail.text.reset();
  // A seq of 0 never matches a message's seq in detailLoaded, so a fetch still running when the
  // pane closes is dropped on arrival.
  detail.seq = 0;
  if (validView(active) && resources[active].Live) return loadCmd(active, true);
  return nullptr;
}

void App::openPresetEditor(std::shared_ptr<tui::PresetEditor> editor) {
  // The editor returns to a detail pane only when it was opened from one; from any other focus it
  // returns to the list, so a pane left over from another view is not reopened.
  presetReturn = focus == focusDetail ? focusDetail : focusNormal;
  presetEditor = std::move(editor);
  focus = focusPresetEditor;
}

tea::Cmd App::updateDetail(const tea::KeyMsg& key) {
  const std::string name = key.String();
  // An open text pane sees every key except quit first; only keys it does not take fall through to
  // the handling below.
  if (detail.text && !components::Matches(key, keys.Quit)) {
    if (auto [cmd, taken] = updateTextPane(key); taken) return cmd;
  }
  if (components::Matches(key, keys.Quit)) {
    quitting = true;
    return tea::QuitCmd();
  }
  if (components::Matches(key, keys.Back) || name == "q") return closeDetail();
  // In a row detail, h, l, left and right step to the previous or next row and fetch its detail;
  // every other key scrolls the viewport.
  if (detail.fromRow && validView(active)) {
    const bool up = name == "h" || name == "left";
    const bool down = name == "l" || name == "right";
    if (!up && !down) return detail.viewport.Update(key);
    if (isTree(active)) {
      treeStep(active, up ? -1 : 1);
    } else if (up) {
      views[active].table.MoveUp(1);
    } else {
      views[active].table.MoveDown(1);
    }
    // The title and content stay until the new row's detail arrives.
    const Row row = currentDetailRow();
    // Past the last row the selection stays put and the same row's detail is fetched again, as the
    // stepping test shows.
    if (row.empty()) return nullptr;
    return rowDetailCmd(row);
  }
  if (!detail.tabbed) return detail.viewport.Update(key);
  const int n = static_cast<int>(detail.tables.size());
  if (n == 0) return nullptr;
  // "o" edits the selected row and "a" edits all; DetailEdit is still asked with an empty Row when
  // the active tab has no rows, and a null editor leaves focus on the pane.
  if ((name == "o" || name == "a") && validView(active) && resources[active].DetailEdit) {
    const bool inRange = detail.activeTab >= 0 && detail.activeTab < n;
    const std::string tab = inRange ? detail.tabs[static_cast<std::size_t>(detail.activeTab)].Title : "";
    const Row* sel = inRange ? detail.tables[static_cast<std::size_t>(detail.activeTab)].SelectedRow() : nullptr;
    if (auto ed = resources[active].DetailEdit(tab, sel ? *sel : Row{}, name == "a")) openPresetEditor(std::move(ed));
    return nullptr;
  }
  if (name == "h" || name == "left" || name == "shift+tab") {
    // Adding n before the modulo keeps the index non-negative: with 3 tabs, stepping left from 0
    // gives (0 - 1 + 3) % 3 = 2.
    detail.activeTab = (detail.activeTab - 1 + n) % n;
    return nullptr;
  }
  if (name == "l" || name == "right" || name == "tab") {
    detail.activeTab = (detail.activeTab + 1) % n;
    return nullptr;
  }
  if (detail.activeTab < 0 || detail.activeTab >= n) return nullptr;
  // Remaining keys, such as up and down, go to the active tab's table and move its selection.
  return detail.tables[static_cast<std::size_t>(detail.activeTab)].Update(key);
}

// The value is the tree node's Ref in a tree view or the key cell otherwise; it is handed to the
// target's Param before that view becomes active and loads.
tea::Cmd App::inspectRow() {
  if (!validView(active) || !resources[active].Inspect) return nullptr;
  const Resource& r = resources[active];
  std::string value;
  if (isTree(active)) {
    const viewState& v = views[active];
    // A cursor outside the visible nodes, or a node with an empty Ref, leaves value empty and
    // nothing happens.
    if (v.treeCursor >= 0 && v.treeCursor < static_cast<int>(v.treeVis.size())) {
      value = v.tree[static_cast<std::size_t>(v.treeVis[static_cast<std::size_t>(v.treeCursor)])].Ref;
    }
  } else {
    value = keyCell(r, views[active]);
  }
  if (value.empty()) return nullptr;
  int target = -1;
  // The first resource whose Key equals the Inspect target is taken; an unknown target does
  // nothing.
  for (int i = 0; i < static_cast<int>(resources.size()); ++i) {
    if (resources[i].Key == r.Inspect->Target) {
      target = i;
      break;
    }
  }
  if (target < 0) return nullptr;
  if (resources[target].Param) resources[target].Param(value);
  // The filter is cleared only when jumping to another view; inspecting onto the active view keeps
  // it and just reloads.
  if (target != active) clearSearch();
  active = target;
  setActiveFocus(target);
  return loadVisible(target);
}

}  // namespace shell
