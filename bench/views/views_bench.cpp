// Cost of the list work the Topics view redoes when its data or its sort
// choice changes: reading 10,000 topic records from the store and sorting
// them (by name, and by write rate, whose key reads the metric series), and
// the per-row cell cutting of one visible window.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fixture.hpp"
#include "internal/live/store.hpp"
#include "internal/views/display.hpp"
#include "internal/views/records.hpp"
#include "internal/views/sort_columns.hpp"
#include "internal/views/text.hpp"

namespace {

// The fixture's store, built once and kept to the end.
live::wsStore& store() {
  static live::wsStore* s = [] {
    auto* st = new live::wsStore();
    benchfix::fillStore(*st);
    return st;
  }();
  return *s;
}

void BM_TopicRecords(benchmark::State& state) {
  auto& s = store();
  for (auto _ : state) benchmark::DoNotOptimize(views::topicRecords(s));
}
BENCHMARK(BM_TopicRecords)->Unit(benchmark::kMillisecond);

void BM_SortTopics(benchmark::State& state, const char* column) {
  auto& s = store();
  auto records = views::topicRecords(s);
  auto cols = views::topicSortCols(s);
  for (auto _ : state) {
    auto rows = records;
    views::sortByState(rows, cols, column, true);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK_CAPTURE(BM_SortTopics, by_topic, "Topic")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortTopics, by_parts, "Parts")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortTopics, by_write_rate, "Write/s")->Unit(benchmark::kMillisecond);

// The cells of one 60-row window at 200 columns.
void BM_WindowCells(benchmark::State& state) {
  auto records = views::topicRecords(store());
  for (auto _ : state) {
    std::string out;
    for (int i = 0; i < 60; ++i) {
      out += views::padCell(live::strOf(live::kw(records[i], "topic")), 40);
      out += views::padCell(views::humanBytes(live::i64(live::kw(records[i], "bytes"))), 10);
      out += views::padCell(views::formatCount(views::f64(live::kw(records[i], "end-delta"))), 10);
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_WindowCells)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
