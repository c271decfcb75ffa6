// `qv kafka broker`: brokers, their configuration, assignments and topics.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/cli/command.hpp"

namespace brokercmd {

/// Declares the commands of `qv kafka broker` under `node`.
void Mount(cli::Node& node);

/// The broker reply with counts.in_sync_partition_count replaced by the sum
/// over its log directories (dirs[].counts.in_sync_partition_count), encoded
/// again with sorted keys and every number as the server wrote it; nullopt
/// when the reply does not have that shape and is to be shown unchanged.
std::optional<std::string> withInSyncSum(std::string_view reply);

}  // namespace brokercmd
