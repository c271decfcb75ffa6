/*
 * Reads Transit values defensively. Lookups by keyword or path give a shared nil on anything that
 * is not a map, list views are empty for non-collections, and the number readers give 0 for other
 * kinds. On these rest the texts the UI shows (display, dates, ages) and rowsFrom, which turns a
 * list of maps into rows through per-field transforms. withFields and replaceWhere build new
 * values and leave their inputs as they are.
 */
#include "internal/live/values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "rt/strconv.hpp"

namespace live {

using transit::Kind;

namespace {

// A static nil that kw, follow and valueByName return by reference, so those references stay
// valid.
const Value kNil;

// The name of a key as sortedKeyNames and valueByName see it.
std::string keyName(const Value& k) {
  // Keyword and string keys compare by their text, so :a and "a" both give "a". Other keys use
  // display: the int key 3 gives "3".
  if (k.IsKeyword() || k.IsString()) return std::string(k.Text());
  return display(k);
}

template <class Path>
const Value& follow(const Value& v, const Path& path) {
  const Value* cur = &v;
  for (const auto& step : path) {
    // Stops at the first step that is not a map: at(v, {"a", "b"}) with :a holding 5 gives nil.
    if (!cur->IsMap()) return kNil;
    cur = &kw(*cur, step);
  }
  return *cur;
}

}  // namespace

const Value& kw(const Value& m, std::string_view name) {
  if (!m.IsMap()) return kNil;
  const Value* v = m.FindKeyword(name);
  return v != nullptr ? *v : kNil;
}

const Value& at(const Value& v, std::initializer_list<std::string_view> path) { return follow(v, path); }
const Value& at(const Value& v, std::span<const std::string> path) { return follow(v, path); }

const Value* asMap(const Value& v) { return v.IsMap() ? &v : nullptr; }

// A map gives an empty span, so rowsFrom at a path holding a map yields no rows.
std::span<const Value> asList(const Value& v) {
  switch (v.kind()) {
    case Kind::Vector:
    case Kind::List:
    case Kind::Set:
      return v.Items();
    default:
      return {};
  }
}

Value norm(const Value& v) {
  if (v.IsNil()) return Value::String("");
  if (v.IsKeyword()) return Value::String(v.Text());
  return v;
}

Value count(const Value& v) { return Value::Int(static_cast<std::int64_t>(asList(v).size())); }

// Zero, and any value that is not a number (i64 gives 0), shows "-".
Value epochMillisAny(const Value& v) {
  std::int64_t ms = i64(v);
  if (ms == 0) return Value::String("-");
  // Floor to whole seconds so that moments before 1970 keep their second.
  std::int64_t secs = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return Value::String(fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                                   tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec));
}

bool boolOf(const Value& v) { return v.AsBool(); }

std::string strOf(const Value& v) {
  if (v.IsString() || v.IsKeyword()) return std::string(v.Text());
  return "";
}

std::string display(const Value& v) {
  switch (v.kind()) {
    case Kind::Nil:
      return "";
    case Kind::Keyword:
    case Kind::String:
      return std::string(v.Text());
    case Kind::Int:
      return std::to_string(v.AsInt());
    case Kind::Bool:
      return v.AsBool() ? "true" : "false";
    case Kind::Float: {
      double f = v.AsFloat();
      if (std::isnan(f)) return "NaN";
      if (std::isinf(f)) return f > 0 ? "+Inf" : "-Inf";
      // Whole numbers within the integer range print as integers (2.0 → 2).
      if (f == std::trunc(f) && std::fabs(f) < 9.2e18) return std::to_string(static_cast<std::int64_t>(f));
      return rt::FormatFloat(f, 'g', -1, 6);
    }
    default:
      // Maps, vectors and the remaining kinds use transit::ToString.
      return transit::ToString(v);
  }
}

std::int64_t listLenAt(const Value& v, std::initializer_list<std::string_view> path) {
  return static_cast<std::int64_t>(asList(follow(v, path)).size());
}

std::vector<std::string> sortedKeyNames(const Value& m) {
  std::vector<std::string> out;
  if (!m.IsMap()) return out;
  out.reserve(m.size());
  // Names can repeat: a map holding both :a and "a" lists "a" twice.
  for (const auto& e : m.Entries()) out.push_back(keyName(e.key));
  std::sort(out.begin(), out.end());
  return out;
}

