#pragma once
// Topic and consumer-group records of the current cluster, read from the
// live store's snapshots. They never fail: missing or malformed data, or a
// store lock that stays busy, gives empty lists. The records are the stored
// maps themselves (immutable values); changes go through copy on write.
//
// Internal names (first byte "_") are left out while the store's
// hide-internal flag is set.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/live/store.hpp"
#include "transit/value.hpp"

namespace views {

/// A topic or group name whose first byte is "_".
bool isInternalName(std::string_view name);
/// Whether the name is internal and internal names are hidden.
bool hidden(live::wsStore& s, std::string_view name);

/// The maps of :summary :topic of the topic summary, by name (byte order).
std::vector<transit::Value> topicRecords(live::wsStore& s);
/// The first of topicRecords named `name`.
std::optional<transit::Value> topicRecord(live::wsStore& s, std::string_view name);

/// Hashes a text key by its bytes, so that a table of strings is searched
/// by a string_view without a copy.
struct textHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

/// Topic name → the newest point of its write-rate series, for the topics
/// whose series has points.
using topicRateTable = std::unordered_map<std::string, double, textHash, std::equal_to<>>;

/// Every topic's write rate, read under the metrics lock once (rather than
/// a lookup and a copy of the series per topic).
topicRateTable topicWriteRates(live::wsStore& s);
/// topicRate with the series' newest points read from `rates`.
std::optional<double> topicRateIn(const topicRateTable& rates, const transit::Value& record);

/// The newest point of the topic's write-rate series; none without points.
std::optional<double> topicWriteRate(live::wsStore& s, std::string_view topic);
/// topicWriteRate of the record's topic, else its :end-delta as a number
/// (0 when it is no number); none when neither is there.
std::optional<double> topicRate(live::wsStore& s, const transit::Value& record);

/// The maps of :summary :group of the group summary, by name (byte order).
std::vector<transit::Value> groupRecords(live::wsStore& s);

/// The maps of the group summary's :assignments, of one group (all for ""),
/// by lag descending, then topic, then partition.
std::vector<transit::Value> groupAssignmentRecords(live::wsStore& s, std::string_view group);

/// Group name, a NUL byte and member id → the member's client id, over the
/// members of one group (all for ""); a later duplicate wins.
std::unordered_map<std::string, std::string> groupClientByMember(live::wsStore& s, std::string_view group);

}  // namespace views
