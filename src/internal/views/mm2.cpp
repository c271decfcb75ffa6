/*
 * Builds the MirrorMaker 2 view: one tabbed definition, made once, drives the tree, status, tab
 * cycling and resource entry points. Background loads copy the expanded-flow map from the store
 * and build the rows of the current sub-tab (flows with their connectors and topic diagrams, topic
 * lag, latency or groups), while the Flows tab also renders simulated charts into the load notes
 * for the status line to show. Flow rows carry "flow|" keys that toggling flips in the store's
 * expanded map. Connector rows carry "conn|" keys whose connector values go into the row index,
 * which mm2Detail later reads from s.mm2Index.
 */
#include "internal/views/mm2.hpp"

#include <mutex>

#include <fmt/format.h>

#include "internal/views/charts.hpp"
#include "internal/views/connect.hpp"
#include "internal/views/display.hpp"
#include "internal/views/mm2_diagram.hpp"
#include "internal/views/mm2_lists.hpp"
#include "internal/views/records.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/text.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::Value;

namespace {

using clock = std::chrono::system_clock;

// Each opened flow lists its connectors in this role order, with a warn row for a role that has
// none.
const char* const kRoles[] = {"source", "checkpoint", "heartbeat"};

// The connector state pill: failed in the error style, running in the OK
// style, any other state in the warn style.
std::string statePill(const std::string& state) {
  const auto st = viewStyles();
  const std::string text = fmt::format("● {:<10}", style::Sanitize(state));
  if (state == "FAILED") return st->err.Render(text);
  if (state == "RUNNING") return st->ok.Render(text);
  return st->warn.Render(text);
}

// A width below 1 gives an empty text rather than a fit, since callers pass widths such as width -
// 46 that go negative in narrow panes.
std::string cut(const std::string& s, int width) { return width < 1 ? std::string() : fit(s, width); }

// The rows of the current sub-tab (background).
std::vector<shell::TreeItem> mm2Rows(live::wsStore& s, const tabLoad& at, live::rowIndex& index) {
  // The map is copied under the lock so the rest of the load reads its own copy.
  std::map<std::string, bool> expanded;
  {
    std::lock_guard lk(s.mu);
    expanded = s.mm2Expanded;
  }
  const auto flows = mm2Flows(s);
  // With no flows every sub-tab shows this one placeholder row, which has no key and is not
  // selectable.
  if (flows.empty()) {
    return {{.Line = viewStyles()->muted.Render(
                 "no MirrorMaker 2 connectors on this cluster (looked for connect.mirror.* classes)"),
             .Plain = "no mm2 connectors"}};
  }
  const auto now = clock::now();
  // Tabs out of range clamp to the nearest one: -1 gives Flows, and 7 gives Groups through the
  // default case.
  switch (std::clamp(at.tab, 0, 3)) {
    case 0:
      return mm2FlowItems(s, flows, expanded, index, at.width, now);
    case 1: {
      const auto names = mm2TopicNames(s);
      std::vector<mm2FlowTopics> ft;
      for (const auto& f : flows) ft.push_back({f, mm2MirroredTopics(f, names)});
      return mm2LagItems(ft, at.width, now);
    }
    case 2:
      return mm2LatencyItems(flows, now);
    default:
      return mm2GroupItems(flows, groupNamesForMM2(s), now);
  }
}

}  // namespace

const std::vector<std::string>& mm2Tabs() {
  static const std::vector<std::string> tabs{"Flows", "Topic Lag", "Latency", "Groups"};
  return tabs;
}

