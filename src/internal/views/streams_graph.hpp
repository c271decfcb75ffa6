#pragma once
// The topology graph of a Streams application: one node per processor, per
// source or sink topic, per state store and one for the application, with
// edges along the flow of records; beside it the panel of the selected node
// with the application's metrics tagged to that node, summed per name.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "internal/tui/graph.hpp"
#include "internal/views/streams.hpp"

namespace views {

/// The sorted, non-empty display texts of a list or set.
std::vector<std::string> streamsNames(const live::Value& v);

/// A sub-topology's node maps by the number of predecessors, then by name.
std::vector<live::Value> streamsNodesOrdered(const live::Value& subTopology);

/// "from a, b", "to t", "store s": what a processor reads, writes and keeps
/// (each only when it has something; each list cut to 40 columns).
std::vector<std::string> streamsNodeLines(const live::Value& node);

/// "application · <state>" and, with an agent version, "agent <v> · <n>
/// instance(s)"; "application" alone when `group` is not among `apps`.
std::vector<std::string> streamsAppLines(const std::string& group, const std::vector<streamsApp>& apps);

/// The graph of stored topologies (nodes ordered as drawn, edges sorted);
/// null without a named node. `apps` give the application node's lines.
std::shared_ptr<tui::Graph> streamsGraphOf(const std::string& group, const live::Value& topologies,
                                           const std::vector<streamsApp>& apps);

/// The panel of a node: its header, then the metrics tagged to it summed per
/// name in sections; "fetching metrics…" when no metrics answer is stored
/// (`metrics` none), "no metrics tagged to this node" when none matched;
/// "(no node)" for an id that is no node. `processor` is the processor's map.
std::vector<std::string> streamsPanel(const std::string& group, const std::string& id, const live::Value* processor,
                                      const std::optional<std::vector<live::Value>>& metrics);

/// RowGraph of the Streams view: the graph of a topology row ("t|<group>")
/// whose topology has arrived; null otherwise. Runs on the UI loop: it tries
/// the store lock once and gives null when busy (the shell keeps the graph
/// it shows). Its Detail reads the metrics the same way (keeping the last
/// copy for a busy frame); its OnOpen asks for topology and metrics again.
rt::Result<std::shared_ptr<tui::Graph>> streamsGraph(const std::shared_ptr<live::wsStore>& s, const shell::Row& row);

}  // namespace views
