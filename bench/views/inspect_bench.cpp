// The Inspect view over a sample of 10,000 records whose values are nested
// JSON objects: building the table (value columns, sort, rows) as a reload
// does, and a frame of the view at 200x60 with the table installed.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "fixture.hpp"
#include "internal/live/store.hpp"
#include "internal/shell/app.hpp"
#include "internal/tui/theme.hpp"
#include "internal/views/inspect.hpp"
#include "internal/views/inspect_results.hpp"

namespace {

using transit::Value;

Value K(std::string_view s) { return Value::Keyword(s); }

std::shared_ptr<live::wsStore> storeWithSample(int n) {
  auto s = std::make_shared<live::wsStore>();
  auto [id, t] = s->sample.begin("orders, payments", {.topics = {"orders", "payments"}});
  std::vector<Value> recs;
  recs.reserve(static_cast<std::size_t>(n));
  const std::int64_t now = 1'760'000'000'000;
  for (int i = 0; i < n; ++i) {
    Value customer = Value::Map({{K("name"), Value::String(fmt::format("customer {}", i % 97))},
                                 {K("tier"), Value::String(i % 3 ? "gold" : "basic")},
                                 {K("address"), Value::Map({{K("city"), Value::String("Lyon")}, {K("zip"), Value::Int(69000 + i % 50)}})}});
    Value value = Value::Map({{K("id"), Value::Int(i)},
                              {K("amount"), Value::Float(i * 1.25)},
                              {K("status"), Value::String(i % 5 ? "paid" : "open")},
                              {K("customer"), customer},
                              {K("items"), Value::Vector({Value::Int(i % 7), Value::Int(i % 11)})}});
    recs.push_back(Value::Map({{K("topic"), Value::String(i % 2 ? "orders" : "payments")},
                               {K("partition"), Value::Int(i % 12)},
                               {K("offset"), Value::Int(100000 + i / 12)},
                               {K("timestamp"), Value::Int(now - (n - i) * 250)},
                               {K("key"), Value::String(fmt::format("order-{}", (i * 7919) % n))},
                               {K("value"), value}}));
  }
  s->sample.addBatch(id, Value::Vector(std::move(recs)));
  s->sample.complete(id, Value(), Value(), false, "");
  return s;
}

// Columns built and the records sorted by a value column, descending.
void BM_InspectTable(benchmark::State& state) {
  auto s = storeWithSample(static_cast<int>(state.range(0)));
  shell::SortState st{.Name = "amount", .Desc = true};
  for (auto _ : state) {
    views::inspectBuild b;
    auto d = views::inspectTable(s->sample, st, std::chrono::system_clock::now(), b);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_InspectTable)->Arg(10000)->Unit(benchmark::kMillisecond);

// A frame of the Inspect view (form, status line, table) with the table installed.
void BM_InspectFrame(benchmark::State& state) {
  tui::SetProfile(style::Profile::TrueColor);
  auto s = storeWithSample(static_cast<int>(state.range(0)));
  shell::Resource r = views::inspectResource(s);
  benchfix::runFrames(state, r, "order-0");
}
BENCHMARK(BM_InspectFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
