/*
 * Builds the Streams view from the store's kafka/streams-summary domain. streamsAppsOf turns the
 * summary into applications with per-instance agent numbers, and streamsRows renders them as a
 * tree: it expands the groups marked true in streamsOpen into a topology row plus instance rows,
 * and records each row's map in a row index. flipStreamsApp clears a group's streamsAsked entry on
 * expansion; the next streamsRows call re-adds it and queues a request through
 * requestStreamsLater. streamsTree and the tabbed skeleton publish that index as streamsIndex,
 * which streamsDetailText reads back. streamsResource wires these pieces into a shell resource.
 */
#include "internal/views/streams.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "internal/live/streams.hpp"
#include "internal/live/values.hpp"
#include "internal/views/display.hpp"
#include "internal/views/record_items.hpp"
#include "internal/views/streams_graph.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/tabbed_view.hpp"
#include "internal/views/text.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::strOf;
using live::Value;

namespace {

// Gives "1 instance" for one and "3 instances" for three, so the count reads correctly in the row.
std::string instancesText(std::size_t n) { return n == 1 ? "1 instance" : fmt::format("{} instances", n); }

}  // namespace

void flipStreamsApp(live::wsStore& s, const std::string& group) {
  // operator[] inserts false for a group never seen before, so the first flip opens it.
  const bool open = !s.streamsOpen[group];
  s.streamsOpen[group] = open;
  // Every expansion asks afresh: the next load sends the pair.
  if (open) s.streamsAsked.erase({s.cluster, group});
}

// Returns no applications when the data is not a map, and skips list entries that are not maps.
// Each instance comes from a key of the application's :state. Its captured, sent and total numbers
// are filled only when :agents has a map under the same id; otherwise they stay 0 and raw stays
// empty.
std::vector<streamsApp> streamsAppsOf(const Value& data) {
  std::vector<streamsApp> out;
  if (!data.IsMap()) return out;
  for (const auto& a : live::asList(kw(data, "running-applications"))) {
    if (!a.IsMap()) continue;
    const Value& agg = kw(a, "agg");
    streamsApp app{.group = strOf(kw(a, "group")),
                   .state = strOf(kw(agg, "state")),
                   .version = strOf(kw(agg, "version")),
                   .points = live::i64(kw(agg, "data-points")),
                   .raw = a};
    const Value& states = kw(a, "state");
    const Value& agents = kw(a, "agents");
    for (const auto& id : live::sortedKeyNames(states)) {
      streamsInstance in{.id = id, .state = live::display(live::valueByName(states, id))};
      const Value& agent = live::valueByName(agents, id);
      if (agent.IsMap()) {
        in.captured = live::i64(kw(agent, "captured"));
        in.sent = live::i64(kw(kw(agent, "metrics-summary"), "sent"));
        in.total = live::i64(kw(kw(agent, "metrics-summary"), "total"));
        in.raw = agent;
      }
      app.instances.push_back(std::move(in));
    }
    out.push_back(std::move(app));
  }
  // The stable sort keeps the summary's own order among applications that share a group name.
  std::stable_sort(out.begin(), out.end(), [](const streamsApp& x, const streamsApp& y) { return x.group < y.group; });
  return out;
}

std::vector<streamsApp> streamsApps(live::wsStore& s) { return streamsAppsOf(s.domain("kafka/streams-summary")); }

// "reporting" counts the applications that have at least one instance. The instances' totals are
// summed as a double for formatCount.
std::string streamsStatus(const std::vector<streamsApp>& apps) {
  std::size_t reporting = 0, instances = 0;
  double total = 0;
  for (const auto& a : apps) {
    reporting += !a.instances.empty();
    instances += a.instances.size();
    for (const auto& i : a.instances) total += static_cast<double>(i.total);
  }
  const auto st = viewStyles();
  return st->muted.Render(fmt::format("applications {} · reporting {} · instances {} · {} metrics collected",
                                      apps.size(), reporting, instances, formatCount(total))) +
         "\n" + st->muted.Render("enter expands an application · enter on topology opens the graph");
}

std::string streamsStatus(live::wsStore& s) { return streamsStatus(streamsApps(s)); }

