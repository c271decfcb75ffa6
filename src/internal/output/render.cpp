#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "internal/output/output_internal.hpp"
#include "jsonv/parse.hpp"
#include "jsonv/write.hpp"
#include "rt/strconv.hpp"
#include "table/table.hpp"

namespace output {
namespace {

using Sink = jsonv::Sink;

// Writes JSON or YAML: the reply is decoded whole first, so a reply that is
// not JSON writes nothing; encoding a decoded value cannot fail.
rt::Status renderJSONOrYAML(const Sink& sink, std::string_view body, bool yaml) {
  auto v = jsonv::Parse(body);
  if (!v) return rt::Fail(rt::Wrap(v.error(), "invalid JSON"));
  if (yaml) {
    jsonv::WriteYAML(sink, *v);
  } else {
    jsonv::WriteJSON(sink, *v);
    sink("\n");
  }
  return {};
}

std::string_view kindName(const jsonv::Value& v) { return jsonv::KindName(v.kind()); }

rt::Error notAnObject(const jsonv::Value& v) {
  return rt::Errorf("expected a JSON object, got {}", kindName(v));
}

rt::Result<std::vector<Row>> arrayToRows(jsonv::Value v) {
  if (!v.IsArray()) return rt::Fail(rt::Errorf("expected array, got {}", kindName(v)));
  std::vector<Row> rows;
  rows.reserve(v.Size());
  for (jsonv::Value& item : v.Items()) {
    if (item.IsObject()) rows.push_back(std::move(item));
  }
  return rows;
}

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

void appendInt(std::string& out, double d) { out += fmt::format("{}", static_cast<std::int64_t>(d)); }

// The cell text of a number: integers without a fraction, others in the
// shortest %g form; a number beyond double range shows as it was written.
std::string numberCell(const jsonv::Value& v) {
  double d = v.AsDouble().value_or(0);
  if (!std::isfinite(d)) return std::string(v.Text());
  std::string out;
  if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    appendInt(out, d);
    return out;
  }
  return jsonv::FormatFloat(d, 6);
}

// Writes a rendered table, or the JSON or YAML, to whatever `sink` wraps.
rt::Status renderTo(const Sink& sink, std::string_view body, std::string_view format, const RenderOptions* opts);

rt::Status renderTable(const Sink& sink, std::string_view body, const RenderOptions& opts) {
  bool needsObject = opts.SingleRow || !opts.EnvelopeKey.empty();
  auto parsed = jsonv::Parse(body);
  if (!parsed) {
    return rt::Fail(rt::Wrap(parsed.error(), needsObject ? "cannot parse response" : "cannot render as table"));
  }
  auto extracted = extractRows(std::move(*parsed), opts);
  if (!extracted) return rt::Fail(extracted.error());
  std::vector<Row> rows = std::move(*extracted);
  flattenRows(rows, opts.FlattenFields);
  if (auto st = applyRowOptions(rows, opts.Rows ? &*opts.Rows : nullptr); !st) return st;
  if (opts.Mask) {
    for (Row& r : rows) {
      const jsonv::Value* when = r.Find(opts.Mask->When);
      if (when != nullptr && when->IsBool() && when->AsBool()) r.Set(opts.Mask->Column, jsonv::Value(kMasked));
    }
  }
  if (rows.empty()) {
    sink(fmt::format("{}\n", kNoResults));
    return {};
  }

  std::vector<std::string> columns = opts.Columns;
  if (columns.empty()) {
    std::vector<std::string_view> keys;
    for (const Row& r : rows) {
      for (const jsonv::Member& m : r.Members()) keys.push_back(m.key);
      // Keep the list short while scanning many rows with the same keys.
      if (keys.size() > 4096) {
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
      }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    columns.assign(keys.begin(), keys.end());
  }

  table::Grid grid(columns.size());
  grid.Reserve(rows.size() * columns.size(), body.size() / 2);
  for (const Row& r : rows) {
    for (const std::string& col : columns) grid.Add(table::Clean(cellString(r.Find(col))));
  }
  std::vector<Row>().swap(rows);  // the cells are all that is needed now

  table::Options topts;
  if (opts.MaxWidth > 0) {
    std::vector<int> natural(columns.size(), 0);
    std::vector<std::string> titles;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      titles.push_back(table::HeaderTitle(columns[c]));
      natural[c] = table::LineWidth(titles.back());
    }
    for (std::size_t r = 0; r < grid.Rows(); ++r) {
      for (std::size_t c = 0; c < columns.size(); ++c) natural[c] = std::max(natural[c], longestLine(grid.Cell(r, c)));
    }
    if (auto caps = fitColumns(titles, natural, opts.MaxWidth)) {
      table::Grid broken(columns.size());
      broken.Reserve(grid.Rows() * columns.size(), body.size() / 2);
      for (std::size_t r = 0; r < grid.Rows(); ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
          std::string_view cell = grid.Cell(r, c);
          if ((*caps)[c] > 0) {
            broken.Add(breakAtCommas(cell, (*caps)[c]));
          } else {
            broken.Add(cell);
          }
        }
      }
      grid = std::move(broken);
      topts.widths.resize(columns.size(), 0);
      for (std::size_t c = 0; c < columns.size(); ++c) {
        if ((*caps)[c] > 0) topts.widths[c] = (*caps)[c] + 2;
      }
    }
  }
  std::string out;
  table::Render(out, columns, grid, topts);
  sink(out);
  return {};
}

