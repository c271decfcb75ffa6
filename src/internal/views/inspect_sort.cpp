/*
 * Works out the Inspect table's value columns from the records and orders the records for a
 * SortState. inspectValueCols scans each record's :value, collecting one column per distinct map
 * key text and noting plain values; inspectSortNames, inspectValueTitles and sortedRecords all
 * start from it. inspectOrder builds one key function per column, in table order: fixed columns,
 * value columns, then the plain Value column. It sorts index positions with sortByState, so
 * sortedRecords copies each record once, in the final order.
 */
#include "internal/views/inspect_sort.hpp"

#include <ctime>
#include <set>
#include <unordered_set>

#include <fmt/format.h>
#include <utf8proc.h>

#include "internal/live/values.hpp"
#include "internal/views/display.hpp"
#include "internal/views/list_sort.hpp"

namespace views {

namespace {

using transit::Value;

// Lower case of every code point; invalid bytes are kept as they are.
std::string lowerRunes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // A byte utf8proc cannot decode is copied on its own and decoding resumes at the next byte.
    if (n <= 0) {
      out += static_cast<char>(*p);
      ++p;
      --left;
      continue;
    }
    utf8proc_uint8_t buf[4];
    // The lowered code point may encode to a different byte length than the original, so the input
    // step n and the output length m are kept apart.
    utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(m));
    p += n;
    left -= n;
  }
  return out;
}

// Keyword and string keys use their bare text, so :id and "id" give the same field; other keys use
// their display form, e.g. Int 7 gives "7".
std::string entryKeyText(const Value& k) {
  if (k.IsKeyword() || k.IsString()) return std::string(k.Text());
  return live::display(k);
}

// A record's :value, or null when it has none (nil counts as none).
const Value* recordValue(const Value& rec) {
  const Value* v = rec.FindKeyword("value");
  return v == nullptr || v->IsNil() ? nullptr : v;
}

// A missing key reads as 0, so a record without a timestamp sorts like one with timestamp 0.
double numOf(const Value& rec, std::string_view key) {
  const Value* v = rec.FindKeyword(key);
  return v ? f64(*v) : 0;
}

}  // namespace

