#include "internal/views/records.hpp"

#include <algorithm>
#include <mutex>

#include "internal/live/metrics.hpp"
#include "internal/live/values.hpp"
#include "internal/views/display.hpp"

namespace views {

using live::asList;
using live::kw;
using live::strOf;
using transit::Value;

namespace {

// The map elements of a list, in order.
std::vector<Value> mapsOf(const Value& list) {
  std::vector<Value> out;
  for (const auto& v : asList(list)) {
    if (v.IsMap()) out.push_back(v);
  }
  return out;
}

// The text strOf gives, without a copy: it lives as long as `v`.
std::string_view textOf(const Value& v) { return v.IsString() || v.IsKeyword() ? v.Text() : std::string_view(); }

// The records under `key` of the list, leaving out hidden names, sorted
// stably by that name (byte order). Each name is read once, in place.
std::vector<Value> visibleByName(live::wsStore& s, const Value& list, std::string_view key) {
  const auto items = asList(list);
  const bool hide = s.hideInternal.load(std::memory_order_relaxed);
  std::vector<std::pair<std::string_view, const Value*>> named;
  named.reserve(items.size());
  for (const auto& v : items) {
    if (!v.IsMap()) continue;
    const std::string_view name = textOf(kw(v, key));
    if (!(hide && isInternalName(name))) named.emplace_back(name, &v);
  }
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Value> out;
  out.reserve(named.size());
  for (const auto& [name, v] : named) out.push_back(*v);
  return out;
}

}  // namespace

bool isInternalName(std::string_view name) { return !name.empty() && name[0] == '_'; }

bool hidden(live::wsStore& s, std::string_view name) {
  return isInternalName(name) && s.hideInternal.load(std::memory_order_relaxed);
}

std::vector<Value> topicRecords(live::wsStore& s) {
  return visibleByName(s, live::at(s.domain("kafka/topic-summary"), {"summary", "topic"}), "topic");
}

std::optional<Value> topicRecord(live::wsStore& s, std::string_view name) {
  for (auto& rec : topicRecords(s)) {
    if (strOf(kw(rec, "topic")) == name) return rec;
  }
  return std::nullopt;
}

topicRateTable topicWriteRates(live::wsStore& s) {
  constexpr std::string_view prefix = "topic.end.delta|";
  topicRateTable out;
  std::lock_guard lk(s.metricsMu);
  for (auto it = s.metricSeries.lower_bound(std::string(prefix));
       it != s.metricSeries.end() && it->first.starts_with(prefix); ++it) {
    if (!it->second.empty()) out.emplace(it->first.substr(prefix.size()), it->second.back().val);
  }
  return out;
}

std::optional<double> topicRateIn(const topicRateTable& rates, const Value& record) {
  const Value& name = kw(record, "topic");
  if (auto it = rates.find(textOf(name)); it != rates.end()) return it->second;
  const Value& delta = kw(record, "end-delta");
  if (delta.IsNil()) return std::nullopt;
  return f64(delta);
}

std::optional<double> topicWriteRate(live::wsStore& s, std::string_view topic) {
  auto points = live::metricPoints(s, "topic.end.delta|" + std::string(topic));
  if (points.empty()) return std::nullopt;
  return points.back().val;
}

std::optional<double> topicRate(live::wsStore& s, const Value& record) {
  if (auto r = topicWriteRate(s, strOf(kw(record, "topic")))) return r;
  const Value& delta = kw(record, "end-delta");
  if (delta.IsNil()) return std::nullopt;
  return f64(delta);
}

std::vector<Value> groupRecords(live::wsStore& s) {
  return visibleByName(s, live::at(s.domain("kafka/group-summary"), {"summary", "group"}), "group");
}

std::vector<Value> groupAssignmentRecords(live::wsStore& s, std::string_view group) {
  // Each record's sort keys are read once, not once per comparison.
  // The topic is a view into the record's own text, which moves with it.
  struct keyed {
    std::int64_t lag;
    std::string_view topic;
    std::int64_t partition;
    Value rec;
  };
  std::vector<keyed> recs;
  for (auto& rec : mapsOf(kw(s.domain("kafka/group-summary"), "assignments"))) {
    const std::string_view g = textOf(kw(rec, "group"));
    if (!group.empty() && g != group) continue;
    const std::string_view topic = textOf(kw(rec, "topic"));
    if (hidden(s, g) || hidden(s, topic)) continue;
    recs.push_back({live::i64(kw(rec, "lag")), topic, live::i64(kw(rec, "partition")), std::move(rec)});
  }
  std::stable_sort(recs.begin(), recs.end(), [](const keyed& a, const keyed& b) {
    if (a.lag != b.lag) return a.lag > b.lag;
    if (a.topic != b.topic) return a.topic < b.topic;
    return a.partition < b.partition;
  });
  std::vector<Value> out;
  out.reserve(recs.size());
  for (auto& r : recs) out.push_back(std::move(r.rec));
  return out;
}

std::unordered_map<std::string, std::string> groupClientByMember(live::wsStore& s, std::string_view group) {
  // The groups as groupRecords gives them but in list order, unsorted: a
  // later group of a name still wins, as its sort keeps equal names in order.
  std::unordered_map<std::string, std::string> out;
  const bool hide = s.hideInternal.load(std::memory_order_relaxed);
  const Value data = s.domain("kafka/group-summary");
  for (const auto& rec : asList(live::at(data, {"summary", "group"}))) {
    if (!rec.IsMap()) continue;
    const std::string_view name = textOf(kw(rec, "group"));
    if ((!group.empty() && name != group) || (hide && isInternalName(name))) continue;
    for (const auto& m : asList(kw(rec, "members"))) {
      if (!m.IsMap()) continue;
      std::string key(name);
      key += '\0';
      key += live::display(kw(m, "member"));
      out.insert_or_assign(std::move(key), strOf(kw(m, "client")));
    }
  }
  return out;
}

}  // namespace views
