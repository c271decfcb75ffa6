// The Connect and MM2 views over a Connect cluster of 500 connectors (2,000
// tasks, four task-state series of 61 points each) of which 180 are the
// mirror connectors of 60 flows: a reload of the Connect table (rows and the
// status block with its pulses, as the background load builds them), a
// reload of each MM2 sub-tab, and the 200x60 frame of each view, status
// block included, as the UI loop draws it.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "fixture.hpp"
#include "internal/live/metrics.hpp"
#include "internal/live/store.hpp"
#include "internal/shell/app.hpp"
#include "internal/shell/rows.hpp"
#include "internal/tui/theme.hpp"
#include "internal/views/connect.hpp"
#include "internal/views/mm2.hpp"

namespace {

using live::Value;

using benchfix::kwMap;

// Each connector gets four tasks, so 500 connectors give the 2,000 tasks.
constexpr int kConnectors = 500;
// The first kFlows*3 = 180 values of n are mirror connectors, three per flow.
constexpr int kFlows = 60;

std::shared_ptr<live::wsStore> makeStore() {
  // Starts from the shared fixture with 2,000 topics. The Connect snapshot goes in beside it under
  // its own key, "connect"/"cc1".
  auto s = benchfix::makeStore(2000);
  static const char* const kStates[] = {"RUNNING", "RUNNING", "RUNNING", "FAILED", "PAUSED", "UNASSIGNED"};
  static const char* const kMirror[] = {"MirrorSourceConnector", "MirrorCheckpointConnector",
                                        "MirrorHeartbeatConnector"};
  std::vector<Value> list;
  for (int i = 0; i < kConnectors; ++i) {
    // 7919 is prime and does not divide 500, so each n from 0 to 499 appears exactly once. For
    // example, i = 1 gives n = 419.
    const int n = (i * 7919) % kConnectors;  // scrambled order
    std::string name;
    std::vector<std::pair<std::string_view, Value>> cfg;
    // For n < 180, flow = n / 3, and n % 3 picks source, checkpoint or heartbeat. For example, n =
    // 4 gives "checkpoint-dc1-to-dr1". Only the source connector (n % 3 == 0) carries a topics
    // pattern.
    if (n < kFlows * 3) {
      const int flow = n / 3;
      const char* prefix[] = {"mm2-", "checkpoint-", "heartbeat-"};
      name = fmt::format("{}dc{}-to-dr{}", prefix[n % 3], flow, flow);
      cfg.push_back({"connector.class", Value::String(fmt::format("org.apache.kafka.connect.mirror.{}", kMirror[n % 3]))});
      if (n % 3 == 0) cfg.push_back({"topics", Value::String("orders.*")});
    } else {
      name = fmt::format("sink-{}-to-warehouse", n);
      cfg.push_back({"connector.class", Value::String("io.example.jdbc.JdbcSinkConnector")});
      cfg.push_back({"topics", Value::String(fmt::format("orders.events-{}", n))});
    }
    std::vector<Value> tasks;
    // Task t takes state kStates[(n+t) % 6], so one connector's four tasks span several states.
    // Workers cycle over twelve hosts.
    for (int t = 0; t < 4; ++t) {
      tasks.push_back(kwMap({{"id", Value::Int(t)},
                             {"state", Value::String(kStates[(n + t) % 6])},
                             {"worker-id", Value::String(fmt::format("connect-{}:8083", (n + t) % 12))},
                             {"topics", Value::Vector({Value::String("orders")})}}));
    }
    list.push_back(kwMap({{"name", Value::String(name)},
                          {"type", Value::String(n % 2 ? "sink" : "source")},
                          {"state", Value::String(kStates[n % 6])},
                          {"worker-id", Value::String(fmt::format("connect-{}:8083", n % 12))},
                          {"auto-restart?", Value::Bool(n % 3 == 0)},
                          {"tasks", Value::Vector(std::move(tasks))},
                          {"config", kwMap(std::move(cfg))}}));
    // The series writes are made under metricsMu, taken once per connector.
    std::lock_guard lk(s->metricsMu);
    for (std::size_t m = 0; m < live::connectPulseMetrics.size(); ++m) {
      // Series are keyed "<metric>|<connector name>"; each has 61 points a minute apart, with
      // values cycling through 0, 1, 2.
      auto& pts = s->metricSeries[live::connectPulseMetrics[m] + "|" + name];
      for (int p = 0; p < 61; ++p) pts.push_back({.ts = p * 60000LL, .val = static_cast<double>((n + p + m) % 3)});
    }
  }
  Value key = Value::Vector({Value::Keyword("connect"), Value::String("cc1"), Value::Keyword("kafka/connect")});
  // The summary counts are fixed, but they match the state cycle: three of six kStates are
  // RUNNING, giving 250 of 500 connectors and 1,000 of 2,000 tasks, and one in six gives about 83
  // and 333.
  s->entries[live::snapKey(key)] = live::wsEntry{
      .key = key,
      .domain = "kafka/connect",
      .captured = 1,
      .updates = 1,
      .data = kwMap({{"summary", kwMap({{"n-running-connectors", Value::Int(250)},
                                         {"n-failed-connectors", Value::Int(83)},
                                         {"n-paused-connectors", Value::Int(83)},
                                         {"n-running-tasks", Value::Int(1000)},
                                         {"n-failed-tasks", Value::Int(333)},
                                         {"n-paused-tasks", Value::Int(333)},
                                         {"n-plugins", Value::Int(12)}})},
                     {"connectors", Value::Vector(std::move(list))}})};
  // Without its key in order, the new entry would sit in entries but not be listed alongside the
  // fixture's snapshots.
  s->order.push_back(live::snapKey(key));
  return s;
}

void BM_ConnectReload(benchmark::State& state) {
  auto s = makeStore();
  // The pane is 198x56, the size the background load is timed for.
  benchfix::runReloads(state, views::connectResource(s), 198, 56);
}
BENCHMARK(BM_ConnectReload)->Unit(benchmark::kMillisecond);

void BM_ConnectFrame(benchmark::State& state) {
  tui::SetProfile(style::Profile::TrueColor);
  auto s = makeStore();
  shell::Resource r = views::connectResource(s);
  // Passes only once the frame holds a mirror connector's row (n = 1), not just a loading screen.
  benchfix::runFrames(state, r, "checkpoint-dc0-to-dr0");
}
BENCHMARK(BM_ConnectFrame)->Unit(benchmark::kMillisecond);

void BM_MM2Reload(benchmark::State& state) {
  auto s = makeStore();
  const int tab = static_cast<int>(state.range(0));
  // DenseRange(0, 3) runs one benchmark per MM2 sub-tab, 0 to 3.
  s->mm2Tab = tab;
  {
    // Every flow expanded, so the Flows tab draws its connector rows too.
    for (int f = 0; f < kFlows; ++f) s->mm2Expanded[fmt::format("dc{} → dr{}", f, f)] = true;
  }
  // The flow keys use the same "dc<f> → dr<f>" text the connector names encode.
  benchfix::runReloads(state, views::mm2Resource(s), 198, 56);
}
BENCHMARK(BM_MM2Reload)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_MM2Frame(benchmark::State& state) {
  tui::SetProfile(style::Profile::TrueColor);
  auto s = makeStore();
  shell::Resource r = views::mm2Resource(s);
  // "dc0" has to appear in the drawn MM2 frame for the timed loop to run.
  benchfix::runFrames(state, r, "dc0");
}
BENCHMARK(BM_MM2Frame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