std::vector<shell::TreeItem> mm2FlowItems(live::wsStore& s, const std::vector<mm2Flow>& flows,
                                          const std::map<std::string, bool>& expanded, live::rowIndex& index,
                                          int width, clock::time_point at) {
  const auto st = viewStyles();
  std::vector<shell::TreeItem> rows;
  for (const auto& f : flows) {
    const std::string key = f.label();
    const std::string label = style::Sanitize(key);
    auto e = expanded.find(key);
    const bool open = e != expanded.end() && e->second;
    // Each figure is simulated from simValue, keyed by metric and flow label at time `at`, around
    // the base value given.
    const std::string figures = fmt::format(
        "{} rec/s · {}/s · lag {} rec · heartbeat {}ms {}", trimFloat(simValue("rate|" + key, at, 95)),
        humanBytes(truncToInt64(simValue("bytes|" + key, at, 48000))), trimFloat(simValue("lag|" + key, at, 12)),
        trimFloat(simValue("hb|" + key, at, 900)), kSimText);
    // The figures get the width left after the marker, the 28-column label and the pill: at width
    // 100 they are cut to 54 columns.
    rows.push_back({.Line = boldStyle().Render((open ? "▾ " : "▸ ") + padCell(label, 28)) + " " +
                            statusPill(mm2FlowHealth(f)) + " " + st->muted.Render(cut(figures, width - 46)),
                    .Plain = label + " mm2 flow",
                    .Key = "flow|" + key,
                    .Selectable = true});
    if (!open) continue;
    for (const char* role : kRoles) {
      auto c = f.connectors.find(role);
      if (c == f.connectors.end()) {
        rows.push_back({.Line = "   └ " + statusPill("warn") + "  " + fmt::format("{:<12}", role) + " " +
                                st->muted.Render("connector missing"),
                        .Plain = fmt::format("{} {} missing", label, role)});
        continue;
      }
      const std::string name = live::strOf(kw(c->second, "name"));
      const std::string drawn = style::Sanitize(name);
      const std::string text =
          fmt::format("{} · {} tasks · worker {}", drawn, live::asList(kw(c->second, "tasks")).size(),
                      style::Sanitize(live::strOf(kw(c->second, "worker-id"))));
      // The connector's value goes into the index under the same "conn|" key as the row, so a
      // detail lookup by the row's key finds it.
      rows.push_back({.Line = "   └ " + statePill(connectorWorstState(c->second)) + "  " +
                              fmt::format("{:<12}", role) + " " + st->muted.Render(cut(text, width - 36)),
                      .Plain = fmt::format("{} {} {}", label, role, drawn),
                      .Key = "conn|" + name,
                      .Selectable = true});
      index["conn|" + name] = c->second;
    }
  }
  // Diagrams are drawn only from 96 columns up; narrower panes stop after the flow and connector
  // rows.
  if (width < 96) return rows;
  // Partition counts by topic (the last record of a name decides) and the
  // groups, read once for every diagram.
  const auto records = topicRecords(s);
  // A topic that appears twice keeps the partition count of its later record, and a non-numeric
  // count is 0; names keep every record's topic in record order.
  std::map<std::string, std::int64_t> partitions;
  std::vector<std::string> names;
  for (const auto& r : records) {
    std::string n = live::strOf(kw(r, "topic"));
    const Value& p = kw(r, "partitions");
    partitions[n] = p.IsInt() || p.IsFloat() ? live::i64(p) : 0;
    names.push_back(std::move(n));
  }
  const auto groups = static_cast<std::int64_t>(groupNamesForMM2(s).size());
  for (const auto& f : flows) {
    const auto topics = mm2MirroredTopics(f, names);
    // At most the first four mirrored topics of each flow get a diagram, and each is told its
    // position.
    for (std::size_t i = 0; i < topics.size() && i < 4; ++i) {
      const auto& t = topics[i];
      auto p = partitions.find(t);
      auto diagram = mm2TopicDiagram({.source = f.source,
                                      .target = f.target,
                                      .topic = t,
                                      .position = static_cast<int>(i),
                                      .partitions = p == partitions.end() ? 0 : p->second,
                                      .groups = groups},
                                     width, at);
      // An empty diagram adds nothing, neither the blank spacer nor the title row.
      if (diagram.empty()) continue;
      rows.push_back({});
      rows.push_back({.Line = boldStyle().Render(cut(style::Sanitize(t), width - 2)),
                      .Plain = style::Sanitize(t) + " replication",
                      .Ref = t});
      for (auto& d : diagram) rows.push_back(std::move(d));
    }
  }
  return rows;
}

std::string mm2Charts(int width, clock::time_point at) {
  // A width of 0 draws the charts at 100 columns.
  const int w = width == 0 ? 100 : width;
  auto chart = [&](const char* key, double base, const char* label) {
    // Each chart holds 61 simulated samples, three rows high in braille, and its value text is the
    // last sample in ms.
    chartSpec c{.label = label, .values = simSeries(key, 61, at, base), .height = 3, .braille = true};
    c.valueText = trimFloat(c.values.back()) + "ms";
    return c;
  };
  // The status has the width less its padding of one blank each side.
  return chartPanelPair(w - 2, "Replication latency ◦sim", {chart("replication-latency", 420, "repl-latency ms")},
                        "Heartbeat one-way ◦sim", {chart("heartbeat-lag", 900, "heartbeat lag ms")});
}

std::string mm2StatusOf(const tabFrame& f) {
  const auto st = viewStyles();
  std::string out = subTabStrip(f.tabs, f.tab) + "  " + simTag() + st->muted.Render(" = simulated until MM2 JMX lands");
  if (f.tab == 0) {
    // The charts while they leave the pane two flows.
    const auto& charts = f.notes->textOf("charts");
    // The charts come only from the Flows tab's load notes and are appended only when the strip
    // and charts together still leave the pane rows.
    if (!charts.empty() && statusLeavesRows(f, style::Height(out) + style::Height(charts))) out += "\n" + charts;
  }
  return out;
}

