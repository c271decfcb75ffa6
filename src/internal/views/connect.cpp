/*
 * Builds the Connect view from the store's Connect snapshot and its group summary. Connectors
 * become JSON table rows, joined with the lag of their sink groups. A status block holds the
 * counts and a strip of coloured squares for each of the first connectors, drawn from metric
 * series. Detail tabs show a connector's tasks and config. connectResource ties these together:
 * Fetch builds the JSON, the status parts and the frame, then publishes them all at once through
 * an atomic shared pointer. Status, StatusFit and the row actions only read the last published
 * value, and Ready tries the store lock once each frame.
 */
#include "internal/views/connect.hpp"

#include <algorithm>
#include <atomic>
#include <set>

#include <fmt/format.h>

#include "internal/live/metrics.hpp"
#include "internal/views/connect_actions.hpp"
#include "internal/views/display.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/text.hpp"
#include "jsonv/value.hpp"
#include "jsonv/write.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::Value;

namespace {

// A value "as text" for a table cell: keywords by their text, nil as "",
// texts through the sanitiser, numbers and booleans unchanged; anything
// else by its display text.
jsonv::Value asText(const Value& v) {
  // Nil becomes an empty string, so an absent field shows as a blank cell rather than "nil".
  switch (v.kind()) {
    case transit::Kind::Nil:
      return jsonv::Value(std::string());
    case transit::Kind::Bool:
      return jsonv::Value(v.AsBool());
    case transit::Kind::Int:
      return jsonv::Value(static_cast<long long>(v.AsInt()));
    case transit::Kind::Float:
      return jsonv::Value(v.AsFloat());
    case transit::Kind::String:
    case transit::Kind::Keyword:
      return jsonv::Value(style::Sanitize(v.Text()));
    default:
      // Any other kind, such as a list or a map, is shown by its display text and sanitised like
      // the plain texts.
      return jsonv::Value(style::Sanitize(live::display(v)));
  }
}

// At most 8 connectors get a pulse strip, each strip covers the newest 60 timestamps, and each
// name is padded to 38 columns.
constexpr std::size_t kPulseLines = 8;
constexpr std::size_t kPulsePoints = 60;
constexpr int kPulseNameWidth = 38;

}  // namespace

std::string shortClass(std::string_view cls) {
  // Only the part after the last dot is kept, so "a.b.FileSink" gives "FileSink"; a class name
  // without a dot stays whole.
  auto dot = cls.rfind('.');
  return std::string(dot == std::string_view::npos ? cls : cls.substr(dot + 1));
}

std::map<std::string, std::int64_t> sinkGroupLag(live::wsStore& s) {
  std::map<std::string, std::int64_t> lag;
  Value data = s.domain("kafka/group-summary");
  for (const auto& g : live::asList(live::at(data, {"summary", "group"}))) {
    if (!g.IsMap()) continue;
    const std::string name = live::strOf(kw(g, "group"));
    // A group named "connect-" plus a connector name gives that connector its lag, so
    // "connect-sink1" fills the entry for "sink1". If a later group has the same name, its lag
    // replaces the earlier one.
    if (name.size() >= 8 && name.starts_with("connect-")) lag[name.substr(8)] = live::i64(kw(g, "lag"));
  }
  return lag;
}

Value connectorIn(const Value& data, std::string_view name) {
  // An empty name matches nothing and gives nil.
  if (name.empty()) return {};
  const auto list = live::asList(kw(data, "connectors"));
  for (const auto& c : list) {
    if (c.IsMap() && live::strOf(kw(c, "name")) == name) return c;
  }
  // The second pass compares sanitised names, so a name taken from a drawn row still finds a
  // connector whose stored name held control characters.
  for (const auto& c : list) {
    if (c.IsMap() && style::Sanitize(live::strOf(kw(c, "name"))) == name) return c;
  }
  return {};
}

