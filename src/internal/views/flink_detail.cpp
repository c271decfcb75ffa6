// The Flink view's detail text of a job or task manager, and a job's graph
// with its node panel.
#include <optional>

#include <fmt/format.h>

#include "internal/live/flink.hpp"
#include "internal/live/values.hpp"
#include "internal/views/display.hpp"
#include "internal/views/flink.hpp"
#include "internal/views/styles.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::strOf;
using transit::Value;

namespace {

// Deployment text, safe to draw.
std::string clean(std::string_view s) { return style::Sanitize(s); }
// For non-string values: shown as display text first, then sanitized.
std::string shown(const Value& v) { return style::Sanitize(live::display(v)); }

// Gives an empty list when the job has no plan map. Entries in plan nodes that are not maps are
// dropped.
std::vector<Value> planNodes(const Value& job) {
  std::vector<Value> out;
  const Value& plan = kw(job, "plan");
  if (!plan.IsMap()) return out;
  for (const auto& n : live::asList(kw(plan, "nodes"))) {
    if (n.IsMap()) out.push_back(n);
  }
  return out;
}

// Keyed by the vertex id as text. Because emplace is used, the first vertex wins if an id repeats.
std::unordered_map<std::string, Value> vertexIndex(const Value& job) {
  std::unordered_map<std::string, Value> out;
  for (const auto& v : live::asList(kw(job, "vertices"))) {
    if (v.IsMap()) out.emplace(strOf(kw(v, "id")), v);
  }
  return out;
}

// A missing id gives a reference to a static default Value, so callers never hold a dangling
// reference. renderFlinkJob checks IsMap to skip metrics for such nodes.
const Value& vertexOf(const std::unordered_map<std::string, Value>& idx, const std::string& id) {
  static const Value kNone;
  auto it = idx.find(id);
  return it == idx.end() ? kNone : it->second;
}

// A node's title: its vertex's name, else its description made readable.
std::string nodeTitle(const Value& node, const Value& vertex) {
  // The vertex name wins. Only when it is empty does the node's description, passed through
  // cleanDesc, become the title.
  std::string name = strOf(kw(vertex, "name"));
  return clean(name.empty() ? cleanDesc(strOf(kw(node, "description"))) : name);
}

// A time's share of the vertex's running time: "25%", or "-" without one.
std::string share(const Value& vertex, std::string_view field) {
  // A non-positive duration shows "-". Otherwise the named metric is divided by the duration; for
  // example, a busy time of 30000 over a duration of 120000 gives "25%".
  const std::int64_t duration = live::i64(kw(vertex, "duration"));
  if (duration <= 0) return "-";
  const std::int64_t t = live::i64(kw(kw(vertex, "metrics"), field));
  return trimFloat(static_cast<double>(t) * 100.0 / static_cast<double>(duration)) + "%";
}

// The three common strategies are shortened for graph edge labels. Any other strategy passes
// through unchanged.
std::string shipLabel(const std::string& strategy) {
  if (strategy == "FORWARD") return "FWD";
  if (strategy == "BROADCAST") return "BCAST";
  if (strategy == "REBALANCE") return "REBAL";
  return strategy;
}

// "in  1.25M rec (120.5/s) · 70.0MB (7340/s)": the byte rate as a plain
// number in the detail text, as a byte size on the graph.
std::string flowLine(const Value& m, std::string_view head, std::string_view dir, bool byteRate) {
  // Keys are built from the direction, for example "read-records", "read-records-delta",
  // "read-bytes" and "read-bytes-delta".
  const std::string p = std::string(dir) + "-";
  const Value& rate = kw(m, p + "bytes-delta");
  return fmt::format("{}{} rec ({}/s) · {} ({}/s)", head, formatCount(f64(kw(m, p + "records"))),
                     trimFloat(f64(kw(m, p + "records-delta"))), humanBytes(live::i64(kw(m, p + "bytes"))),
                     byteRate ? humanBytes(live::i64(rate)) : trimFloat(f64(rate)));
}

// Compared as text against a watermark's value; a match is shown as "no watermark" instead of the
// raw number.
constexpr std::string_view kNoWatermark = "-9223372036854775808";

}  // namespace