const tabbedDef& mm2Def() {
  // The definition is built on the first call and shared by every later one.
  static const tabbedDef def = [] {
    // All four sub-tabs share this loader, which picks what to build from at.tab.
    auto rows = [](live::wsStore& s, const tabLoad& at, live::rowIndex& index, loadNotes&) {
      return mm2Rows(s, at, index);
    };
    tabbedDef d{
        .sortName = "mm2",
        .fields = {.tab = &live::wsStore::mm2Tab, .index = &live::wsStore::mm2Index, .width = &live::wsStore::mm2Width},
        .notes = [](live::wsStore&, const tabLoad& at, loadNotes& n) {
          // The charts are rendered during the load at the load's width, so drawing the status
          // only reads the note.
          if (at.tab == 0) n.text["charts"] = mm2Charts(at.width, clock::now());
        },
        .status = mm2StatusOf,
    };
    for (const auto& t : mm2Tabs()) d.tabs.push_back({.title = t, .rows = rows});
    return d;
  }();
  return def;
}

// The row's first cell is looked up in mm2Index under the lock, and the value is copied out so the
// items are built without the lock; an unknown or empty row gives one "(not found)" item.
std::vector<shell::SummaryItem> mm2Detail(live::wsStore& s, const shell::Row& row) {
  Value c;
  if (!row.empty()) {
    std::lock_guard lk(s.mu);
    if (auto it = s.mm2Index.find(row.front()); it != s.mm2Index.end()) c = it->second;
  }
  if (c.IsNil()) return {{"row", "(not found)"}};
  auto text = [](const Value& v) { return style::Sanitize(live::strOf(v)); };
  std::vector<shell::SummaryItem> items{
      {"Connector", text(kw(c, "name"))},
      {"Class", style::Sanitize(shortClass(live::strOf(live::at(c, {"config", "connector.class"}))))},
      {"State", text(kw(c, "state"))},
      {"Worker", text(kw(c, "worker-id"))},
      {"Auto-restart", style::Sanitize(live::display(kw(c, "auto-restart?")))},
  };
  if (auto topics = live::strOf(live::at(c, {"config", "topics"})); !topics.empty()) {
    items.push_back({"Topics pattern", style::Sanitize(topics)});
  }
  // Each task of the connector adds one indented item with its state and worker.
  for (const auto& t : live::asList(kw(c, "tasks"))) {
    items.push_back({"  task " + style::Sanitize(live::display(kw(t, "id"))),
                     text(kw(t, "state")) + " on " + text(kw(t, "worker-id"))});
  }
  return items;
}

std::vector<shell::TreeItem> mm2Tree(live::wsStore& s, int width, int height) {
  return loadNow(s, mm2Def(), width, height);
}
std::string mm2Status(live::wsStore& s) { return statusNow(s, mm2Def()); }
void cycleMM2Tab(live::wsStore& s, int step) { cycleTabNow(s, mm2Def(), step); }

// Only flow rows toggle; the label is the key after the five-character "flow|" prefix. A label not
// yet in the map is added as false and flipped, so the first toggle opens the flow.
bool toggleMM2Row(live::wsStore& s, const shell::Row& row) {
  if (row.empty() || !row.front().starts_with("flow|")) return false;
  std::lock_guard lk(s.mu);
  auto& open = s.mm2Expanded[row.front().substr(5)];
  open = !open;
  return true;
}

shell::Resource mm2Resource(const std::shared_ptr<live::wsStore>& s) {
  tabbedView v(s, mm2Def());
  shell::Resource r = v.resource();
  r.Name = "MM2";
  r.Key = "mm2";
  // The view offers no sort.
  r.Sort.reset();
  // The toggle goes through v.edit with the label copied into the edit, rather than locking the
  // store here as toggleMM2Row does.
  r.OnToggleRow = [v](const shell::Row& row) {
    if (row.empty() || !row.front().starts_with("flow|")) return false;
    v.edit([label = row.front().substr(5)](live::wsStore& st) {
      auto& open = st.mm2Expanded[label];
      open = !open;
    });
    return true;
  };
  // Details are read from the shared store through mm2Detail, using the same index lookup as
  // above.
  r.RowDetail = [s](const shell::Row& row) -> rt::Result<std::vector<shell::SummaryItem>> {
    return mm2Detail(*s, row);
  };
  return r;
}

}  // namespace views
