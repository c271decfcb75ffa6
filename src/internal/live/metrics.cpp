// The metrics poller and the metric series: once a minute the poller
// requests the series the views chart (pullMetrics) and pulls the other
// clusters and the platform inventory when due; applyMetrics files the
// answers.
#include "internal/live/metrics.hpp"

#include "internal/live/connect.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "rt/strconv.hpp"

namespace live {

namespace {
// The poller's period. With at most kMaxSeriesPoints (61) points a series, this matches the
// 61-minute default start that pullMetrics asks for.
constexpr rt::Duration kMetricsTick = 60s;
}  // namespace

// Each pull requests these under the "cluster" kind, keyed in the store by the bare series name.
// They come first in the cursors, in this order.
const std::vector<std::string> clusterSeries{
    "topic.end.delta.total", "topic.bytes.disk.total", "group.offset.delta.total", "group.offset.lag.total",
    "signals.health.score",  "signals.health.errors",  "signals.health.warns",
};

// These are requested once per connector, so N connectors add 4×N cursors, each keyed
// "metric|connector".
const std::vector<std::string> connectPulseMetrics{
    "connect.connector.task.failed.total",
    "connect.connector.tasks.unassigned.total",
    "connect.connector.task.paused.total",
    "connect.connector.task.running.total",
};

// A std::map keyed by time sorts the points ascending and leaves one point per time. Example:
// stored {1:1, 2:2} and fresh {2:20, 0:0.5} give 0, 1, 2, with time 2 holding 20.
std::vector<metricPoint> mergePoints(const std::vector<metricPoint>& stored, const std::vector<metricPoint>& fresh) {
  // Keyed by time: a push that starts at the newest stored time (the
  // cursor's start) overlaps the stored tail by one point.
  std::map<std::int64_t, double> byTime;
  // Stored points go in first, so the fresh pass on the next line overwrites any equal time with
  // the new value.
  for (const auto& p : stored) byTime[p.ts] = p.val;
  for (const auto& p : fresh) byTime[p.ts] = p.val;
  std::vector<metricPoint> out;
  out.reserve(byTime.size());
  for (const auto& [ts, val] : byTime) out.push_back({ts, val});
  // Trims from the front, which holds the oldest times. Points at times 0..69 (70 points) keep
  // 9..69.
  if (out.size() > kMaxSeriesPoints) out.erase(out.begin(), out.end() - kMaxSeriesPoints);
  return out;
}

// Copies under metricsMu, so the caller reads the result without the lock. An unknown key yields
// an empty vector.
std::vector<metricPoint> metricPoints(wsStore& s, std::string_view key) {
  std::lock_guard lk(s.metricsMu);
  auto it = s.metricSeries.find(std::string(key));
  return it == s.metricSeries.end() ? std::vector<metricPoint>{} : it->second;
}

std::vector<double> metricSeriesCopy(wsStore& s, std::string_view key) {
  std::vector<double> out;
  std::lock_guard lk(s.metricsMu);
  auto it = s.metricSeries.find(std::string(key));
  if (it == s.metricSeries.end()) return out;
  out.reserve(it->second.size());
  for (const auto& p : it->second) out.push_back(p.val);
  return out;
}

// 0 means "no history". metricCursors replaces a 0 with its default start, so an empty series asks
// for the whole default window again.
std::int64_t metricStart(wsStore& s, std::string_view key) {
  std::lock_guard lk(s.metricsMu);
  auto it = s.metricSeries.find(std::string(key));
  // back() is the newest point because mergePoints keeps times ascending.
  return it == s.metricSeries.end() || it->second.empty() ? 0 : it->second.back().ts;
}

// The first request goes out before any wait. From the first tick on, each round also pulls the
// other clusters and, when due, the platform. The loop runs only while WaitFor returns false.
void wsStore::pollMetrics(const rt::Context& ctx) {
  try {
    pullMetrics();
    while (!ctx.WaitFor(kMetricsTick)) {
      pullMetrics();
      pullOthers();
      pullPlatformIfDue();
    }
  } catch (...) {
    // Any exception ends the loop and is handed to recoverPanic under this label.
    recoverPanic("metrics poller");
  }
}

// Entries of "connectors" that are not maps, or whose name strOf makes empty, are skipped.
std::pair<std::string, std::vector<std::string>> connectScopeLocked(const wsStore& s) {
  const wsEntry* e = connectEntryLocked(s);
  if (e == nullptr) return {};
  std::vector<std::string> names;
  for (const auto& c : asList(kw(e->data, "connectors"))) {
    if (!c.IsMap()) continue;
    if (auto n = strOf(kw(c, "name")); !n.empty()) names.push_back(std::move(n));
  }
  std::sort(names.begin(), names.end());
  // Item 1 of the entry key is the scope id, e.g. "k1" in [:connect "k1" :kafka/connect].
  return {display(e->key.Items()[1]), std::move(names)};
}

// Topics with an empty name are dropped before ranking.
std::vector<std::string> topTopicsLocked(const wsStore& s, std::size_t n) {
  const wsEntry* e = s.domainEntry("kafka/topic-summary");
  if (e == nullptr) return {};
  std::vector<std::pair<std::int64_t, std::string>> sized;
  for (const auto& t : asList(at(e->data, {"summary", "topic"}))) {
    if (!t.IsMap()) continue;
    auto name = strOf(kw(t, "topic"));
    if (!name.empty()) sized.emplace_back(i64(kw(t, "bytes")), std::move(name));
  }
  // The sort is by bytes, largest first. stable_sort keeps summary order among equal sizes, so the
  // cut below keeps the earlier of two tied topics.
  std::stable_sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (sized.size() > n) sized.resize(n);
  std::vector<std::string> names;
  for (auto& [bytes, name] : sized) names.push_back(std::move(name));
  // Re-sorting by name makes the request order independent of topic sizes.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> signalTypesLocked(const wsStore& s) {
  const wsEntry* e = s.domainEntry("kafka/signals");
  if (e == nullptr) return {};
  return sortedKeyNames(at(e->data, {"health-score", "agg-metrics"}));
}

// Example: "kafka/lag" becomes "signals.kafka.lag.total".
std::string signalSeriesName(std::string_view type) {
  std::string name = "signals.";
  for (char c : type) name += c == '/' ? '.' : c;
  return name + ".total";
}

Value metricCursors(const metricsScope& scope, const std::function<std::int64_t(const std::string&)>& start,
                    std::int64_t defaultStart) {
  std::vector<transit::Entry> entries;
  // Each store key here matches the key applyMetrics builds from an answer: the series name, plus
  // "|" and the resource when there is one. The newest stored time is sent unchanged as the start,
  // so the answer overlaps the stored tail by one point, which mergePoints absorbs.
  auto add = [&](std::string_view kind, const std::string& id, std::vector<Value> series, const std::string& key) {
    std::int64_t t = start(key);
    entries.push_back({Value::Vector({Value::Keyword(kind), Value::String(id), Value::Vector(std::move(series))}),
                       Value::Map({{Value::Keyword("start"), Value::Int(t != 0 ? t : defaultStart)}})});
  };
  for (const auto& name : clusterSeries) add("cluster", scope.cluster, {Value::String(name)}, name);
  for (const auto& type : scope.signalTypes) {
    auto name = signalSeriesName(type);
    add("cluster", scope.cluster, {Value::String(name)}, name);
  }
  for (const auto& topic : scope.topics) {
    add("cluster", scope.cluster, {Value::String("topic.end.delta"), Value::String(topic)}, "topic.end.delta|" + topic);
  }
  // An empty connectID means connectScopeLocked found no Connect entry, so no Connect cursors are
  // sent.
  if (!scope.connectID.empty()) {
    for (const auto& conn : scope.connectors) {
      for (const auto& metric : connectPulseMetrics) {
        add("connect", scope.connectID, {Value::String(metric), Value::String(conn)}, metric + "|" + conn);
      }
    }
  }
  return Value::CMap(std::move(entries));
}

// The client, its context and the scope are copied under mu. The cursors are built and the request
// sent after that lock is released.
void wsStore::pullMetrics() {
  ws::Client* c = nullptr;
  ws::Ctx rctx;
  metricsScope scope;
  {
    std::lock_guard lk(mu);
    c = client.get();
    if (c != nullptr) rctx = c->Ctx;
    scope.cluster = cluster;
    std::tie(scope.connectID, scope.connectors) = connectScopeLocked(*this);
    scope.signalTypes = signalTypesLocked(*this);
    // The scope holds the six biggest topics, plus seriesTopic when it is set and not already
    // among them, so at most seven.
    scope.topics = topTopicsLocked(*this, 6);
    if (!seriesTopic.empty() &&
        std::find(scope.topics.begin(), scope.topics.end(), seriesTopic) == scope.topics.end()) {
      scope.topics.push_back(seriesTopic);
    }
  }
  // Nothing is sent or logged without a client or a cluster.
  if (c == nullptr || scope.cluster.empty()) return;
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(wallTime::clock::now().time_since_epoch());
  // The default start is 61 minutes ago in milliseconds, enough for 61 one-minute points.
  const std::int64_t defaultStart = (now - std::chrono::minutes(61)).count();
  // metricStart takes metricsMu: never while the store lock is held.
  Value cursors = metricCursors(
      scope, [this](const std::string& key) { return metricStart(*this, key); }, defaultStart);
  Value payload = Value::Map(
      {{Value::Keyword("request-id"), Value::String("metrics")}, {Value::Keyword("cursors"), std::move(cursors)}});
  // A failed send is only logged. The next tick sends a fresh request.
  if (auto st = c->SendCtx("query/metrics", std::move(payload), rctx); !st) {
    debugf("metrics send", "err={}", st.error().Text());
  }
}

namespace {

// "[a b c]": the elements of a point, for the log.
std::string pointText(const Value& p) {
  std::vector<std::string> parts;
  for (const auto& v : asList(p)) parts.push_back(display(v));
  return fmt::format("[{}]", fmt::join(parts, " "));
}

}  // namespace

// Parses each answer key [kind scope name resource?] into the store key metricCursors used. Only
// answers with at least one usable point are merged under metricsMu, followed by one signal.
void wsStore::applyMetrics(const Value& payload) {
  const Value& metrics = kw(payload, "metrics");
  if (!metrics.IsCMap()) return;
  std::map<std::string, std::vector<metricPoint>> collected;
  for (const auto& entry : metrics.Entries()) {
    // A key needs at least kind, scope and series name.
    if (!entry.key.IsVector() || entry.key.size() < 3) continue;
    auto parts = entry.key.Items();
    std::string key = strOf(parts[2]);
    if (parts.size() >= 4) key += "|" + display(parts[3]);
    auto raw = asList(entry.value);
    std::vector<metricPoint> kept;
    for (const auto& p : raw) {
      auto items = asList(p);
      // [t v], or the long form whose seventh element is the value.
      const Value* val = items.size() >= 7 ? &items[6] : items.size() == 2 ? &items[1] : nullptr;
      if (val == nullptr) continue;
      // A value that is neither an int nor a float is filed as 0.
      double v = val->IsInt() ? static_cast<double>(val->AsInt()) : val->IsFloat() ? val->AsFloat() : 0;
      kept.push_back({i64(items[0]), v});
    }
    // A series whose points were all skipped leaves the stored one untouched. Only a non-empty
    // list is logged, showing its first point.
    if (!kept.empty()) {
      collected[key] = std::move(kept);
    } else if (!raw.empty()) {
      debugf("metric shape", "name={} npoints={} p0len={} kept=0 p0={}", rt::Quote(key), raw.size(),
             asList(raw[0]).size(), pointText(raw[0]));
    }
  }
  // Without usable points, nothing is merged and no signal is sent.
  if (collected.empty()) return;
  {
    std::lock_guard lk(metricsMu);
    for (auto& [key, points] : collected) {
      // operator[] creates a series on its first answer.
      auto& stored = metricSeries[key];
      stored = mergePoints(stored, points);
    }
  }
  // signal() is called after metricsMu is released.
  signal();
}

}  // namespace live
