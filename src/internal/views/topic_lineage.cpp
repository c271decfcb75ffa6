/*
 * Builds the lineage graph of one topic: source connectors that write it, and sink connectors and
 * consumer groups that read it, each a node with an edge to or from the topic node. topicLineage
 * turns a table row into a topic name. lineageCopy copies the needed store domains into an
 * immutable lineageSnap under a short lock wait, and lineageGraph then builds nodes from that
 * snapshot alone. The graph's Detail and DetailColumns callbacks render the side panel of a chosen
 * node from the same snapshot, reaching the store only through a weak pointer. OnOpen points the
 * store's seriesTopic at this topic and pulls metrics; OnClose clears it.
 */
#include "internal/views/topic_lineage.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "internal/live/metrics.hpp"
#include "internal/live/values.hpp"
#include "internal/views/charts.hpp"
#include "internal/views/display.hpp"
#include "internal/views/records.hpp"
#include "internal/views/schema.hpp"
#include "internal/views/styles.hpp"
#include "rt/strconv.hpp"

namespace views {

using live::asList;
using live::display;
using live::i64;
using live::kw;
using live::strOf;
using transit::Value;

namespace {

// Cap on nodes per kind (sources, sinks, groups); the rest fold into one "… N more" node.
constexpr std::size_t kLineageLimit = 12;
// How long a build may wait for the store lock: well under a frame. A busy
// store gives no graph; the shell then keeps the graph it shows.
constexpr auto kLineageLockWait = std::chrono::milliseconds(2);

bool hiddenIn(const lineageSnap& d, std::string_view name) { return d.hideInternal && isInternalName(name); }

// Keeps only map records whose `key` field names a visible entry, sorted by that name; the stable
// sort keeps snapshot order among equal names.
std::vector<Value> visibleSorted(const lineageSnap& d, const Value& list, std::string_view key) {
  std::vector<std::pair<std::string, Value>> named;
  for (const auto& v : asList(list)) {
    if (!v.IsMap()) continue;
    std::string name = strOf(kw(v, key));
    if (!hiddenIn(d, name)) named.emplace_back(std::move(name), v);
  }
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Value> out;
  for (auto& nv : named) out.push_back(std::move(nv.second));
  return out;
}

// A hidden internal topic yields nullopt here, so it gets neither panels nor a graph.
std::optional<Value> topicRecordOf(const lineageSnap& d, const std::string& topic) {
  for (const auto& rec : visibleSorted(d, live::at(d.topics, {"summary", "topic"}), "topic")) {
    if (strOf(kw(rec, "topic")) == topic) return rec;
  }
  return std::nullopt;
}

std::vector<Value> groupRecordsOf(const lineageSnap& d) {
  return visibleSorted(d, live::at(d.groups, {"summary", "group"}), "group");
}

// The assignment records of one group (all for ""), by lag descending, then
// topic, then partition; hidden names left out.
std::vector<Value> assignmentsOf(const lineageSnap& d, std::string_view group) {
  std::vector<Value> out;
  for (const auto& rec : asList(kw(d.groups, "assignments"))) {
    if (!rec.IsMap()) continue;
    std::string g = strOf(kw(rec, "group"));
    if (!group.empty() && g != group) continue;
    // A record is dropped when either its group or its topic is hidden.
    if (hiddenIn(d, g) || hiddenIn(d, strOf(kw(rec, "topic")))) continue;
    out.push_back(rec);
  }
  std::stable_sort(out.begin(), out.end(), [](const Value& a, const Value& b) {
    auto la = i64(kw(a, "lag")), lb = i64(kw(b, "lag"));
    if (la != lb) return la > lb;
    auto ta = strOf(kw(a, "topic")), tb = strOf(kw(b, "topic"));
    if (ta != tb) return ta < tb;
    return i64(kw(a, "partition")) < i64(kw(b, "partition"));
  });
  return out;
}

// The latest point of the topic's end-delta series wins over the record's own "end-delta". With
// neither, there is no rate and rateText shows "–".
std::optional<double> rateOf(const lineageSnap& d, const Value& rec) {
  if (!d.writeSeries.empty()) return d.writeSeries.back();
  const Value& delta = kw(rec, "end-delta");
  if (delta.IsNil()) return std::nullopt;
  return f64(delta);
}

std::string rateText(const lineageSnap& d, const Value& rec) {
  auto r = rateOf(d, rec);
  return r ? trimFloat(*r) + "/s" : "–";
}

std::string syncText(const Value& rec) { return kw(rec, "in-sync?").AsBool() ? "in-sync" : topicURPLabel(rec); }

// "a.b.FileSink" gives "FileSink"; a class with no dot is returned whole, and a missing class
// gives "".
std::string shortClass(const Value& connector) {
  std::string cls = strOf(kw(kw(connector, "config"), "connector.class"));
  auto dot = cls.rfind('.');
  return dot == std::string::npos ? cls : cls.substr(dot + 1);
}

// Any connector whose type is not exactly "source" is counted as a sink. Both lists are sorted by
// connector name.
std::pair<std::vector<Value>, std::vector<Value>> connectorsFor(const lineageSnap& d, const std::string& topic) {
  std::vector<Value> sources, sinks;
  for (const auto& c : asList(kw(d.connect, "connectors"))) {
    if (!c.IsMap() || !connectorTopics(c).contains(topic)) continue;
    (strOf(kw(c, "type")) == "source" ? sources : sinks).push_back(c);
  }
  auto byName = [](const Value& a, const Value& b) { return strOf(kw(a, "name")) < strOf(kw(b, "name")); };
  std::stable_sort(sources.begin(), sources.end(), byName);
  std::stable_sort(sinks.begin(), sinks.end(), byName);
  return {std::move(sources), std::move(sinks)};
}

// Group ids of running streams applications, used to title those groups "streams app";
// applications with no group are skipped.
std::set<std::string> streamsGroups(const lineageSnap& d) {
  std::set<std::string> out;
  for (const auto& app : asList(kw(d.streams, "running-applications"))) {
    std::string g = strOf(kw(app, "group"));
    if (!g.empty()) out.insert(std::move(g));
  }
  return out;
}

// Empty when the group has no visible summary record; groupStatus then reports no status.
std::string groupState(const lineageSnap& d, const std::string& name) {
  for (const auto& g : groupRecordsOf(d)) {
    if (strOf(kw(g, "group")) == name) return strOf(kw(g, "state"));
  }
  return "";
}

std::string topicFacts(const lineageSnap& d, const Value& rec) {
  return fmt::format("{} partitions · RF {} · {} · {} messages · {} · {}", display(kw(rec, "partitions")),
                     display(kw(rec, "replication-factor")), humanBytes(i64(kw(rec, "bytes"))),
                     formatCount(f64(kw(rec, "messages"))), rateText(d, rec), syncText(rec));
}

// --- panels -------------------------------------------------------------

std::vector<std::string> topicSubjects(const lineageSnap& d, const std::string& topic) {
  struct subj {
    std::string registry, label, subject, typ, topic, strategy;
    std::int64_t version = 0;
  };
  std::vector<subj> all;
  std::vector<std::string> ids;
  // Ids are gathered first because labels are assigned over the whole set. `shown.at(id)` below
  // requires registryLabels to return a label for every id passed in.
  for (const auto& [id, data] : d.registries) ids.push_back(id);
  const auto shown = registryLabels(ids);  // as the Schema view names them
  for (const auto& [id, data] : d.registries) {
    for (const auto& m : asList(kw(data, "subjects"))) {
      if (!m.IsMap()) continue;
      all.push_back({.registry = id, .label = shown.at(id), .subject = strOf(kw(m, "subject")),
                     .typ = strOf(kw(m, "type")), .topic = strOf(kw(m, "topic")),
                     .strategy = strOf(kw(m, "naming-strategy")), .version = i64(kw(m, "version"))});
    }
  }
  // Sorting by subject, then registry id, fixes which record is seen first for each key below.
  std::stable_sort(all.begin(), all.end(), [](const subj& a, const subj& b) {
    return a.subject != b.subject ? a.subject < b.subject : a.registry < b.registry;
  });
  struct match {
    const subj* x;
    std::string why;
    std::vector<std::string> labels;
  };
  std::vector<std::tuple<std::string, std::string, std::int64_t>> order;
  std::map<std::tuple<std::string, std::string, std::int64_t>, match> matches;
  // Match rules, in order. A subject linked to the topic with a naming strategy shows that
  // strategy. A subject named "<topic>-key" or "<topic>-value" shows TopicNameStrategy. A subject
  // linked to the topic without a strategy is "linked to this topic". All others are skipped.
  // Example: for topic "orders", subject "orders-value" with no topic link matches the second
  // rule.
  for (const subj& x : all) {
    std::string why;
    if (x.topic == topic && !x.strategy.empty()) {
      why = x.strategy;
    } else if (x.subject == topic + "-key" || x.subject == topic + "-value") {
      why = "TopicNameStrategy";
    } else if (x.topic == topic) {
      why = "linked to this topic";
    } else {
      continue;
    }
    // Registries are told apart by their full id: "prod-eu" and "dev-eu"
    // hold different schemas even when they agree after the first "-".
    auto key = std::make_tuple(x.registry, x.subject, x.version);
    // A repeated (registry, subject, version) keeps the first record and reason but gathers every
    // label. `&x` points into `all`, which is not changed after this loop, so the pointer stays
    // valid.
    auto [it, fresh] = matches.try_emplace(key, match{.x = &x, .why = why, .labels = {}});
    if (fresh) order.push_back(key);
    it->second.labels.push_back(x.label);
  }
  // Ordered by subject, then by the first label gathered for the key, which is not yet sorted at
  // this point.
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    const match &ma = matches.at(a), &mb = matches.at(b);
    if (ma.x->subject != mb.x->subject) return ma.x->subject < mb.x->subject;
    return ma.labels.front() < mb.labels.front();
  });
  std::vector<std::string> lines;
  for (const auto& key : order) {
    // Copied so that sorting the labels leaves the stored match unchanged.
    match m = matches.at(key);
    std::sort(m.labels.begin(), m.labels.end());
    std::string labels;
    for (std::size_t i = 0; i < m.labels.size(); ++i) labels += (i ? ", " : "") + m.labels[i];
    // Two or more labels under one key get this suffix; a single label is printed bare.
    if (m.labels.size() >= 2) labels += " (same registry)";
    lines.push_back("  " + m.x->subject);
    lines.push_back(fmt::format("    {} v{} · {}", m.x->typ, m.x->version, m.why));
    lines.push_back("    " + labels);
  }
  return lines;
}

