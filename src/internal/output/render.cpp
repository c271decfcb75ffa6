/*
 * Renders a reply as JSON, YAML or a table, and builds the rows a table is drawn from. The three
 * Render overloads each wrap a string, an ostream or a FILE in a sink and pass it to renderTo.
 * renderTo either reformats the whole reply or calls PrepareTable and then Table::Write.
 * extractRows picks rows out of the reply text by SingleRow, EnvelopeKey or the default rule. List
 * items stay as views into the reply, and decoded rows are written back as owned text, so
 * RowSet::take decodes every row the same way. cellString gives the cell text of decoded values,
 * and EncodeBody checks numbers before it writes a request body.
 */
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
  // The error keeps its parser text under an "invalid JSON" prefix, e.g. "invalid JSON: unexpected
  // end of JSON input" for an empty body.
  if (!st) return rt::Fail(rt::Wrap(st.error(), "invalid JSON"));
  // Only JSON gets a closing newline here; the YAML text already ends with one.
  if (!yaml) sink("\n");
  return {};
}

std::string_view kindName(const jsonv::Value& v) { return jsonv::KindName(v.kind()); }

// Each entry becomes one row, sorted by key; stable_sort keeps repeated keys in reply order. An
// entry holding an object has its fields merged after "name", and any other entry gives "name"
// plus "value", with null showing as an empty cell.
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
      // These fields are set after "name", so a field called "name" replaces the entry's key, e.g.
      // "b":{"name":"over"} gives name=over.
      for (jsonv::Member& f : m->value.Members()) row.Set(f.key, std::move(f.value));
    } else {
      row.Set("value", std::move(m->value));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Everything is checked (and a table laid out) before the first piece
// reaches `sink`, so an error writes nothing.
rt::Status renderTo(const Sink& sink, std::string_view body, std::string_view format, const RenderOptions* opts) {
  if (format == "json") return renderJSONOrYAML(sink, body, false);
  if (format == "yaml") return renderJSONOrYAML(sink, body, true);
  // A function-local static built once stands in for null options, so PrepareTable always gets a
  // reference.
  static const RenderOptions kEmpty;
  auto table = PrepareTable(body, opts != nullptr ? *opts : kEmpty);
  if (!table) return rt::Fail(table.error());
  table->Write(sink);
  return {};
}

}  // namespace

rt::Result<std::string> ParseFormat(std::string_view name) {
  std::string lower = rt::ToLower(name);
  if (lower == "table" || lower == "json" || lower == "yaml") return lower;
  return rt::Fail(rt::Errorf("unknown output format {}: must be one of table, json, yaml", rt::Quote(name)));
}

rt::Status Render(std::string& out, std::string_view body, std::string_view format, const RenderOptions* opts) {
  // Tables bypass renderTo so that Table::Write can append to the string directly rather than
  // piece by piece through a sink.
  if (format != "json" && format != "yaml") {
    static const RenderOptions kEmpty;
    auto table = PrepareTable(body, opts != nullptr ? *opts : kEmpty);
    if (!table) return rt::Fail(table.error());
    table->Write(out);  // one reservation for the whole text
    return {};
  }
  // Text already in `out` before this call is kept; only what this call appended is dropped.
  std::size_t mark = out.size();
  auto st = renderTo([&](std::string_view s) { out.append(s); }, body, format, opts);
  if (!st) out.resize(mark);  // errors are found before anything is written; be sure
  return st;
}

rt::Status Render(std::ostream& out, std::string_view body, std::string_view format, const RenderOptions* opts) {
  // Once the stream has failed, later pieces are skipped, and the failure is reported once, after
  // the flush.
  auto write = [&](std::string_view s) {
    if (out) out.write(s.data(), static_cast<std::streamsize>(s.size()));
  };
  auto st = renderTo(write, body, format, opts);
  if (!st) return st;
  out.flush();
  if (!out) return rt::Fail("write output: stream error");
  return {};
}

rt::Status Render(std::FILE* out, std::string_view body, std::string_view format, const RenderOptions* opts) {
  int err = 0;
  auto write = [&](std::string_view s) {
    // Only the first failing fwrite sets err, and later pieces are then skipped; an unset errno
    // falls back to EIO so err never stays 0 after a failure.
    if (err == 0 && std::fwrite(s.data(), 1, s.size(), out) != s.size()) err = errno != 0 ? errno : EIO;
  };
  auto st = renderTo(write, body, format, opts);
  // A render error returns before any flush; by then nothing has reached the stream.
  if (!st) return st;
  if (err == 0 && std::fflush(out) != 0) err = errno != 0 ? errno : EIO;
  if (err != 0) return rt::Fail(rt::Errorf("write output: {}", std::strerror(err)));
  return {};
}

