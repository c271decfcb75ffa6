// Table output: the rows of a reply as a box-drawn table, built in phases
// (collect the cells, order the rows, resolve the columns, fit them to the
// width, lay the table out) so that its size and line count are known before
// any of its text is built, and the text is then streamed.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <memory>
#include <unordered_map>

#include "internal/output/output_internal.hpp"
#include "jsonv/parse.hpp"
#include "jsonv/raw.hpp"
#include "jsonv/write.hpp"
#include "rt/memory.hpp"
#include "table/table.hpp"

namespace output {

namespace {

// Cells of the rows kept so far, in one buffer: for each row the cells of
// its keys (all keys, or only the requested columns), as key ids.
struct CellStore {
  std::string text;
  struct Entry {
    std::uint32_t key;
    std::uint32_t len;
  };
  std::vector<Entry> entries;
  struct RowRef {
    std::size_t first;  // index of its first entry
    std::size_t text;   // offset of its first cell
    std::uint32_t count;
    std::uint32_t sort;  // index of its sort value
  };
  std::vector<RowRef> rows;
  std::vector<jsonv::Value> sortValues;  // null for a row without the column

  // The cell of `key` in row `r`, empty when the row has none.
  std::string_view cell(const RowRef& r, std::uint32_t key) const {
    std::size_t off = r.text;
    for (std::size_t e = r.first; e < r.first + r.count; ++e) {
      if (entries[e].key == key) return std::string_view(text).substr(off, entries[e].len);
      off += entries[e].len;
    }
    return {};
  }
};

struct ViewHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// Interned row keys: id by name and name by id.
struct KeyTable {
  std::unordered_map<std::string, std::uint32_t, ViewHash, std::equal_to<>> ids;
  std::deque<std::string> names;  // stable addresses: views of names are kept
  std::uint32_t intern(std::string_view k) {
    auto it = ids.find(k);
    if (it != ids.end()) return it->second;
    auto id = static_cast<std::uint32_t>(names.size());
    names.emplace_back(k);
    ids.emplace(std::string(k), id);
    return id;
  }
  std::optional<std::uint32_t> find(std::string_view k) const {
    auto it = ids.find(k);
    if (it == ids.end()) return std::nullopt;
    return it->second;
  }
};

// The JSON text of a masked cell.
constexpr std::string_view kMaskedToken = "\"••••\"";

// One row as decoded keys and raw values. Keys that needed decoding live in
// `slots` (a deque, so views into it stay valid).
struct RawRow {
  std::vector<std::pair<std::string_view, std::string_view>> members;
  std::deque<std::string> slots;
  std::vector<jsonv::raw::Member> scratch;

