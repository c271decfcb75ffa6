// The filter, the tree model (shown lines, cursor, window) and the dynamic
// table model (column paging, rebuilding, keeping the selected row).

#include "internal/shell/filter.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "internal/shell/app.hpp"
#include "internal/tui/styles.hpp"
#include "style/layout.hpp"
#include "style/width.hpp"

namespace shell {

std::string lowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

namespace {

bool containsFolded(std::string_view text, std::string_view query) {
  if (query.empty()) return true;
  if (text.size() < query.size()) return false;
  // Lower-case on the fly: no copy of every cell on every keystroke.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::search(text.begin(), text.end(), query.begin(), query.end(),
                     [&](char a, char b) { return fold(a) == b; }) != text.end();
}

}  // namespace

const std::string& drawnLine(TreeItem& item) {
  if (item.Lines) {
    item.Line = item.Lines->Line(item.LineRow);
    item.Lines.reset();  // built: the source may go once no item needs it
  }
  return item.Line;
}

std::string lineOf(const TreeItem& item) { return item.Lines ? item.Lines->Line(item.LineRow) : item.Line; }

bool rowMatches(const std::vector<std::string>& row, std::string_view query) {
  return std::any_of(row.begin(), row.end(), [&](const std::string& c) { return containsFolded(c, query); });
}

bool rowMatchesStrings(const std::vector<std::string>& row, std::string_view query) { return rowMatches(row, query); }

void App::applyFilter(int i) {
  if (!validView(i)) return;
  if (isTree(i)) {
    rebuildTreeVis(i);
    return;
  }
  if (isDynamic(i)) {
    rebuildDynamic(i);
    return;
  }
  viewState& v = views[i];
  const auto [col, desc] = sortChoiceFor(i);
  std::vector<Row> rows = sortRows(v.rows, col, desc);
  const std::string q = lowerText(search.query);
  if (!q.empty()) {
    std::erase_if(rows, [&](const Row& r) { return !rowMatches(r, q); });
  }
  tableSortTitles(i);
  v.table.SetRows(std::move(rows));
}

tea::Cmd App::updateSearch(const tea::KeyMsg& key) {
  const std::string name = key.String();
  if (name == "enter") {
    focus = focusNormal;
    search.input.Blur();
    resizeTables();
    return nullptr;
  }
  if (name == "esc") {
    clearSearch();
    return nullptr;
  }
  if (name == "up" || name == "down" || name == "pgup" || name == "pgdown") {
    if (isTree(active)) {
      treeNavKey(key);
      return nullptr;
    }
    if (!validView(active)) return nullptr;
    components::Table& t = views[active].table;
    if (name == "up") t.MoveUp(1);
    if (name == "down") t.MoveDown(1);
    if (name == "pgup") t.MoveUp(std::max(1, t.ViewportHeight()));
    if (name == "pgdown") t.MoveDown(std::max(1, t.ViewportHeight()));
    return nullptr;
  }
  tea::Cmd cmd = search.input.Update(key);
  search.query = search.input.Value();
  applyFilter(active);
  return cmd;
}

void App::clearSearch() {
  search.query.clear();
  search.input.Reset();
  search.input.Blur();
  focus = focusNormal;
  applyFilter(active);
  resizeTables();
}

// Trees.

void App::rebuildTreeVis(int i) {
  viewState& v = views[i];
  const std::string q = lowerText(search.query);
  v.treeVis.clear();
  for (int k = 0; k < static_cast<int>(v.tree.size()); ++k) {
    const TreeItem& it = v.tree[static_cast<std::size_t>(k)];
    if (q.empty() || (it.Selectable && containsFolded(it.Plain, q))) v.treeVis.push_back(k);
  }
  const int n = static_cast<int>(v.treeVis.size());
  v.treeCursor = std::clamp(v.treeCursor, 0, std::max(0, n - 1));
  auto selectable = [&](int pos) { return v.tree[static_cast<std::size_t>(v.treeVis[static_cast<std::size_t>(pos)])].Selectable; };
  for (int p = v.treeCursor; p < n; ++p) {
    if (selectable(p)) {
      v.treeCursor = p;
      return;
    }
  }
  for (int p = v.treeCursor - 1; p >= 0; --p) {
    if (selectable(p)) {
      v.treeCursor = p;
      return;
    }
  }
}

bool App::treeStep(int i, int dir) {
  viewState& v = views[i];
  const int n = static_cast<int>(v.treeVis.size());
  for (int p = v.treeCursor + dir; p >= 0 && p < n; p += dir) {
    if (v.tree[static_cast<std::size_t>(v.treeVis[static_cast<std::size_t>(p)])].Selectable) {
      v.treeCursor = p;
      return true;
    }
  }
  return false;
}

