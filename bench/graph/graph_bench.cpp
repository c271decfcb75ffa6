// Graphs are laid out and drawn from scratch on every render of the graph
// view; these measure one full render of typical and awkward graphs.

#include <string>

#include <benchmark/benchmark.h>

#include "internal/tui/graph.hpp"
#include "internal/tui/graph_flow.hpp"

namespace {

// A topology of `width` parallel chains of `depth` nodes with a cross link
// between neighbouring chains at every level: a wide, busy layered graph.
tui::Graph topology(int width, int depth) {
  tui::Graph g;
  auto id = [](int c, int d) { return "n" + std::to_string(c) + "-" + std::to_string(d); };
  for (int d = 0; d < depth; ++d) {
    for (int c = 0; c < width; ++c) {
      g.Nodes.push_back({id(c, d), "KSTREAM-PROCESSOR-" + std::to_string(c * depth + d), "RUNNING",
                         {"records 12345", "lag 0"}});
      if (d > 0) {
        g.Edges.push_back({id(c, d - 1), id(c, d), ""});
        if (c + 1 < width) g.Edges.push_back({id(c + 1, d - 1), id(c, d), "repartition"});
      }
    }
  }
  return g;
}

void renderLayered(benchmark::State& state, const tui::Graph& g) {
  for (auto _ : state) {
    auto l = tui::layoutGraph(g, 120);
    auto c = tui::drawGraph(g, l.rects, l.w, l.h, 0);
    auto lines = c.window(0, 0, 120, 40).pad(1).lines();
    benchmark::DoNotOptimize(lines);
  }
}

void BM_LayeredTopology60(benchmark::State& state) { renderLayered(state, topology(6, 10)); }
BENCHMARK(BM_LayeredTopology60);

void BM_LayeredTopology200(benchmark::State& state) { renderLayered(state, topology(10, 20)); }
BENCHMARK(BM_LayeredTopology200);

// A ring of 100 nodes: layering runs its full number of walks and the layers
// climb far past the node count.
void BM_LayeredRing100(benchmark::State& state) {
  tui::Graph g;
  for (int i = 0; i < 100; ++i) {
    g.Nodes.push_back({"r" + std::to_string(i), "node " + std::to_string(i)});
    g.Edges.push_back({"r" + std::to_string(i), "r" + std::to_string((i + 1) % 100)});
  }
  renderLayered(state, g);
}
BENCHMARK(BM_LayeredRing100);

void BM_FlowLineage40(benchmark::State& state) {
  tui::Graph g = topology(4, 10);
  g.Flow = true;
  for (auto _ : state) {
    auto l = tui::layoutFlow(g);
    auto c = tui::drawFlow(g, l.rects, l.w, l.h, 0);
    auto lines = c.window(0, 0, 200, 30).lines();
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_FlowLineage40);

}  // namespace

BENCHMARK_MAIN();
