#pragma once
// The Streams view: the Kafka Streams applications of the current cluster
// (kafka/streams-summary), one row per application; enter on an application
// expands it into its topology row and one row per reporting instance and
// asks the deployment for its topology and metrics; enter on the topology
// row opens the topology graph (streams_graph.hpp); enter on another row
// shows the record behind it.
//
// Row keys: "a|<group>" (application), "t|<group>" (topology),
// "i|<group>|<instance>" (instance). The store's streamsIndex maps the
// application rows to their maps and the instance rows of expanded
// applications to their agent maps.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "rt/error.hpp"

namespace views {

struct streamsInstance {
  std::string id;     ///< the key in the application's :state
  std::string state;  ///< the display text of its value
  std::int64_t captured = 0;
  std::int64_t sent = 0;
  std::int64_t total = 0;
  std::optional<live::Value> raw;  ///< the agent map; none without one (numbers 0)
};

struct streamsApp {
  std::string group;
  std::string state;
  std::string version;
  std::int64_t points = 0;
  std::vector<streamsInstance> instances;  ///< by id
  live::Value raw;                         ///< the application map
};

/// The applications of a kafka/streams-summary value, by group.
std::vector<streamsApp> streamsAppsOf(const live::Value& data);
/// The current cluster's applications (none when the store is busy).
std::vector<streamsApp> streamsApps(live::wsStore& s);

/// The two status lines.
std::string streamsStatus(const std::vector<streamsApp>& apps);
std::string streamsStatus(live::wsStore& s);

/// "fetching…" before an answer; "no topology reported"; else
/// "%d nodes · %d sub-topolog%s", every entry counted (not merged).
std::string topologySummary(const std::optional<live::Value>& topologies);

/// The rows for a pane `width` wide (now: the instances' ages), their
/// records put in `index`, the status lines in `status` when given. Asks
/// about every expanded application the current cluster has not been asked
/// about since it was expanded (also after a cluster switch), on tasks of the
/// store. Never fails.
std::vector<shell::TreeItem> streamsRows(live::wsStore& s, int width, live::rowIndex& index, std::string* status,
                                         std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
/// streamsRows, then publishes the row index (waits for the store lock).
std::vector<shell::TreeItem> streamsTree(live::wsStore& s, int width,
                                         std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

/// Flips an application's expansion; an expansion makes the next load ask
/// for its topology and metrics. The caller holds the store lock.
void flipStreamsApp(live::wsStore& s, const std::string& group);

/// Enter on an application row expands or collapses it (true); collapsing
/// sends nothing. Other rows are declined (the graph or the record opens).
/// Waits for the store lock: the view's own callback tries it once instead.
bool toggleStreamsRow(live::wsStore& s, const shell::Row& row);

/// The record behind a row as "key: value" lines under its name; the errors
/// "no row selected" and "no record for this row".
rt::Result<std::string> streamsDetailText(live::wsStore& s, const shell::Row& row);

struct tabbedDef;
/// The view's declaration on the live-view skeleton (tabbed_view.hpp).
const tabbedDef& streamsDef();

/// The Streams view.
shell::Resource streamsResource(const std::shared_ptr<live::wsStore>& s);

}  // namespace views