// Builds a header with the job's fields, then, when the plan has nodes, a numbered topology from
// sources to sinks. Each node shows its inputs by number and, when its vertex is known, its flow
// and time shares.
std::string renderFlinkJob(const Value& job) {
  const auto st = viewStyles();
  std::string out;
  out += boldStyle().Render(clean(strOf(kw(job, "name")))) + "  " + flinkJobPill(strOf(kw(job, "state"))) + "\n";
  // Writes two label/value pairs per line, with labels padded to 16 and 10 characters.
  auto pair = [&](std::string_view a, const std::string& av, std::string_view b, const std::string& bv) {
    out += fmt::format("{:<16} {}   {:<10} {}\n", a, av, b, bv);
  };
  pair("type", clean(strOf(kw(job, "job-type"))), "jid", clean(strOf(kw(job, "jid"))));
  pair("started", live::display(live::epochMillisAny(kw(job, "start-time"))), "up",
       fmtDurationMs(live::i64(kw(job, "duration"))));
  pair("max parallelism", shown(kw(job, "maxParallelism")), "stoppable", shown(kw(job, "isStoppable")));
  out += fmt::format("{:<16} {}\n", "tasks", clean(taskRollup(kw(job, "status-counts"))));
  const auto vertices = vertexIndex(job);
  const auto nodes = flinkTopoOrder(planNodes(job));
  if (nodes.empty()) return out;
  out += "\n" + boldStyle().Render("Topology") + st->muted.Render("  (sources → sinks)") + "\n";
  // Nodes are numbered 1-based in topological order so that input lines can refer to them. An
  // input whose id is not among the nodes shows as [0].
  std::unordered_map<std::string, int> number;
  for (std::size_t i = 0; i < nodes.size(); ++i) number.emplace(strOf(kw(nodes[i], "id")), static_cast<int>(i) + 1);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Value& node = nodes[i];
    const std::string id = strOf(kw(node, "id"));
    const Value& vertex = vertexOf(vertices, id);
    // The connector goes between nodes, never before the first one.
    if (i > 0) out += st->muted.Render("      │") + "\n";
    // A vertex with no status shows a "?" pill.
    const std::string status = strOf(kw(vertex, "status"));
    out += fmt::format("{} {}  {}  p={}\n", st->muted.Render(fmt::format("[{}]", i + 1)),
                       boldStyle().Render(fit(nodeTitle(node, vertex), 52)), flinkJobPill(status.empty() ? "?" : status),
                       shown(kw(node, "parallelism")));
    const auto inputs = live::asList(kw(node, "inputs"));
    if (!inputs.empty()) {
      std::string from;
      for (const auto& in : inputs) {
        auto n = number.find(strOf(kw(in, "id")));
        if (!from.empty()) from += " · ";
        from += fmt::format("[{}] {}", n == number.end() ? 0 : n->second, clean(strOf(kw(in, "ship_strategy"))));
      }
      out += "      " + st->muted.Render("◀ from " + from) + "\n";
    }
    if (vertex.IsMap()) {
      const Value& m = kw(vertex, "metrics");
      // The detail text shows the byte rate as a plain number; the graph passes true to show it as
      // a size instead.
      out += flowLine(m, "      in  ", "read", false) + "\n";
      out += flowLine(m, "      out ", "write", false) + "\n";
      out += "      " +
             st->muted.Render(fmt::format("busy {} · backpressured {} · idle {} · tasks: {}",
                                          share(vertex, "accumulated-busy-time"),
                                          share(vertex, "accumulated-backpressured-time"),
                                          share(vertex, "accumulated-idle-time"), clean(taskRollup(kw(vertex, "tasks"))))) +
             "\n";
    }
  }
  return out;
}

