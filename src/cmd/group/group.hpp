// `qv kafka group`: consumer groups, their assignments and offsets.
#pragma once

#include <string_view>

#include "internal/kongctx/command.hpp"
#include "jsonv/value.hpp"
#include "rt/error.hpp"

namespace group {

/// Declares the commands of `qv kafka group` under `node`.
void Mount(kongctx::Node& node);

/// Reads one --assignment value, topic:partition:offset, into
/// {"offset", "partition_id", "topic_name"}.
rt::Result<jsonv::Value> parseAssignment(std::string_view value);

}  // namespace group
