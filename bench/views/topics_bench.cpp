// The Topics view over a store of 10,000 topics (with groups, brokers and
// full metric series) at 200x60: a reload (records, sort, rows and the row
// index, as the shell's background load runs it), and the frame that shows
// the loaded view (the UI loop: status block and the visible window).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "internal/live/store.hpp"
#include "internal/shell/app.hpp"
#include "internal/tui/theme.hpp"
#include "internal/views/sort_columns.hpp"
#include "internal/views/topics.hpp"

namespace {

using live::Value;

Value kwMap(std::vector<std::pair<std::string_view, Value>> kv) {
  std::vector<transit::Entry> e;
  for (auto& [k, v] : kv) e.push_back({Value::Keyword(k), std::move(v)});
  return Value::Map(std::move(e));
}

void put(live::wsStore& s, std::string_view domain, Value data) {
  Value key = Value::Vector({Value::Keyword("cluster"), Value::String("c1"), Value::Keyword(domain)});
  std::string k = live::snapKey(key);
  s.entries[k] = live::wsEntry{.key = key, .domain = std::string(domain), .captured = 1, .updates = 1,
                               .data = std::move(data)};
  s.order.push_back(k);
  s.updates++;
}

std::shared_ptr<live::wsStore> makeStore(int topics) {
  auto s = std::make_shared<live::wsStore>();
  s->cluster = "c1";
  std::vector<Value> list;
  const std::int64_t now = 1700000000000;
  for (int i = 0; i < topics; ++i) {
    int n = (i * 7919) % topics;  // scrambled order
    list.push_back(kwMap({{"topic", Value::String(fmt::format("orders.events-{}", n))},
                          {"partitions", Value::Int(n % 48 + 1)},
                          {"replication-factor", Value::Int(3)},
                          {"bytes", Value::Int(std::int64_t(n) * 1048576)},
                          {"messages", Value::Float(12345.5 + n)},
                          {"end-delta", Value::Float(n % 97)},
                          {"last-write", Value::Int(now - n * 1000LL)},
                          {"in-sync?", Value::Bool(n % 50 != 0)},
                          {"n-urp", Value::Int(n % 50 == 0 ? 2 : 0)}}));
    if (n % 10 == 0) s->metricSeries[fmt::format("topic.end.delta|orders.events-{}", n)] = {{1, double(n)}};
  }
  std::vector<transit::Entry> rollup;
  for (int b = 1; b <= 30; ++b) {
    rollup.push_back({Value::String(fmt::format("{}", b)),
                      kwMap({{"bytes-leader", Value::Int(1 << 30)}, {"bytes", Value::Int(3LL << 30)}})});
  }
  put(*s, "kafka/topic-summary",
      kwMap({{"summary", kwMap({{"topic", Value::Vector(std::move(list))}, {"broker", Value::Map(std::move(rollup))}})}}));
  std::vector<Value> assignments;
  for (int g = 0; g < 2000; ++g) {
    assignments.push_back(kwMap({{"group", Value::String(fmt::format("g{}", g))},
                                 {"topic", Value::String(fmt::format("orders.events-{}", g * 5))},
                                 {"partition", Value::Int(0)},
                                 {"lag", Value::Int(g)}}));
  }
  put(*s, "kafka/group-summary", kwMap({{"assignments", Value::Vector(std::move(assignments))}}));
  for (const char* k : {"topic.end.delta.total", "group.offset.delta.total"}) {
    auto& pts = s->metricSeries[k];
    for (int i = 0; i < 61; ++i) pts.push_back({.ts = i * 60000LL, .val = 1000.0 + (i * 37) % 200});
  }
  return s;
}

// One reload of the Overview tab, sorted by name (the default) or by the
// write rate, whose key reads the metric series.
void BM_TopicsReload(benchmark::State& state, const char* column) {
  auto s = makeStore(static_cast<int>(state.range(0)));
  views::sortSpec(s, "topics")(shell::SortState{.Name = column, .Desc = true});
  std::size_t rows = 0;
  for (auto _ : state) {
    auto items = views::topicsTree(*s, 196, 50);
    rows = items.size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK_CAPTURE(BM_TopicsReload, by_topic, "Topic")->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TopicsReload, by_write_rate, "Write/s")->Arg(10000)->Unit(benchmark::kMillisecond);

// The view's whole Tree callback: the reload plus the status block's
// charts and roll-up that it computes for the frames.
void BM_TopicsTreeCallback(benchmark::State& state) {
  auto s = makeStore(static_cast<int>(state.range(0)));
  auto tree = views::topicResource(s).Tree;
  for (auto _ : state) {
    auto items = tree(196, 50);
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_TopicsTreeCallback)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TopicsFrame(benchmark::State& state) {
  tui::SetProfile(style::Profile::TrueColor);
  auto s = makeStore(static_cast<int>(state.range(0)));
  shell::Resource r = views::topicResource(s);
  auto tree = r.Tree;
  shell::App app(std::vector<shell::Resource>{r}, nullptr, shell::Meta{"dev", "c1", "acme", "alice"});
  app.Update(tea::WindowSizeMsg{200, 60});
  auto items = tree(196, 40);
  app.Update(shell::treeLoadedMsg{.epoch = 0, .index = 0, .items = std::move(*items)});
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string frame = app.View();
    bytes = frame.size();
    benchmark::DoNotOptimize(frame);
  }
  state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TopicsFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