// Counts every sub-topology of every entry, without merging. For example, two entries that each
// report one sub-topology of 3 nodes give "6 nodes · 2 sub-topologies". A sub-topology that is not
// a map still counts but adds no nodes.
std::string topologySummary(const std::optional<Value>& topologies) {
  if (!topologies || !topologies->IsMap()) return "fetching…";
  std::int64_t nodes = 0, subs = 0;
  for (const auto& e : topologies->Entries()) {
    for (const auto& sub : live::asList(live::at(e.value, {"topology", "sub-topologies"}))) {
      ++subs;
      if (sub.IsMap()) nodes += static_cast<std::int64_t>(live::asList(kw(sub, "nodes")).size());
    }
  }
  if (subs == 0) return "no topology reported";
  return fmt::format("{} nodes · {} sub-topolog{}", nodes, subs, subs == 1 ? "y" : "ies");
}

std::vector<shell::TreeItem> streamsRows(live::wsStore& s, int width, live::rowIndex& index, std::string* status,
                                         std::chrono::system_clock::time_point now) {
  const auto apps = streamsApps(s);
  // The status lines come from the same read, for the loop to draw.
  if (status != nullptr) *status = streamsStatus(apps);
  // Copies what the rows need while holding the lock, so the rendering below runs without s.mu.
  std::map<std::string, bool> open;
  std::map<std::string, Value> topo;  // the current cluster's answers, by group
  std::vector<std::string> ask;
  {
    std::lock_guard lk(s.mu);
    open = s.streamsOpen;
    for (const auto& [k, v] : s.streamsTopo) {
      // Only answers for the current cluster are kept, keyed by group alone.
      if (k.cluster == s.cluster) topo.emplace(k.group, v);
    }
    // The pair goes out once per expansion, and once more for an application
    // left open across a cluster switch, so a topology row never waits on a
    // question nobody asked. Sent from here (a load, off the UI loop) on a
    // task, so a slow socket never holds the load up.
    for (const auto& a : apps) {
      auto it = open.find(a.group);
      // Skips groups that are closed, never flipped, or unnamed.
      if (it == open.end() || !it->second || a.group.empty()) continue;
      // insert fails when this cluster and group were already asked, so the request goes out once
      // until flipStreamsApp erases the pair.
      if (s.streamsAsked.insert({s.cluster, a.group}).second) ask.push_back(a.group);
    }
  }
  // The requests are queued only after the lock is released.
  for (const auto& g : ask) live::requestStreamsLater(s, g);

  const auto st = viewStyles();
  const styleWrap muted(st->muted);
  // Sets the name column width from the pane width, clamped to 24..46. A pane 80 wide gives 30, 60
  // gives 24, and 120 gives 46.
  const int w = std::clamp(width - 50, 24, 46);
  std::vector<shell::TreeItem> rows;
  // Reserves one row per application plus one spare for the "none" row, plus a topology row and
  // the instance rows for each expanded application.
  std::size_t total = apps.size() + 1;
  for (const auto& a : apps) {
    if (auto it = open.find(a.group); it != open.end() && it->second) total += 1 + a.instances.size();
  }
  rows.reserve(total);
  index.reserve(total);
  for (const auto& a : apps) {
    const std::string group = style::Sanitize(a.group);
    const bool expanded = open.contains(a.group) && open.at(a.group);
    // An application without instances shows no arrow. If it is marked open, it still gets its
    // topology row below.
    std::string line = (a.instances.empty() ? "  " : expanded ? "▾ " : "▸ ") + padCell(group, w) + " ";
    if (a.instances.empty()) {
      line += muted("no agent data reported");
    } else {
      line += padCell(style::Sanitize(a.state), 10) + " " +
              muted(padCell("agent " + style::Sanitize(a.version), 14)) + " " +
              muted(fmt::format("{} pts · {}", a.points, instancesText(a.instances.size())));
    }
    // The key holds the raw group, not the sanitized one, so the toggle and graph code get the
    // real group back with substr(2).
    std::string key = "a|" + a.group;
    index.emplace(key, a.raw);
    rows.push_back(shell::TreeItem{.Line = std::move(line), .Plain = group, .Key = std::move(key), .Ref = a.group,
                                   .Selectable = true});
    if (!expanded) continue;
    // Stays empty until an answer arrives, which makes topologySummary print "fetching…".
    std::optional<Value> t;
    if (auto it = topo.find(a.group); it != topo.end()) t = it->second;
    rows.push_back(shell::TreeItem{.Line = "    " + padCell("topology", w - 2) + " " + muted(topologySummary(t)),
                                   .Plain = group + " topology",
                                   .Key = "t|" + a.group,
                                   .Ref = a.group,
                                   .Selectable = true});
    for (const auto& in : a.instances) {
      const std::string id = style::Sanitize(in.id);
      std::string ikey = "i|" + a.group + "|" + in.id;
      // Instances without an agent map get no index entry, so their detail reports "no record for
      // this row".
      if (in.raw) index.emplace(ikey, *in.raw);
      rows.push_back(shell::TreeItem{
          .Line = "    " + padCell(id, w - 2) + " " + padCell(style::Sanitize(in.state), 10) + " " +
                  muted(padCell(fmt::format("sent {} / {}", in.sent, in.total), 20)) + " " +
                  muted(live::relativeAge(in.captured, now)),
          .Plain = id,
          .Key = std::move(ikey),
          .Ref = in.id,
          .Selectable = true});
    }
  }
  if (apps.empty()) {
    // This placeholder has no key and is not selectable.
    rows.push_back(shell::TreeItem{.Line = st->muted.Render("no streams applications on this cluster"),
                                   .Plain = "none"});
  }
  return rows;
}

