/*
 * Groups the mirror connectors of a Connect snapshot into replication flows keyed by source and
 * target alias. It supplies what the MirrorMaker 2 view draws per flow: mirrored topics, listed
 * consumer groups, a health word and simulated figures. mm2FlowsOf classifies each connector with
 * mm2Role and places it with mm2FlowKey. mm2FlowHealth reads the connectors back through
 * connectorWorstState. Simulated figures come from simValue, seeded by simSeed from a text key, so
 * the same key and time always give the same number.
 */
#include "internal/views/mm2_flows.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "internal/live/connect.hpp"
#include "internal/views/records.hpp"
#include "internal/views/styles.hpp"

namespace views {

using live::kw;
using live::Value;

std::string simTag() { return viewStyles()->muted.Render(kSimText); }

std::string mm2Role(std::string_view cls) {
  if (cls.find("MirrorSourceConnector") != std::string_view::npos) return "source";
  if (cls.find("MirrorCheckpointConnector") != std::string_view::npos) return "checkpoint";
  if (cls.find("MirrorHeartbeatConnector") != std::string_view::npos) return "heartbeat";
  return "";
}

std::pair<std::string, std::string> mm2FlowKey(std::string_view name, const Value& config) {
  std::string src = live::strOf(kw(config, "source.cluster.alias"));
  std::string dst = live::strOf(kw(config, "target.cluster.alias"));
  // One alias set on its own is ignored and the name is parsed instead.
  if (!src.empty() && !dst.empty()) return {src, dst};
  std::string_view n = name;
  if (n.starts_with("mm2-")) n.remove_prefix(4);
  if (n.ends_with("-connector")) n.remove_suffix(10);
  // Example: "mm2-heartbeat-us-to-eu-connector" loses prefix and suffix to "heartbeat-us-to-eu",
  // splits at the last "-to-" and drops "heartbeat-", giving ("us", "eu"). A name that starts with
  // "-to-" has no source part and gets the fallback.
  const auto at = n.rfind("-to-");
  if (at == std::string_view::npos || at == 0) return {"source", "target"};
  std::string_view from = n.substr(0, at);
  if (from.starts_with("heartbeat-")) from.remove_prefix(10);
  if (from.starts_with("checkpoint-")) from.remove_prefix(11);
  return {std::string(from), std::string(n.substr(at + 4))};
}

std::vector<mm2Flow> mm2FlowsOf(const Value& connectData) {
  if (!connectData.IsMap()) return {};
  // Keyed by source + "→" + target: std::string compares bytes as unsigned,
  // so the arrow sorts above every ASCII character.
  std::map<std::string, mm2Flow> flows;
  for (const auto& c : live::asList(kw(connectData, "connectors"))) {
    if (!c.IsMap()) continue;
    const Value& cfgV = kw(c, "config");
    const Value cfg = cfgV.IsMap() ? cfgV : Value();
    const std::string role = mm2Role(live::strOf(kw(cfg, "connector.class")));
    if (role.empty()) continue;
    auto [src, dst] = mm2FlowKey(live::strOf(kw(c, "name")), cfg);
    // Connectors of one flow meet under the same key; a later connector with a role already
    // present replaces the earlier one.
    auto& f = flows[src + "→" + dst];
    f.source = src;
    f.target = dst;
    f.connectors[role] = c;
  }
  std::vector<mm2Flow> out;
  out.reserve(flows.size());
  for (auto& [key, f] : flows) out.push_back(std::move(f));
  return out;
}

std::vector<mm2Flow> mm2Flows(live::wsStore& s) { return mm2FlowsOf(live::connectSnapshot(s).data); }

bool looseRegexMatch(std::string_view pattern, std::string_view name) {
  std::string_view lead = pattern;
  // Each cut shortens the lead already cut, so it ends before the earliest of these marks.
  // Example: "app\\.events.*" becomes "app"; "orders.(v1|v2)" becomes "orders." at "(" and then
  // "orders" once the trailing dot is dropped.
  for (std::string_view cut : {"\\", "(", "[", ".*", ".+"}) {
    if (auto at = lead.find(cut); at != std::string_view::npos) lead = lead.substr(0, at);
  }
  if (lead.ends_with('.')) lead.remove_suffix(1);
  return name.starts_with(lead);
}

std::vector<std::string> mm2MirroredTopics(const mm2Flow& f, const std::vector<std::string>& topics) {
  std::string pattern;
  if (auto it = f.connectors.find("source"); it != f.connectors.end()) {
    pattern = live::strOf(live::at(it->second, {"config", "topics"}));
  }
  std::vector<std::string> out;
  for (const auto& t : topics) {
    // The cap is checked before each append, so at most 8 names return: the first matches in input
    // order.
    if (out.size() == 8) break;
    if (t.empty() || t.starts_with("__") || t.starts_with("mm2-")) continue;
    if (!pattern.empty() && !looseRegexMatch(pattern, t)) continue;
    out.push_back(t);
  }
  return out;
}

std::vector<std::string> mm2TopicNames(live::wsStore& s) {
  std::vector<std::string> out;
  for (const auto& r : topicRecords(s)) out.push_back(live::strOf(kw(r, "topic")));
  return out;
}

namespace {

// Lower is worse; RUNNING, an empty state and any unknown one all rank 2.
int stateRank(std::string_view st) {
  if (st == "FAILED") return 0;
  if (st == "PAUSED" || st == "UNASSIGNED") return 1;
  return 2;
}

}  // namespace

std::string connectorWorstState(const Value& connector) {
  std::string worst = live::strOf(kw(connector, "state"));
  for (const auto& t : live::asList(kw(connector, "tasks"))) {
    std::string st = t.IsMap() ? live::strOf(kw(t, "state")) : std::string();
    // Only a strictly worse rank replaces, so on a tie the connector's own state or the earlier
    // task's wins. A non-map task counts as an empty state.
    if (stateRank(st) < stateRank(worst)) worst = std::move(st);
  }
  return worst;
}

std::string mm2FlowHealth(const mm2Flow& f) {
  if (f.connectors.empty()) return "warn";
  std::string health = "ok";
  // A missing role only marks a warning and the loop goes on, so a FAILED connector in a later
  // role still makes the flow an error.
  for (const char* role : {"source", "checkpoint", "heartbeat"}) {
    auto it = f.connectors.find(role);
    if (it == f.connectors.end()) {
      health = "warn";
      continue;
    }
    const std::string worst = connectorWorstState(it->second);
    if (worst == "FAILED") return "error";
    // Any worst state but RUNNING, including PAUSED or an empty one, is a warning.
    if (worst != "RUNNING") health = "warn";
  }
  return health;
}

std::vector<std::string> groupNamesForMM2(live::wsStore& s) {
  std::vector<std::string> names;
  for (const auto& g : live::asList(live::at(s.domain("kafka/group-summary"), {"summary", "group"}))) {
    std::string n = live::strOf(kw(g, "group"));
    if (n.empty() || n.starts_with("connect-") || n.starts_with("__")) continue;
    names.push_back(std::move(n));
  }
  // Sorting before the cut keeps the six first by byte order, not the first six listed.
  std::sort(names.begin(), names.end());
  if (names.size() > 6) names.resize(6);
  return names;
}

double simSeed(std::string_view key) {
  // The 32-bit FNV-1a offset basis and prime; the multiply wraps modulo 2^32 as unsigned
  // arithmetic does. The result below is one of 0, 0.001, … 0.999.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : key) {
    h ^= c;
    h *= 16777619u;
  }
  return static_cast<double>(h % 1000u) / 1000.0;
}

double simValue(std::string_view key, std::chrono::system_clock::time_point at, double base) {
  const double s = simSeed(key);
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
  const double m = static_cast<double>(secs) / 60.0;
  // The two waves repeat about every 44 and 10.7 minutes of m. Together they keep the value within
  // 0.55 to 1.45 times base, for example 22 to 58 for a base of 40.
  return base * (1 + 0.35 * std::sin(6.28 * s + m / 7) + 0.1 * std::sin(12.6 * s + m / 1.7));
}

std::vector<double> simSeries(std::string_view key, int n, std::chrono::system_clock::time_point at, double base) {
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(std::max(n, 0)));
  // Point i lies n − 1 − i minutes before at, so for n 30 the first is 29 minutes back. An n of
  // zero or below gives an empty series.
  for (int i = 0; i < n; ++i) out.push_back(simValue(key, at - std::chrono::minutes(n - 1 - i), base));
  return out;
}

}  // namespace views