// Sections are drawn in a fixed order and skipped when they are not maps. Each section's keys are
// listed in sorted order.
std::string renderFlinkTM(const Value& tm, std::chrono::system_clock::time_point now) {
  std::string out = boldStyle().Render(clean(strOf(kw(tm, "id")))) + "\n";
  out += fmt::format("{:<14} {}/{} free\n", "slots", live::i64(kw(tm, "freeSlots")), live::i64(kw(tm, "slotsNumber")));
  out += fmt::format("{:<14} {} ago\n", "heartbeat",
                     live::relativeAge(live::i64(kw(tm, "timeSinceLastHeartbeat")), now));
  out += fmt::format("{:<14} {}\n", "path", clean(strOf(kw(tm, "path"))));
  for (const char* section : {"hardware", "memoryConfiguration", "totalResource", "freeResource"}) {
    const Value& m = kw(tm, section);
    if (!m.IsMap()) continue;
    out += "\n" + boldStyle().Render(section) + "\n";
    for (const auto& key : live::sortedKeyNames(m)) {
      const Value& v = live::valueByName(m, key);
      // Byte counts read better as sizes; CPU figures are counts, not bytes.
      const bool bytes = v.IsInt() && v.AsInt() > 1'048'576 && key.find("cpu") == std::string::npos;
      out += fmt::format("  {:<28} {}\n", clean(key), bytes ? humanBytes(v.AsInt()) : shown(v));
    }
  }
  return out;
}

// Looks up the row's first cell in the store's job and task manager maps under the store lock.
// Copies are taken so that rendering happens after the lock is released. A job wins over a task
// manager with the same key.
std::string flinkDetailText(live::wsStore& s, const shell::Row& row) {
  if (row.empty()) return "(no selection)";
  std::optional<Value> job, tm;
  {
    std::lock_guard lk(s.mu);
    if (auto it = s.flinkJobs.find(row[0]); it != s.flinkJobs.end()) job = it->second;
    if (auto it = s.flinkTMs.find(row[0]); it != s.flinkTMs.end()) tm = it->second;
  }
  if (job) return renderFlinkJob(*job);
  if (tm) return renderFlinkTM(*tm, std::chrono::system_clock::now());
  return "(step right to a job or taskmanager row)";
}

// Backpressure lines always come first. Until an inspection answer exists, a placeholder follows
// them instead of the watermarks, accumulators and subtasks.
std::vector<std::string> flinkNodePanel(const Value& vertex, const std::string& nodeID, const Value& inspect,
                                        std::chrono::system_clock::time_point now) {
  const Value& m = kw(vertex, "metrics");
  std::vector<std::string> out{
      fmt::format("status  {}   p={}", clean(strOf(kw(vertex, "status"))), shown(kw(vertex, "parallelism"))),
      "",
      "Backpressure",
      fmt::format("  backpressured {} ({})", share(vertex, "accumulated-backpressured-time"),
                  fmtDurationMs(live::i64(kw(m, "accumulated-backpressured-time")))),
      fmt::format("  busy          {} ({})", share(vertex, "accumulated-busy-time"),
                  fmtDurationMs(live::i64(kw(m, "accumulated-busy-time")))),
      fmt::format("  idle          {} ({})", share(vertex, "accumulated-idle-time"),
                  fmtDurationMs(live::i64(kw(m, "accumulated-idle-time")))),
  };
  if (inspect.IsNil()) {
    out.push_back("");
    out.push_back(viewStyles()->muted.Render("fetching watermarks/accumulators…"));
    return out;
  }
  const Value& details = kw(inspect, "details");
  out.push_back("");
  out.push_back("Watermarks");
  // Watermarks sit under the answer's details, keyed by node id. Accumulators sit at the top level
  // of the answer.
  const auto marks = live::asList(live::valueByName(kw(details, "watermarks"), nodeID));
  for (const auto& w : marks) {
    const std::string value = strOf(kw(w, "value"));
    out.push_back(fmt::format("  {} = {} ({})", shown(kw(w, "id")),
                              value == kNoWatermark ? "— (no watermark)" : clean(value),
                              live::relativeAge(live::i64(kw(w, "ts")), now)));
  }
  if (marks.empty()) out.push_back("  (none)");
  out.push_back("");
  out.push_back("Accumulators");
  const auto accs =
      live::asList(kw(live::valueByName(kw(inspect, "accumulators"), nodeID), "user-accumulators"));
  for (const auto& a : accs) out.push_back(fmt::format("  {} = {}", shown(kw(a, "name")), shown(kw(a, "value"))));
  if (accs.empty()) out.push_back("  (none)");
  // The Subtasks section appears only when the vertex has subtasks. The other sections show
  // "(none)" when empty.
  const auto subtasks = live::asList(kw(live::valueByName(kw(details, "vertices"), nodeID), "subtasks"));
  if (!subtasks.empty()) {
    out.push_back("");
    out.push_back("Subtasks");
    for (const auto& t : subtasks) {
      out.push_back(fmt::format("  #{} {} on {} (attempt {})", shown(kw(t, "subtask")), shown(kw(t, "status")),
                                shown(kw(t, "taskmanager-id")), shown(kw(t, "attempt"))));
    }
  }
  return out;
}

