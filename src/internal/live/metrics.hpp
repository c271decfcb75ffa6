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
#include <string>
#include <string_view>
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

}  // namespace live
