// `qv kafka group`: consumer groups, their assignments and offsets.
#pragma once

#include <string_view>

#include "internal/cli/command.hpp"
#include "jsonv/value.hpp"
#include "rt/error.hpp"

namespace groupcmd {

/// Declares the commands of `qv kafka group` under `node`.
void Mount(cli::Node& node);

/// Reads one --assignment value, topic:partition:offset, into
/// {"offset", "partition_id", "topic_name"}.
rt::Result<jsonv::Value> parseAssignment(std::string_view value);

}  // namespace groupcmd
