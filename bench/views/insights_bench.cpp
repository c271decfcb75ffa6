// The Streams, Signals and Platform views at the scale they must handle, at
// 200x60: a reload of each (rows, row index and status text, as the shell's
// background load builds them) and the frame that shows it (the UI loop);
// the topology graph of a 300-node application built and ordered; and the
// Overview page over 5,000 signal issues.
//   - Streams: 1,000 applications with 5,000 instances, 200 expanded;
//   - Signals: 5,000 issues in the nine kinds, every kind expanded;
//   - Platform: 1,000 Kafka and 200 Flink inventory records, 300 census
//     members (100 of each kind, half of them with a snapshot).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "fixture.hpp"
#include "internal/live/store.hpp"
#include "internal/shell/app.hpp"
#include "internal/tui/theme.hpp"
#include "internal/views/overview.hpp"
#include "internal/views/platform.hpp"
#include "internal/views/signals.hpp"
#include "internal/views/streams.hpp"
#include "internal/views/streams_graph.hpp"

namespace {

using live::Value;

// K builds a keyword Value and S a string Value; the fixtures use keywords for kinds, domains and
// statuses, and strings for ids, names and states.
Value K(std::string_view s) { return Value::Keyword(s); }
Value S(std::string_view s) { return Value::String(s); }

using benchfix::kwMap;

// Files one entry under the key vector [kind, id, domain], stored in entries by live::snapKey of
// that vector and appended to order, with captured and updates both set to 1. Filing the same key
// again replaces the entry but appends the key to order a second time.
void file(live::wsStore& s, std::string_view kind, std::string_view id, std::string_view domain, Value data) {
  Value key = Value::Vector({K(kind), S(id), K(domain)});
  const std::string sk = live::snapKey(key);
  s.entries[sk] = live::wsEntry{.key = key, .domain = std::string(domain), .captured = 1, .updates = 1, .data = std::move(data)};
  s.order.push_back(sk);
}

// kApps applications go into one streams summary, and kExpanded of them are marked open.
constexpr int kApps = 1000, kExpanded = 200;

void fillStreams(live::wsStore& s) {
  std::vector<Value> apps;
  for (int i = 0; i < kApps; ++i) {
    // Multiplying by 7919, which shares no factor with 1000, scatters the group numbers so the
    // summary is not in name order while each of 0 to 999 still appears once: i = 1 gives 919, and
    // i = 2 gives 838.
    const int g = (i * 7919) % kApps;
    std::vector<transit::Entry> state, agents;
    // Five instances per application, each RUNNING and with an agent entry whose captured time
    // differs by n, make 5,000 instances in all.
    for (int n = 0; n < 5; ++n) {
      const std::string id = fmt::format("app-{}-instance-{}-7c9f", g, n);
      state.push_back({S(id), S("RUNNING")});
      agents.push_back({S(id), kwMap({{"captured", Value::Int(1'700'000'000'000 + n)},
                                       {"metrics-summary", kwMap({{"sent", Value::Int(700)}, {"total", Value::Int(720)}})}})});
    }
    apps.push_back(kwMap({{"group", S(fmt::format("payments-streams-app-{}", g))},
                          {"agg", kwMap({{"state", S("RUNNING")}, {"version", S("3.6.1")}, {"data-points", Value::Int(1440)}})},
                          {"state", Value::Map(std::move(state))},
                          {"agents", Value::Map(std::move(agents))}}));
  }
  // All 1,000 applications sit in a single entry for cluster c1 under the kafka/streams-summary
  // domain.
  file(s, "cluster", "c1", "kafka/streams-summary", kwMap({{"running-applications", Value::Vector(std::move(apps))}}));
  // Opens every fifth group (payments-streams-app-0, -5, up to -995, 200 in all) and records each
  // as asked for on c1. The group app-0 is also the text the streams frame benchmark passes as
  // shows.
  for (int g = 0; g < kExpanded; ++g) {
    const std::string group = fmt::format("payments-streams-app-{}", g * 5);
    s.streamsOpen[group] = true;
    s.streamsAsked.insert({"c1", group});
  }
}

// 25 sub-topologies of ten chained processors, each reading a topic, writing
// one and keeping a store: 300 nodes with the topics and the stores.
Value bigTopology() {
  std::vector<Value> subs;
  for (int t = 0; t < 25; ++t) {
    std::vector<Value> nodes;
    for (int n = 0; n < 10; ++n) {
      // Names are zero-padded to ten digits from the global index t * 10 + n, so sub-topology 3
      // runs from KSTREAM-NODE-0000000030 to KSTREAM-NODE-0000000039.
      const std::string name = fmt::format("KSTREAM-NODE-{:010}", t * 10 + n);
      // Every node but the first lists one predecessor named x. The links between nodes come from
      // successors, each naming the next index, and the tenth node has none.
      std::vector<std::pair<std::string_view, Value>> kv{
          {"name", S(name)},
          {"predecessors", n == 0 ? Value::Vector({}) : Value::Vector({kwMap({{"name", S("x")}})})},
          {"successors", n == 9 ? Value::Vector({})
                                : Value::Vector({kwMap({{"name", S(fmt::format("KSTREAM-NODE-{:010}", t * 10 + n + 1))}})})}};
      // The first node of each chain reads input-t, the sixth keeps store-t and the last writes
      // output-t, so the 25 chains add 25 input topics, 25 stores and 25 output topics to the 250
      // processors.
      if (n == 0) kv.push_back({"topic-set", Value::Vector({S(fmt::format("input-{}", t))})});
      if (n == 5) kv.push_back({"stores", Value::Vector({S(fmt::format("store-{}", t))})});
      if (n == 9) kv.push_back({"topic", S(fmt::format("output-{}", t))});
      nodes.push_back(kwMap(std::move(kv)));
    }
    subs.push_back(kwMap({{"nodes", Value::Vector(std::move(nodes))}}));
  }
  // The topology sits under the string key "big", the same name BM_TopologyGraph passes to
  // streamsGraphOf.
  return Value::Map({{S("big"), kwMap({{"topology", kwMap({{"sub-topologies", Value::Vector(std::move(subs))}})}})}});
}

// Issues cycle through these nine kinds in this order, and each kind also gets an aggregate entry,
// an expanded flag and a metric series.
const char* const kKinds[] = {"broker/leader-skew",           "broker/replica-skew",
                              "group/assignment-skew",        "group/idle-members",
                              "topic/empty-topic-partition",  "topic/inactive-topic-partition",
                              "topic/misconfiguration",       "topic/partition-skew",
                              "topic/tiny-topic-partition"};

void fillSignals(live::wsStore& s) {
  std::vector<Value> issues;
  // With i % 9 choosing the kind, each kind gets 555 or 556 of the 5,000 issues. Every seventh
  // issue, starting at i = 0, is an error. Topics cycle over orders.events-0 to -996, because 31
  // and the prime 997 share no factor.
  for (int i = 0; i < 5000; ++i) {
    issues.push_back(kwMap({{"type", K(kKinds[i % 9])},
                            {"status", K(i % 7 == 0 ? "error" : "warn")},
                            {"topic", S(fmt::format("orders.events-{}", (i * 31) % 997))},
                            {"partition", Value::Int(i % 12)},
                            {"bytes", Value::Int(i * 1024)},
                            {"max-skew", Value::Float(0.25)}}));
  }
  std::vector<transit::Entry> agg;
  for (const char* k : kKinds) agg.push_back({K(k), kwMap({{"status", K("warn")}})});
  file(s, "cluster", "c1", "kafka/signals",
       kwMap({{"health-score", kwMap({{"percentage", Value::Int(81)},
                                      {"status", K("warn")},
                                      {"stats", kwMap({{"n-error", Value::Int(714)}, {"n-warn", Value::Int(4286)}})},
                                      {"agg-metrics", Value::Map(std::move(agg))}})},
              {"issues", Value::Vector(std::move(issues))}}));
  // Every kind is expanded, so the Signals view lists issues under all nine.
  for (const char* k : kKinds) s.expandedSignals[k] = true;
  std::vector<std::string> series{"signals.health.score"};
  // k is a copy, so its slashes can be replaced in place; broker/leader-skew becomes the series
  // signals.broker.leader-skew.total.
  for (std::string k : kKinds) {
    for (auto& c : k) c = c == '/' ? '.' : c;
    series.push_back("signals." + k + ".total");
  }
  for (const auto& name : series) {
    auto& pts = s.metricSeries[name];
    // Each of the ten series gets 61 points one minute apart, from ts 0 to 3,600,000 ms, with
    // values from 80 to 99. At i = 1 the value is 80 + 37 % 20 = 97.
    for (int i = 0; i < 61; ++i) pts.push_back({.ts = i * 60000LL, .val = 80.0 + (i * 37) % 20});
  }
}

void fillPlatform(live::wsStore& s) {
  std::vector<Value> kafka, flink;
  for (int i = 0; i < 1000; ++i) {
    std::vector<Value> topics;
    // Each Kafka cluster lists 20 pairs of a topic name and the index t. The names only run from
    // topic-0 to topic-7, so they repeat.
    for (int t = 0; t < 20; ++t) topics.push_back(Value::Vector({S(fmt::format("topic-{}", t % 8)), Value::Int(t)}));
    // Ids run from kafka-0000 to kafka-0999 in scattered order, and i = 0 yields kafka-0000. Every
    // third record, starting at i = 0, belongs to the __platform_global tenant; the rest belong to
    // acme.
    kafka.push_back(kwMap({{"cluster-id", S(fmt::format("kafka-{:04}", (i * 7919) % 1000))},
                           {"tenant-id", S(i % 3 == 0 ? "__platform_global" : "acme")},
                           {"last-observed", Value::Int(1'700'000'000'000)},
                           {"topics", Value::Vector(std::move(topics))}}));
  }
  for (int i = 0; i < 200; ++i) {
    flink.push_back(kwMap({{"cluster-id", S(fmt::format("flink-{:03}", i))},
                           {"tenant-id", S("acme")},
                           {"summary", kwMap({{"flink-version", S("1.19.1")}, {"jobs-running", Value::Int(i % 5)},
                                              {"slots-available", Value::Int(4)}, {"slots-total", Value::Int(16)},
                                              {"taskmanagers", Value::Int(4)}})}}));
  }
  // Both inventories are filed under the platform kind with id acme, one vector each.
  file(s, "platform", "acme", "platform/kafka-clusters", Value::Vector(std::move(kafka)));
  file(s, "platform", "acme", "platform/flink-clusters", Value::Vector(std::move(flink)));
  // All 100 names of each kind enter the census, but only even i gets a filed snapshot, so 50 of
  // each kind have data and 50 are census-only.
  for (int i = 0; i < 100; ++i) {
    s.resourceCensus["schema"].insert(fmt::format("registry-{}", i));
    s.resourceCensus["connect"].insert(fmt::format("connect-{}", i));
    s.resourceCensus["ksqldb"].insert(fmt::format("ksql-{}", i));
    if (i % 2 != 0) continue;
    file(s, "schema", fmt::format("registry-{}", i), "kafka/schema-registry-summary",
         kwMap({{"subjects", Value::Vector({kwMap({{"subject", S("s")}})})}}));
    file(s, "connect", fmt::format("connect-{}", i), "kafka/connect",
         kwMap({{"summary", kwMap({{"n-connectors", Value::Int(5)}, {"n-running-tasks", Value::Int(9)},
                                   {"n-failed-tasks", Value::Int(1)}})}}));
    file(s, "ksqldb", fmt::format("ksql-{}", i), "kafka/ksqldb", kwMap({{"streams", Value::Vector({})}}));
  }
}

// All three views' data share one store on cluster c1, so each view's resource reads a store that
// the other views' fixtures also fill.
std::shared_ptr<live::wsStore> makeStore() {
  auto s = std::make_shared<live::wsStore>();
  s->cluster = "c1";
  s->updates = 1;
  fillStreams(*s);
  fillSignals(*s);
  fillPlatform(*s);
  return s;
}

// One reload of a view as the shell runs it: its Tree callback.
void BM_Reload(benchmark::State& state, shell::Resource (*make)(const std::shared_ptr<live::wsStore>&)) {
  // Each benchmark builds its own store, and the resource that make returns shares it through the
  // shared_ptr.
  auto s = makeStore();
  benchfix::runReloads(state, make(s), 196, 56);
}
BENCHMARK_CAPTURE(BM_Reload, streams, views::streamsResource)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reload, signals, views::signalsResource)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reload, platform, views::platformResource)->Unit(benchmark::kMillisecond);