// Only this topic's settings not marked default are listed. Sensitive values are masked, and rows
// are sorted by setting name.
std::vector<std::string> nonDefaultConfigs(const lineageSnap& d, const std::string& topic) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& c : asList(d.configs)) {
    if (!c.IsMap() || strOf(kw(c, "topic")) != topic || kw(c, "default?").AsBool()) continue;
    std::string value = kw(c, "sensitive?").AsBool() ? "••••••" : strOf(kw(c, "value"));
    rows.emplace_back(strOf(kw(c, "config")), std::move(value));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> lines;
  for (const auto& [k, v] : rows) lines.push_back(k + " = " + v);
  return lines;
}

// With no series yet, a placeholder line is shown. Otherwise a 3-row braille chart 34 wide goes in
// a 36-wide panel, which is split at each '\n'; a trailing newline would give an empty last line.
std::vector<std::string> chartBlock(const lineageSnap& d) {
  if (d.writeSeries.empty()) return {viewStyles()->muted.Render("write/s: fetching the last hour…")};
  chartSpec c = metricChart(d.writeSeries, "Write/s", false);
  c.height = 3;
  c.braille = true;
  c.colour = viewStyles()->accentColor;
  c.width = 34;
  std::string panel = chartPanel("Write/s", 36, {c});
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    auto nl = panel.find('\n', start);
    lines.push_back(panel.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// The note is added only when the store had no producer-summary domain at copy time.
void producersNote(const lineageSnap& d, std::vector<std::string>& out) {
  if (d.producers) return;
  out.push_back("");
  out.push_back(viewStyles()->muted.Render("producers: not observed by Zarvo"));
}

std::vector<std::string> factLines(const lineageSnap& d, const Value& rec, const std::string& age) {
  return {fmt::format("{} partitions · RF {} · {}", display(kw(rec, "partitions")),
                      display(kw(rec, "replication-factor")), syncText(rec)),
          fmt::format("{} · {} messages", humanBytes(i64(kw(rec, "bytes"))), formatCount(f64(kw(rec, "messages")))),
          fmt::format("writes {} · last {}", rateText(d, rec), age)};
}

// Single-column form. Its age comes straight from relativeAge, unlike the column form, which goes
// through the lastWriteAge cache; an empty age reads "never".
std::vector<std::string> topicPanel(const lineageSnap& d, const std::string& topic,
                                    std::chrono::system_clock::time_point now) {
  auto rec = topicRecordOf(d, topic);
  if (!rec) return {"(no summary for " + topic + ")"};
  std::string age = live::relativeAge(i64(kw(*rec, "last-write")), now);
  std::vector<std::string> lines = factLines(d, *rec, age.empty() ? "never" : age);
  lines.push_back("");
  for (auto& l : chartBlock(d)) lines.push_back(std::move(l));
  if (auto subj = topicSubjects(d, topic); !subj.empty()) {
    lines.push_back("");
    lines.push_back("Schema");
    lines.insert(lines.end(), subj.begin(), subj.end());
  }
  if (auto cfg = nonDefaultConfigs(d, topic); !cfg.empty()) {
    lines.push_back("");
    lines.push_back("Non-default config");
    lines.insert(lines.end(), cfg.begin(), cfg.end());
  }
  producersNote(d, lines);
  return lines;
}

// Returns two text columns plus the chart lines, which are kept apart so the caller can place the
// chart separately. Schema subjects and the producers note go in the first column, non-default
// config in the second.
std::pair<std::vector<std::vector<std::string>>, std::vector<std::string>> lineageTopicColumns(
    live::wsStore& s, const lineageSnap& d, const std::string& topic, std::chrono::system_clock::time_point now) {
  auto rec = topicRecordOf(d, topic);
  if (!rec) return {{{"(no summary for " + topic + ")"}}, {}};
  std::vector<std::string> first = factLines(d, *rec, lastWriteAge(s, topic, i64(kw(*rec, "last-write")), now));
  if (auto subj = topicSubjects(d, topic); !subj.empty()) {
    first.push_back("");
    first.push_back("Schema");
    first.insert(first.end(), subj.begin(), subj.end());
  }
  producersNote(d, first);
  std::vector<std::string> second;
  if (auto cfg = nonDefaultConfigs(d, topic); !cfg.empty()) {
    second.push_back("Non-default config");
    second.insert(second.end(), cfg.begin(), cfg.end());
  }
  return {{std::move(first), std::move(second)}, chartBlock(d)};
}

// The summary lines appear only when a visible group record is found. The partition list holds
// only this topic's assignments, most lag first, then by partition number.
std::vector<std::string> groupPanel(const lineageSnap& d, const std::string& topic, const std::string& group) {
  std::vector<std::string> lines;
  std::optional<Value> rec;
  for (const auto& g : groupRecordsOf(d)) {
    if (strOf(kw(g, "group")) == group) rec = g;  // the last one wins
  }
  if (rec) {
    lines.push_back(fmt::format("{} · {} members ({} active) · coordinator {}", strOf(kw(*rec, "state")),
                                asList(kw(*rec, "members")).size(), display(kw(*rec, "n-active-members")),
                                display(kw(*rec, "coordinator"))));
    lines.push_back(fmt::format("total lag {} · {}/s across {} topics", formatCount(f64(kw(*rec, "lag"))),
                                trimFloat(f64(kw(*rec, "offset-delta"))), display(kw(*rec, "n-topics"))));
  }
  lines.push_back("");
  lines.push_back("Partitions · most lag first");
  std::vector<Value> parts;
  for (const auto& a : assignmentsOf(d, group)) {
    if (strOf(kw(a, "topic")) == topic) parts.push_back(a);
  }
  std::stable_sort(parts.begin(), parts.end(), [](const Value& a, const Value& b) {
    auto la = i64(kw(a, "lag")), lb = i64(kw(b, "lag"));
    if (la != lb) return la > lb;
    return i64(kw(a, "partition")) < i64(kw(b, "partition"));
  });
  for (const auto& a : parts) {
    lines.push_back(fmt::format("  p{:<3} offset {:<10} end {:<10} lag {}", display(kw(a, "partition")),
                                display(kw(a, "offset")), display(kw(a, "end")), formatCount(f64(kw(a, "lag")))));
  }
  return lines;
}

// The first connector with this name is used; its tasks and topics are listed in snapshot and set
// order.
std::vector<std::string> connectorPanel(const lineageSnap& d, const std::string& name) {
  std::optional<Value> c;
  for (const auto& x : asList(kw(d.connect, "connectors"))) {
    if (x.IsMap() && strOf(kw(x, "name")) == name) {
      c = x;
      break;
    }
  }
  if (!c) return {"(connector " + name + " not in the snapshot)"};
  std::vector<std::string> lines = {fmt::format("{} · {}", strOf(kw(*c, "type")), strOf(kw(*c, "state"))),
                                    strOf(kw(kw(*c, "config"), "connector.class")), "", "Tasks"};
  for (const auto& t : asList(kw(*c, "tasks"))) {
    lines.push_back(fmt::format("  {} {} on {}", display(kw(t, "id")), strOf(kw(t, "state")), strOf(kw(t, "worker-id"))));
  }
  lines.push_back("");
  lines.push_back("Topics");
  for (const auto& t : connectorTopics(*c)) lines.push_back("  " + t);
  return lines;
}

// An empty state (group not found) or "Stable" gives no status, "Dead" gives "error", and any
// other state gives "warn".
std::string groupStatus(const std::string& state) {
  if (state.empty() || state == "Stable") return "";
  return state == "Dead" ? "error" : "warn";
}

}  // namespace

// A missing or zero n-urp gives the bare label "URP"; 3 gives "3 URP".
std::string topicURPLabel(const Value& record) {
  std::int64_t n = i64(kw(record, "n-urp"));
  return n > 0 ? fmt::format("{} URP", n) : "URP";
}

// Failed tasks outrank the connector's own state. Example: a RUNNING connector with 2 FAILED tasks
// gives "error" and "RUNNING · 2 tasks failed". With no failed task, FAILED is an error; PAUSED,
// STOPPED and UNASSIGNED are warnings; anything else has no status.
std::pair<std::string, std::string> connectorHealth(const Value& connector) {
  std::string state = strOf(kw(connector, "state"));
  int failed = 0;
  for (const auto& t : asList(kw(connector, "tasks"))) {
    if (t.IsMap() && strOf(kw(t, "state")) == "FAILED") ++failed;
  }
  if (failed == 1) return {"error", fmt::format("{} · {} task failed", state, failed)};
  if (failed > 1) return {"error", fmt::format("{} · {} tasks failed", state, failed)};
  if (state == "FAILED") return {"error", state};
  if (state == "PAUSED" || state == "STOPPED" || state == "UNASSIGNED") return {"warn", state};
  return {"", state};
}

std::set<std::string> connectorTopics(const Value& connector) {
  std::set<std::string> out;
  for (const auto& t : asList(kw(connector, "topics"))) out.insert(strOf(t));
  return out;
}

// Sums lag through addCount, rate and partition count per group over this topic's assignments,
// skipping names in `skip`. Groups are sorted by total lag, largest first; the stable sort keeps
// first-seen order among ties.
std::vector<lineageGroup> groupsReading(const lineageSnap& d, const std::string& topic,
                                        const std::set<std::string>& skip) {
  std::set<std::string> streams = streamsGroups(d);
  std::vector<lineageGroup> out;
  std::map<std::string, std::size_t> at;
  for (const auto& rec : assignmentsOf(d, "")) {
    if (strOf(kw(rec, "topic")) != topic) continue;
    std::string g = strOf(kw(rec, "group"));
    if (skip.contains(g)) continue;
    auto [it, fresh] = at.try_emplace(g, out.size());
    if (fresh) out.push_back({.name = g, .streams = streams.contains(g)});
    lineageGroup& lg = out[it->second];
    lg.lag = addCount(lg.lag, i64(kw(rec, "lag")));
    lg.rate += f64(kw(rec, "offset-delta"));
    ++lg.parts;
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.lag > b.lag; });
  return out;
}