rt::Status renderTo(const Sink& sink, std::string_view body, std::string_view format, const RenderOptions* opts) {
  if (format == "json") return renderJSONOrYAML(sink, body, false);
  if (format == "yaml") return renderJSONOrYAML(sink, body, true);
  static const RenderOptions kEmpty;
  return renderTable(sink, body, opts != nullptr ? *opts : kEmpty);
}

}  // namespace

rt::Result<std::string> ParseFormat(std::string_view name) {
  std::string lower = rt::ToLower(name);
  if (lower == "table" || lower == "json" || lower == "yaml") return lower;
  return rt::Fail(rt::Errorf("unknown output format {}: must be one of table, json, yaml", rt::Quote(name)));
}

rt::Status Render(std::string& out, std::string_view body, std::string_view format, const RenderOptions* opts) {
  std::string buf;
  auto st = renderTo([&](std::string_view s) { buf.append(s); }, body, format, opts);
  if (!st) return st;
  if (out.empty()) {
    out = std::move(buf);
  } else {
    out += buf;
  }
  return {};
}

rt::Status Render(std::ostream& out, std::string_view body, std::string_view format, const RenderOptions* opts) {
  auto st = renderTo(
      [&](std::string_view s) {
        if (out) out.write(s.data(), static_cast<std::streamsize>(s.size()));
      },
      body, format, opts);
  if (!st) return st;
  out.flush();
  if (!out) return rt::Fail("write output: stream error");
  return {};
}

rt::Status Render(std::FILE* out, std::string_view body, std::string_view format, const RenderOptions* opts) {
  int err = 0;
  auto st = renderTo(
      [&](std::string_view s) {
        if (err == 0 && std::fwrite(s.data(), 1, s.size(), out) != s.size()) err = errno != 0 ? errno : EIO;
      },
      body, format, opts);
  if (!st) return st;
  if (err == 0 && std::fflush(out) != 0) err = errno != 0 ? errno : EIO;
  if (err != 0) return rt::Fail(rt::Errorf("write output: {}", std::strerror(err)));
  return {};
}

rt::Result<std::vector<Row>> extractRows(jsonv::Value reply, const RenderOptions& opts) {
  if (opts.SingleRow) {
    if (!reply.IsObject()) return rt::Fail(rt::Wrap(notAnObject(reply), "cannot parse response"));
    std::vector<Row> rows;
    rows.push_back(std::move(reply));
    return rows;
  }
  if (!opts.EnvelopeKey.empty()) {
    if (!reply.IsObject()) return rt::Fail(rt::Wrap(notAnObject(reply), "cannot parse response"));
    jsonv::Value* v = reply.Find(opts.EnvelopeKey);
    if (v == nullptr) return rt::Fail(rt::Errorf("response has no {} key", rt::Quote(opts.EnvelopeKey)));
    if (opts.MapToRows) return mapToRows(std::move(*v));
    if (v->IsObject()) {
      std::vector<Row> rows;
      rows.push_back(std::move(*v));
      return rows;
    }
    return arrayToRows(std::move(*v));
  }
  if (reply.IsArray()) {
    bool objects = std::all_of(reply.Items().begin(), reply.Items().end(),
                               [](const jsonv::Value& e) { return e.IsObject() || e.IsNull(); });
    if (objects) {
      std::vector<Row> rows;
      rows.reserve(reply.Size());
      for (jsonv::Value& e : reply.Items()) rows.push_back(e.IsNull() ? jsonv::Value::Object() : std::move(e));
      return rows;
    }
  }
  if (!reply.IsObject()) {
    return rt::Fail(rt::Errorf("cannot render as table: expected a JSON object or a list of objects, got {}",
                               reply.IsArray() ? "a list with other values" : kindName(reply)));
  }
  const jsonv::Member* best = nullptr;
  for (const jsonv::Member& m : reply.Members()) {
    if (m.key != "metadata" && m.value.IsArray() && (best == nullptr || m.key < best->key)) best = &m;
  }
  if (best != nullptr) return arrayToRows(std::move(*reply.Find(best->key)));
  reply.Erase("metadata");
  std::vector<Row> rows;
  rows.push_back(std::move(reply));
  return rows;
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
    case jsonv::Value::Kind::Number: return numberCell(*v);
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
