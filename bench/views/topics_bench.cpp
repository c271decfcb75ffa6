// The Topics view over the store of bench/views/fixture.hpp (10,000 topics
// with groups, brokers and full metric series) at 200x60: a reload (records,
// sort, rows and the row index, as the shell's background load runs it), and
// the frame that shows the loaded view (the UI loop: status block and the
// visible window).
#include <benchmark/benchmark.h>

#include "fixture.hpp"
#include "internal/live/store.hpp"
#include "internal/shell/app.hpp"
#include "internal/tui/theme.hpp"
#include "internal/views/sort_columns.hpp"
#include "internal/views/topics.hpp"

namespace {

using benchfix::makeStore;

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
  benchfix::runFrames(state, r, "orders.events-");
}
BENCHMARK(BM_TopicsFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
