// The Overview page over the store of bench/views/fixture.hpp (10,000
// topics, 2,000 groups, 30 brokers, full metric series) at 200x60: the page
// built on a reload (background), and the frame that shows it (the UI loop).
#include <benchmark/benchmark.h>

#include "fixture.hpp"
#include "internal/live/store.hpp"
#include "internal/shell/app.hpp"
#include "internal/tui/theme.hpp"
#include "internal/views/overview.hpp"

namespace {

void BM_OverviewBody(benchmark::State& state) {
  live::wsStore s;
  benchfix::fillStore(s, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto page = views::overviewBody(s, 200);
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_OverviewBody)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OverviewFrame(benchmark::State& state) {
  tui::SetProfile(style::Profile::TrueColor);
  auto s = benchfix::makeStore(static_cast<int>(state.range(0)));
  shell::Resource r{.Name = "Overview",
                    .Key = "overview",
                    .Body = [s](int width) { return views::overviewBody(*s, width); },
                    .Live = true,
                    .Ready = [s] { return views::overviewReady(*s); }};
  benchfix::runFrames(state, r, "Brokers");
}
BENCHMARK(BM_OverviewFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