std::string connectorsJSON(const Value& data, const std::map<std::string, std::int64_t>& lag) {
  struct row {
    std::string name;
    jsonv::Value obj;
  };
  std::vector<row> rows;
  for (const auto& c : live::asList(kw(data, "connectors"))) {
    if (!c.IsMap()) continue;
    const Value& nameV = kw(c, "name");
    std::string name = live::strOf(nameV);
    const std::string cls = shortClass(live::strOf(live::at(c, {"config", "connector.class"})));
    const Value& autoRestart = kw(c, "auto-restart?");
    // Lag is looked up by the raw name, the same form that sinkGroupLag takes from the group
    // names.
    auto l = lag.find(name);
    rows.push_back({std::move(name),
                    jsonv::Value::Object({
                        {"name", asText(nameV)},
                        {"type", asText(kw(c, "type"))},
                        {"state", asText(kw(c, "state"))},
                        {"worker", asText(kw(c, "worker-id"))},
                        {"tasks", jsonv::Value(static_cast<long long>(live::asList(kw(c, "tasks")).size()))},
                        {"class", jsonv::Value(style::Sanitize(cls))},
                        {"auto_restart", jsonv::Value(autoRestart.IsBool() && autoRestart.AsBool() ? "yes" : "")},
                        {"lag", l == lag.end() ? jsonv::Value(std::string())
                                               : jsonv::Value(static_cast<long long>(l->second))},
                    })});
  }
  // The rows are sorted by raw name, and the stable sort keeps connectors with the same name in
  // the snapshot's order.
  std::stable_sort(rows.begin(), rows.end(), [](const row& a, const row& b) { return a.name < b.name; });
  std::vector<jsonv::Value> list;
  list.reserve(rows.size());
  for (auto& r : rows) list.push_back(std::move(r.obj));
  // Keys are left unsorted, so each object keeps the field order built above.
  return jsonv::ToJSON(jsonv::Value::Object({{"connectors", jsonv::Value::Array(std::move(list))}}),
                       {.indent = 0, .sort_keys = false});
}

std::string connectorsJSON(live::wsStore& s) {
  const auto lag = sinkGroupLag(s);
  return connectorsJSON(live::connectSnapshot(s).data, lag);
}

const std::vector<std::string>& pulseMetrics() { return live::connectPulseMetrics; }

// The square is filled and coloured for failed, running, paused and unassigned states; any other
// state, including an empty one, gets a hollow muted square.
std::string pulseSquare(std::string_view state) {
  const auto st = viewStyles();
  if (state == "FAILED") return st->err.Render("■");
  if (state == "RUNNING") return st->ok.Render("■");
  if (state == "PAUSED" || state == "UNASSIGNED") return st->warn.Render("■");
  return st->muted.Render("□");
}

std::string connectorPulse(live::wsStore& s, std::string_view name) {
  // The i-th pulse metric is read as the i-th state here, so the order of the pulse metrics
  // decides the priority, with FAILED first.
  static const char* const kStates[] = {"FAILED", "UNASSIGNED", "PAUSED", "RUNNING"};
  const auto& metrics = pulseMetrics();
  std::vector<std::map<std::int64_t, double>> byTime(metrics.size());
  std::set<std::int64_t> stamps;
  for (std::size_t i = 0; i < metrics.size(); ++i) {
    // Each metric's points are kept under the key "metric|connector name", and every timestamp
    // found in any metric joins one shared timeline.
    for (const auto& p : live::metricPoints(s, metrics[i] + "|" + std::string(name))) {
      byTime[i][p.ts] = p.val;
      stamps.insert(p.ts);
    }
  }
  if (stamps.empty()) return "";
  auto from = stamps.begin();
  // Only the newest 60 timestamps are drawn; for example, 75 timestamps skip the oldest 15.
  if (stamps.size() > kPulsePoints) std::advance(from, static_cast<long>(stamps.size() - kPulsePoints));
  std::string out;
  for (auto it = from; it != stamps.end(); ++it) {
    std::string_view state;
    for (std::size_t i = 0; i < byTime.size() && i < std::size(kStates); ++i) {
      auto v = byTime[i].find(*it);
      // The first state whose metric is above zero at this timestamp wins. A metric without a
      // point at this timestamp counts as not set, and if none is set the square is hollow.
      if (v != byTime[i].end() && v->second > 0) {
        state = kStates[i];
        break;
      }
    }
    out += pulseSquare(state);
  }
  return out;
}

