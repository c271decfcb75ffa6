// The Flink view at the scale it must handle: 20 clusters, 200 jobs with
// 2,000 vertices (one job with 100 in ten layers), 100 task managers. A tree
// reload (the shell's background load) with the clusters collapsed, as the
// default leaves them at this size, and all expanded; a 100-vertex job graph
// built and put in row order (the UI loop, on opening and on every reload of
// the open graph); and the 200x60 frames of the expanded tree and of the
// graph with its node panel.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "fixture.hpp"
#include "internal/live/store.hpp"
#include "internal/shell/app.hpp"
#include "internal/tui/graph.hpp"
#include "internal/tui/theme.hpp"
#include "internal/views/flink.hpp"

namespace {

using transit::Value;

Value K(std::string_view s) { return Value::Keyword(s); }
Value S(std::string_view s) { return Value::String(s); }
Value I(std::int64_t i) { return Value::Int(i); }
Value M(std::initializer_list<std::pair<std::string_view, Value>> kvs) {
  std::vector<transit::Entry> es;
  for (const auto& [k, v] : kvs) es.push_back({K(k), v});
  return Value::Map(std::move(es));
}

constexpr int kClusters = 20, kJobsPerCluster = 10, kTMsPerCluster = 5;

// A job of `n` vertices in layers of ten, each fed by one or two vertices of
// the layer above; its plan lists the sinks first.
Value job(int c, int j, int n) {
  std::vector<Value> vertices, nodes;
  for (int v = 0; v < n; ++v) {
    const std::string id = fmt::format("v{}-{}-{}", c, j, v);
    std::vector<Value> inputs;
    if (v >= 10) {
      inputs.push_back(M({{"id", S(fmt::format("v{}-{}-{}", c, j, v - 10))}, {"ship_strategy", S("HASH")}}));
      if (v % 3 == 0) {
        inputs.push_back(M({{"id", S(fmt::format("v{}-{}-{}", c, j, v - 10 - v % 10 + (v + 1) % 10))},
                            {"ship_strategy", S("FORWARD")}}));
      }
    }
    vertices.push_back(M({{"id", S(id)}, {"name", S(fmt::format("Operator {} of job {}", v, j))},
                          {"status", S("RUNNING")}, {"parallelism", I(4)}, {"duration", I(1'000'000)},
                          {"tasks", M({{"RUNNING", I(4)}})},
                          {"metrics", M({{"read-records", I(1'000'000 + v)}, {"read-records-delta", I(120)},
                                         {"read-bytes", I(50'000'000)}, {"read-bytes-delta", I(6000)},
                                         {"write-records", I(990'000)}, {"write-records-delta", I(119)},
                                         {"write-bytes", I(48'000'000)}, {"write-bytes-delta", I(5900)},
                                         {"accumulated-busy-time", I(250'000)},
                                         {"accumulated-backpressured-time", I(10'000)},
                                         {"accumulated-idle-time", I(740'000)}})}}));
    nodes.insert(nodes.begin(), M({{"id", S(id)}, {"description", S("op")}, {"parallelism", I(4)},
                                   {"inputs", Value::Vector(std::move(inputs))}}));
  }
  return M({{"name", S(fmt::format("{}job-{:03}", j == 0 ? "a-" : "", c * kJobsPerCluster + j))},
            {"state", S(j % 7 == 3 ? "FAILED" : "RUNNING")},
            {"jid", S(fmt::format("{:032x}", c * 1000 + j))},
            {"duration", I(90'000'000)},
            {"status-counts", M({{"RUNNING", I(n * 4)}})},
            {"vertices", Value::Vector(std::move(vertices))},
            {"plan", M({{"nodes", Value::Vector(std::move(nodes))}})}});
}

std::shared_ptr<live::wsStore> makeFlinkStore() {
  auto s = std::make_shared<live::wsStore>();
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  auto put = [&](const std::string& id, std::string_view domain, Value data) {
    Value key = Value::Vector({K("flink"), S(id), K(domain)});
    s->entries[live::snapKey(key)] = live::wsEntry{.key = key, .domain = std::string(domain), .data = std::move(data)};
  };
  for (int c = 0; c < kClusters; ++c) {
    const std::string id = fmt::format("flink-{:02}", c);
    std::vector<Value> tms, jobs;
    for (int t = 0; t < kTMsPerCluster; ++t) {
      tms.push_back(M({{"id", S(fmt::format("10.0.{}.{}:6122-{:04x}", c, t, c * 16 + t))}, {"freeSlots", I(1)},
                       {"slotsNumber", I(4)}, {"timeSinceLastHeartbeat", I(now - 3000)}}));
    }
    // 2,000 vertices: the first cluster's first job has 100, the rest share
    // 1,900 (nine or ten each).
    for (int j = 0; j < kJobsPerCluster; ++j) {
      const int n = c == 0 && j == 0 ? 100 : (c * kJobsPerCluster + j) % 2 == 0 ? 9 : 10;
      jobs.push_back(job(c, j, n));
    }
    put(id, "flink/cluster",
        M({{"summary", M({{"flink-version", S("1.18.1")}, {"jobs-running", I(9)}, {"jobs-failed", I(1)},
                          {"slots-available", I(5)}, {"slots-total", I(20)}, {"taskmanagers", I(kTMsPerCluster)}})},
           {"taskmanagers", Value::Vector(std::move(tms))}}));
    put(id, "flink/jobs-summary", M({{"jobs", Value::Vector(std::move(jobs))}}));
    s->flinkClusters.insert(id);
  }
  s->updates = 1;
  return s;
}

void expandAll(live::wsStore& s) {
  for (int c = 0; c < kClusters; ++c) s.expandedFlink[fmt::format("flink-{:02}", c)] = true;
}

void BM_FlinkReload(benchmark::State& state) {
  auto s = makeFlinkStore();
  if (state.range(0) != 0) expandAll(*s);
  auto v = views::makeFlinkView(s);
  auto tree = v->skeleton->resource().Tree;
  std::size_t rows = 0;
  for (auto _ : state) {
    auto items = tree(196, 56);
    rows = items->size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_FlinkReload)->ArgName("expanded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const char* kBigJob = "j|flink-00|00000000000000000000000000000000";

void BM_FlinkJobGraph(benchmark::State& state) {
  auto s = makeFlinkStore();
  s->expandedFlink["flink-00"] = true;
  auto v = views::makeFlinkView(s);
  views::flinkTree(*v, 196, 56);
  if (!views::flinkJobGraph(v, {kBigJob})) {
    state.SkipWithError("no graph for the job");
    return;
  }
  std::size_t nodes = 0;
  for (auto _ : state) {
    auto g = views::flinkJobGraph(v, {kBigJob});
    g->OrderNodes();
    nodes = g->Nodes.size();
    benchmark::DoNotOptimize(g);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_FlinkJobGraph)->Unit(benchmark::kMillisecond);

void BM_FlinkTreeFrame(benchmark::State& state) {
  tui::SetProfile(style::Profile::TrueColor);
  auto s = makeFlinkStore();
  expandAll(*s);
  benchfix::runFrames(state, views::flinkResource(s), "a-job-000");
}
BENCHMARK(BM_FlinkTreeFrame)->Unit(benchmark::kMillisecond);

void BM_FlinkGraphFrame(benchmark::State& state) {
  // The clusters start collapsed at this size: open the first, step to its
  // first job (the 100-vertex one) and open its graph.
  benchfix::runFrames(state, views::flinkResource(makeFlinkStore()), "a-job-000 · topology", {"enter", "down", "enter"});
}
BENCHMARK(BM_FlinkGraphFrame)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
void BM_FlinkGraphLayoutDraw(benchmark::State& state) {
  auto s = makeFlinkStore();
  s->expandedFlink["flink-00"] = true;
  auto v = views::makeFlinkView(s);
  views::flinkTree(*v, 196, 56);
  auto g = views::flinkJobGraph(v, {kBigJob});
  g->OrderNodes();
  for (auto _ : state) {
    auto l = tui::layoutGraph(*g, 150);
    if (state.range(0)) {
      auto c = tui::drawGraph(*g, l.rects, l.w, l.h, 0);
      benchmark::DoNotOptimize(c);
    }
    benchmark::DoNotOptimize(l);
  }
}
BENCHMARK(BM_FlinkGraphLayoutDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