const Value& valueByName(const Value& m, std::string_view name) {
  if (!m.IsMap()) return kNil;
  for (const auto& e : m.Entries()) {
    // The first entry in map order whose name matches wins, so :a and "a" cannot both be reached.
    if (keyName(e.key) == name) return e.value;
  }
  return kNil;
}

std::int64_t i64(const Value& v) {
  if (v.IsInt()) return v.AsInt();
  if (v.IsFloat()) {
    double f = v.AsFloat();
    // Out of range (and NaN) would be undefined behaviour in the cast.
    if (!(std::fabs(f) < 9.2e18)) return 0;
    return static_cast<std::int64_t>(f);
  }
  return 0;
}

std::string age(std::int64_t epochMillis) { return age(epochMillis, std::chrono::system_clock::now()); }

std::string age(std::int64_t epochMillis, std::chrono::system_clock::time_point now) {
  // Zero or negative means no time is known.
  if (epochMillis <= 0) return "-";
  auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Times in the future give negative durations; a 1500 ms lead truncates to 0 s.
  std::int64_t secs = (nowMs - epochMillis) / 1000;  // truncated toward zero
  return rt::FormatDuration(std::chrono::seconds(secs));
}

std::string relativeAge(std::int64_t epochMillis, std::chrono::system_clock::time_point now) {
  if (epochMillis <= 0) return "";
  auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::int64_t s = (nowMs - epochMillis) / 1000;
  // Future times clamp to "~0s".
  if (s < 0) s = 0;
  // Lists show one per row: built by hand, not through a format string.
  auto text = [](std::int64_t n, char unit) {
    char buf[24];
    buf[0] = '~';
    // 24 bytes hold the '~', up to 20 digits and the unit.
    char* end = std::to_chars(buf + 1, buf + sizeof buf - 1, n).ptr;
    *end++ = unit;
    return std::string(buf, end);
  };
  // Example: 59 s gives "~59s" and 299 s gives "~4m". From 300 s on, minutes round down to fives
  // (1799 s gives "~25m"). 3600 s gives "~1h" and 90000 s gives "~1d".
  if (s < 60) return text(s, 's');
  if (s < 300) return text(s / 60, 'm');
  if (s < 3600) return text((s / 300) * 5, 'm');
  if (s < 86400) return text(s / 3600, 'h');
  return text(s / 86400, 'd');
}

std::vector<rowMap> rowsFrom(const Value& v, std::initializer_list<std::string_view> path,
                             const std::vector<rowField>& fields) {
  std::vector<rowMap> rows;
  for (const auto& el : asList(follow(v, path))) {
    // Elements that are not maps are skipped. A field missing from a map reads as nil, so without
    // a transform it becomes "".
    if (!el.IsMap()) continue;
    rowMap row;
    for (const auto& f : fields) {
      const Value& raw = kw(el, f.key);
      row[f.name] = f.transform ? f.transform(raw) : norm(raw);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Value withFields(const Value& m, std::initializer_list<std::pair<std::string_view, Value>> pairs) {
  std::vector<transit::Entry> entries;
  // A non-map `m` starts from an empty map, so only the given pairs remain.
  if (m.IsMap()) entries.assign(m.Entries().begin(), m.Entries().end());
  entries.reserve(entries.size() + pairs.size());
  for (const auto& [name, val] : pairs) entries.push_back({Value::Keyword(name), val});
  // Map() keeps the later value of a repeated key in the first position.
  return Value::Map(std::move(entries));
}

std::pair<std::vector<Value>, bool> replaceWhere(std::span<const Value> list,
                                                 const std::function<bool(const Value&)>& match,
                                                 const std::function<Value(const Value&)>& transform) {
  std::vector<Value> out;
  out.reserve(list.size());
  bool matched = false;
  for (const auto& el : list) {
    // Only map elements are offered to `match`; other elements are kept unchanged. A transform
    // that returns a non-map drops the element, and `matched` is still set.
    if (el.IsMap() && match(el)) {
      matched = true;
      Value next = transform(el);
      if (next.IsMap()) out.push_back(std::move(next));
      continue;
    }
    out.push_back(el);
  }
  return {std::move(out), matched};
}

}  // namespace live