std::string connectSummaryLine(const Value& data) {
  const Value& sum = kw(data, "summary");
  if (!sum.IsMap()) return "";
  const auto st = viewStyles();
  auto part = [&](std::string_view label, std::string_view running, std::string_view failed,
                  std::string_view paused) {
    std::string out = fmt::format("{} {} running", label, live::i64(kw(sum, running)));
    // The failed and paused parts are added only when their counts are above zero.
    if (auto n = live::i64(kw(sum, failed)); n > 0) out += st->err.Render(fmt::format(" · {} failed", n));
    if (auto n = live::i64(kw(sum, paused)); n > 0) out += st->warn.Render(fmt::format(" · {} paused", n));
    return out;
  };
  return part("connectors:", "n-running-connectors", "n-failed-connectors", "n-paused-connectors") + "   " +
         part("tasks:", "n-running-tasks", "n-failed-tasks", "n-paused-tasks") +
         fmt::format("   plugins: {}", live::i64(kw(sum, "n-plugins")));
}

connectStatusParts connectStatusOf(live::wsStore& s, const Value& data) {
  std::vector<std::string> names;
  for (const auto& c : live::asList(kw(data, "connectors"))) {
    if (!c.IsMap()) continue;
    if (auto n = live::strOf(kw(c, "name")); !n.empty()) names.push_back(std::move(n));
  }
  // Connectors without a name are skipped, and the rest are sorted so the strips keep a steady
  // order between loads.
  std::sort(names.begin(), names.end());
  // names counts every named connector, including those past the first 8, so the "more" line can
  // count them too.
  connectStatusParts out{.summary = connectSummaryLine(data), .names = names.size()};
  const auto st = viewStyles();
  for (std::size_t i = 0; i < names.size() && i < kPulseLines; ++i) {
    std::string pulse = connectorPulse(s, names[i]);
    // A connector without points gets no line, but the next line still carries its own index,
    // which later tells how many names the shown lines reached.
    if (pulse.empty()) continue;
    out.pulses.emplace_back(i, st->muted.Render(padCell(style::Sanitize(names[i]), kPulseNameWidth) + " ") + pulse);
  }
  return out;
}

std::string connectStatusText(const connectStatusParts& p, int lines) {
  const auto more = [](std::size_t n) { return viewStyles()->muted.Render(fmt::format("… {} more", n)); };
  std::vector<std::string> out;
  if (!p.summary.empty()) out.push_back(p.summary);
  // The whole block is the summary, the strips, and one line counting the rest when more than 8
  // connectors have names.
  const int whole = static_cast<int>(out.size() + p.pulses.size()) + (p.names > kPulseLines ? 1 : 0);
  // A line count of zero or less sets no limit.
  if (lines <= 0 || whole <= lines) {
    for (const auto& [at, line] : p.pulses) out.push_back(line);
    if (p.names > kPulseLines) out.push_back(more(p.names - kPulseLines));
  } else {
    // Too low for the whole block: the pulse lines that fit above one line
    // that counts the rest.
    const int room = lines - static_cast<int>(out.size()) - 1;
    if (room >= 0) {
      std::size_t shown = 0;
      for (int i = 0; i < room; ++i) {
        out.push_back(p.pulses[static_cast<std::size_t>(i)].second);
        shown = p.pulses[static_cast<std::size_t>(i)].first + 1;
      }
      out.push_back(more(p.names - shown));
    }
  }
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) text += '\n';
    text += out[i];
  }
  return text;
}

std::string connectStatus(live::wsStore& s, const Value& data) { return connectStatusText(connectStatusOf(s, data)); }

