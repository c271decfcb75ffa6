// The order in which saved YAML files list the entries of a map (contexts,
// token-store entries).
#pragma once

#include <string_view>

namespace config {

/// Ascending, with runs of digits compared as numbers ("host:9" before
/// "host:10") and letters before other characters where the two differ.
bool YAMLKeyLess(std::string_view a, std::string_view b);

}  // namespace config