// Blank or whitespace-only lines split the input into groups, and runs of blanks never make empty
// groups. With three or more groups, all but the last are joined into the first column with blank
// separators and the last becomes the second: groups A, B, C give [A, "", B] and [C].
std::vector<std::vector<std::string>> splitAtBlank(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> groups;
  bool open = false;
  for (const auto& l : lines) {
    if (rt::TrimSpace(l).empty()) {
      open = false;
      continue;
    }
    if (!open) groups.emplace_back();
    open = true;
    groups.back().push_back(l);
  }
  if (groups.size() <= 2) return groups;
  std::vector<std::string> first;
  for (std::size_t i = 0; i + 1 < groups.size(); ++i) {
    if (i > 0) first.push_back("");
    first.insert(first.end(), groups[i].begin(), groups[i].end());
  }
  return {std::move(first), std::move(groups.back())};
}

// Caches the age text per topic in the store under ageMu. Stored text is reused while the write
// time `at` is unchanged and computed again only when `at` moves.
std::string lastWriteAge(live::wsStore& s, const std::string& topic, std::int64_t at,
                         std::chrono::system_clock::time_point now) {
  // A write time of 0 or less means the topic has no recorded write.
  if (at <= 0) return "never";
  std::lock_guard lk(s.ageMu);
  auto it = s.lastWriteAges.find(topic);
  if (it != s.lastWriteAges.end() && it->second.at == at) return it->second.age;
  std::string age = live::relativeAge(at, now);
  s.lastWriteAges[topic] = {.at = at, .age = age};
  return age;
}

