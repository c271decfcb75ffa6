// Painting frames: a full 200x60 screen of styled text, a frame where one
// line changed, an unchanged frame; and the CPU an idle program uses.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "style/style.hpp"
#include "style/width.hpp"
#include "tea/program.hpp"
#include "tea/renderer.hpp"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 60;

// Output is thrown away and only its byte count is kept, so no real terminal's cost enters the
// timings.
struct CountingWriter : term::Writer {
  std::size_t bytes = 0;
  void Write(std::string_view b) override { bytes += b.size(); }
};

// A screen like the UI's: every line a few coloured, bold and padded runs.
std::string styledFrame(int variant) {
  const auto key = style::Style().Foreground("#89b4fa").Bold();
  const auto value = style::Style().Foreground("214");
  const auto cell = style::Style().Padding(0, 1).Background("#1e1e2e");
  std::string frame;
  for (int y = 0; y < kHeight; ++y) {
    // Only the value text depends on `variant`. Row y shows "value y*7+variant", so row 30 of
    // variant 0 shows "value 210".
    std::string line = key.Render("row " + std::to_string(y)) + " " + value.Render("value " + std::to_string(y * 7 + variant));
    int w = style::StringWidth(line);
    const std::string c = cell.Render("cell " + std::to_string(y));
    const int cw = style::StringWidth(c);
    // `w` grows by one cell's measured width per appended cell without re-measuring the line, so
    // the last cell can run past kWidth.
    for (; w < kWidth; w += cw) line += cell.Render("cell " + std::to_string(y));
    // Lines are joined by newlines, with none after the last line.
    if (y) frame += "\n";
    frame += line;
  }
  return frame;
}

void BM_BuildStyledFrame(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(styledFrame(0));
}
BENCHMARK(BM_BuildStyledFrame)->Unit(benchmark::kMicrosecond);

void BM_PaintFullFrame(benchmark::State& state) {
  const std::string frame = styledFrame(0);
  CountingWriter out;
  tea::StandardRenderer r(out, true);
  r.Start({kWidth, kHeight});
  std::size_t frames = 0;
  for (auto _ : state) {
    // Repaint precedes each write, which is the only difference from BM_PaintUnchangedFrame's
    // loop. Comparing the two bytes/frame counters shows what that call adds to the output.
    r.Repaint();
    r.Write(frame);
    r.Flush();
    ++frames;
  }
  // The total includes whatever Start wrote, since nothing is subtracted here.
  state.counters["bytes/frame"] = static_cast<double>(r.BytesWritten()) / static_cast<double>(frames);
}
BENCHMARK(BM_PaintFullFrame)->Unit(benchmark::kMicrosecond);

void BM_PaintOneLineChanged(benchmark::State& state) {
  std::string a = styledFrame(0), b = a;
  // The same frame but for one line in the middle.
  auto pos = b.find("value 210");
  // "value 210" occurs only on row 30 (30*7). Its replacement has the same nine characters, so the
  // line's width is unchanged.
  b.replace(pos, 9, "value 999");
  CountingWriter out;
  tea::StandardRenderer r(out, true);
  r.Start({kWidth, kHeight});
  r.Write(a);
  r.Flush();
  // The first paint happens before timing, and `before` removes its bytes from the counter.
  std::size_t before = r.BytesWritten(), frames = 0;
  for (auto _ : state) {
    // The frames go b, a, b and so on, so each differs from the one painted before it by that
    // single line.
    r.Write(frames % 2 ? a : b);
    r.Flush();
    ++frames;
  }
  state.counters["bytes/frame"] = static_cast<double>(r.BytesWritten() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_PaintOneLineChanged)->Unit(benchmark::kMicrosecond);

void BM_PaintUnchangedFrame(benchmark::State& state) {
  const std::string frame = styledFrame(0);
  CountingWriter out;
  tea::StandardRenderer r(out, true);
  r.Start({kWidth, kHeight});
  // Painting once before the loop makes every timed pass repeat identical content.
  r.Write(frame);
  r.Flush();
  std::size_t before = r.BytesWritten(), frames = 0;
  for (auto _ : state) {
    r.Write(frame);
    r.Flush();
    ++frames;
  }
  state.counters["bytes/frame"] = static_cast<double>(r.BytesWritten() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_PaintUnchangedFrame)->Unit(benchmark::kMicrosecond);

// A program with nothing to do should sleep: CPU time over one second idle.
void BM_IdleProgramCPU(benchmark::State& state) {
  // The model issues no commands and its view never changes, so the program has no work of its
  // own.
  struct Idle : tea::Model {
    tea::Cmd Init() override { return nullptr; }
    tea::Cmd Update(const tea::Msg&) override { return nullptr; }
    std::string View() override { return "idle"; }
  };
  for (auto _ : state) {
    // The program reads from a pipe that never gets data. The write end stays open until after
    // Quit, so reads never see end-of-file.
    int fds[2];
    if (::pipe(fds) != 0) state.SkipWithError("pipe");
    Idle model;
    CountingWriter out;
    tea::Program p(model, {.input_fd = fds[0], .output = &out, .size = term::Size{80, 24}, .catch_signals = false});
    std::thread runner([&] { (void)p.Run(); });
    // The first sample waits 100 ms so start-up work is not counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // settle
    // RUSAGE_SELF covers the whole process, including this thread's own sleep.
    struct rusage a {}, b {};
    ::getrusage(RUSAGE_SELF, &a);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::getrusage(RUSAGE_SELF, &b);
    p.Quit();
    runner.join();
    ::close(fds[0]);
    ::close(fds[1]);
    auto us = [](const struct rusage& r) {
      return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e6 + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
    };
    // This is the CPU milliseconds used over the one-second window. For example, usage going from
    // 1.000200 s to 1.001700 s reports 1.5.
    state.counters["cpu_ms_per_idle_s"] = (us(b) - us(a)) / 1000.0;
  }
}
// One iteration is enough, since each already spends a second idle.
BENCHMARK(BM_IdleProgramCPU)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