namespace {

bool treeSelectableAt(const viewState& v, int pos) {
  return v.tree[static_cast<std::size_t>(v.treeVis[static_cast<std::size_t>(pos)])].Selectable;
}

// The tops the window of a tree may have: normally those that keep the
// cursor in sight. No key lands on the lines before the first selectable
// line or after the last one, so there the window reaches them: on the first
// selectable line it shows the lines before it as far as they fit and may be
// scrolled up to the start; on the last, the lines after it, and it may be
// scrolled down to the end (the cursor then out of sight).
std::pair<int, int> treeTopRange(const viewState& v, int lines) {
  const int n = static_cast<int>(v.treeVis.size());
  const int c = v.treeCursor;
  const int maxTop = std::max(0, n - lines);
  if (n == 0) return {0, 0};
  bool first = true;
  bool last = true;
  if (c >= 0 && c < n && treeSelectableAt(v, c)) {
    for (int p = 0; p < c && first; ++p) first = !treeSelectableAt(v, p);
    for (int p = c + 1; p < n && last; ++p) last = !treeSelectableAt(v, p);
  }
  int lo = c - lines + 1;
  int hi = c;
  if (first && last) {
    lo = 0;
    hi = maxTop;
  } else if (first) {
    lo = 0;
    hi = std::max(0, c - lines + 1);
  } else if (last) {
    lo = std::max(c - lines + 1, std::min(c, maxTop));
    hi = maxTop;
  }
  lo = std::clamp(lo, 0, maxTop);
  hi = std::clamp(hi, lo, maxTop);
  return {lo, hi};
}

}  // namespace

int App::treeWindowTop(int i, int lines) {
  viewState& v = views[i];
  const auto [lo, hi] = treeTopRange(v, std::max(1, lines));
  v.treeTop = std::clamp(v.treeTop, lo, hi);
  return v.treeTop;
}

bool App::treeMove(int i, int dir, int lines) {
  viewState& v = views[i];
  lines = std::max(1, lines);
  const auto [lo, hi] = treeTopRange(v, lines);
  const int top = v.treeTop = std::clamp(v.treeTop, lo, hi);
  // A window scrolled away from the cursor comes back to it first.
  if ((dir < 0 && v.treeCursor < top) || (dir > 0 && v.treeCursor >= top + lines)) {
    v.treeTop = top + dir;
    return true;
  }
  if (treeStep(i, dir)) return true;
  // No selectable line further on (the cursor has not moved, nor has the
  // range): the window scrolls on to the end.
  const int next = std::clamp(top + dir, lo, hi);
  if (next == top) return false;
  v.treeTop = next;
  return true;
}

bool App::treeNavKey(const tea::KeyMsg& key) {
  if (!validView(active)) return false;
  viewState& v = views[active];
  const std::string name = key.String();
  const int n = static_cast<int>(v.treeVis.size());
  const int lines = treeHeight();
  auto moves = [&](int count, int dir) {
    for (int k = 0; k < count && treeMove(active, dir, lines); ++k) {
    }
  };
  if (name == "j" || name == "down") {
    moves(1, 1);
  } else if (name == "k" || name == "up") {
    moves(1, -1);
  } else if (name == "g" || name == "home") {
    if (n == 0) return true;
    v.treeCursor = 0;
    if (!treeSelectableAt(v, 0) && !treeStep(active, 1)) treeStep(active, -1);
    v.treeTop = 0;
  } else if (name == "G" || name == "end") {
    if (n == 0) return true;
    v.treeCursor = n - 1;
    if (!treeSelectableAt(v, n - 1) && !treeStep(active, -1)) treeStep(active, 1);
    v.treeTop = n;  // the window goes as far down as the cursor lets it
  } else if (name == "pgup" || name == "shift+up") {
    moves(std::max(1, lines / 2), -1);
  } else if (name == "pgdown" || name == "shift+down") {
    moves(std::max(1, lines / 2), 1);
  } else {
    return false;
  }
  return true;
}

int App::treeHeight() {
  int h = innerHeight();
  if (const std::string s = fittedStatus(); !s.empty()) {
    h -= style::Height(tui::statusStyle.Render(s)) + 1;
  }
  return std::max(1, h);
}

