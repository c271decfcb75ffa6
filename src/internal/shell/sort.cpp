// The user's sort choice per view and inner tab: hot keys and column steps,
// the local sort of plain tables, and the hand-over to views that sort their
// own rows.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "internal/shell/app.hpp"
#include "internal/shell/filter.hpp"
#include "internal/shell/sort_keys.hpp"
#include "internal/tui/styles.hpp"
#include "style/width.hpp"

namespace shell {

namespace {

// A cell counts as a number when strtod consumes all of it after trimming. " 9 " gives 9 and "1e3"
// gives 1000, while "" and "10kB" give none. strtod also accepts forms such as "NaN" and "inf".
std::optional<double> cellNumber(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  const std::string t(s);
  char* end = nullptr;
  const double d = std::strtod(t.c_str(), &end);
  // Rejecting a partial parse keeps texts like "3 pods" in text order rather than numeric order.
  if (end != t.c_str() + t.size()) return std::nullopt;
  return d;
}

}  // namespace

// Numbers sort before texts; two numbers compare by value, two texts by their lower-case form. A
// NaN compares equal to any number, because neither < nor > holds.
int compareCells(std::string_view a, std::string_view b) {
  const auto na = cellNumber(a);
  const auto nb = cellNumber(b);
  if (na && nb) {
    if (*na < *nb) return -1;
    if (*na > *nb) return 1;
    return 0;
  }
  if (na) return -1;
  if (nb) return 1;
  const std::string la = lowerText(a), lb = lowerText(b);
  return la < lb ? -1 : la > lb ? 1 : 0;
}

// Returns a sorted copy of rows by column col, in the same order as compareCells; a column past a
// row's end reads as an empty cell. desc flips the comparison instead of reversing the result, so
// stable_sort keeps equal rows in load order both ways.
std::vector<Row> sortRows(const std::vector<Row>& rows, int col, bool desc) {
  // Each key is read once, not on every comparison.
  struct Keyed {
    std::optional<double> num;
    std::string text;
    std::size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string_view cell =
        col >= 0 && col < static_cast<int>(rows[i].size()) ? std::string_view(rows[i][static_cast<std::size_t>(col)]) : "";
    auto n = cellNumber(cell);
    // Only non-numeric cells are lower-cased; numeric cells never compare by text.
    keyed.push_back({n, n ? std::string() : lowerText(cell), i});
  }
  auto cmp = [](const Keyed& a, const Keyed& b) {
    if (a.num && b.num) return *a.num < *b.num ? -1 : *a.num > *b.num ? 1 : 0;
    if (a.num) return -1;
    if (b.num) return 1;
    return a.text < b.text ? -1 : a.text > b.text ? 1 : 0;
  };
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    const int c = cmp(a, b);
    return desc ? c > 0 : c < 0;
  });
  std::vector<Row> out;
  out.reserve(rows.size());
  // index points back into rows, so each row is copied once into its new place.
  for (const auto& k : keyed) out.push_back(rows[k.index]);
  return out;
}

// The inner tab of view i as its Sort hook reports it, or 0 when there is no such hook.
int App::sortTab(int i) {
  if (!validView(i) || !resources[i].Sort || !resources[i].Sort->Tab) return 0;
  return resources[i].Sort->Tab();
}

// Tree and dynamic views name their sortable columns through Sort, per tab when TabColumns is set.
// Plain tables sort by their column titles, and summary views have no sort columns.
std::vector<std::string> App::sortColumns(int i) {
  if (!validView(i) || isSummary(i)) return {};
  const Resource& r = resources[i];
  if (r.Tree || r.Dynamic) {
    if (!r.Sort) return {};
    if (r.Sort->TabColumns) return r.Sort->TabColumns(sortTab(i));
    return r.Sort->Columns;
  }
  std::vector<std::string> out;
  for (const auto& c : r.Columns) out.push_back(c.Title);
  return out;
}

// The stored choice is keyed by tab and kept by column name, so it follows a column that moves. A
// name no longer listed falls back to column 0 ascending.
std::pair<int, bool> App::sortChoiceFor(int i) {
  if (!validView(i)) return {0, false};
  const auto& sorts = views[i].sorts;
  auto it = sorts.find(sortTab(i));
  if (it == sorts.end()) return {0, false};
  const auto cols = sortColumns(i);
  for (int k = 0; k < static_cast<int>(cols.size()); ++k) {
    if (cols[static_cast<std::size_t>(k)] == it->second.name) return {k, it->second.desc};
  }
  return {0, false};
}

// An out-of-range column is ignored and the previous choice stays.
void App::setSortChoice(int i, int col, bool desc) {
  const auto cols = sortColumns(i);
  if (col < 0 || col >= static_cast<int>(cols.size())) return;
  views[i].sorts[sortTab(i)] = sortChoice{cols[static_cast<std::size_t>(col)], desc};
}

