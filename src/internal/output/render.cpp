#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <charconv>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "internal/output/output_internal.hpp"
#include "jsonv/parse.hpp"
#include "jsonv/raw.hpp"
#include "jsonv/write.hpp"
#include "rt/strconv.hpp"
#include "table/table.hpp"

namespace output {
namespace {

using Sink = jsonv::Sink;

// Writes JSON or YAML: the reply is decoded whole first, so a reply that is
// not JSON writes nothing; encoding a decoded value cannot fail.
rt::Status renderJSONOrYAML(const Sink& sink, std::string_view body, bool yaml) {
  auto st = yaml ? jsonv::ReformatYAML(body, sink) : jsonv::ReformatJSON(body, sink);
  if (!st) return rt::Fail(rt::Wrap(st.error(), "invalid JSON"));
  if (!yaml) sink("\n");
  return {};
}

std::string_view kindName(const jsonv::Value& v) { return jsonv::KindName(v.kind()); }

rt::Result<std::vector<Row>> mapToRows(jsonv::Value v) {
  if (!v.IsObject()) return rt::Fail(rt::Errorf("expected map, got {}", kindName(v)));
  std::vector<jsonv::Member*> entries;
  for (jsonv::Member& m : v.Members()) entries.push_back(&m);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const jsonv::Member* a, const jsonv::Member* b) { return a->key < b->key; });
  std::vector<Row> rows;
  rows.reserve(entries.size());
  for (jsonv::Member* m : entries) {
    Row row = jsonv::Value::Object();
    row.Set("name", jsonv::Value(m->key));
    if (m->value.IsObject()) {
      for (jsonv::Member& f : m->value.Members()) row.Set(f.key, std::move(f.value));
    } else {
      row.Set("value", std::move(m->value));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The cell text of a number: integers without a fraction, others in the
// shortest %g form; a number beyond double range shows as it was written.
std::string numberCell(std::string_view text) {
  double d = jsonv::NumberAsDouble(text).value_or(0);
  if (!std::isfinite(d)) return std::string(text);
  if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(d));
    return std::string(buf, r.ptr);
  }
  return jsonv::FormatFloat(d, 6);
}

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

// The kept rows as the table's cells, with cells broken at commas laid over.
class StoreCells : public table::Cells {
 public:
  StoreCells(const CellStore& store, const std::vector<std::uint32_t>& colKeys) : store_(store), keys_(colKeys) {}
  std::size_t Columns() const override { return keys_.size(); }
  std::size_t Rows() const override { return store_.rows.size(); }
  std::string_view Cell(std::size_t row, std::size_t col) const override {
    if (!overlay_.empty()) {
      auto it = overlay_.find(row * keys_.size() + col);
      if (it != overlay_.end()) return it->second;
    }
    return store_.cell(store_.rows[row], keys_[col]);
  }
  void Replace(std::size_t row, std::size_t col, std::string text) {
    overlay_[row * keys_.size() + col] = std::move(text);
  }