std::string App::treeView(int lines) {
  viewState& v = views[active];
  const int n = static_cast<int>(v.treeVis.size());
  if (n == 0) return tui::bodyStyle.Render("(no items)");
  lines = std::max(1, lines);
  const int top = treeWindowTop(active, lines);
  // The thumb follows the cursor while it is in the window, else the window.
  const bool cursorShown = v.treeCursor >= top && v.treeCursor < top + lines;
  const int at = cursorShown || n <= lines ? v.treeCursor : top * (n - 1) / (n - lines);
  const std::string bar = scrollbarColumn(n, lines, at, false);
  const int w = innerWidth() - (bar.empty() ? 0 : 2);
  std::vector<std::string> out;
  for (int p = top; p < std::min(n, top + lines); ++p) {
    // Only the rows in the window have their lines built.
    const std::string& line = drawnLine(v.tree[static_cast<std::size_t>(v.treeVis[static_cast<std::size_t>(p)])]);
    if (p == v.treeCursor) {
      out.push_back(
          tui::selectedRowStyle.Width(w).MaxWidth(w).Render(style::TruncateMarked("▌ " + style::StripANSI(line), w)));
    } else {
      // A row wider than the pane (its columns at their least) loses what
      // does not fit; a cell cut in two shows "…", never a part of its value.
      out.push_back(style::TruncateMarked("  " + line, w));
    }
  }
  std::string block;
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (k) block += '\n';
    block += out[k];
  }
  if (bar.empty()) return block;
  return style::JoinHorizontal(style::Position::Top, {style::Style().Width(w).Render(block), " ", bar});
}

// Dynamic tables.

std::pair<std::vector<Column>, std::vector<int>> App::visibleDynCols(int i) {
  const viewState& v = views[i];
  std::vector<Column> cols;
  std::vector<int> pos;
  if (v.dynCols.empty()) return {cols, pos};
  cols.push_back(v.dynCols[0]);
  pos.push_back(0);
  const int limit = innerWidth();
  int total = v.dynCols[0].Width + 2;
  bool first = true;
  for (int k = 1 + v.colStart; k < static_cast<int>(v.dynCols.size()); ++k) {
    const int w = v.dynCols[static_cast<std::size_t>(k)].Width + 2;
    if (!first && total + w > limit) break;
    cols.push_back(v.dynCols[static_cast<std::size_t>(k)]);
    pos.push_back(k);
    total += w;
    first = false;
  }
  return {cols, pos};
}

int App::dynScrollMax(int ncols) { return ncols > 2 ? ncols - 2 : 0; }

void App::rebuildDynamic(int i) {
  viewState& v = views[i];
  auto [cols, pos] = visibleDynCols(i);
  const std::string q = lowerText(search.query);
  std::vector<Row> rows;
  v.dynVis.clear();
  for (int k = 0; k < static_cast<int>(v.dynRows.size()); ++k) {
    const Row& src = v.dynRows[static_cast<std::size_t>(k)];
    if (!q.empty() && !rowMatches(src, q)) continue;
    Row shown;
    shown.reserve(pos.size());
    for (int p : pos) shown.push_back(p < static_cast<int>(src.size()) ? src[static_cast<std::size_t>(p)] : "");
    rows.push_back(std::move(shown));
    v.dynVis.push_back(k);
  }
  const int cursor = v.table.Cursor();
  // Rows are emptied before the columns change, so no row is ever drawn
  // against columns of another width.
  v.table.SetRows({});
  v.table.SetColumns(tableColumns(cols));
  const int n = static_cast<int>(rows.size());
  v.table.SetRows(std::move(rows));
  if (n > 0) v.table.SetCursor(std::clamp(cursor, 0, n - 1));
  if (!v.dynRows.empty() && dbg) {
    debugf(fmt::format("dyn table i={} key={} dynRows={} visCols={} tableRows={} w={} h={} loading={} err={} "
                       "active={} focus={} innerW={} innerH={}",
                       i, resources[i].Key, v.dynRows.size(), cols.size(), n, v.table.Width(), v.table.Height(),
                       v.loading, v.err.has_value(), active, static_cast<int>(focus), innerWidth(), innerHeight()));
  }
}

bool App::columnPage(const tea::KeyMsg& key) {
  if (!isDynamic(active)) return false;
  const std::string name = key.String();
  if (name != "left" && name != "right") return false;
  viewState& v = views[active];
  const int maxStart = dynScrollMax(static_cast<int>(v.dynCols.size()));
  int next = v.colStart;
  if (name == "left" && next > 0) --next;
  if (name == "right" && next < maxStart) ++next;
  if (next != v.colStart) {
    v.colStart = next;
    rebuildDynamic(active);
  }
  return true;
}

std::string App::dynSelectedID(int i) {
  const viewState& v = views[i];
  const auto& rid = resources[i].RowID;
  const int c = v.table.Cursor();
  if (!rid || c < 0 || c >= static_cast<int>(v.dynVis.size())) return "";
  return rid(v.dynRows[static_cast<std::size_t>(v.dynVis[static_cast<std::size_t>(c)])]);
}

void App::dynSelect(int i, const std::string& id) {
  viewState& v = views[i];
  const auto& rid = resources[i].RowID;
  if (!rid || id.empty()) return;
  for (int k = 0; k < static_cast<int>(v.dynVis.size()); ++k) {
    if (rid(v.dynRows[static_cast<std::size_t>(v.dynVis[static_cast<std::size_t>(k)])]) == id) {
      v.table.SetCursor(k);
      return;
    }
  }
}

}  // namespace shell
