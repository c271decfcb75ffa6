// A frame of a table view with 10,000 rows at 200x60 through App::View, and
// what a key press or a reload of those rows costs. Sorting and filtering
// happen when rows or the choice change, never per frame.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "internal/shell/app.hpp"
#include "internal/tui/theme.hpp"

namespace {

using namespace shell;

std::vector<Row> rows(int n) {
  std::vector<Row> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    out.push_back({fmt::format("topic-{:05}", (i * 7919) % n), std::to_string(1 + i % 24), "3",
                   std::to_string(i * 104729), fmt::format("{} msg/s", i % 500), "ok"});
  }
  return out;
}

std::unique_ptr<App> tableApp(int n) {
  Resource r{.Name = "Topics",
             .Key = "topics",
             .Envelope = "topics",
             .Columns = {{"Topic", "name", 30},
                         {"Parts", "partitions", 6},
                         {"RF", "rf", 4},
                         {"Size", "bytes", 14},
                         {"Write/s", "rate", 12},
                         {"Status", "status", 10}},
             .Fetch = []() -> rt::Result<std::string> { return std::string("{}"); }};
  auto app = std::make_unique<App>(std::vector<Resource>{r}, nullptr, Meta{"dev", "cluster-1", "acme", "alice"});
  app->Update(tea::WindowSizeMsg{200, 60});
  app->Update(dataLoadedMsg{.epoch = 0, .index = 0, .rows = rows(n)});
  return app;
}

void BM_TableFrame(benchmark::State& state) {
  tui::SetProfile(style::Profile::TrueColor);
  auto app = tableApp(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string frame = app->View();
    bytes = frame.size();
    benchmark::DoNotOptimize(frame);
  }
  state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TableFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A key press that moves the selection, then the frame that shows it.
void BM_KeyThenFrame(benchmark::State& state) {
  auto app = tableApp(static_cast<int>(state.range(0)));
  const tea::KeyMsg down = tea::KeyFromString("down");
  const tea::KeyMsg up = tea::KeyFromString("up");
  bool goDown = true;
  for (auto _ : state) {
    app->Update(goDown ? down : up);
    goDown = !goDown;
    benchmark::DoNotOptimize(app->View());
  }
}
BENCHMARK(BM_KeyThenFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A reload's rows arriving: sort, filter and install them (not per frame).
void BM_RowsArrive(benchmark::State& state) {
  auto app = tableApp(10);
  const auto data = rows(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    app->Update(dataLoadedMsg{.epoch = 0, .index = 0, .rows = data});
  }
}
BENCHMARK(BM_RowsArrive)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