// The row is parsed again on every call. Null, a non-object or unparsable text all give an empty
// object.
Row RowSet::take(std::size_t i) const {
  auto v = jsonv::Parse(raw[i]);
  if (!v || !v->IsObject()) return jsonv::Value::Object();  // null: an empty row
  return std::move(*v);
}

namespace {

// Rows that had to be decoded (map entries, single rows) are written back
// as text, so every row takes the same path.
RowSet decodedRows(std::vector<Row> rows) {
  // Rows are written back with unsorted keys and unnormalized numbers, so member order and number
  // text stay as decoded. Pushing to the deque leaves earlier strings in place, which keeps the
  // views in `raw` pointing at them.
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
  // Items that are not objects (strings, numbers, null, nested lists) are dropped, unlike
  // top-level list items, where null becomes an empty row.
  RowSet set;
  for (std::string_view item : jsonv::raw::Items(list)) {
    if (jsonv::raw::KindOf(item) == jsonv::Value::Kind::Object) set.raw.push_back(item);
  }
  return set;
}

// Members by decoded key, the last of a repeated key winning.
std::map<std::string, std::string_view, std::less<>> membersOf(std::string_view object) {
  // Keys are decoded, so an escaped key still matches EnvelopeKey. The std::map iterates in byte
  // order, which is how the default rule finds the first list key.
  std::map<std::string, std::string_view, std::less<>> out;
  for (const jsonv::raw::Member& m : jsonv::raw::Members(object)) out[jsonv::raw::Key(m.key)] = m.value;
  return out;
}

}  // namespace

rt::Result<RowSet> extractRows(std::string_view reply, const RenderOptions& opts) {
  using Kind = jsonv::Value::Kind;
  Kind kind = jsonv::raw::KindOf(reply);
  // SingleRow and EnvelopeKey need an object, and this check comes before any key lookup: "[{}]"
  // with EnvelopeKey fails here, not on the missing key.
  if (opts.SingleRow || !opts.EnvelopeKey.empty()) {
    if (kind != Kind::Object) {
      return rt::Fail(rt::Wrap(rt::Errorf("expected a JSON object, got {}", jsonv::KindName(kind)),
                               "cannot parse response"));
    }
  }
  // SingleRow wins over EnvelopeKey, and the whole reply is one row with "metadata" kept.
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
    // An object under the key is a single row, unless MapToRows is set. With MapToRows, a
    // non-object value fails in mapToRows with "expected map, got …".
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
  // A top-level list is used only if every item is an object or null; an empty list gives zero
  // rows. One item of another kind fails the whole reply with "a list with other values".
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
  // The first list-valued key in byte order wins, "metadata" aside; a repeated key counts only
  // with its last value.
  for (const auto& [key, value] : membersOf(reply)) {
    if (key != "metadata" && jsonv::raw::KindOf(value) == Kind::Array) return arrayItems(value);
  }
  // With no list-valued key, the object itself is the one row, minus "metadata".
  auto v = decode(reply);
  if (!v) return rt::Fail(v.error());
  v->Erase("metadata");
  std::vector<Row> rows;
  rows.push_back(std::move(*v));
  return decodedRows(std::move(rows));
}

// Inner fields overwrite row fields of the same name. A missing field or one that does not hold an
// object is left as it is.
void flattenRows(std::vector<Row>& rows, const std::vector<std::string>& fields) {
  for (Row& r : rows) {
    for (const std::string& f : fields) {
      jsonv::Value* v = r.Find(f);
      if (v == nullptr || !v->IsObject()) continue;
      // `v` points into the row, so its object is moved out before Erase removes the member.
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
      // An empty list shows as an empty cell, not "[]".
      if (items.empty()) return {};
      bool allObjects = std::all_of(items.begin(), items.end(), [](const jsonv::Value& e) { return e.IsObject(); });
      // A list of objects only shows one compact object per line.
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
      // A mix that holds any object or list falls back to the whole list as compact JSON.
      if (nested) return jsonString(*v);
      // Scalars are joined by ", ", and null items leave empty slots: [1,null,2] gives "1, , 2".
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

rt::Result<std::string> EncodeBody(const jsonv::Value& body) {
  // Refuse what JSON cannot carry instead of sending something else.
  std::vector<const jsonv::Value*> stack{&body};
  while (!stack.empty()) {
    const jsonv::Value* v = stack.back();
    stack.pop_back();
    if (v->IsNumber()) {
      std::optional<double> d = v->AsDouble();
      // NaN and HUGE_VAL fail the finiteness test; "1e400" has number syntax but is out of double
      // range.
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
