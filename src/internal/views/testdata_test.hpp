#pragma once
// Small builders of Transit data and store entries for the views' tests.

#include <chrono>
#include <future>
#include <initializer_list>
#include <string_view>
#include <thread>
#include <utility>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/text.hpp"
#include "transit/value.hpp"

namespace views::testdata {

using transit::Value;

inline Value K(std::string_view s) { return Value::Keyword(s); }
inline Value S(std::string_view s) { return Value::String(s); }
inline Value I(std::int64_t i) { return Value::Int(i); }
inline Value F(double f) { return Value::Float(f); }
inline Value B(bool b) { return Value::Bool(b); }
inline Value V(std::initializer_list<Value> items) { return Value::Vector(items); }

/// A map with keyword keys.
inline Value M(std::initializer_list<std::pair<std::string_view, Value>> kvs) {
  std::vector<transit::Entry> es;
  for (const auto& [k, v] : kvs) es.push_back({Value::Keyword(k), v});
  return Value::Map(std::move(es));
}

/// The app's style sheet.
inline const ViewStyles& sheet() { return *viewStyles(); }

/// The rows' keys, in order.
inline std::vector<std::string> keys(const std::vector<shell::TreeItem>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.Key);
  return out;
}

/// The rows' lines without their styling.
inline std::vector<std::string> plainLines(const std::vector<shell::TreeItem>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(stripANSI(r.Line));
  return out;
}

/// The lines without their styling.
inline std::vector<std::string> plainLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(stripANSI(l));
  return out;
}

/// Files `data` as the snapshot of `domain` for cluster "c1" and makes "c1"
/// the store's current cluster.
inline void put(live::wsStore& s, std::string_view domain, Value data) {
  Value key = V({Value::Keyword("cluster"), S("c1"), Value::Keyword(domain)});
  s.cluster = "c1";
  s.entries[live::snapKey(key)] = live::wsEntry{.key = key, .domain = std::string(domain), .data = std::move(data)};
}

/// Files `topics` as the cluster's topic summary.
inline void putTopics(live::wsStore& s, std::vector<Value> topics) {
  put(s, "kafka/topic-summary", M({{"summary", M({{"topic", Value::Vector(std::move(topics))}})}}));
}

/// Holds the store lock on another thread from construction until release,
/// destruction or `limit`, whichever comes first (so that code that waits for
/// the lock fails a test rather than hangs it).
class heldLock {
 public:
  explicit heldLock(live::wsStore& s, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::promise<void> taken;
    auto ready = taken.get_future();
    t_ = std::thread([&s, &taken, limit, go = release_.get_future()]() mutable {
      std::lock_guard lk(s.mu);
      taken.set_value();
      go.wait_for(limit);
    });
    ready.wait();
  }
  heldLock(const heldLock&) = delete;
  heldLock& operator=(const heldLock&) = delete;
  ~heldLock() { release(); }
  void release() {
    if (!t_.joinable()) return;
    release_.set_value();
    t_.join();
  }

 private:
  std::promise<void> release_;
  std::thread t_;
};

}  // namespace views::testdata
