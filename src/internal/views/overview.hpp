#pragma once
// The Overview page: one text that sums up the current cluster from the live
// store (six cards with counts, the two metric chart panels, the signals
// panel), and the counting functions the Brokers, Topics and Groups views
// share with it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "internal/views/display.hpp"
#include "rt/error.hpp"

namespace views {

/// The page for a body `width` columns wide. Never fails: missing data shows
/// as zero counts and empty charts.
rt::Result<std::string> overviewBody(live::wsStore& s, int width);

/// Whether kafka/cluster, kafka/topic-summary and kafka/group-summary all
/// have data for the current cluster. Tries the store lock once without
/// waiting: a busy store counts as not ready.
bool overviewReady(live::wsStore& s);

/// The Overview view; its Ready tries the store lock once per frame and
/// answers as the last frame did while the store is busy.
shell::Resource overviewResource(const std::shared_ptr<live::wsStore>& s);

/// Entries of `domain`, over all scopes, that hold data (waits for the lock).
std::int64_t presenceCount(live::wsStore& s, std::string_view domain);
/// The sum of `field` (read as a whole number) over the topic list of
/// kafka/topic-summary.
std::int64_t sumTopicField(live::wsStore& s, std::string_view field);
/// Leader and replica bytes summed over the broker map of kafka/topic-summary.
std::pair<std::int64_t, std::int64_t> brokerDisk(live::wsStore& s);

struct groupStates {
  std::int64_t stable = 0;
  std::int64_t rebalancing = 0;
  std::int64_t other = 0;
};
/// The groups of kafka/group-summary by state: "Stable"; "PreparingRebalance"
/// or "CompletingRebalance"; anything else.
groupStates groupStateCounts(live::wsStore& s);
/// Sink and source connectors over every kafka/connect entry (types compared
/// exactly: "Sink" is neither).
std::pair<std::int64_t, std::int64_t> connectTypeCounts(live::wsStore& s);
/// The first connector map named `name` in the current cluster's
/// kafka/connect entry; nil when there is none.
live::Value connectorByName(live::wsStore& s, std::string_view name);

}  // namespace views