// The id prefixes match the node ids lineageGraph makes. Ids such as "more-src" or an unknown
// prefix give an empty panel.
std::vector<std::string> lineagePanel(live::wsStore&, const lineageSnap& d, const std::string& topic,
                                      const std::string& id, std::chrono::system_clock::time_point now) {
  if (id == "topic") return topicPanel(d, topic, now);
  if (id.starts_with("g:")) return groupPanel(d, topic, id.substr(2));
  // Everything after the first ':' is the name, so a connector name that contains ':' stays whole.
  if (id.starts_with("src:") || id.starts_with("sink:")) return connectorPanel(d, id.substr(id.find(':') + 1));
  return {};
}

std::pair<std::vector<std::vector<std::string>>, std::vector<std::string>> lineageColumns(
    live::wsStore& s, const lineageSnap& d, const std::string& topic, const std::string& id,
    std::chrono::system_clock::time_point now) {
  if (id == "topic") return lineageTopicColumns(s, d, topic, now);
  // Group and connector panels are split into columns at their blank lines; only the topic form
  // carries chart lines.
  if (id.starts_with("g:")) return {splitAtBlank(groupPanel(d, topic, id.substr(2))), {}};
  if (id.starts_with("src:") || id.starts_with("sink:")) {
    return {splitAtBlank(connectorPanel(d, id.substr(id.find(':') + 1))), {}};
  }
  return {};
}

