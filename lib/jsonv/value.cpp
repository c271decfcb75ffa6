/*
 * Holds the value in a variant whose index doubles as its Kind. Integers and doubles are turned
 * into number text once, when the value is built, and the numeric accessors parse that text again
 * on demand. Accessors for the wrong kind return false, empty or nullopt rather than failing.
 * Objects are plain vectors of members searched linearly, so Find, Set and Erase act on the first
 * member with a given key.
 */
#include "jsonv/value.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace jsonv {

Value::Value(long long v) : data_(NumberText{std::to_string(v)}) {}
Value::Value(unsigned long long v) : data_(NumberText{std::to_string(v)}) {}

Value::Value(double v) {
  if (!std::isfinite(v)) {
    // Kept as an invalid number text so encoders can refuse it rather than
    // silently write something else.
    data_ = NumberText{std::isnan(v) ? "NaN" : (v > 0 ? "+Inf" : "-Inf")};
    return;
  }
  // With no format, to_chars gives the shortest text that reads back as the same double, e.g. 0.1
  // becomes "0.1".
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  data_ = NumberText{std::string(buf, r.ptr)};
}

Value Value::Number(std::string text) {
  Value v;
  v.data_ = NumberText{std::move(text)};
  return v;
}

Value Value::Array(std::vector<Value> items) {
  Value v;
  v.data_ = std::move(items);
  return v;
}

Value Value::Object(std::vector<Member> members) {
  Value v;
  v.data_ = std::move(members);
  return v;
}

// Going through Set means a repeated key keeps its first position but takes the last value: a:1,
// b:2, a:3 gives a:3, b:2.
Value Value::Object(std::initializer_list<std::pair<std::string_view, Value>> members) {
  Value v = Object();
  for (const auto& [k, m] : members) v.Set(k, m);
  return v;
}

bool Value::AsBool() const {
  const bool* b = std::get_if<bool>(&data_);
  return b != nullptr && *b;
}

std::string_view Value::Text() const {
  if (const auto* n = std::get_if<NumberText>(&data_)) return n->text;
  if (const auto* s = std::get_if<std::string>(&data_)) return *s;
  return {};
}

std::optional<double> Value::AsDouble() const {
  const auto* n = std::get_if<NumberText>(&data_);
  if (n == nullptr) return std::nullopt;
  return NumberAsDouble(n->text);
}

std::optional<std::int64_t> Value::AsInt64() const {
  const auto* n = std::get_if<NumberText>(&data_);
  if (n == nullptr) return std::nullopt;
  return NumberAsInt64(n->text);
}

std::optional<double> NumberAsDouble(std::string_view text) {
  double d = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  auto r = std::from_chars(b, e, d);
  // The sign of the exponent alone can't decide the direction: "0.0001e3" has a negative magnitude
  // despite e3.
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars does not say which way it failed: decide by the position
    // of the first significant digit relative to the decimal point.
    bool neg = b != e && *b == '-';
    long long exp10 = 0;
    const char* p = neg ? b + 1 : b;
    long long intDigits = 0;
    bool seenDot = false;
    // The minimum stands for "no nonzero digit yet"; a mantissa of zeros is never counted as
    // overflow.
    long long firstSig = std::numeric_limits<long long>::min();
    long long pos = 0;
    for (; p != e && *p != 'e' && *p != 'E'; ++p) {
      if (*p == '.') {
        seenDot = true;
        continue;
      }
      if (!seenDot) ++intDigits;
      if (*p != '0' && firstSig == std::numeric_limits<long long>::min()) firstSig = pos;
      ++pos;
    }
    if (p != e) {
      long long x = 0;
      auto er = std::from_chars(p + 1 + (p[1] == '+'), e, x);
      // An exponent too long for long long is taken as plus or minus a million, which settles the
      // direction for any mantissa.
      exp10 = er.ec == std::errc() ? x : (p[1] == '-' ? -1000000 : 1000000);
    }
    // intDigits - firstSig is the decimal position of the leading digit: "1e400" gives 1 - 0 + 400
    // > 0, so infinity; "0.001e-320" gives 1 - 3 - 320, so zero.
    bool overflow = firstSig != std::numeric_limits<long long>::min() && intDigits - firstSig + exp10 > 0;
    double inf = std::numeric_limits<double>::infinity();
    return overflow ? (neg ? -inf : inf) : (neg ? -0.0 : 0.0);
  }
  if (r.ec != std::errc()) return std::nullopt;
  return d;
}