std::vector<shell::TreeItem> streamsTree(live::wsStore& s, int width, std::chrono::system_clock::time_point now) {
  live::rowIndex index;
  auto rows = streamsRows(s, width, index, nullptr, now);
  {
    std::lock_guard lk(s.mu);
    // The index is built outside the lock, and the lock is held only for the swap.
    s.streamsIndex.swap(index);
  }
  return rows;  // the old index is freed here, outside the lock
}

bool toggleStreamsRow(live::wsStore& s, const shell::Row& row) {
  // Only application rows toggle. row[0] carries the row key, and this call blocks on the lock.
  if (row.empty() || !row[0].starts_with("a|")) return false;
  std::lock_guard lk(s.mu);
  flipStreamsApp(s, row[0].substr(2));
  return true;
}

rt::Result<std::string> streamsDetailText(live::wsStore& s, const shell::Row& row) {
  if (row.empty()) return rt::Fail("no row selected");
  std::optional<Value> rec;
  {
    std::lock_guard lk(s.mu);
    // Copies the record while holding the lock, then formats it after the lock is released.
    if (auto it = s.streamsIndex.find(row[0]); it != s.streamsIndex.end()) rec = it->second;
  }
  if (!rec) return rt::Fail("no record for this row");
  const auto bar = row[0].find('|');
  // Shows the key after its first bar: "a|g" gives "g", and "i|g|x" gives "g|x".
  std::string out = viewStyles()->key.Render(style::Sanitize(row[0].substr(bar + 1))) + "\n\n";
  // Pads each label to 22 columns and fits each value to 120.
  for (const auto& [label, value] : recordItems(*rec)) out += "  " + padCell(label, 22) + ": " + fit(value, 120) + "\n";
  return out;
}

const tabbedDef& streamsDef() {
  // Built once, on first use. The tab's rows callback stores the status text as a note named
  // "status", and .status reads that note back for each frame.
  static const tabbedDef def{
      .sortName = "streams",
      .tabs = {{.title = "Streams",
                .rows = [](live::wsStore& s, const tabLoad& at, live::rowIndex& index, loadNotes& n) {
                  // The status lines come from the same read of the summary.
                  std::string status;
                  auto rows = streamsRows(s, at.width, index, &status);
                  n.text["status"] = std::move(status);
                  return rows;
                }}},
      .fields = {.index = &live::wsStore::streamsIndex},
      .status = [](const tabFrame& f) { return f.notes->textOf("status"); },
  };
  return def;
}

shell::Resource streamsResource(const std::shared_ptr<live::wsStore>& s) {
  tabbedView v(s, streamsDef());
  shell::Resource r = v.resource();
  r.Name = "Streams";
  r.Key = "streams";
  r.RowDetailText = [s](const shell::Row& row) { return streamsDetailText(*s, row); };
  r.RowGraph = [s](const shell::Row& row) -> rt::Result<std::shared_ptr<tui::Graph>> { return streamsGraph(s, row); };
  // On the UI loop: the flip waits for the store without blocking, and the
  // load that follows sends the requests.
  r.OnToggleRow = [v](const shell::Row& row) {
    // Takes the group from the key; the copied view v performs the edit.
    if (row.empty() || !row[0].starts_with("a|")) return false;
    v.edit([group = row[0].substr(2)](live::wsStore& st) { flipStreamsApp(st, group); });
    return true;
  };
  return r;
}

}  // namespace views
