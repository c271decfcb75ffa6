/*
 * Builds the topology graph of a Streams application and the detail panels for its nodes.
 * streamsGraphOf turns the stored topology answers into nodes for processors, topics, state stores
 * and the application. Its edges run from the application to source topics, from topics to
 * processors, and from processors to sink topics, stores and successors. streamsGraph handles a
 * topology row: it copies the answer and the summary with a single lock try, then attaches two
 * callbacks. Detail renders streamsPanel from the latest metrics it could read, and OnOpen
 * requests fresh data. A panel sums the metrics whose tags select the node, grouped by metric
 * name.
 */
#include "internal/views/streams_graph.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "internal/live/streams.hpp"
#include "internal/live/values.hpp"
#include "internal/views/display.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/text.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::strOf;
using live::Value;

namespace {

std::string join(const std::vector<std::string>& xs) { return fmt::format("{}", fmt::join(xs, ", ")); }

std::string processorTitle(std::string_view name) {
  // Strips the first matching prefix, so "KSTREAM-SOURCE-0000" becomes "SOURCE-0000".
  for (std::string_view prefix : {"KSTREAM-", "KTABLE-", "KSTREAMS-"}) {
    if (name.starts_with(prefix)) return std::string(name.substr(prefix.size()));
  }
  return std::string(name);
}

// A metric tag by its name (keys compared by text), as display text.
std::string tag(const Value& tags, std::string_view name) { return live::display(live::valueByName(tags, name)); }

struct section {
  // A panel heading, plus a test on a metric's tags that decides which metrics are summed under
  // it.
  std::string label;
  std::function<bool(const Value& tags)> selects;
};

// Whether the store's lock was free for one try; then `fn` ran under it.
template <class F>
bool underTry(live::wsStore& s, F&& fn) {
  // Tries the lock once. adopt_lock makes the guard release it even if fn throws.
  if (!s.mu.try_lock()) return false;
  std::lock_guard lk(s.mu, std::adopt_lock);
  fn();
  return true;
}

}  // namespace