  void load(std::string_view text) {
    members.clear();
    slots.clear();
    append(text);
  }
  void append(std::string_view object) {
    jsonv::raw::Members(object, scratch);
    for (const jsonv::raw::Member& m : scratch) {
      std::string slot;
      std::string_view key = jsonv::raw::Text(m.key, slot);
      if (key.data() == slot.data()) {
        slots.push_back(std::move(slot));
        key = slots.back();
      }
      members.emplace_back(key, m.value);
    }
  }
  // The value of `key` (its last occurrence), or empty when absent.
  std::string_view find(std::string_view key) const {
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
      if (it->first == key) return it->second;
    }
    return {};
  }
  void set(std::string_view key, std::string_view value) {
    for (auto& m : members) {
      if (m.first == key) m.second = value;
    }
    if (find(key).empty()) members.emplace_back(key, value);
  }
  // Lifts the members of the object fields named in `fields`.
  void flatten(const std::vector<std::string>& fields) {
    for (const std::string& f : fields) {
      std::string_view v = find(f);
      if (jsonv::raw::KindOf(v) != jsonv::Value::Kind::Object || v.empty()) continue;
      std::erase_if(members, [&](const auto& m) { return m.first == f; });
      append(v);
    }
  }
  // A repeated key keeps its last value, as decoding into a map would.
  void dedupe() {
    std::size_t n = members.size();
    if (n > 32) {
      std::unordered_map<std::string_view, std::size_t> where;
      std::size_t out = 0;
      for (std::size_t k = 0; k < n; ++k) {
        auto [it, fresh] = where.try_emplace(members[k].first, out);
        if (fresh) {
          members[out++] = members[k];
        } else {
          members[it->second].second = members[k].second;
        }
      }
      members.resize(out);
      return;
    }
    for (std::size_t a = 0; a < n; ++a) {
      for (std::size_t b = a + 1; b < n; ++b) {
        if (members[a].first == members[b].first) {
          members[a].second = members[b].second;
          members.erase(members.begin() + static_cast<std::ptrdiff_t>(b));
          --n;
          --b;
        }
      }
    }
  }
};

// ---------------------------------------------------------------- phases

// 1. The cells of the rows that pass the filters, keyed by interned column
// names, with what ordering and the unknown-column checks need.
struct Collected {
  CellStore store;
  KeyTable keys;
  std::vector<bool> seen;            // by key id: present in some row
  std::vector<std::uint32_t> fixed;  // the requested columns, when given
  std::size_t total = 0;             // rows in the reply, before filtering
};

rt::Result<Collected> collectRows(std::string_view body, const RenderOptions& opts, const RowOptions* rowOpts) {
  bool needsObject = opts.SingleRow || !opts.EnvelopeKey.empty();
  auto checked = jsonv::Validate(body);
  if (!checked) {
    return rt::Fail(rt::Wrap(checked.error(), needsObject ? "cannot parse response" : "cannot render as table"));
  }
  auto located = extractRows(body.substr(checked->begin, checked->end - checked->begin), opts);
  if (!located) return rt::Fail(located.error());
  RowSet& set = *located;

  Collected col;
  KeyTable& keys = col.keys;
  CellStore& store = col.store;
  // With fixed columns only their cells are kept.
  for (const std::string& c : opts.Columns) col.fixed.push_back(keys.intern(c));
  std::vector<bool> isFixed(keys.names.size(), col.fixed.empty());
  for (std::uint32_t id : col.fixed) isFixed[id] = true;

  store.text.reserve(body.size() / 2);
  rt::PreferHugePages(store.text.data(), store.text.capacity());
  RawRow row;
  // Rows of one reply mostly share their keys in the same order: remember
  // the ids of the last row's keys by position.
  std::vector<std::pair<std::string_view, std::uint32_t>> lastIds;
  auto idOf = [&](std::size_t pos, std::string_view key) {
    if (pos < lastIds.size() && lastIds[pos].first == key) return lastIds[pos].second;
    std::uint32_t id = keys.intern(key);
    if (lastIds.size() <= pos) lastIds.resize(pos + 1);
    lastIds[pos] = {keys.names[id], id};
    return id;
  };
  std::string scratch;
  std::size_t n = set.raw.size();
  col.total = n;
  // Growing these by doubling would touch (and copy) twice the memory; the
  // first row's width is a fair guess for the rest.
  store.rows.reserve(n);
  rt::PreferHugePages(store.rows.data(), store.rows.capacity() * sizeof(store.rows[0]));
  for (std::size_t i = 0; i < n; ++i) {
    row.load(set.raw[i]);
    if (i == 0) {
      store.entries.reserve(n * (row.members.size() + 1));
      rt::PreferHugePages(store.entries.data(), store.entries.capacity() * sizeof(store.entries[0]));
    }
    if (!opts.FlattenFields.empty()) row.flatten(opts.FlattenFields);
    row.dedupe();
    if (rowOpts != nullptr) {
      for (std::size_t pos = 0; pos < row.members.size(); ++pos) {
        std::uint32_t id = idOf(pos, row.members[pos].first);
        if (col.seen.size() <= id) col.seen.resize(id + 1, false);
        col.seen[id] = true;
      }
      bool keep = true;
      for (const Filter& f : rowOpts->Filters) {
        if (rawCell(row.find(f.Column), scratch) != f.Value) {
          keep = false;
          break;
        }
      }
      if (!keep) continue;
    }
    CellStore::RowRef ref{store.entries.size(), store.text.size(), 0, 0};
    if (rowOpts != nullptr && !rowOpts->SortBy.empty()) {
      std::string_view sv = row.find(rowOpts->SortBy);
      ref.sort = static_cast<std::uint32_t>(store.sortValues.size());
      auto parsed = sv.empty() ? rt::Result<jsonv::Value>(jsonv::Value()) : jsonv::Parse(sv);
      store.sortValues.push_back(parsed ? std::move(*parsed) : jsonv::Value());
    }
    // Rows are ordered by what the reply held; the mask only changes what is shown.
    if (opts.Mask && row.find(opts.Mask->When) == "true") row.set(opts.Mask->Column, kMaskedToken);
    for (std::size_t pos = 0; pos < row.members.size(); ++pos) {
      const auto& m = row.members[pos];
      std::uint32_t id;
      if (col.fixed.empty()) {
        id = idOf(pos, m.first);
      } else {
        auto found = keys.find(m.first);
        if (!found || *found >= isFixed.size() || !isFixed[*found]) continue;
        id = *found;
      }
      std::size_t before = store.text.size();
      table::AppendClean(store.text, rawCell(m.second, scratch));
      store.entries.push_back({id, static_cast<std::uint32_t>(store.text.size() - before)});
      ++ref.count;
    }
    store.rows.push_back(std::move(ref));
  }
  return col;
}

// 2. The row options after filtering: columns they name must exist in some
// row (of the whole reply), then sort and limit.
rt::Status orderRows(Collected& col, const RowOptions* rowOpts) {
  if (rowOpts == nullptr || col.total == 0) return {};
  std::set<std::string, std::less<>> present;
  for (std::size_t id = 0; id < col.seen.size(); ++id) {
    if (col.seen[id]) present.insert(col.keys.names[id]);
  }
  for (const Filter& f : rowOpts->Filters) {
    if (!present.contains(f.Column)) return rt::Fail(unknownColumn(f.Column, present));
  }
  if (!rowOpts->SortBy.empty() && !present.contains(rowOpts->SortBy)) {
    return rt::Fail(unknownColumn(rowOpts->SortBy, present));
  }
  auto& rows = col.store.rows;
  if (!rowOpts->SortBy.empty()) {
    bool desc = rowOpts->SortDesc;
    const auto& values = col.store.sortValues;
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& x, const auto& y) {
      int c = compareCells(&values[x.sort], &values[y.sort]);
      return desc ? c > 0 : c < 0;
    });
  }
  if (rowOpts->Limit > 0 && static_cast<std::size_t>(rowOpts->Limit) < rows.size()) {
    rows.resize(static_cast<std::size_t>(rowOpts->Limit));
  }
  return {};
}

