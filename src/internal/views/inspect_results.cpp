/*
 * Turns the sampler's shown result into the Inspect table, its status line, a record's detail list
 * and a row identity. inspectTable copies the records under the sample lock, then builds without
 * it: value columns from inspectValueCols, display order from inspectOrder, and widths from the
 * cell texts. Each row holds five fixed cells (offset, partition, age, timestamp, key), one cell
 * per value column, an optional plain Value cell, and finally the record's topic. inspectDetail
 * and inspectRowID rely on that layout: rows of seven or more cells are identified by their last
 * cell as the topic, and shorter ones by their key cell.
 */
#include "internal/views/inspect_results.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "internal/live/values.hpp"
#include "internal/views/inspect_sort.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/text.hpp"

namespace views {

namespace {

using transit::Value;

// A missing key yields a static nil rather than a null pointer, so callers can display or read it
// directly.
const Value& field(const Value& rec, std::string_view key) {
  static const Value nil;
  const Value* v = rec.FindKeyword(key);
  return v ? *v : nil;
}

// Keyword and string keys show their bare text; any other key is shown through live::display.
std::string keyText(const Value& k) {
  if (k.IsKeyword() || k.IsString()) return std::string(k.Text());
  return live::display(k);
}

// These are the columns used when no result is shown or the shown result failed; both cases return
// no rows.
std::vector<shell::Column> fallbackColumns() {
  return {{.Title = "Offset", .Field = "offset", .Width = 12},
          {.Title = "Key", .Field = "key", .Width = 20},
          {.Title = "Value", .Field = "value", .Width = 60}};
}

}  // namespace

shell::DynamicData inspectTable(const live::sampleState& s, const shell::SortState& st,
                                std::chrono::system_clock::time_point now, inspectBuild& out) {
  // Resetting out keeps names and counts from an earlier build from leaking into this one. With no
  // shown result, publish is set while names is empty, and setInspectNames turns that into the
  // fixed names; an errored result leaves publish false.
  out = {};
  // Records are immutable values: copy the list (one reference each) and
  // build without holding the sample lock, which the UI loop also takes.
  std::vector<Value> recs;
  {
    auto lk = s.Lock();
    const live::sampleResult* r = s.shown();
    if (r == nullptr) {
      out.publish = true;
      return {.Columns = fallbackColumns(), .Rows = {}};
    }
    if (!r->errMsg.empty()) return {.Columns = fallbackColumns(), .Rows = {}};
    recs = r->records;
  }
  // The published names are the fixed names, then one title per value column, then "Value" when
  // some records have non-map values.
  out.records = recs.size();
  auto [cols, plain] = inspectValueCols(recs);
  out.names = kInspectFixedNames;
  for (const auto& c : cols) out.names.push_back(c.title);
  if (plain) out.names.push_back("Value");
  out.publish = true;
  std::vector<std::size_t> order = inspectOrder(recs, cols, plain, st);

  shell::DynamicData d;
  d.Columns = {{.Title = "Offset", .Field = "offset", .Width = 12},
               {.Title = "P", .Field = "partition", .Width = 3},
               {.Title = "Age", .Field = "age", .Width = 5},
               {.Title = "Timestamp", .Field = "timestamp", .Width = 19},
               {.Title = "Key", .Field = "key", .Width = 20}};
  // Cells in arrival order first (each display text made once), so the value
  // column widths come from them; then the rows in display order.
  std::vector<shell::Row> rows(recs.size());
  std::vector<std::size_t> widths(cols.size());
  // Each width starts at the field name's length and grows to the longest map cell, then is
  // clamped to 8..40. For example, field "id" (2) whose longest cell is 45 gets 40, and all cells
  // under 8 give 8.
  for (std::size_t c = 0; c < cols.size(); ++c) widths[c] = cols[c].field.size();
  for (std::size_t i = 0; i < recs.size(); ++i) {
    const Value& rec = recs[i];
    shell::Row& row = rows[i];
    // The reserved size is the five fixed cells, the value columns, the optional plain cell and
    // the trailing topic.
    row.reserve(5 + cols.size() + (plain ? 1 : 0) + 1);
    std::int64_t ts = live::i64(field(rec, "timestamp"));
    row.push_back(live::display(field(rec, "offset")));
    row.push_back(live::display(field(rec, "partition")));
    row.push_back(live::relativeAge(ts, now));
    row.push_back(recordTime(ts));
    row.push_back(live::display(field(rec, "key")));
    const Value& v = field(rec, "value");
    for (std::size_t c = 0; c < cols.size(); ++c) {
      // A record whose value is not a map fills the value columns with empty cells. Only map
      // values count toward the widths, and only non-map values fill the plain cell.
      row.push_back(v.IsMap() ? live::display(valueOf(v, cols[c])) : "");
      if (v.IsMap()) widths[c] = std::max(widths[c], row.back().size());
    }
    if (plain) row.push_back(v.IsMap() ? "" : live::display(v));
    row.push_back(live::display(field(rec, "topic")));  // not a column: the row's identity
  }
  for (std::size_t c = 0; c < cols.size(); ++c) {
    d.Columns.push_back({.Title = cols[c].title, .Field = "v:" + cols[c].field,
                         .Width = static_cast<int>(std::clamp<std::size_t>(widths[c], 8, 40))});
  }
  if (plain) d.Columns.push_back({.Title = "Value", .Field = "value", .Width = 60});
  d.Rows.reserve(rows.size());
  // Rows are moved into d.Rows in the order inspectOrder gave, after the widths were taken in
  // arrival order.
  for (std::size_t i : order) d.Rows.push_back(std::move(rows[i]));
  return d;
}

// The checks run in a fixed order: failure first, then a finished stream with its stop reason,
// then a finished request with more to read, then plain completion, and only then progress. A tab
// strip is prefixed only when two or more results are held.
std::string inspectStatus(const live::sampleState& s) {
  auto lk = s.Lock();
  const live::sampleResult* r = s.shown();
  if (r == nullptr) return "";
  std::string out;
  if (s.held() >= 2) {
    auto [labels, idx] = s.tabs();
    out = subTabStrip(labels, static_cast<int>(idx)) + "\n";
  }
  std::size_t n = r->records.size();
  if (r->done && !r->errMsg.empty()) {
    return out + viewStyles()->err.Render("sample query failed: " + r->errMsg);
  }
  if (r->done && r->streaming) {
    std::string why;
    if (r->cancelled) {
      why = "cancelled";
    } else if (live::cursorExhausted(r->cursors)) {
      why = "exhausted";
    } else if (static_cast<std::int64_t>(n) < live::parseCountOr(r->query.limit, 100)) {
      std::int64_t scan = live::parseCountOr(r->query.limitScan, 0);
      why = scan < 1 || live::cursorScanned(r->cursors) < scan ? "stopped" : "scan limit";
    } else {
      why = "result limit";
    }
    return out + fmt::format("✓ {} records — {} (streaming {})", n, r->topic, why);
  }
  if (r->done && r->hasMore) {
    return out + fmt::format("✓ {} records — {} · more available (press c to continue)", n, r->topic);
  }
  if (r->done) return out + fmt::format("✓ {} records — {}", n, r->topic);
  if (r->streaming) {
    return out + fmt::format("⟳ {} {} … ({} records, {} scanned) · x to cancel",
                             r->cancelled ? "cancelling" : "streaming", r->topic, n, live::cursorScanned(r->cursors));
  }
  // queued takes precedence over acked; a request neither queued nor acknowledged is shown as
  // sent.
  const char* phase = r->queued ? "queued" : r->acked ? "running" : "sent";
  return out + fmt::format("⟳ querying {} … ({}, {} records)", r->topic, phase, n);
}

// Entries are sorted by their key text; stable_sort keeps map order among keys that display the
// same. Map values are expanded one level, with two-space indented labels, and deeper maps go
// through live::display.
std::vector<shell::SummaryItem> recordSummary(const Value& rec) {
  struct kv {
    std::string k;
    const Value* v;
  };
  auto sortedEntries = [](const Value& m) {
    std::vector<kv> out;
    for (const transit::Entry& e : m.Entries()) out.push_back({keyText(e.key), &e.value});
    std::stable_sort(out.begin(), out.end(), [](const kv& a, const kv& b) { return a.k < b.k; });
    return out;
  };
  std::vector<shell::SummaryItem> items;
  for (const kv& e : sortedEntries(rec)) {
    if (e.v->IsMap()) {
      items.push_back({.Label = e.k, .Value = ""});
      for (const kv& in : sortedEntries(*e.v)) items.push_back({.Label = "  " + in.k, .Value = live::display(*in.v)});
    } else {
      items.push_back({.Label = e.k, .Value = live::display(*e.v)});
    }
  }
  return items;
}

std::vector<shell::SummaryItem> inspectDetail(const live::sampleState& s, const shell::Row& row) {
  std::vector<shell::SummaryItem> notFound = {{.Label = "record", .Value = "(not found)"}};
  // A row too short to hold offset, partition and key gets an empty list, not the not-found item.
  if (row.size() < 5) return {};
  auto lk = s.Lock();
  const live::sampleResult* r = s.shown();
  if (r == nullptr) return notFound;
  // Rows we build end in the record's topic; a shorter row is matched by key.
  bool byTopic = row.size() >= 7;
  for (const Value& rec : r->records) {
    // The scan is linear and returns the first record matching offset and partition plus either
    // the topic or the key.
    if (live::display(field(rec, "offset")) != row[0] || live::display(field(rec, "partition")) != row[1]) continue;
    if (byTopic ? live::display(field(rec, "topic")) != row.back() : live::display(field(rec, "key")) != row[4]) continue;
    return recordSummary(rec);
  }
  return notFound;
}

// Rows with the trailing topic give "topic|partition|offset"; five- and six-cell rows give
// "partition|offset|key"; shorter rows give an empty id.
std::string inspectRowID(const shell::Row& row) {
  if (row.size() >= 7) return row.back() + "|" + row[1] + "|" + row[0];
  if (row.size() >= 5) return row[1] + "|" + row[0] + "|" + row[4];
  return "";
}

}  // namespace views