// Milliseconds are truncated to whole seconds (1999 ms gives second 1) and rendered in the local
// zone. A localtime_r failure gives "", like a non-positive time.
std::string recordTime(std::int64_t ms) {
  if (ms <= 0) return "";
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  if (localtime_r(&secs, &tm) == nullptr) return "";
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

std::pair<std::vector<inspectValueCol>, bool> inspectValueCols(std::span<const Value> records) {
  // Lower-case names a value title may not take. A field whose lowered text is one of them is
  // titled value.<field>, e.g. key gives value.key.
  static const std::set<std::string> fixed = {"offset", "p", "age", "timestamp", "key", "value"};
  std::vector<inspectValueCol> cols;
  std::unordered_set<std::string> seen;
  std::unordered_set<Value> seenKeys;  // most records repeat the same keys: skip their texts
  bool plain = false;
  for (const Value& rec : records) {
    const Value* v = recordValue(rec);
    if (v == nullptr) continue;
    if (!v->IsMap()) {
      plain = true;
      continue;
    }
    for (const transit::Entry& e : v->Entries()) {
      // Both sets are needed: seenKeys skips keys already met as Values, and seen merges different
      // Values with the same text into one column, which keeps the first key met.
      if (!seenKeys.insert(e.key).second) continue;
      std::string k = entryKeyText(e.key);
      if (!seen.insert(k).second) continue;
      std::string title = fixed.contains(lowerRunes(k)) ? "value." + k : k;
      cols.push_back({.field = std::move(k), .title = std::move(title), .key = e.key});
    }
  }
  // Sorting by field before titles are made unique fixes which one gets a suffix. "Name" sorts
  // before "name" in byte order, so "name" becomes "name (2)".
  std::sort(cols.begin(), cols.end(), [](const auto& a, const auto& b) { return a.field < b.field; });
  std::unordered_set<std::string> taken(fixed.begin(), fixed.end());
  for (inspectValueCol& c : cols) {
    std::string cand = c.title;
    // Candidates are compared lowered against the fixed names and every title given so far,
    // counting up from 2 until one is free.
    for (int n = 2; taken.contains(lowerRunes(cand)); ++n) cand = fmt::format("{} ({})", c.title, n);
    taken.insert(lowerRunes(cand));
    c.title = std::move(cand);
  }
  // With no value column at all, the plain Value column is still shown, e.g. when there are no
  // records.
  if (cols.empty()) plain = true;
  return {std::move(cols), plain};
}

std::map<std::string, std::string> inspectValueTitles(std::span<const Value> records) {
  std::map<std::string, std::string> out;
  for (auto& c : inspectValueCols(records).first) out.emplace(std::move(c.field), std::move(c.title));
  return out;
}

std::vector<std::string> inspectSortNames(std::span<const Value> records) {
  auto [cols, plain] = inspectValueCols(records);
  std::vector<std::string> names = kInspectFixedNames;
  for (auto& c : cols) names.push_back(std::move(c.title));
  if (plain) names.push_back("Value");
  return names;
}

// Looks up the key as first met; a record whose key is a different Value with the same text is
// found through live::valueByName by the field text.
const Value& valueOf(const Value& valueMap, const inspectValueCol& c) {
  if (const Value* v = valueMap.Find(c.key)) return *v;
  return live::valueByName(valueMap, c.field);
}

std::vector<std::size_t> inspectOrder(std::span<const Value> records, const std::vector<inspectValueCol>& cols,
                                      bool plain, const shell::SortState& st) {
  // The span is captured by value, and the value-column keys hold references into cols, which must
  // stay valid until sortByState returns. Age is the negated timestamp, so ascending Age puts the
  // newest first and timestamp 0 last.
  auto rec = [records](std::size_t i) -> const Value& { return records[i]; };
  // sortByState works each key out once per record and column, on first use.
  std::vector<sortCol<std::size_t>> table = {
      {.name = "Offset", .key = [rec](std::size_t i) -> sortValue { return numOf(rec(i), "offset"); }},
      {.name = "P", .key = [rec](std::size_t i) -> sortValue { return numOf(rec(i), "partition"); }},
      {.name = "Age", .key = [rec](std::size_t i) -> sortValue { return -numOf(rec(i), "timestamp"); }},
      {.name = "Timestamp", .key = [rec](std::size_t i) -> sortValue { return numOf(rec(i), "timestamp"); }},
      {.name = "Key", .key = [rec](std::size_t i) -> sortValue {
         // Keys compare as display text, never as numbers: keys 10, 9 and "b" sort as "10", "9",
         // "b".
         const Value* k = rec(i).FindKeyword("key");
         return k ? live::display(*k) : std::string();
       }},
  };
  for (const auto& c : cols) {
    table.push_back({.name = c.title, .key = [rec, &c](std::size_t i) -> sortValue {
                       const Value* v = recordValue(rec(i));
                       // A record whose value is absent or not a map gets empty text, which sorts
                       // after every number.
                       if (v == nullptr || !v->IsMap()) return std::string();
                       return numOrStr(live::display(valueOf(*v, c)));
                     }});
  }
  if (plain) {
    table.push_back({.name = "Value", .key = [rec](std::size_t i) -> sortValue {
                       const Value* v = recordValue(rec(i));
                       // Map values are empty text in the Value column; an absent value goes
                       // through numOrStr as "" and stays text.
                       if (v != nullptr && v->IsMap()) return std::string();
                       return numOrStr(v ? live::display(*v) : std::string());
                     }});
  }
  shell::SortState use = st;
  // A Name that no column bears falls back to the default SortState, dropping Desc as well.
  if (!use.Name.empty() && std::none_of(table.begin(), table.end(), [&](const auto& c) { return c.name == use.Name; })) {
    use = shell::SortState{};
  }
  // Sorting positions leaves the caller's records untouched.
  std::vector<std::size_t> order(records.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  sortByState(order, table, use);
  return order;
}

std::vector<Value> sortedRecords(std::span<const Value> records, const shell::SortState& st) {
  auto [cols, plain] = inspectValueCols(records);
  std::vector<Value> out;
  out.reserve(records.size());
  for (std::size_t i : inspectOrder(records, cols, plain, st)) out.push_back(records[i]);
  return out;
}

}  // namespace views