std::vector<std::string> streamsNames(const Value& v) {
  // Collects the display text of each list item, drops empty texts, and sorts the rest.
  std::vector<std::string> out;
  for (const auto& x : live::asList(v)) {
    std::string t = live::display(x);
    if (!t.empty()) out.push_back(std::move(t));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Drops nodes that are not maps. Nodes with fewer predecessors come first, so sources lead; ties
// are broken by name.
std::vector<Value> streamsNodesOrdered(const Value& sub) {
  std::vector<Value> out;
  for (const auto& n : live::asList(kw(sub, "nodes"))) {
    if (n.IsMap()) out.push_back(n);
  }
  std::stable_sort(out.begin(), out.end(), [](const Value& a, const Value& b) {
    const auto pa = live::asList(kw(a, "predecessors")).size(), pb = live::asList(kw(b, "predecessors")).size();
    if (pa != pb) return pa < pb;
    return strOf(kw(a, "name")) < strOf(kw(b, "name"));
  });
  return out;
}

std::vector<std::string> streamsNodeLines(const Value& node) {
  std::vector<std::string> out;
  // Each joined list or topic name is fit to 40 columns, for example "from a, b" or "store s".
  if (auto from = streamsNames(kw(node, "topic-set")); !from.empty()) out.push_back("from " + fit(join(from), 40));
  if (auto to = strOf(kw(node, "topic")); !to.empty()) out.push_back("to " + fit(to, 40));
  if (auto stores = streamsNames(kw(node, "stores")); !stores.empty()) out.push_back("store " + fit(join(stores), 40));
  return out;
}

std::vector<std::string> streamsAppLines(const std::string& group, const std::vector<streamsApp>& apps) {
  auto it = std::find_if(apps.begin(), apps.end(), [&](const streamsApp& a) { return a.group == group; });
  // An unknown group gives the bare "application" line. An empty state shows as "—", and the agent
  // line appears only when a version is known.
  if (it == apps.end()) return {"application"};
  std::vector<std::string> out{"application · " + (it->state.empty() ? std::string("—") : it->state)};
  if (!it->version.empty()) {
    const auto n = it->instances.size();
    out.push_back("agent " + it->version + " · " + (n == 1 ? std::string("1 instance") : fmt::format("{} instances", n)));
  }
  return out;
}

std::shared_ptr<tui::Graph> streamsGraphOf(const std::string& group, const Value& topologies,
                                           const std::vector<streamsApp>& apps) {
  auto g = std::make_shared<tui::Graph>();
  std::set<std::string> taken;
  auto add = [&](std::string id, std::string title, std::vector<std::string> lines) {
    // The first add of an id wins. A topic seen first as a source keeps "topic (source)" even when
    // it is also a sink later.
    if (!taken.insert(id).second) return;
    for (auto& l : lines) l = style::Sanitize(l);
    g->Nodes.push_back(tui::GraphNode{.ID = std::move(id), .Title = style::Sanitize(title), .Lines = std::move(lines)});
  };

  // Entries in the order of their keys' texts.
  std::vector<std::pair<std::string, const Value*>> entries;
  if (topologies.IsMap()) {
    // Keys are compared by their display text, and the stable sort keeps the stored order among
    // equal texts.
    for (const auto& e : topologies.Entries()) entries.emplace_back(live::display(e.key), &e.value);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  std::map<std::string, Value> processors;  // name → the last node map of that name
  for (const auto& [key, value] : entries) {
    for (const auto& sub : live::asList(live::at(*value, {"topology", "sub-topologies"}))) {
      if (!sub.IsMap()) continue;
      for (const auto& node : streamsNodesOrdered(sub)) {
        const std::string name = strOf(kw(node, "name"));
        if (name.empty()) continue;
        // A name seen again in a later entry overwrites the node kept for it.
        processors[name] = node;
        add(name, processorTitle(name), {});
        for (const auto& t : streamsNames(kw(node, "topic-set"))) add("topic:" + t, t, {"topic (source)"});
        if (auto sink = strOf(kw(node, "topic")); !sink.empty()) add("topic:" + sink, sink, {"topic (sink)"});
        for (const auto& st : streamsNames(kw(node, "stores"))) add("store:" + st, st, {"state store"});
      }
    }
  }
  // Returns null when no named processor was found. The application node is added only after this
  // check, so it cannot prevent the null result.
  if (g->Nodes.empty()) return nullptr;
  const std::string app = "app:" + group;
  add(app, group, streamsAppLines(group, apps));

  for (const auto& [name, node] : processors) {
    // The application points at each source topic once for every processor that reads it.
    for (const auto& t : streamsNames(kw(node, "topic-set"))) g->Edges.push_back({.From = app, .To = "topic:" + t});
  }
  for (const auto& [name, node] : processors) {
    for (const auto& t : streamsNames(kw(node, "topic-set"))) g->Edges.push_back({.From = "topic:" + t, .To = name});
    if (auto sink = strOf(kw(node, "topic")); !sink.empty()) g->Edges.push_back({.From = name, .To = "topic:" + sink});
    for (const auto& st : streamsNames(kw(node, "stores"))) g->Edges.push_back({.From = name, .To = "store:" + st});
    for (const auto& succ : live::asList(kw(node, "successors"))) {
      if (!succ.IsMap()) continue;
      const std::string to = strOf(kw(succ, "name"));
      // A successor gets an edge only if its name was already added as a node.
      if (taken.contains(to)) g->Edges.push_back({.From = name, .To = to});
    }
  }
  // Sorts edges by source, then target, so the output order does not depend on the order the
  // topology was read in.
  std::stable_sort(g->Edges.begin(), g->Edges.end(), [](const tui::GraphEdge& a, const tui::GraphEdge& b) {
    return a.From != b.From ? a.From < b.From : a.To < b.To;
  });
  g->Title = style::Sanitize(group) + " · topology";
  g->OrderNodes();
  return g;
}

std::vector<std::string> streamsPanel(const std::string& group, const std::string& id, const Value* processor,
                                      const std::optional<std::vector<Value>>& metrics) {
  const auto st = viewStyles();
  std::vector<std::string> out;
  std::vector<section> sections;
  // The header and sections depend on the id prefix. Processor ids carry no prefix and are
  // recognized only through the processor pointer.
  if (id.starts_with("app:")) {
    out = {style::Sanitize(group), "", "Kafka Streams application", ""};
    // Covers thread-tagged metrics that are not tied to a processor, a store or a topic.
    sections.push_back({"Threads", [](const Value& t) {
                          return !tag(t, "thread-id").empty() && tag(t, "processor-node-id").empty() &&
                                 tag(t, "in-memory-state-id").empty() && tag(t, "topic").empty();
                        }});
    sections.push_back(
        {"Client", [](const Value& t) { return !tag(t, "client-id").empty() && tag(t, "topic").empty(); }});
  } else if (id.starts_with("topic:")) {
    // substr(6) removes "topic:". The "store:" prefix below is also six characters long.
    const std::string topic = id.substr(6);
    out = {style::Sanitize(topic), "", "Kafka topic", ""};
    sections.push_back({"Consumption", [topic](const Value& t) { return tag(t, "topic") == topic; }});
  } else if (id.starts_with("store:")) {
    const std::string store = id.substr(6);
    out = {style::Sanitize(store), "", "state store", ""};
    sections.push_back({"Streams", [store](const Value& t) { return tag(t, "in-memory-state-id") == store; }});
    // Matches changelog topics whose names end in "-<store>-changelog".
    sections.push_back({"Changelog", [suffix = "-" + store + "-changelog"](const Value& t) {
                          return tag(t, "topic").ends_with(suffix);
                        }});
  } else if (processor != nullptr) {
    const std::string name = strOf(kw(*processor, "name"));
    out = {style::Sanitize(name), ""};
    auto lines = streamsNodeLines(*processor);
    for (auto& l : lines) out.push_back(style::Sanitize(l));
    if (!lines.empty()) out.emplace_back("");
    sections.push_back({"Processor", [name](const Value& t) { return tag(t, "processor-node-id") == name; }});
  } else {
    return {"(no node)"};
  }

  // No metrics copy exists yet, so the panel says it is still fetching.
  if (!metrics) {
    out.push_back(st->muted.Render("fetching metrics…"));
    return out;
  }
  bool any = false;
  for (const auto& sec : sections) {
    // Sums the values for each metric name and shows the count when there is more than one. For
    // example, the values 3 and 4 give "7 (2)".
    std::map<std::string, std::pair<double, int>> sums;  // name → (sum, values)
    for (const auto& m : *metrics) {
      if (!m.IsMap() || !sec.selects(kw(m, "tags"))) continue;
      auto& [sum, n] = sums[strOf(kw(m, "name"))];
      sum += f64(kw(m, "value"));
      ++n;
    }
    // Sections with no matching metric are left out.
    if (sums.empty()) continue;
    any = true;
    out.push_back(boldStyle().Render(sec.label));
    for (const auto& [name, sn] : sums) {
      std::string line = "  " + padCell(style::Sanitize(name), 22) + " " + trimFloat(sn.first);
      if (sn.second > 1) line += st->muted.Render(fmt::format(" ({})", sn.second));
      out.push_back(std::move(line));
    }
    out.emplace_back("");
  }
  if (!any) out.push_back(st->muted.Render("no metrics tagged to this node"));
  return out;
}

rt::Result<std::shared_ptr<tui::Graph>> streamsGraph(const std::shared_ptr<live::wsStore>& s, const shell::Row& row) {
  // Rows other than topology rows succeed with a null graph.
  if (row.empty() || !row[0].starts_with("t|")) return std::shared_ptr<tui::Graph>();
  const std::string group = row[0].substr(2);
  // On the UI loop: one try of the lock for the stored answer and the
  // streams summary; a busy store gives no graph (the shell keeps its own).
  std::optional<Value> topo;
  Value summary;
  if (!underTry(*s, [&] {
        if (auto it = s->streamsTopo.find({s->cluster, group}); it != s->streamsTopo.end()) topo = it->second;
        if (const auto* e = s->domainEntry("kafka/streams-summary")) summary = e->data;
      })) {
    return std::shared_ptr<tui::Graph>();
  }
  // Without a stored answer for this cluster and group, there is no graph.
  if (!topo) return std::shared_ptr<tui::Graph>();
  auto g = streamsGraphOf(group, *topo, streamsAppsOf(summary));
  if (!g) return g;

  std::map<std::string, Value> processors;
  // Rebuilds the processor map in the answer's stored entry order, not sorted by key text. For a
  // name found in several entries, this order decides which node is kept.
  for (const auto& [key, value] : topo->Entries()) {
    for (const auto& sub : live::asList(live::at(value, {"topology", "sub-topologies"}))) {
      for (const auto& node : streamsNodesOrdered(sub)) {
        if (auto name = strOf(kw(node, "name")); !name.empty()) processors[name] = node;
      }
    }
  }
  // The metrics of the last frame that found the lock free.
  struct metricsCopy {
    std::mutex mu;
    std::optional<std::vector<Value>> last;
  };
  // Shared by every Detail call. When the store is busy, the metrics copied on an earlier call are
  // shown again.
  auto copy = std::make_shared<metricsCopy>();
  g->Detail = [weak = std::weak_ptr<live::wsStore>(s), group, processors = std::move(processors),
               copy](const std::string& id) {
    // Serializes Detail calls that share the copy.
    std::lock_guard lk(copy->mu);
    // Once the store is gone, the last copied metrics are still rendered.
    if (auto st = weak.lock()) {
      (void)underTry(*st, [&] {
        auto it = st->streamsMetrics.find({st->cluster, group});
        // When no metrics are stored, clearing the copy makes the panel show "fetching metrics…".
        if (it == st->streamsMetrics.end()) copy->last.reset();
        else copy->last = it->second;
      });
    }
    auto p = processors.find(id);
    return streamsPanel(group, id, p == processors.end() ? nullptr : &p->second, copy->last);
  };
  g->OnOpen = [weak = std::weak_ptr<live::wsStore>(s), group] {
    // Opening the graph asks for the group's streams data again, as long as the store is still
    // alive.
    if (auto st = weak.lock()) live::requestStreams(*st, group);
  };
  return g;
}

}  // namespace views
