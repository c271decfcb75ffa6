// Random Transit values for round-trip tests. Every value generated survives
// a trip through any conforming Transit implementation unchanged: floats are
// never whole numbers (JavaScript would turn 3.0 into the integer 3), maps
// have keys that can be written as strings, and composite-key maps always
// hold a composite key (a reader may turn the others into plain maps).
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "transit/value.hpp"

namespace transit::testgen {

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  Value Any(int depth) {
    if (depth <= 0 || Pick(3) == 0) return Scalar();
    switch (Pick(6)) {
      case 0: return Value::Vector(Items(depth));
      case 1: return Value::List(Items(depth));
      case 2: return Value::Set(Items(depth));
      case 3: return CMap(depth);
      case 4: return Value::Tagged("point", Value::Vector(Items(depth)));
      default: return Map(depth);
    }
  }

  Value Map(int depth) {
    std::vector<Entry> es;
    for (int i = 0, n = Pick(7); i < n; ++i) es.push_back({Key(), Any(depth - 1)});
    return Value::Map(std::move(es));
  }

  Value CMap(int depth) {
    std::vector<Entry> es;
    es.push_back({Value::Vector({Keyword(), Value::Int(Pick(5))}), Any(depth - 1)});
    for (int i = 0, n = Pick(4); i < n; ++i) es.push_back({Pick(2) ? Key() : Any(depth - 1), Any(depth - 1)});
    return Value::CMap(std::move(es));
  }

  // A scalar that can stand as a map key in the array form.
  Value Key() {
    switch (Pick(10)) {
      case 0: return Value::Int(static_cast<std::int64_t>(rng_()) >> Pick(64));
      case 1: return Value::Bool(Pick(2));
      case 2: return Value();
      case 3: return Float();
      case 4: return Text();
      case 5: return Value::Uuid(rng_(), rng_());
      case 6: return Value::Time(static_cast<std::int64_t>(rng_() % 4000000000000ULL));
      default: return Keyword();
    }
  }

  Value Scalar() {
    switch (Pick(14)) {
      case 0: return Value();
      case 1: return Value::Bool(Pick(2));
      case 2: return Value::Int(static_cast<std::int64_t>(rng_()) >> Pick(64));
      case 3: return Value::Int(Pick(2) ? (std::int64_t{1} << 53) - 1 + Pick(3) : -(std::int64_t{1} << 53) + 1 - Pick(3));
      case 4: return Float();
      case 5: return Text();
      case 6: return Value::Symbol(Name());
      case 7: return Value::BigInt((Pick(2) ? "-" : "") + std::to_string(rng_()) + std::to_string(rng_()));
      case 8: return Value::BigDecimal(std::to_string(Pick(1000)) + "." + std::to_string(Pick(1000)));
      case 9: return Value::Uuid(rng_(), rng_());
      case 10: return Value::Uri("https://example.com/" + Name());
      case 11: return Value::Time(static_cast<std::int64_t>(rng_() % 4000000000000ULL));
      case 12: {
        std::string b;
        for (int i = 0, n = Pick(9); i < n; ++i) b += static_cast<char>(rng_());
        return Value::Bytes(b);
      }
      default: return Keyword();
    }
  }

  Value Keyword() { return Value::Keyword(Name()); }

  // Names repeat often, so the key cache gets hits.
  std::string Name() {
    static const std::array<const char*, 10> names = {
        "a", "id", "name", "topic/name", "kafka/cluster", "partition-count", "x", "replicas", "leader", "é/ü"};
    std::string n = names[Pick(names.size())];
    if (Pick(4) == 0) n += std::to_string(Pick(100));
    return n;
  }

  Value Text() {
    static const std::array<const char*, 16> parts = {
        "",  "a",  "~", "^", "`", "^ ", "\"", "\\", "\n", "\x01", "é", "日本", "😀", "~:kw", "long text here", "^0"};
    std::string s;
    for (int i = 0, n = Pick(4); i < n; ++i) s += parts[Pick(parts.size())];
    return Value::String(s);
  }

  Value Float() {
    double d = static_cast<double>(static_cast<std::int64_t>(rng_() % 2000001) - 1000000) / 64.0 + 1.0 / 128.0;
    if (Pick(3) == 0) d *= 1e300;
    if (Pick(3) == 0) d *= 1e-300;
    return Value::Float(d);
  }

  int Pick(std::size_t n) { return static_cast<int>(rng_() % n); }

 private:
  std::vector<Value> Items(int depth) {
    std::vector<Value> v;
    for (int i = 0, n = Pick(6); i < n; ++i) v.push_back(Any(depth - 1));
    return v;
  }

  std::mt19937_64 rng_;
};

/// `n` distinct keywords :k0000 ... in a vector, then `repeat` again: enough
/// to push the key cache past its one-digit codes (44) or its reset (1936).
inline Value ManyKeywords(int n, const std::vector<int>& repeat) {
  std::vector<Value> v;
  for (int i = 0; i < n; ++i) v.push_back(Value::Keyword("k" + std::to_string(10000 + i)));
  for (int i : repeat) v.push_back(Value::Keyword("k" + std::to_string(10000 + i)));
  return Value::Vector(std::move(v));
}

}  // namespace transit::testgen