SortState App::sortState(int i) {
  const auto cols = sortColumns(i);
  const auto [col, desc] = sortChoiceFor(i);
  // The letter "p" is reserved, so no column gets it as a hot key.
  return SortState{.Tab = sortTab(i),
                   .Name = col < static_cast<int>(cols.size()) ? cols[static_cast<std::size_t>(col)] : "",
                   .Col = col,
                   .Desc = desc,
                   .Keys = SortKeys(cols, "p"),
                   .ShowKeys = true};
}

void App::pushSort(int i) {
  if (!validView(i) || !resources[i].Sort || !resources[i].Sort->Apply) return;
  // Only tree and dynamic views receive the choice; plain tables are sorted locally instead.
  if (!isTree(i) && !isDynamic(i)) return;
  resources[i].Sort->Apply(sortState(i));
}

int App::sortColumnForKey(char letter) {
  const auto hot = SortKeys(sortColumns(active), "p");
  for (int k = 0; k < static_cast<int>(hot.size()); ++k) {
    if (hot[static_cast<std::size_t>(k)] == letter) return k;
  }
  return -1;
}

// A single capital ASCII letter, typed and not pasted, sorts by the column whose hot key is that
// letter in lower case. Views with fewer than two sort columns leave the key unhandled.
std::pair<tea::Cmd, bool> App::capitalSort(const tea::KeyMsg& key) {
  if (key.type != tea::KeyType::Runes || key.paste || key.alt || key.runes.size() != 1) return {nullptr, false};
  const char32_t c = key.runes[0];
  if (c < U'A' || c > U'Z') return {nullptr, false};
  if (sortColumns(active).size() < 2) return {nullptr, false};
  const int col = sortColumnForKey(static_cast<char>(c - U'A' + U'a'));
  if (col < 0) return {nullptr, false};
  return {sortBy(col), true};
}

// Picking the current column flips its direction. Any other column starts descending, except
// column 0, which starts ascending. E.g. from column 0 ascending, choosing 2 gives 2 descending,
// and choosing it again gives 2 ascending.
tea::Cmd App::sortBy(int col) {
  const auto [cur, desc] = sortChoiceFor(active);
  if (col == cur) {
    setSortChoice(active, col, !desc);
  } else {
    setSortChoice(active, col, col != 0);
  }
  return applySort();
}

tea::Cmd App::changeSort(const std::string& key) {
  const int n = static_cast<int>(sortColumns(active).size());
  if (n == 0) return nullptr;
  const int c = sortChoiceFor(active).first;
  // "<" steps to the previous column and any other key to the next, wrapping and always ascending:
  // with n = 4 and c = 0, "<" gives (0+3)%4 = 3.
  setSortChoice(active, key == "<" ? (c + n - 1) % n : (c + 1) % n, false);
  return applySort();
}

tea::Cmd App::applySort() {
  if (!validView(active)) return nullptr;
  // Views with a Sort hook reload so their source sorts the rows; the others only re-run
  // applyFilter on the rows they hold.
  if (resources[active].Sort) return loadCmd(active, true);
  applyFilter(active);
  return nullptr;
}

std::string App::sortLabel(int i) {
  const auto cols = sortColumns(i);
  if (cols.size() < 2) return "";
  const auto [col, desc] = sortChoiceFor(i);
  // Column 0 ascending is the default and shows no label.
  if (col == 0 && !desc) return "";
  return "by " + lowerText(cols[static_cast<std::size_t>(col)]) + " " + (desc ? "▼" : "▲");
}

void App::tableSortTitles(int i) {
  if (!validView(i) || isTree(i) || isDynamic(i) || resources[i].Columns.empty()) return;
  components::Table& t = views[i].table;
  // A table whose column count differs from the resource's is left unchanged.
  if (t.Columns().size() != resources[i].Columns.size()) return;
  t.SetColumns(tableColumns(resources[i].Columns));
  t.UpdateViewport();
}

std::string App::sortedTableHeader(int i, const components::Table& table) {
  const auto cols = sortColumns(i);
  if (cols.size() < 2) return "";
  const SortState st = sortState(i);
  std::string line;
  for (const auto& tc : table.Columns()) {
    // Columns of zero or negative width are left out of the header line.
    if (tc.Width <= 0) continue;
    int idx = -1;
    for (int k = 0; k < static_cast<int>(cols.size()); ++k) {
      // Titles match case-insensitively; a column that is not among the sort columns keeps index
      // -1 and gets no key or arrow.
      if (lowerText(cols[static_cast<std::size_t>(k)]) == lowerText(tc.Title)) {
        idx = k;
        break;
      }
    }
    line += " " + SortHeader(tc.Title, idx, tc.Width, st, tui::headerStyle) + " ";
  }
  return line;
}

}  // namespace shell