// 3. The columns: the requested ones, else every key the kept rows have, in
// byte order.
std::vector<std::uint32_t> resolveColumns(const Collected& col) {
  std::vector<std::uint32_t> ids = col.fixed;
  if (!ids.empty()) return ids;
  const auto& store = col.store;
  std::vector<bool> used(col.keys.names.size(), false);
  for (const auto& ref : store.rows) {
    for (std::size_t e = ref.first; e < ref.first + ref.count; ++e) used[store.entries[e].key] = true;
  }
  for (std::uint32_t id = 0; id < used.size(); ++id) {
    if (used[id]) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end(),
            [&](std::uint32_t a, std::uint32_t b) { return col.keys.names[a] < col.keys.names[b]; });
  return ids;
}

// A cell of the table: its text, in the cell text or in a chunk of broken
// cells (neither moves once the table is laid out).
struct Span {
  const char* text = nullptr;
  std::uint32_t len = 0;
};

// The table's cells, row by row, in the shown columns.
class SpanCells : public table::Cells {
 public:
  std::string text;
  std::vector<std::unique_ptr<char[]>> chunks;  // cells rewritten after placing
  std::size_t chunkUsed = 0, chunkSize = 0;
  std::vector<Span> spans;
  std::size_t columns = 0;

  std::size_t Columns() const override { return columns; }
  std::size_t Rows() const override { return columns == 0 ? 0 : spans.size() / columns; }
  std::string_view Cell(std::size_t row, std::size_t col) const override {
    const Span& s = spans[row * columns + col];
    return {s.text, s.len};
  }
  // Replaces a cell's text with a copy of `t`.
  void replace(std::size_t row, std::size_t col, std::string_view t) {
    if (chunkSize - chunkUsed < t.size()) {
      chunkSize = std::max<std::size_t>(t.size(), std::size_t{1} << 20);
      chunks.push_back(std::make_unique<char[]>(chunkSize));
      chunkUsed = 0;
    }
    char* at = chunks.back().get() + chunkUsed;
    std::copy(t.begin(), t.end(), at);
    chunkUsed += t.size();
    spans[row * columns + col] = {at, static_cast<std::uint32_t>(t.size())};
  }
};

