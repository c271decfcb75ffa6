// Cost of composing a screen with the styling layer: a 200x60 frame of a
// bordered table of styled cells (what the shell builds every frame), and
// the width, cutting and wrapping helpers on one line.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "chart/sparkline.hpp"
#include "style/layout.hpp"
#include "style/style.hpp"
#include "style/width.hpp"

namespace {

// The frame is 200 by 60 and split into 8 columns.
constexpr int kWidth = 200, kHeight = 60, kColumns = 8;

std::string cellText(int row, int col) {
  // The trailing non-ASCII character makes byte length and display width differ, so the width
  // helpers do real work.
  return "orders." + std::to_string(row * 31 + col) + ".events-" + std::to_string(col * 7) + "-partition-é";
}

std::string frame() {
  const auto cell = style::Style().Padding(0, 1).Foreground("231");
  const auto selected = style::Style().Padding(0, 1).Foreground("231").Background("33");
  // cellWidth is (200-2)/8-2 = 24-2 = 22. With one column of padding on each side a cell is 24
  // wide, so 8 cells take 192 of the 198 inner columns.
  const int cellWidth = (kWidth - 2) / kColumns - 2;
  std::vector<std::string> rows;
  rows.reserve(kHeight);
  // 58 rows are built, leaving two of the 60 lines for the border's top and bottom.
  for (int r = 0; r < kHeight - 2; ++r) {
    std::vector<std::string> cells;
    for (int c = 0; c < kColumns; ++c) {
      auto text = style::TruncateWithTail(cellText(r, c), cellWidth);
      // Row 7 takes the selected style, so one row per frame renders differently from the rest.
      cells.push_back((r == 7 ? selected : cell).Width(cellWidth + 2).Render(text));
    }
    rows.push_back(style::JoinHorizontal(style::Position::Top, cells));
  }
  const auto panel = style::Style().Border(style::NormalBorder()).BorderForeground("33").Width(kWidth - 2);
  return panel.Render(style::JoinVertical(style::Position::Left, rows));
}

void BM_TableFrame(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto f = frame();
    bytes = f.size();
    benchmark::DoNotOptimize(f);
  }
  // The counter keeps the size of the last frame built.
  state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TableFrame)->Unit(benchmark::kMicrosecond);

std::string styledLine() {
  std::string line;
  const auto a = style::Style().Bold().Foreground("208");
  while (style::StringWidth(line) < kWidth) line += a.Render("key") + " value 日本 ";
  return line;
}

void BM_StringWidth(benchmark::State& state) {
  const auto line = styledLine();
  for (auto _ : state) benchmark::DoNotOptimize(style::StringWidth(line));
}
BENCHMARK(BM_StringWidth);

void BM_Truncate(benchmark::State& state) {
  const auto line = styledLine();
  // 120 is below the line's width, so the cut always lands inside the line.
  for (auto _ : state) benchmark::DoNotOptimize(style::Truncate(line, 120));
}
BENCHMARK(BM_Truncate);

void BM_TruncateWithTail(benchmark::State& state) {
  const auto line = styledLine();
  for (auto _ : state) benchmark::DoNotOptimize(style::TruncateWithTail(line, 120));
}
BENCHMARK(BM_TruncateWithTail);

void BM_Wrap(benchmark::State& state) {
  const auto line = styledLine();
  for (auto _ : state) benchmark::DoNotOptimize(style::Wrap(line, 37));
}
BENCHMARK(BM_Wrap);

void BM_Sparkline(benchmark::State& state) {
  chart::Sparkline s(120, 4);
  // The sparkline is filled once with 120 values cycling 0 to 16; only drawing and viewing are
  // timed.
  for (int i = 0; i < 120; ++i) s.Push(i % 17);
  for (auto _ : state) {
    s.DrawBraille();
    benchmark::DoNotOptimize(s.View());
  }
}
BENCHMARK(BM_Sparkline);

}  // namespace

BENCHMARK_MAIN();
