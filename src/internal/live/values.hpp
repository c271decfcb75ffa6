// Reading decoded Transit values the way every live view does: small, total
// functions that answer a neutral value ("", 0, false, nil, an empty list)
// for any shape they did not expect, so malformed data never fails a view.
// Two of them (withFields, replaceWhere) build changed copies for the
// optimistic updates views apply after an action: a value the store holds is
// never changed in place (transit values are immutable anyway; these keep
// the old map or list intact by construction).
//
// None of them takes a lock; they may run on any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "transit/value.hpp"

namespace live {

using transit::Value;

/// The value under the keyword `name` of a map, or nil (for a missing key,
/// or when `m` is not a map). The reference lives as long as `m`.
const Value& kw(const Value& m, std::string_view name);

/// The value reached by following `path` through nested maps (each element
/// the name of a keyword key); nil once a step meets anything but a map.
const Value& at(const Value& v, std::initializer_list<std::string_view> path);
const Value& at(const Value& v, std::span<const std::string> path);

/// `v` when it is a map (composite-key maps are not), else null.
const Value* asMap(const Value& v);

/// The elements of a vector, list or set (a set in its stored order); empty
/// for anything else. The span shares `v`'s storage: it lives as long as `v`
/// (or any copy of it) does, and is read-only.
std::span<const Value> asList(const Value& v);

/// "" for nil, the text of a keyword as a string, anything else unchanged.
Value norm(const Value& v);

/// The number of elements of asList(v), as an integer value.
Value count(const Value& v);

/// The moment as a local "YYYY-MM-DD hh:mm:ss" string value: integers are
/// epoch milliseconds, floats are truncated; 0 (or any other kind) gives "-".
Value epochMillisAny(const Value& v);

/// True only for the boolean true.
bool boolOf(const Value& v);

/// The text of a string or keyword; "" for anything else.
std::string strOf(const Value& v);

/// The text a view shows for a scalar and compares keys by: "" for nil, a
/// keyword's name, a string itself, integers in decimal, true/false, floats
/// as integers when whole, else the shortest round-trip text (exponent form
/// outside 1e-4 ≤ |x| < 1e6), "NaN", "+Inf", "-Inf"; other kinds in a debug
/// form.
std::string display(const Value& v);

/// The number of elements of the list value reached by `path`.
std::int64_t listLenAt(const Value& v, std::initializer_list<std::string_view> path);

/// The names of a map's keys (keyword or string text, else display text),
/// sorted by bytes; a name may appear twice.
std::vector<std::string> sortedKeyNames(const Value& m);

/// The value of a key whose name (as for sortedKeyNames) is `name`, or nil.
const Value& valueByName(const Value& m, std::string_view name);

/// An integer as it is, a float truncated toward zero, anything else 0.
std::int64_t i64(const Value& v);

/// The time since an epoch-millisecond moment as "45s", "2m0s", "1h0m5s"
/// (whole seconds, truncated; "-" prefix for the future); "-" for 0 or less.
std::string age(std::int64_t epochMillis);
std::string age(std::int64_t epochMillis, std::chrono::system_clock::time_point now);

/// A rough age: "~59s", "~4m", "~55m" (5-minute steps from 5 minutes),
/// "~23h", "~1d"; a future moment reads "~0s"; "" for 0 or less.
std::string relativeAge(std::int64_t epochMillis, std::chrono::system_clock::time_point now);

/// A row made by rowsFrom: output field name → value.
using rowMap = std::map<std::string, Value>;

/// One field of rowsFrom: the output name, the keyword to read, and a
/// transform of the value read (none: norm).
struct rowField {
  std::string name;
  std::string key;
  std::function<Value(const Value&)> transform;
};

/// One row per map element of the list reached by `path` (other elements
/// are skipped), each with every field read and transformed.
std::vector<rowMap> rowsFrom(const Value& v, std::initializer_list<std::string_view> path,
                             const std::vector<rowField>& fields);

/// A new map: `m`'s entries (none when `m` is not a map) with each keyword
/// named in `pairs` set to its value, later pairs winning. `m` is unchanged.
Value withFields(const Value& m, std::initializer_list<std::pair<std::string_view, Value>> pairs);

/// A new list: every map element that `match` accepts is replaced by
/// `transform` of it, or dropped when the transform gives anything but a map;
/// other elements are kept. Also whether any element matched.
std::pair<std::vector<Value>, bool> replaceWhere(std::span<const Value> list,
                                                 const std::function<bool(const Value&)>& match,
                                                 const std::function<Value(const Value&)>& transform);

}  // namespace live
