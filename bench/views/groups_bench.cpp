// The Groups view over a store of 2,000 consumer groups reading 20,000
// partitions (ten each, two members a group) at 200x60: a reload of the
// Overview and of the Assignments tab (records, sort, rows and the row
// index, as the shell's background load runs it), and the frame that shows
// the loaded Assignments tab (the UI loop: status block and visible window).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "fixture.hpp"
#include "internal/live/store.hpp"
#include "internal/shell/app.hpp"
#include "internal/tui/theme.hpp"
#include "internal/views/groups.hpp"
#include "internal/views/sort_columns.hpp"

namespace {

using live::Value;

using benchfix::kwMap;

// Builds its own store rather than the shared fixture: only a group-summary snapshot and two lag
// series. With groups = 2,000 that gives 4,000 members and 20,000 assignments.
std::shared_ptr<live::wsStore> makeStore(int groups) {
  auto s = std::make_shared<live::wsStore>();
  s->cluster = "c1";
  std::vector<Value> list, assignments;
  for (int i = 0; i < groups; ++i) {
    // 7919 is prime and 2,000 is not a multiple of it, so each g from 0 to 1999 appears once.
    const int g = (i * 7919) % groups;  // scrambled order
    const std::string name = fmt::format("payments-consumer-{}", g);
    std::vector<Value> members;
    for (int m = 0; m < 2; ++m) {
      // Member ids are "<group>-<m>-5f2a", the same form the assignments use with p % 2, so each
      // assignment names one of its group's two members.
      members.push_back(kwMap({{"member", Value::String(fmt::format("{}-{}-5f2a", name, m))},
                               {"client", Value::String(fmt::format("{}-client-{}", name, m))},
                               {"host", Value::String(fmt::format("/10.0.{}.{}", g % 250, m))},
                               {"lag", Value::Int(g * 3 + m)},
                               {"n-assignments", Value::Int(5)}}));
    }
    // Groups with g % 17 == 0 are rebalancing. Group lag is 10g, e.g. 19,990 for g = 1999.
    list.push_back(kwMap({{"group", Value::String(name)},
                          {"state", Value::String(g % 17 == 0 ? "PreparingRebalance" : "Stable")},
                          {"members", Value::Vector(std::move(members))},
                          {"n-active-members", Value::Int(2)},
                          {"n-topics", Value::Int(2)},
                          {"lag", Value::Int(g * 10)},
                          {"offset-delta", Value::Float(g % 97 + 0.5)},
                          {"inactive-mins", Value::Int(g % 5)}}));
    // Ten assignments per group over topics (g+p) mod 500, with lag equal to the partition number
    // (0..9).
    for (int p = 0; p < 10; ++p) {
      assignments.push_back(kwMap({{"group", Value::String(name)},
                                   {"member", Value::String(fmt::format("{}-{}-5f2a", name, p % 2))},
                                   {"topic", Value::String(fmt::format("orders.events-{}", (g + p) % 500))},
                                   {"partition", Value::Int(p)},
                                   {"offset", Value::Int(1000000 + g)},
                                   {"end", Value::Int(1000000 + g + p)},
                                   {"start", Value::Int(0)},
                                   {"lag", Value::Int(p)},
                                   {"offset-delta", Value::Float(p % 3)},
                                   {"inactive-mins", Value::Int(0)},
                                   {"broker", Value::Int(p % 6 + 1)}}));
    }
  }
  Value key = Value::Vector({Value::Keyword("cluster"), Value::String("c1"), Value::Keyword("kafka/group-summary")});
  s->entries[live::snapKey(key)] = live::wsEntry{
      .key = key,
      .domain = "kafka/group-summary",
      .captured = 1,
      .updates = 1,
      .data = kwMap({{"summary", kwMap({{"group", Value::Vector(std::move(list))}})},
                     {"assignments", Value::Vector(std::move(assignments))}})};
  // Listing the key in order makes the snapshot visible beside its entry.
  s->order.push_back(live::snapKey(key));
  // Set by hand because no put helper bumps it here.
  s->updates = 1;
  // Each series has 61 points a minute apart, with values within 1000..1199.
  for (const char* k : {"group.offset.delta.total", "group.offset.lag.total"}) {
    auto& pts = s->metricSeries[k];
    for (int i = 0; i < 61; ++i) pts.push_back({.ts = i * 60000LL, .val = 1000.0 + (i * 37) % 200});
  }
  return s;
}

// The sort is applied through sortSpec once, before timing; the loop then times groupsTree alone
// at 196x50. "rows" is the size of the last iteration's result.
void BM_GroupsReload(benchmark::State& state, int tab, const char* column) {
  auto s = makeStore(static_cast<int>(state.range(0)));
  s->groupTab = tab;
  views::sortSpec(s, "groups")(shell::SortState{.Tab = tab, .Name = column, .Desc = true});
  std::size_t rows = 0;
  for (auto _ : state) {
    auto items = views::groupsTree(*s, 196, 50);
    rows = items.size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
// Tab 0 is the Overview and tab 2 the Assignments tab. Each runs on 2,000 groups, sorted
// descending by the named column.
BENCHMARK_CAPTURE(BM_GroupsReload, overview_by_lag, 0, "Lag")->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GroupsReload, assignments_by_group, 2, "Group")->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GroupsReload, assignments_by_lag, 2, "Lag")->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_GroupsAssignmentsFrame(benchmark::State& state) {
  tui::SetProfile(style::Profile::TrueColor);
  auto s = makeStore(static_cast<int>(state.range(0)));
  // The tab is set before the resource is built, so the first load already lands on Assignments.
  s->groupTab = 2;
  shell::Resource r = views::groupResource(s);
  // In this store, topic names appear only in the assignments, so this text proves the Assignments
  // tab, not the Overview, was drawn.
  benchfix::runFrames(state, r, "orders.events-");
}
BENCHMARK(BM_GroupsAssignmentsFrame)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
