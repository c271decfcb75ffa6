#pragma once
// The Connect view: the connectors of the current cluster's Kafka Connect
// cluster as a table, a status block (counts and a state pulse per
// connector), a tabbed detail (tasks, config), the connector actions and the
// failed-task trace pane (connect_actions).
//
// Everything reads one Connect entry, chosen by live::connectEntryLocked.
// The status block is built with the table on the background load and
// handed to the loop as a cached text.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/live/connect.hpp"
#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"

namespace views {

/// The text after the last "." of a connector class, or the whole text.
std::string shortClass(std::string_view cls);

/// Sink connectors' consumer lag: for every group named "connect-<name>"
/// (at least 8 characters), <name> → :lag as a whole number.
std::map<std::string, std::int64_t> sinkGroupLag(live::wsStore& s);

/// {"connectors": [...]} of a Connect entry's data with the fields name,
/// type, state, worker, tasks, class, auto_restart and lag, sorted by name.
std::string connectorsJSON(const live::Value& data, const std::map<std::string, std::int64_t>& lag);
/// The same for the store's current Connect entry; {"connectors":[]} without.
std::string connectorsJSON(live::wsStore& s);

/// The four task-state series per connector, in the pulse's order of
/// precedence: failed, unassigned, paused, running.
const std::vector<std::string>& pulseMetrics();

/// One styled square of a task state: "■" red, green or amber; "□" muted.
std::string pulseSquare(std::string_view state);

/// A connector's state pulse over the latest 60 time stamps of its four
/// series, oldest first; "" when no series has a point.
std::string connectorPulse(live::wsStore& s, std::string_view name);

/// "connectors: %d running · %d failed · %d paused   tasks: ...   plugins: %d"
/// of a Connect entry's :summary (failed and paused only when above 0); ""
/// without a summary map.
std::string connectSummaryLine(const live::Value& data);

/// The status block of a Connect entry's data: the summary line, then a
/// pulse line for each of the first eight names (by name) that has samples,
/// then "… %d more" when there are more than eight names.
std::string connectStatus(live::wsStore& s, const live::Value& data);

/// The lines of that block, built once per load.
struct connectStatusParts {
  std::string summary;  ///< "" without a summary map
  /// The pulse lines, each with its name's place among the sorted names.
  std::vector<std::pair<std::size_t, std::string>> pulses;
  std::size_t names = 0;
};
connectStatusParts connectStatusOf(live::wsStore& s, const live::Value& data);

/// The block of `p`, whole when `lines` is 0 or it fits; else in at most
/// `lines` lines: the summary, the pulse lines that fit and "… %d more"
/// counting the names after the last one shown.
std::string connectStatusText(const connectStatusParts& p, int lines = 0);

/// The detail tables of the named connector of a Connect entry's data:
/// "Tasks" and "Config", or one empty "Tasks" table (column "Task") when
/// the name is not there.
std::vector<shell::DetailTab> connectDetailTabs(const live::Value& data, std::string_view name);

/// The connector map of a Connect entry's data whose name is `name`, or
/// whose name drawn through the sanitiser is (the table shows it so); nil
/// when none.
live::Value connectorIn(const live::Value& data, std::string_view name);

/// The Connect view.
shell::Resource connectResource(const std::shared_ptr<live::wsStore>& s);

}  // namespace views