void BM_Frame(benchmark::State& state, shell::Resource (*make)(const std::shared_ptr<live::wsStore>&),
              const char* shows) {
  auto s = makeStore();
  benchfix::runFrames(state, make(s), shows);
}
BENCHMARK_CAPTURE(BM_Frame, streams, views::streamsResource, "payments-streams-app-0")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, signals, views::signalsResource, "Unbalanced leader partitions")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, platform, views::platformResource, "kafka-0000")->Unit(benchmark::kMillisecond);

void BM_TopologyGraph(benchmark::State& state) {
  // The topology is built once outside the timed loop, so only streamsGraphOf is measured. nodes
  // keeps the last graph's node count for the counter.
  const Value topo = bigTopology();
  std::size_t nodes = 0;
  for (auto _ : state) {
    auto g = views::streamsGraphOf("big", topo, {});
    nodes = g->Nodes.size();
    benchmark::DoNotOptimize(g);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_TopologyGraph)->Unit(benchmark::kMillisecond);

void BM_OverviewWithSignals(benchmark::State& state) {
  auto s = makeStore();
  benchfix::fillStore(*s, 1000);
  // fillSignals runs a second time after fillStore. file replaces the signals entry but appends
  // its key to order again, and each of the ten metric series gains another 61 points.
  fillSignals(*s);
  for (auto _ : state) {
    auto page = views::overviewBody(*s, 200, 2);
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_OverviewWithSignals)->Unit(benchmark::kMillisecond);

}  // namespace

// BENCHMARK_MAIN supplies main for every benchmark registered above and sits outside the anonymous
// namespace.
BENCHMARK_MAIN();
