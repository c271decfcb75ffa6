#pragma once
// MirrorMaker 2 flows, derived on the client from the mirror connectors of
// the current Connect cluster, and the deterministic simulation behind every
// MirrorMaker 2 figure the view shows (the store holds no MirrorMaker 2
// metrics yet). Every simulated figure carries the marker "◦sim".

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/live/store.hpp"

namespace views {

/// The simulation marker, in the muted style.
std::string simTag();
/// The marker's plain text, for texts drawn in a style of their own.
inline constexpr std::string_view kSimText = "◦sim";

/// One replication flow: source and target cluster aliases and at most one
/// connector record per role ("source", "checkpoint", "heartbeat").
struct mm2Flow {
  std::string source;
  std::string target;
  std::map<std::string, live::Value> connectors;
  /// "source → target".
  std::string label() const { return source + " → " + target; }
};

/// "source", "checkpoint", "heartbeat", or "" for a class that is none of
/// the mirror connectors (found as a substring anywhere in the class).
std::string mm2Role(std::string_view cls);
/// The aliases of a connector: both alias settings when both are set, else
/// from the name ("mm2-a-to-b-connector", "heartbeat-a-to-b"; the last
/// "-to-" splits), else ("source", "target").
std::pair<std::string, std::string> mm2FlowKey(std::string_view name, const live::Value& config);
/// The flows of a Connect entry's data, ordered by "source→target" bytes.
std::vector<mm2Flow> mm2FlowsOf(const live::Value& connectData);
/// The flows of the current Connect cluster.
std::vector<mm2Flow> mm2Flows(live::wsStore& s);

/// A name matches when it begins with the pattern's literal lead (cut before
/// "\\", "(", "[", ".*", ".+", then one trailing "." dropped); an empty lead
/// matches every name.
bool looseRegexMatch(std::string_view pattern, std::string_view name);
/// The first 8 topic names (`topics` in order, none beginning with "__" or
/// "mm2-") that the flow's source connector's :topics pattern matches.
std::vector<std::string> mm2MirroredTopics(const mm2Flow& f, const std::vector<std::string>& topics);
/// The current cluster's topic names, in topicRecords order.
std::vector<std::string> mm2TopicNames(live::wsStore& s);

/// The worst of a connector's and its tasks' states: FAILED, then PAUSED or
/// UNASSIGNED, then anything else; the earlier one on a tie.
std::string connectorWorstState(const live::Value& connector);
/// "error" when a present connector failed, "warn" when a role is missing or
/// something is not running, else "ok".
std::string mm2FlowHealth(const mm2Flow& f);

/// The first 6 consumer groups by name, without "connect-" and "__" ones.
std::vector<std::string> groupNamesForMM2(live::wsStore& s);

/// FNV-1a of the key, modulo 1000, over 1000.
double simSeed(std::string_view key);
/// base × (1 + 0.35 sin(6.28 s + m/7) + 0.1 sin(12.6 s + m/1.7)), with
/// s = simSeed(key) and m the whole seconds since the epoch over 60.
double simValue(std::string_view key, std::chrono::system_clock::time_point at, double base);
/// n values one minute apart, the last at `at`.
std::vector<double> simSeries(std::string_view key, int n, std::chrono::system_clock::time_point at, double base);

}  // namespace views