std::vector<shell::DetailTab> connectDetailTabs(const Value& data, std::string_view name) {
  const Value c = connectorIn(data, name);
  // For an unknown or empty name, the result is one empty Tasks tab with a single Task column.
  if (c.IsNil()) return {{.Title = "Tasks", .Columns = {{.Title = "Task", .Width = 20}}}};
  shell::DetailTab tasks{.Title = "Tasks",
                         .Columns = {{.Title = "ID", .Width = 5},
                                     {.Title = "State", .Width = 12},
                                     {.Title = "Worker", .Width = 56},
                                     {.Title = "Topics", .Width = 7}}};
  for (const auto& t : live::asList(kw(c, "tasks"))) {
    // The task id goes through display text, since it need not be a string.
    tasks.Rows.push_back({style::Sanitize(live::display(kw(t, "id"))), style::Sanitize(live::strOf(kw(t, "state"))),
                          style::Sanitize(live::strOf(kw(t, "worker-id"))),
                          fmt::format("{}", live::asList(kw(t, "topics")).size())});
  }
  shell::DetailTab config{.Title = "Config", .Columns = {{.Title = "Key", .Width = 34}, {.Title = "Value", .Width = 70}}};
  const Value& cfg = kw(c, "config");
  // Config keys are listed in sorted order, and each value is shown by its display text.
  for (const auto& key : live::sortedKeyNames(cfg)) {
    config.Rows.push_back({style::Sanitize(key), style::Sanitize(live::display(live::valueByName(cfg, key)))});
  }
  return {std::move(tasks), std::move(config)};
}

shell::Resource connectResource(const std::shared_ptr<live::wsStore>& s) {
  // What the last load read and built: the Connect entry (the row actions
  // build their dialogs from it on the loop) and the status block. The loop
  // only reads the last one; the load alone builds them.
  struct loaded {
    // The first frame and status are empty, so the actions and the status block have something to
    // read before the first load.
    connectFrameRef frame = std::make_shared<const connectFrame>();
    connectStatusParts status;
  };
  // Fetch replaces the whole record in one atomic store, so a reader gets either the old frame and
  // status together or the new ones together.
  auto last = std::make_shared<std::atomic<std::shared_ptr<const loaded>>>(std::make_shared<const loaded>());
  // The actions call this each time they run, so they get the frame of the latest load rather than
  // the frame from when they were built.
  auto frame = [last]() -> connectFrameRef { return last->load()->frame; };
  // Whether the store has had a snapshot update since the last rebind, as
  // the last frame that got the lock found it.
  auto ready = std::make_shared<std::atomic<bool>>(false);
  return {
      .Name = "Connect",
      .Key = "connect",
      .Envelope = "connectors",
      .Columns = {{"Name", "name", 38},
                  {"Type", "type", 7},
                  {"State", "state", 10},
                  {"Class", "class", 26},
                  {"Tasks", "tasks", 6},
                  {"Lag", "lag", 8},
                  {"Auto", "auto_restart", 5},
                  {"Worker", "worker", 30}},
      .Fetch = [s, last]() -> rt::Result<std::string> {
        // Lag is read before the snapshot, and both come from the store at the time of this load.
        const auto lag = sinkGroupLag(*s);
        live::connectSnap snap = live::connectSnapshot(*s);
        auto next = std::make_shared<loaded>();
        next->status = connectStatusOf(*s, snap.data);
        std::string json = connectorsJSON(snap.data, lag);
        next->frame = std::make_shared<const connectFrame>(connectFrame{std::move(snap.id), std::move(snap.data)});
        // The record is published only once all of it has been built, and the JSON goes to the
        // table.
        last->store(std::move(next));
        return json;
      },
      .Status = [last] { return connectStatusText(last->load()->status); },
      .StatusFit = [last](int lines) { return connectStatusText(last->load()->status, lines); },
      .KeyField = "name",
      .DetailTabs = [s](const std::string& name) -> rt::Result<std::vector<shell::DetailTab>> {
        // Unlike the status, the detail tabs take a fresh snapshot from the store each time they
        // are asked for.
        return connectDetailTabs(live::connectSnapshot(*s).data, name);
      },
      .Live = true,
      // Every frame on the loop: one try of the lock; a busy store answers
      // as the last frame did. Asked whether or not the view was ever loaded.
      .Ready = [s, ready] { return s->tryRead(*ready, [](live::wsStore& st) { return st.updates > 0; }); },
      .Actions = connectorActions(s, frame),
      .Views = {connectorTraceView(s, frame)},
  };
}

}  // namespace views
