#pragma once
// The Flink view: every Flink cluster the deployment knows for the tenant as
// a collapsible tree (cluster, then its jobs and task managers), the detail
// text of a job or task manager, a job's dataflow graph with its node panel,
// the job actions (stop, cancel, checkpoint, savepoint) and the log, thread
// dump and checkpoint-history panes.
//
// Row keys: "c|<cluster>" (a cluster with jobs or task managers),
// "x|<cluster>" (one with neither), "j|<cluster>|<jid>" and
// "m|<cluster>|<task manager id>" ("#<n>" appended to a key already taken).
// Keys are never split: every tree build publishes, besides the store's
// flinkJobs and flinkTMs indexes, a row table (row key → cluster, id, name,
// state, record) that the callbacks running on the UI loop read without
// touching the store lock, and that the dialogs copy their job from.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "internal/views/tabbed_view.hpp"

namespace views {

/// "-" for 0 or less; "%ds" under a minute, "%dm" under an hour, "%dh%02dm"
/// under a day, else "%dd%dh" (whole units, truncated).
std::string fmtDurationMs(std::int64_t ms);
/// "● %-9s" of the state: FAILED and FAILING in the error style, RUNNING and
/// FINISHED in the OK style, anything else (exact match) in the warn style.
std::string flinkJobPill(std::string_view state);
/// "%d %s" per state (sorted) with a count above 0, joined by " · "; "no
/// tasks" when there is none.
std::string taskRollup(const transit::Value& counts);
/// The sums of :read-records-delta and :write-records-delta over the job's
/// vertices' :metrics.
std::pair<double, double> jobRates(const transit::Value& job);
/// A plan node description made readable: "<br/>" → " ", "+- " → "+ ",
/// white space collapsed and trimmed.
std::string cleanDesc(std::string_view text);
/// The plan nodes in topological order (Kahn, list position breaking ties);
/// the list unchanged on a cycle, a dangling input or a repeated id.
std::vector<transit::Value> flinkTopoOrder(const std::vector<transit::Value>& nodes);

/// What a row of the tree stands for.
struct flinkRowRef {
  enum class Kind { Cluster, Job, TaskManager };
  Kind kind = Kind::Cluster;
  std::string cluster;  ///< the Flink cluster id
  std::string label;    ///< the cluster's display label
  std::string id;       ///< the job id or the task manager id
  std::string name;     ///< the job's name
  std::string state;    ///< the job's state
  transit::Value rec;   ///< the job or task-manager map (nil for a cluster)
};
using flinkRowTable = std::unordered_map<std::string, flinkRowRef>;

/// The view's own state beside the store: the skeleton it runs on, and what
/// the last load copied for the callbacks on the UI loop (the row table and
/// the job inspections the node panel shows), so that they never touch the
/// store lock. Made by makeFlinkView.
struct flinkView {
  explicit flinkView(std::shared_ptr<live::wsStore> store) : s(std::move(store)) {}

  std::shared_ptr<live::wsStore> s;
  /// The shared skeleton of live views: loads, Ready, edits from the loop.
  std::optional<tabbedView> skeleton;
  std::atomic<std::shared_ptr<const flinkRowTable>> rows{std::make_shared<const flinkRowTable>()};
  std::mutex seenMu;
  std::map<std::string, transit::Value> inspectSeen;  ///< seenMu: job id → answer, as the last load saw it
  /// How long a log, thread-dump or checkpoint query waits for its answer.
  rt::Duration queryLimit = std::chrono::seconds(30);
  /// The time heartbeat ages are taken against.
  std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };

  /// The row behind a key in the last build's table.
  std::optional<flinkRowRef> row(const shell::Row& r) const;
  /// Replaces the state of job `jid` in the row table (after a cancel).
  void setJobState(std::string_view jid, std::string_view state);
};

/// (distinct Flink cluster ids advised or received, the sum of :jobs-running
/// over the received clusters). Takes the store lock.
std::pair<int, std::int64_t> flinkCounts(live::wsStore& s);

/// A Flink view over the store, on its skeleton.
std::shared_ptr<flinkView> makeFlinkView(std::shared_ptr<live::wsStore> s);

/// The tree rows for a pane: fills `jobs` (the skeleton swaps it into
/// flinkJobs) and publishes flinkTMs and the row table. Never fails.
std::vector<shell::TreeItem> flinkRows(flinkView& v, int width, int height, live::rowIndex& jobs);
/// One load through the skeleton (what the shell's load does).
std::vector<shell::TreeItem> flinkTree(flinkView& v, int width, int height);
/// Enter: a cluster row flips its expansion (true); "x|" rows do nothing
/// (true); other rows open their graph or detail (false). Runs on the loop:
/// the flip is the skeleton's edit (one try of the lock, else kept for the
/// next try or load).
bool toggleFlinkRow(flinkView& v, const shell::Row& row);

// Detail, graph and panel (flink_detail.cpp).

/// The job text: header facts, then the plan as a numbered topology.
std::string renderFlinkJob(const transit::Value& job);
/// The task-manager text: slots, heartbeat, path and its resource sections.
std::string renderFlinkTM(const transit::Value& tm, std::chrono::system_clock::time_point now);
/// The detail pane of a row (background).
std::string flinkDetailText(live::wsStore& s, const shell::Row& row);
/// The graph of a job row with a plan; null for any other row (loop).
std::shared_ptr<tui::Graph> flinkJobGraph(const std::shared_ptr<flinkView>& v, const shell::Row& row);
/// The node panel; `inspect` is the stored job inspection, nil while none.
std::vector<std::string> flinkNodePanel(const transit::Value& vertex, const std::string& nodeID,
                                        const transit::Value& inspect, std::chrono::system_clock::time_point now);

// Actions and text panes (flink_actions.cpp).

/// The four dialogs of a job row; null for any other row (loop).
std::shared_ptr<tui::ActionForm> stopJobForm(const std::shared_ptr<flinkView>& v, const shell::Row& row);
std::shared_ptr<tui::ActionForm> cancelJobForm(const std::shared_ptr<flinkView>& v, const shell::Row& row);
std::shared_ptr<tui::ActionForm> checkpointForm(const std::shared_ptr<flinkView>& v, const shell::Row& row);
std::shared_ptr<tui::ActionForm> savepointForm(const std::shared_ptr<flinkView>& v, const shell::Row& row);

/// Pane titles (loop); "" when the pane is not for that row.
std::string flinkLogTitle(const flinkView& v, const shell::Row& row);
std::string flinkDumpTitle(const flinkView& v, const shell::Row& row);
std::string flinkCheckpointTitle(const flinkView& v, const shell::Row& row);
/// Pane texts (background): a query answered by a pushed event.
rt::Result<std::string> flinkLogs(flinkView& v, const shell::Row& row);
rt::Result<std::string> flinkThreadDump(flinkView& v, const shell::Row& row);
rt::Result<std::string> flinkCheckpoints(flinkView& v, const shell::Row& row);
/// The checkpoint history text; either map may be nil.
std::string renderCheckpoints(const transit::Value& summary, const transit::Value& config,
                              std::chrono::system_clock::time_point now);

/// The Flink view.
shell::Resource flinkResource(const std::shared_ptr<live::wsStore>& s);

}  // namespace views