std::shared_ptr<tui::Graph> flinkJobGraph(const std::shared_ptr<flinkView>& v, const shell::Row& row) {
  // A cheap prefix check that turns away non-job keys before the row lookup.
  if (row.empty() || !row[0].starts_with("j|")) return nullptr;
  auto ref = v->row(row);
  if (!ref || ref->kind != flinkRowRef::Kind::Job) return nullptr;
  // The record is copied, so the graph keeps the job as it was when the graph was built.
  const Value job = ref->rec;
  const auto nodes = flinkTopoOrder(planNodes(job));
  if (nodes.empty()) return nullptr;
  // A shared const map, so the Detail callback can own the vertices and still read them after this
  // call returns.
  auto vertices = std::make_shared<const std::unordered_map<std::string, Value>>(vertexIndex(job));
  auto g = std::make_shared<tui::Graph>();
  g->Title = clean(ref->name) + " · topology";
  for (const auto& node : nodes) {
    const std::string id = strOf(kw(node, "id"));
    const Value& vertex = vertexOf(*vertices, id);
    const Value& m = kw(vertex, "metrics");
    g->Nodes.push_back(tui::GraphNode{
        .ID = id,
        .Title = nodeTitle(node, vertex),
        .Status = clean(strOf(kw(vertex, "status"))),
        .Lines = {fmt::format("p={} · {}", shown(kw(node, "parallelism")), clean(taskRollup(kw(vertex, "tasks")))),
                  flowLine(m, "in  ", "read", true), flowLine(m, "out ", "write", true),
                  fmt::format("busy {} · backpressured {} · idle {}", share(vertex, "accumulated-busy-time"),
                              share(vertex, "accumulated-backpressured-time"),
                              share(vertex, "accumulated-idle-time"))}});
  }
  // Adds one edge from each input to its node, labelled with the shortened ship strategy.
  for (const auto& node : nodes) {
    const std::string to = strOf(kw(node, "id"));
    for (const auto& in : live::asList(kw(node, "inputs"))) {
      g->Edges.push_back(
          tui::GraphEdge{.From = strOf(kw(in, "id")), .To = to, .Label = clean(shipLabel(strOf(kw(in, "ship_strategy"))))});
    }
  }
  const std::string jid = ref->id;
  const std::string cluster = ref->cluster;
  // The open graph is asked again on every reload (an answer's arrival
  // signals one): one try of the store lock then refreshes the view's copy
  // of this job's inspection, which the panel, drawn on every frame, reads
  // without touching the store lock. A busy store keeps the last copy.
  live::wsStore& s = *v->s;
  if (s.mu.try_lock()) {
    std::optional<Value> answer;
    if (auto it = s.flinkInspect.find(jid); it != s.flinkInspect.end()) answer = it->second;
    // The store lock is released before seenMu is taken, so the two locks are never held together
    // here.
    s.mu.unlock();
    std::lock_guard lk(v->seenMu);
    // Only a found answer overwrites the copy; without one, the previous inspection stays shown.
    if (answer) v->inspectSeen[jid] = std::move(*answer);
  }
  std::weak_ptr<flinkView> weak = v;
  // Returns no lines once the view is gone. The answer is copied under seenMu and rendered after
  // the lock is released.
  g->Detail = [weak, vertices, jid](const std::string& id) {
    auto view = weak.lock();
    if (!view) return std::vector<std::string>{};
    Value answer;
    {
      std::lock_guard lk(view->seenMu);
      if (auto it = view->inspectSeen.find(jid); it != view->inspectSeen.end()) answer = it->second;
    }
    return flinkNodePanel(vertexOf(*vertices, id), id, answer, std::chrono::system_clock::now());
  };
  // Captures the store rather than the view. Every open sends a fresh inspection request, which
  // the test checks by opening twice.
  g->OnOpen = [store = v->s, cluster, jid] { live::requestJobInspect(*store, cluster, jid); };
  return g;
}

}  // namespace views