// Returns nullptr when the store lock is not won within kLineageLockWait. Otherwise the store's
// data is copied under the lock. Registry sorting and metric reading happen after the lock is
// released.
std::shared_ptr<const lineageSnap> lineageCopy(live::wsStore& s, const std::string& topic) {
  auto d = std::make_shared<lineageSnap>();
  if (!s.tryLockFor(kLineageLockWait)) return nullptr;
  {
    // Adopts the lock already won by tryLockFor so that it is released when this scope ends.
    std::lock_guard lk(s.mu, std::adopt_lock);
    auto data = [&](std::string_view dom) {
      const live::wsEntry* e = s.domainEntry(dom);
      return e ? e->data : Value();
    };
    d->topics = data("kafka/topic-summary");
    d->groups = data("kafka/group-summary");
    d->connect = data("kafka/connect");
    d->streams = data("kafka/streams-summary");
    d->configs = data("kafka/topic-config");
    // Only the domain's presence is recorded; it decides whether producersNote adds its line.
    d->producers = s.domainEntry("kafka/producer-summary") != nullptr;
    for (const live::wsEntry* e : s.domainEntriesLocked("kafka/schema-registry-summary")) {
      auto parts = asList(e->key);
      // The registry id is the second part of the entry key. Entries with shorter keys or non-map
      // data are skipped.
      if (e->data.IsMap() && parts.size() >= 2) d->registries.emplace_back(display(parts[1]), e->data);
    }
  }
  std::stable_sort(d->registries.begin(), d->registries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  d->hideInternal = s.hideInternal.load();
  // The series comes from the per-topic metric key, so its last point serves as every rate shown
  // for this topic.
  for (const auto& p : live::metricPoints(s, "topic.end.delta|" + topic)) d->writeSeries.push_back(p.val);
  return d;
}

void watchTopicSeries(const std::shared_ptr<live::wsStore>& s, const std::string& topic) {
  s->withLock([&] { s->seriesTopic = topic; });
  s->pullMetrics();
}

// Returns nullptr when the topic has no visible summary record.
std::shared_ptr<tui::Graph> lineageGraph(const std::shared_ptr<live::wsStore>& s, const std::string& topic,
                                         std::shared_ptr<const lineageSnap> snap) {
  const lineageSnap& d = *snap;
  auto rec = topicRecordOf(d, topic);
  if (!rec) return nullptr;
  auto [sources, sinks] = connectorsFor(d, topic);
  std::set<std::string> sinkGroups;
  // Sink connectors consume as the group "connect-<name>". Those groups are left out of the group
  // nodes, but the second, unfiltered pass still gives their lag to the sink node's line.
  for (const auto& c : sinks) sinkGroups.insert("connect-" + strOf(kw(c, "name")));
  std::vector<lineageGroup> groups = groupsReading(d, topic, sinkGroups);
  std::map<std::string, std::int64_t> lagOf;
  for (const auto& g : groupsReading(d, topic, {})) lagOf[g.name] = g.lag;

  auto g = std::make_shared<tui::Graph>();
  g->Title = topic + " · lineage";
  g->Flow = true;
  g->Nodes.push_back({.ID = "topic", .Title = "topic " + topic,
                      .Status = kw(*rec, "in-sync?").AsBool() ? "" : "warn", .Lines = {topicFacts(d, *rec)}});
  // The overflow node counts only the hidden items: 15 groups give "… 3 more". Its edge direction
  // follows the kind it stands for.
  auto overflow = [&](std::size_t n, const char* id, bool in) {
    g->Nodes.push_back({.ID = id, .Title = fmt::format("… {} more", n - kLineageLimit), .Status = "", .Lines = {}});
    g->Edges.push_back(in ? tui::GraphEdge{.From = id, .To = "topic", .Label = "writes"}
                          : tui::GraphEdge{.From = "topic", .To = id, .Label = "reads"});
  };
  for (std::size_t i = 0; i < sources.size() && i < kLineageLimit; ++i) {
    std::string n = strOf(kw(sources[i], "name"));
    auto [st, text] = connectorHealth(sources[i]);
    g->Nodes.push_back({.ID = "src:" + n, .Title = "source connector " + n, .Status = st,
                        .Lines = {text + " · " + shortClass(sources[i])}});
    g->Edges.push_back({.From = "src:" + n, .To = "topic", .Label = "writes"});
  }
  if (sources.size() > kLineageLimit) overflow(sources.size(), "more-src", true);
  for (std::size_t i = 0; i < sinks.size() && i < kLineageLimit; ++i) {
    std::string n = strOf(kw(sinks[i], "name"));
    auto [st, text] = connectorHealth(sinks[i]);
    std::string line = text + " · " + shortClass(sinks[i]);
    if (auto it = lagOf.find("connect-" + n); it != lagOf.end()) line += " · lag " + formatCount(double(it->second));
    g->Nodes.push_back({.ID = "sink:" + n, .Title = "sink connector " + n, .Status = st, .Lines = {line}});
    g->Edges.push_back({.From = "topic", .To = "sink:" + n, .Label = "reads"});
  }
  if (sinks.size() > kLineageLimit) overflow(sinks.size(), "more-sink", false);
  for (std::size_t i = 0; i < groups.size() && i < kLineageLimit; ++i) {
    const lineageGroup& lg = groups[i];
    std::string state = groupState(d, lg.name);
    g->Nodes.push_back({.ID = "g:" + lg.name,
                        .Title = (lg.streams ? "streams app " : "group ") + lg.name,
                        .Status = groupStatus(state),
                        .Lines = {fmt::format("{} · lag {} · {}/s · {} partitions", state, formatCount(double(lg.lag)),
                                              trimFloat(lg.rate), lg.parts)}});
    g->Edges.push_back({.From = "topic", .To = "g:" + lg.name, .Label = "reads"});
  }
  if (groups.size() > kLineageLimit) overflow(groups.size(), "more-groups", false);

  // A weak pointer lets the graph outlive the store without keeping it alive; each callback then
  // returns empty or does nothing. The snapshot is captured so that panels show the same data as
  // the nodes.
  std::weak_ptr<live::wsStore> ws = s;
  g->Detail = [ws, snap, topic](const std::string& id) -> std::vector<std::string> {
    auto st = ws.lock();
    if (!st) return {};
    return lineagePanel(*st, *snap, topic, id, std::chrono::system_clock::now());
  };
  g->DetailColumns = [ws, snap, topic](const std::string& id)
      -> std::pair<std::vector<std::vector<std::string>>, std::vector<std::string>> {
    auto st = ws.lock();
    if (!st) return {};
    return lineageColumns(*st, *snap, topic, id, std::chrono::system_clock::now());
  };
  g->OnOpen = [ws, topic] {
    if (auto st = ws.lock()) watchTopicSeries(st, topic);
  };
  g->OnClose = [ws] {
    if (auto st = ws.lock()) st->withLock([&] { st->seriesTopic.clear(); });
  };
  return g;
}

// The topic comes from a first cell like "t|orders". Other rows, an empty name, or a store busy
// past the lock wait all yield a null graph as a success, not an error.
rt::Result<std::shared_ptr<tui::Graph>> topicLineage(const std::shared_ptr<live::wsStore>& s, const shell::Row& row) {
  if (row.empty() || !row[0].starts_with("t|")) return std::shared_ptr<tui::Graph>();
  std::string topic = row[0].substr(2);
  if (topic.empty()) return std::shared_ptr<tui::Graph>();
  auto snap = lineageCopy(*s, topic);
  if (!snap) return std::shared_ptr<tui::Graph>();
  return lineageGraph(s, topic, std::move(snap));
}

}  // namespace views