 private:
  const CellStore& store_;
  const std::vector<std::uint32_t>& keys_;
  std::unordered_map<std::size_t, std::string> overlay_;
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

// Compact JSON with sorted keys of valid JSON text, as jsonString writes a
// decoded value.
std::string compactJSON(std::string_view v) {
  std::string out;
  (void)jsonv::ReformatJSON(v, [&](std::string_view s) { out += s; }, {.indent = 0});
  return out;
}

// The cell text of a raw value (empty for an absent one): a view into the
// value itself or into `scratch`.
std::string_view rawCell(std::string_view v, std::string& scratch) {
  if (v.empty()) return {};
  switch (v.front()) {
    case '"': return jsonv::raw::Text(v, scratch);
    case 't': return "true";
    case 'f': return "false";
    case 'n': return {};
    case '{': scratch = compactJSON(v); return scratch;
    case '[': {
      // As cellString does for a decoded list, without decoding it.
      std::vector<std::string_view> items = jsonv::raw::Items(v);
      if (items.empty()) return {};
      using Kind = jsonv::Value::Kind;
      auto kind = [](std::string_view e) { return jsonv::raw::KindOf(e); };
      if (std::all_of(items.begin(), items.end(), [&](std::string_view e) { return kind(e) == Kind::Object; })) {
        std::string lines;
        for (std::string_view e : items) {
          if (!lines.empty()) lines += '\n';
          lines += compactJSON(e);
        }
        scratch = std::move(lines);
        return scratch;
      }
      if (std::any_of(items.begin(), items.end(),
                      [&](std::string_view e) { return kind(e) == Kind::Object || kind(e) == Kind::Array; })) {
        scratch = compactJSON(v);
        return scratch;
      }
      std::string joined, item;
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (k != 0) joined += ", ";
        joined += rawCell(items[k], item);
      }
      scratch = std::move(joined);
      return scratch;
    }
    default: scratch = numberCell(v); return scratch;
  }
}

// The table is built in one pass over the rows, each walked in the reply's
// text only while its cells are taken, so a reply of many rows costs little
// more than its own size and the table.
rt::Status renderTable(std::string& out, std::string_view body, const RenderOptions& opts) {
  bool needsObject = opts.SingleRow || !opts.EnvelopeKey.empty();
  auto checked = jsonv::Validate(body);
  if (!checked) {
    return rt::Fail(rt::Wrap(checked.error(), needsObject ? "cannot parse response" : "cannot render as table"));
  }
  auto located = extractRows(body.substr(checked->begin, checked->end - checked->begin), opts);
  if (!located) return rt::Fail(located.error());
  RowSet& set = *located;

  const RowOptions* rowOpts = opts.Rows && !opts.Rows->IsZero() ? &*opts.Rows : nullptr;
  KeyTable keys;
  std::vector<bool> seen;  // by key id: present in some row (for unknown columns)
  // With fixed columns only their cells are kept.
  std::vector<std::uint32_t> fixed;
  for (const std::string& c : opts.Columns) fixed.push_back(keys.intern(c));
  std::vector<bool> isFixed(keys.names.size(), fixed.empty());
  for (std::uint32_t id : fixed) isFixed[id] = true;

  CellStore store;
  store.text.reserve(body.size() / 2);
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
  // Growing these by doubling would touch (and copy) twice the memory; the
  // first row's width is a fair guess for the rest.
  store.rows.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    row.load(set.raw[i]);
    if (i == 0) store.entries.reserve(n * (row.members.size() + 1));
    if (!opts.FlattenFields.empty()) row.flatten(opts.FlattenFields);
    row.dedupe();
    if (rowOpts != nullptr) {
      for (std::size_t pos = 0; pos < row.members.size(); ++pos) {
        std::uint32_t id = idOf(pos, row.members[pos].first);
        if (seen.size() <= id) seen.resize(id + 1, false);
        seen[id] = true;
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
      if (fixed.empty()) {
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

  if (rowOpts != nullptr && n > 0) {
    std::set<std::string, std::less<>> present;
    for (std::size_t id = 0; id < seen.size(); ++id) {
      if (seen[id]) present.insert(keys.names[id]);
    }
    for (const Filter& f : rowOpts->Filters) {
      if (!present.contains(f.Column)) return rt::Fail(unknownColumn(f.Column, present));
    }
    if (!rowOpts->SortBy.empty() && !present.contains(rowOpts->SortBy)) {
      return rt::Fail(unknownColumn(rowOpts->SortBy, present));
    }
    if (!rowOpts->SortBy.empty()) {
      bool desc = rowOpts->SortDesc;
      const auto& values = store.sortValues;
      std::stable_sort(store.rows.begin(), store.rows.end(), [&](const auto& x, const auto& y) {
        int c = compareCells(&values[x.sort], &values[y.sort]);
        return desc ? c > 0 : c < 0;
      });
    }
    if (rowOpts->Limit > 0 && static_cast<std::size_t>(rowOpts->Limit) < store.rows.size()) {
      store.rows.resize(static_cast<std::size_t>(rowOpts->Limit));
    }
  }
  if (store.rows.empty()) {
    out += kNoResults;
    out += '\n';
    return {};
  }

  // Columns, and where each key's cell goes.
  std::vector<std::uint32_t> colKeys = fixed;
  if (colKeys.empty()) {
    std::vector<bool> used(keys.names.size(), false);
    for (const auto& ref : store.rows) {
      for (std::size_t e = ref.first; e < ref.first + ref.count; ++e) used[store.entries[e].key] = true;
    }
    for (std::uint32_t id = 0; id < used.size(); ++id) {
      if (used[id]) colKeys.push_back(id);
    }
    std::sort(colKeys.begin(), colKeys.end(),
              [&](std::uint32_t a, std::uint32_t b) { return keys.names[a] < keys.names[b]; });
  }
  std::vector<std::string> columns;
  std::vector<int> colOf(keys.names.size(), -1);
  for (std::size_t c = 0; c < colKeys.size(); ++c) {
    columns.push_back(keys.names[colKeys[c]]);
    colOf[colKeys[c]] = static_cast<int>(c);
  }
  std::size_t ncols = columns.size();

  // Width fitting works on the natural widths of the cells shown.
  std::vector<int> caps;
  if (opts.MaxWidth > 0) {
    std::vector<std::string> titles;
    std::vector<int> natural(ncols, 0);
    for (std::size_t c = 0; c < ncols; ++c) {
      titles.push_back(table::HeaderTitle(columns[c]));
      natural[c] = table::LineWidth(titles.back());
    }
    for (const auto& ref : store.rows) {
      std::size_t off = ref.text;
      for (std::size_t e = ref.first; e < ref.first + ref.count; ++e) {
        const auto& entry = store.entries[e];
        int c = colOf[entry.key];
        if (c >= 0) {
          auto& w = natural[static_cast<std::size_t>(c)];
          w = std::max(w, longestLine(std::string_view(store.text).substr(off, entry.len)));
        }
        off += entry.len;
      }
    }
    if (auto fitted = fitColumns(titles, natural, opts.MaxWidth)) caps = std::move(*fitted);
  }

  // The table draws straight from the stored cells; only cells broken at
  // commas are new text.
  StoreCells cells(store, colKeys);
  if (!caps.empty()) {
    for (std::size_t r = 0; r < store.rows.size(); ++r) {
      for (std::size_t c = 0; c < ncols; ++c) {
        if (caps[c] <= 0) continue;
        std::string_view cell = cells.Cell(r, c);
        if (cell.find(',') == std::string_view::npos) continue;
        std::string broken = breakAtCommas(cell, caps[c]);
        if (broken != cell) cells.Replace(r, c, std::move(broken));
      }
    }
  }

  table::Options topts{.cells_clean = true};
  if (!caps.empty()) {
    topts.widths.assign(ncols, 0);
    for (std::size_t c = 0; c < ncols; ++c) {
      if (caps[c] > 0) topts.widths[c] = caps[c] + 2;
    }
  }
  table::Render(out, columns, cells, topts);
  return {};
}

// JSON and YAML go to `sink` in pieces; a table is built whole in `table`
// (the pager needs its line count) and left there.
rt::Status renderTo(const Sink& sink, std::string& table, std::string_view body, std::string_view format,
                    const RenderOptions* opts) {
  if (format == "json") return renderJSONOrYAML(sink, body, false);
  if (format == "yaml") return renderJSONOrYAML(sink, body, true);
  static const RenderOptions kEmpty;
  return renderTable(table, body, opts != nullptr ? *opts : kEmpty);
}

}  // namespace

rt::Result<std::string> ParseFormat(std::string_view name) {
  std::string lower = rt::ToLower(name);
  if (lower == "table" || lower == "json" || lower == "yaml") return lower;
  return rt::Fail(rt::Errorf("unknown output format {}: must be one of table, json, yaml", rt::Quote(name)));
}

rt::Status Render(std::string& out, std::string_view body, std::string_view format, const RenderOptions* opts) {
  std::size_t mark = out.size();
  auto st = renderTo([&](std::string_view s) { out.append(s); }, out, body, format, opts);
  if (!st) out.resize(mark);  // errors are found before anything is written; be sure
  return st;
}

rt::Status Render(std::ostream& out, std::string_view body, std::string_view format, const RenderOptions* opts) {
  auto write = [&](std::string_view s) {
    if (out) out.write(s.data(), static_cast<std::streamsize>(s.size()));
  };
  std::string table;
  auto st = renderTo(write, table, body, format, opts);
  if (!st) return st;
  write(table);
  out.flush();
  if (!out) return rt::Fail("write output: stream error");
  return {};
}

rt::Status Render(std::FILE* out, std::string_view body, std::string_view format, const RenderOptions* opts) {
  int err = 0;
  auto write = [&](std::string_view s) {
    if (err == 0 && std::fwrite(s.data(), 1, s.size(), out) != s.size()) err = errno != 0 ? errno : EIO;
  };
  std::string table;
  auto st = renderTo(write, table, body, format, opts);
  if (!st) return st;
  write(table);
  if (err == 0 && std::fflush(out) != 0) err = errno != 0 ? errno : EIO;
  if (err != 0) return rt::Fail(rt::Errorf("write output: {}", std::strerror(err)));
  return {};
}

Row RowSet::take(std::size_t i) const {
  auto v = jsonv::Parse(raw[i]);
  if (!v || !v->IsObject()) return jsonv::Value::Object();  // null: an empty row
  return std::move(*v);
}

namespace {

// Rows that had to be decoded (map entries, single rows) are written back
// as text, so every row takes the same path.
RowSet decodedRows(std::vector<Row> rows) {
  RowSet set;
  for (const Row& r : rows) {
    set.owned.push_back(jsonv::ToJSON(r, {.indent = 0, .sort_keys = false, .escape_html = false,
                                          .normalize_numbers = false}));
    set.raw.push_back(set.owned.back());
  }
  return set;
}

rt::Result<jsonv::Value> decode(std::string_view text) {
  auto v = jsonv::Parse(text);
  if (!v) return rt::Fail(v.error());
  return std::move(*v);
}

// The object rows of a list, as text.
RowSet arrayItems(std::string_view list) {
  RowSet set;
  for (std::string_view item : jsonv::raw::Items(list)) {
    if (jsonv::raw::KindOf(item) == jsonv::Value::Kind::Object) set.raw.push_back(item);
  }
  return set;
}

// Members by decoded key, the last of a repeated key winning.
std::map<std::string, std::string_view, std::less<>> membersOf(std::string_view object) {
  std::map<std::string, std::string_view, std::less<>> out;
  for (const jsonv::raw::Member& m : jsonv::raw::Members(object)) out[jsonv::raw::Key(m.key)] = m.value;
  return out;
}

}  // namespace

rt::Result<RowSet> extractRows(std::string_view reply, const RenderOptions& opts) {
  using Kind = jsonv::Value::Kind;
  Kind kind = jsonv::raw::KindOf(reply);
  if (opts.SingleRow || !opts.EnvelopeKey.empty()) {
    if (kind != Kind::Object) {
      return rt::Fail(rt::Wrap(rt::Errorf("expected a JSON object, got {}", jsonv::KindName(kind)),
                               "cannot parse response"));
    }
  }
  if (opts.SingleRow) {
    auto v = decode(reply);
    if (!v) return rt::Fail(v.error());
    std::vector<Row> rows;
    rows.push_back(std::move(*v));
    return decodedRows(std::move(rows));
  }
  if (!opts.EnvelopeKey.empty()) {
    auto members = membersOf(reply);
    auto it = members.find(opts.EnvelopeKey);
    if (it == members.end()) return rt::Fail(rt::Errorf("response has no {} key", rt::Quote(opts.EnvelopeKey)));
    Kind vk = jsonv::raw::KindOf(it->second);
    if (opts.MapToRows || vk == Kind::Object) {
      auto v = decode(it->second);
      if (!v) return rt::Fail(v.error());
      if (opts.MapToRows) {
        auto rows = mapToRows(std::move(*v));
        if (!rows) return rt::Fail(rows.error());
        return decodedRows(std::move(*rows));
      }
      std::vector<Row> rows;
      rows.push_back(std::move(*v));
      return decodedRows(std::move(rows));
    }
    if (vk != Kind::Array) return rt::Fail(rt::Errorf("expected array, got {}", jsonv::KindName(vk)));
    return arrayItems(it->second);
  }
  if (kind == Kind::Array) {
    std::vector<std::string_view> items = jsonv::raw::Items(reply);
    bool objects = std::all_of(items.begin(), items.end(), [](std::string_view e) {
      Kind k = jsonv::raw::KindOf(e);
      return k == Kind::Object || k == Kind::Null;
    });
    if (objects) {
      RowSet set;
      set.raw = std::move(items);
      return set;
    }
  }
  if (kind != Kind::Object) {
    return rt::Fail(rt::Errorf("cannot render as table: expected a JSON object or a list of objects, got {}",
                               kind == Kind::Array ? "a list with other values" : jsonv::KindName(kind)));
  }
  for (const auto& [key, value] : membersOf(reply)) {
    if (key != "metadata" && jsonv::raw::KindOf(value) == Kind::Array) return arrayItems(value);
  }
  auto v = decode(reply);
  if (!v) return rt::Fail(v.error());
  v->Erase("metadata");
  std::vector<Row> rows;
  rows.push_back(std::move(*v));
  return decodedRows(std::move(rows));
}

void flattenRows(std::vector<Row>& rows, const std::vector<std::string>& fields) {
  for (Row& r : rows) {
    for (const std::string& f : fields) {
      jsonv::Value* v = r.Find(f);
      if (v == nullptr || !v->IsObject()) continue;
      jsonv::Value inner = std::move(*v);
      r.Erase(f);
      for (jsonv::Member& m : inner.Members()) r.Set(m.key, std::move(m.value));
    }
  }
}

std::string jsonString(const jsonv::Value& v) { return jsonv::ToJSON(v, {.indent = 0}); }

std::string cellString(const jsonv::Value* v) {
  if (v == nullptr) return {};
  switch (v->kind()) {
    case jsonv::Value::Kind::Null: return {};
    case jsonv::Value::Kind::Bool: return v->AsBool() ? "true" : "false";
    case jsonv::Value::Kind::Number: return numberCell(v->Text());
    case jsonv::Value::Kind::String: return std::string(v->Text());
    case jsonv::Value::Kind::Object: return jsonString(*v);
    case jsonv::Value::Kind::Array: {
      auto items = v->Items();
      if (items.empty()) return {};
      bool allObjects = std::all_of(items.begin(), items.end(), [](const jsonv::Value& e) { return e.IsObject(); });
      if (allObjects) {
        std::string out;
        for (const jsonv::Value& e : items) {
          if (!out.empty()) out += '\n';
          out += jsonString(e);
        }
        return out;
      }
      bool nested = std::any_of(items.begin(), items.end(),
                                [](const jsonv::Value& e) { return e.IsObject() || e.IsArray(); });
      if (nested) return jsonString(*v);
      std::string out;
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (k != 0) out += ", ";
        out += cellString(&items[k]);
      }
      return out;
    }
  }
  return {};
}

int longestLine(std::string_view cell) {
  int best = 0;
  while (true) {
    std::size_t nl = cell.find('\n');
    best = std::max(best, table::LineWidth(cell.substr(0, nl)));
    if (nl == std::string_view::npos) return best;
    cell.remove_prefix(nl + 1);
  }
}

std::optional<std::vector<int>> fitColumns(const std::vector<std::string>& titles,
                                           const std::vector<int>& naturalWidths, int maxWidth) {
  std::size_t n = naturalWidths.size();
  if (maxWidth <= 0 || n == 0 || titles.size() != n) return std::nullopt;
  long budget = static_cast<long>(maxWidth) - (3 * static_cast<long>(n) + 1);
  long sum = 0;
  int widest = 0;
  for (int w : naturalWidths) {
    sum += w;
    widest = std::max(widest, w);
  }
  if (sum <= budget) return std::nullopt;
  int low = 8, high = widest, best = 8;
  while (low <= high) {
    int mid = (low + high) / 2;
    long total = 0;
    for (int w : naturalWidths) total += std::min(w, mid);
    if (total <= budget) {
      best = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  std::vector<int> caps(n, 0);
  bool any = false;
  for (std::size_t c = 0; c < n; ++c) {
    if (naturalWidths[c] > best) {
      caps[c] = best;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return caps;
}

std::string breakAtCommas(std::string_view cell, int cap) {
  if (cell.find('\n') != std::string_view::npos || cell.find(',') == std::string_view::npos ||
      table::LineWidth(cell) <= cap) {
    return std::string(cell);
  }
  std::string out;
  out.reserve(cell.size() + 8);
  for (char c : cell) {
    out += c;
    if (c == ',') out += '\n';
  }
  return out;
}

rt::Result<std::string> EncodeBody(const jsonv::Value& body) {
  // Refuse what JSON cannot carry instead of sending something else.
  std::vector<const jsonv::Value*> stack{&body};
  while (!stack.empty()) {
    const jsonv::Value* v = stack.back();
    stack.pop_back();
    if (v->IsNumber()) {
      std::optional<double> d = v->AsDouble();
      if (!jsonv::IsNumberText(v->Text()) || !d || !std::isfinite(*d)) {
        return rt::Fail(rt::Errorf("encode request body: unsupported number {}", rt::Quote(v->Text())));
      }
    }
    for (const jsonv::Value& item : v->Items()) stack.push_back(&item);
    for (const jsonv::Member& m : v->Members()) stack.push_back(&m.value);
  }
  return jsonv::ToJSON(body, {.indent = 0});
}

}  // namespace output