// 4. Every kept row's cells in the shown columns, found once; the store's
// per-row lists are dropped.
void placeCells(Collected& col, const std::vector<std::uint32_t>& ids, SpanCells& cells) {
  CellStore& store = col.store;
  cells.text = std::move(store.text);
  std::vector<int> colOf(col.keys.names.size(), -1);
  for (std::size_t c = 0; c < ids.size(); ++c) colOf[ids[c]] = static_cast<int>(c);
  cells.columns = ids.size();
  cells.spans.reserve(store.rows.size() * ids.size());
  rt::PreferHugePages(cells.spans.data(), cells.spans.capacity() * sizeof(Span));
  cells.spans.assign(store.rows.size() * ids.size(), Span{});
  const char* base = cells.text.data();
  for (std::size_t r = 0; r < store.rows.size(); ++r) {
    const auto& ref = store.rows[r];
    std::size_t off = ref.text;
    for (std::size_t e = ref.first; e < ref.first + ref.count; ++e) {
      const auto& entry = store.entries[e];
      if (int c = colOf[entry.key]; c >= 0) {
        cells.spans[r * ids.size() + static_cast<std::size_t>(c)] = {base + off, entry.len};
      }
      off += entry.len;
    }
  }
  store = CellStore{};
}

// 5. Caps for the columns when the table must shrink to `maxWidth`.
std::vector<int> fitToWidth(const std::vector<std::string>& columns, const SpanCells& cells, int maxWidth) {
  if (maxWidth <= 0) return {};
  std::size_t ncols = columns.size();
  std::vector<std::string> titles;
  std::vector<int> natural(ncols, 0);
  for (std::size_t c = 0; c < ncols; ++c) {
    titles.push_back(table::HeaderTitle(columns[c]));
    natural[c] = table::LineWidth(titles.back());
  }
  for (std::size_t r = 0; r < cells.Rows(); ++r) {
    for (std::size_t c = 0; c < ncols; ++c) natural[c] = std::max(natural[c], longestLine(cells.Cell(r, c)));
  }
  return fitColumns(titles, natural, maxWidth).value_or(std::vector<int>{});
}

// 6. Cells of capped columns broken after their commas.
void breakCells(SpanCells& cells, const std::vector<int>& caps) {
  if (caps.empty()) return;
  for (std::size_t r = 0; r < cells.Rows(); ++r) {
    for (std::size_t c = 0; c < cells.columns; ++c) {
      if (caps[c] <= 0) continue;
      std::string_view cell = cells.Cell(r, c);
      if (cell.find(',') == std::string_view::npos) continue;
      std::string broken = breakAtCommas(cell, caps[c]);
      if (broken != cell) cells.replace(r, c, broken);
    }
  }
}

}  // namespace

struct Table::Impl {
  SpanCells cells;
  std::vector<std::string> columns;
  std::unique_ptr<table::Layout> layout;  // none: no row is left
};

Table::Table() : impl_(std::make_unique<Impl>()) {}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

std::size_t Table::Lines() const { return impl_->layout ? impl_->layout->Lines() : 1; }

void Table::Write(const jsonv::Sink& sink) const {
  if (!impl_->layout) {
    sink(std::string(kNoResults) + "\n");
    return;
  }
  impl_->layout->Draw(sink);
}

void Table::Write(std::string& out) const {
  if (!impl_->layout) {
    out += kNoResults;
    out += '\n';
    return;
  }
  impl_->layout->Draw(out);
}

rt::Result<Table> PrepareTable(std::string_view body, const RenderOptions& opts) {
  const RowOptions* rowOpts = opts.Rows && !opts.Rows->IsZero() ? &*opts.Rows : nullptr;
  auto col = collectRows(body, opts, rowOpts);
  if (!col) return rt::Fail(col.error());
  if (auto st = orderRows(*col, rowOpts); !st) return rt::Fail(st.error());
  Table t;
  if (col->store.rows.empty()) return t;

  Table::Impl& im = *t.impl_;
  std::vector<std::uint32_t> ids = resolveColumns(*col);
  for (std::uint32_t id : ids) im.columns.push_back(col->keys.names[id]);
  placeCells(*col, ids, im.cells);
  std::vector<int> caps = fitToWidth(im.columns, im.cells, opts.MaxWidth);
  breakCells(im.cells, caps);

  table::Options topts{.cells_clean = true};
  if (!caps.empty()) {
    topts.widths.assign(caps.size(), 0);
    for (std::size_t c = 0; c < caps.size(); ++c) {
      if (caps[c] > 0) topts.widths[c] = caps[c] + 2;
    }
  }
  im.layout = std::make_unique<table::Layout>(im.columns, im.cells, topts);
  return t;
}

}  // namespace output
