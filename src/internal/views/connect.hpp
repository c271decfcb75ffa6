#pragma once
// The Connect view's table rows: one JSON object per connector of the current
// cluster's kafka/connect entry.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"

namespace views {

/// The text after the last "." of a connector class, or the whole text.
std::string shortClass(std::string_view cls);

/// Sink connectors' consumer lag: for every group named "connect-<name>"
/// (at least 8 characters), <name> → :lag as a whole number.
std::map<std::string, std::int64_t> sinkGroupLag(live::wsStore& s);

/// {"connectors": [...]} with the fields name, type, state, worker, tasks,
/// class, auto_restart and lag, sorted by name; {"connectors":[]} without data.
std::string connectorsJSON(live::wsStore& s);

/// The Connect view: a table of the connectors.
shell::Resource connectResource(const std::shared_ptr<live::wsStore>& s);

}  // namespace views
