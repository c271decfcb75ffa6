// The Overview page over a store holding a large cluster (10,000 topics,
// 2,000 groups, 30 brokers, full metric series) at 200x60: the page built on
// a reload (background), and the frame that shows it (the UI loop).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "internal/live/store.hpp"
#include "internal/shell/app.hpp"
#include "internal/tui/theme.hpp"
#include "internal/views/overview.hpp"

namespace {

using live::Value;

void put(live::wsStore& s, std::string_view kind, std::string_view scope, std::string_view domain, Value data) {
  Value key = Value::Vector({Value::Keyword(kind), Value::String(scope), Value::Keyword(domain)});
  std::string k = live::snapKey(key);
  s.entries[k] = live::wsEntry{.key = key, .domain = std::string(domain), .captured = 1, .updates = 1,
                               .data = std::move(data)};
  s.order.push_back(k);
  s.updates++;
}

Value kwMap(std::vector<std::pair<std::string_view, Value>> kv) {
  std::vector<transit::Entry> e;
  for (auto& [k, v] : kv) e.push_back({Value::Keyword(k), std::move(v)});
  return Value::Map(std::move(e));
}

void fill(live::wsStore& s, int topics) {
  s.cluster = "c1";
  std::vector<Value> brokers;
  std::vector<transit::Entry> rollup;
  for (int b = 1; b <= 30; ++b) {
    brokers.push_back(kwMap({{"broker", Value::Int(b)}, {"host", Value::String(fmt::format("b{}.local", b))}}));
    rollup.push_back({Value::String(fmt::format("{}", b)),
                      kwMap({{"bytes-leader", Value::Int(1 << 30)}, {"bytes", Value::Int(3LL << 30)}})});
  }
  put(s, "cluster", "c1", "kafka/cluster", kwMap({{"brokers", Value::Vector(std::move(brokers))}}));
  std::vector<Value> list;
  for (int i = 0; i < topics; ++i) {
    list.push_back(kwMap({{"topic", Value::String(fmt::format("topic-{:05}", i))},
                          {"partitions", Value::Int(12)},
                          {"bytes", Value::Int(1000000 + i)},
                          {"messages", Value::Float(12345.5 + i)}}));
  }
  put(s, "cluster", "c1", "kafka/topic-summary",
      kwMap({{"summary", kwMap({{"topic", Value::Vector(std::move(list))}, {"broker", Value::Map(std::move(rollup))}})}}));
  std::vector<Value> groups;
  for (int i = 0; i < 2000; ++i) {
    groups.push_back(kwMap({{"group", Value::String(fmt::format("g{}", i))},
                            {"state", Value::String(i % 7 ? "Stable" : "Empty")}}));
  }
  put(s, "cluster", "c1", "kafka/group-summary", kwMap({{"summary", kwMap({{"group", Value::Vector(std::move(groups))}})}}));
  for (const char* k : {"topic.end.delta.total", "topic.bytes.disk.total", "group.offset.delta.total",
                        "group.offset.lag.total", "signals.health.score"}) {
    auto& pts = s.metricSeries[k];
    for (int i = 0; i < 61; ++i) pts.push_back({.ts = i * 60000LL, .val = 1000.0 + (i * 37) % 200});
  }
}

void BM_OverviewBody(benchmark::State& state) {
  live::wsStore s;
  fill(s, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto page = views::overviewBody(s, 200);
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_OverviewBody)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OverviewFrame(benchmark::State& state) {
  tui::SetProfile(style::Profile::TrueColor);
  auto s = std::make_shared<live::wsStore>();
  fill(*s, static_cast<int>(state.range(0)));
  shell::Resource r{.Name = "Overview",
                    .Key = "overview",
                    .Body = [s](int width) { return views::overviewBody(*s, width); },
                    .Live = true,
                    .Ready = [s] { return views::overviewReady(*s); }};
  shell::App app(std::vector<shell::Resource>{r}, nullptr, shell::Meta{"dev", "c1", "acme", "alice"});
  app.Update(tea::WindowSizeMsg{200, 60});
  app.Update(shell::summaryLoadedMsg{.epoch = 0, .index = 0, .content = *views::overviewBody(*s, 196)});
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string frame = app.View();
    bytes = frame.size();
    benchmark::DoNotOptimize(frame);
  }
  state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OverviewFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