std::optional<std::int64_t> NumberAsInt64(std::string_view text) {
  std::int64_t v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  auto r = std::from_chars(b, e, v);
  // The whole text must be consumed, so "1.5" and "1e3" both give nullopt even though from_chars
  // reads a prefix.
  if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
  return v;
}

std::span<const Value> Value::Items() const {
  if (const auto* a = std::get_if<std::vector<Value>>(&data_)) return *a;
  return {};
}

std::span<Value> Value::Items() {
  if (auto* a = std::get_if<std::vector<Value>>(&data_)) return *a;
  return {};
}

void Value::Push(Value v) {
  if (IsNull()) data_ = std::vector<Value>{};
  // For kinds other than null and array the get_if fails and nothing is appended.
  if (auto* a = std::get_if<std::vector<Value>>(&data_)) a->push_back(std::move(v));
}

std::span<const Member> Value::Members() const {
  if (const auto* o = std::get_if<std::vector<Member>>(&data_)) return *o;
  return {};
}

std::span<Member> Value::Members() {
  if (auto* o = std::get_if<std::vector<Member>>(&data_)) return *o;
  return {};
}

const Value* Value::Find(std::string_view key) const {
  for (const Member& m : Members()) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

Value* Value::Find(std::string_view key) {
  for (Member& m : Members()) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

Value& Value::Set(std::string_view key, Value v) {
  if (IsNull()) data_ = std::vector<Member>{};
  // On a non-object Find returns nullptr because Members() is empty, so control reaches the
  // conversion below.
  if (Value* existing = Find(key)) {
    *existing = std::move(v);
    return *existing;
  }
  auto* o = std::get_if<std::vector<Member>>(&data_);
  if (o == nullptr) {
    // Not an object: become one rather than drop the value silently.
    data_ = std::vector<Member>{};
    o = std::get_if<std::vector<Member>>(&data_);
  }
  o->push_back(Member{std::string(key), std::move(v)});
  // The reference points into the member vector and is invalidated by a later append to this
  // object.
  return o->back().value;
}

bool Value::Erase(std::string_view key) {
  auto* o = std::get_if<std::vector<Member>>(&data_);
  if (o == nullptr) return false;
  for (auto it = o->begin(); it != o->end(); ++it) {
    if (it->key == key) {
      o->erase(it);
      return true;
    }
  }
  return false;
}

std::size_t Value::Size() const {
  if (const auto* a = std::get_if<std::vector<Value>>(&data_)) return a->size();
  if (const auto* o = std::get_if<std::vector<Member>>(&data_)) return o->size();
  return 0;
}

// Variant equality compares the kind first; numbers compare as text, so "1.0" and "1" differ.
bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

bool IsNumberText(std::string_view t) {
  std::size_t i = 0, n = t.size();
  auto digit = [&](std::size_t k) { return k < n && t[k] >= '0' && t[k] <= '9'; };
  if (i < n && t[i] == '-') ++i;
  if (!digit(i)) return false;
  // A leading zero must stand alone: for "01" the scan stops at index 1 with i != n, so it is
  // rejected.
  if (t[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < n && t[i] == '.') {
    ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == n;
}

std::string_view KindName(Value::Kind k) {
  switch (k) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Number: return "number";
    case Value::Kind::String: return "string";
    case Value::Kind::Array: return "array";
    case Value::Kind::Object: return "object";
  }
  // Reached only for a value outside the enum.
  return "unknown";
}

}  // namespace jsonv
