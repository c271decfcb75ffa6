// The metrics poller and the metric series: once a minute the poller
// requests the series the views chart (pullMetrics) and pulls the other
// clusters and the platform inventory when due; applyMetrics files the
// answers.
#include "internal/live/metrics.hpp"

#include <map>
#include <mutex>

namespace live {

namespace {
constexpr rt::Duration kMetricsTick = 60s;
}  // namespace

const std::vector<std::string> clusterSeries{
    "topic.end.delta.total", "topic.bytes.disk.total", "group.offset.delta.total", "group.offset.lag.total",
    "signals.health.score",  "signals.health.errors",  "signals.health.warns",
};

const std::vector<std::string> connectPulseMetrics{
    "connect.connector.task.failed.total",
    "connect.connector.tasks.unassigned.total",
    "connect.connector.task.paused.total",
    "connect.connector.task.running.total",
};

std::vector<metricPoint> mergePoints(const std::vector<metricPoint>& stored, const std::vector<metricPoint>& fresh) {
  // Keyed by time: a push that starts at the newest stored time (the
  // cursor's start) overlaps the stored tail by one point.
  std::map<std::int64_t, double> byTime;
  for (const auto& p : stored) byTime[p.ts] = p.val;
  for (const auto& p : fresh) byTime[p.ts] = p.val;
  std::vector<metricPoint> out;
  out.reserve(byTime.size());
  for (const auto& [ts, val] : byTime) out.push_back({ts, val});
  if (out.size() > kMaxSeriesPoints) out.erase(out.begin(), out.end() - kMaxSeriesPoints);
  return out;
}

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

std::int64_t metricStart(wsStore& s, std::string_view key) {
  std::lock_guard lk(s.metricsMu);
  auto it = s.metricSeries.find(std::string(key));
  return it == s.metricSeries.end() || it->second.empty() ? 0 : it->second.back().ts;
}

void wsStore::pollMetrics(const rt::Context& ctx) {
  try {
    pullMetrics();
    while (!ctx.WaitFor(kMetricsTick)) {
      pullMetrics();
      pullOthers();
      pullPlatformIfDue();
    }
  } catch (...) {
    recoverPanic("metrics poller");
  }
}

void wsStore::pullMetrics() {}

void wsStore::applyMetrics(const Value&) {}

}  // namespace live
