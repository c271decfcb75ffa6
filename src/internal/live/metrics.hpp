// Metric series of the live store: short histories (at most 61 points, one
// a minute) that the metrics poller asks the deployment for and the views
// draw as charts. The store's members pollMetrics, pullMetrics and
// applyMetrics are defined with these functions in metrics.cpp.
//
// Series keys: a series name, or a name, "|" and the resource it belongs to
// ("topic.end.delta|orders", "connect.connector.task.failed.total|sink-1").
// Every function here holds `metricsMu` only to copy or merge, and never
// while the store lock is held.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/live/store.hpp"

namespace live {

/// The seven cluster-wide series, in the order they are requested.
extern const std::vector<std::string> clusterSeries;
/// The four Connect task-state series, requested per connector.
extern const std::vector<std::string> connectPulseMetrics;

/// The most points a series keeps.
inline constexpr std::size_t kMaxSeriesPoints = 61;

/// The stored points and the new ones by time, a new point replacing a
/// stored one of the same time, oldest first, at most the newest 61.
std::vector<metricPoint> mergePoints(const std::vector<metricPoint>& stored, const std::vector<metricPoint>& fresh);

/// A copy of a series' points, oldest first; empty when there is none.
std::vector<metricPoint> metricPoints(wsStore& s, std::string_view key);
/// The values of a series, oldest first; empty when there is none.
std::vector<double> metricSeriesCopy(wsStore& s, std::string_view key);
/// The time of a series' newest point; 0 when it has none.
std::int64_t metricStart(wsStore& s, std::string_view key);

/// The Connect cluster of the current cluster's kafka/connect entry (its
/// scope id) and its connector names, sorted; ("", none) without an entry.
/// Caller holds the store lock.
std::pair<std::string, std::vector<std::string>> connectScopeLocked(const wsStore& s);
/// The names of the `n` topics with the most bytes, sorted by name. Caller
/// holds the store lock.
std::vector<std::string> topTopicsLocked(const wsStore& s, std::size_t n);
/// The signal types of the current cluster's health score, sorted. Caller
/// holds the store lock.
std::vector<std::string> signalTypesLocked(const wsStore& s);

/// The series name of a signal type: "signals." + the type with every "/"
/// turned into "." + ".total".
std::string signalSeriesName(std::string_view type);

/// What one metrics request asks for, as copied under the store lock.
struct metricsScope {
  std::string cluster;
  std::string connectID;                 ///< "" when the cluster has no Connect
  std::vector<std::string> connectors;   ///< sorted
  std::vector<std::string> signalTypes;  ///< sorted
  std::vector<std::string> topics;       ///< the biggest, then the watched one
};

/// The :cursors of a query/metrics request: a composite-key map, in request
/// order, from [kind scope [series ...]] to {:start t}, where t is `start` of
/// the series key when not 0, else `defaultStart`.
Value metricCursors(const metricsScope& scope, const std::function<std::int64_t(const std::string&)>& start,
                    std::int64_t defaultStart);

}  // namespace live
