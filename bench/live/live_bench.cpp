// The live store under a snapshot-sized load.
//
//   live/decode+apply     a generated ~20 MB trevisk/snapshots-update frame
//                         (thousands of topics, groups and brokers) decoded and
//                         applied to the store, as the channel's reader does;
//                         also reports the heap the store keeps, against the
//                         frame's size.
//   live/loop-reads       the UI loop's reads (hydrated, domain, connStatus,
//                         loadStatus) while a feed thread applies ten ~2 MB
//                         updates a second: the slowest read set (max_us),
//                         its 99th percentile, how many took over 1 ms, and
//                         the longest wait for the store lock alone.
//   live/decode+apply-fresh  the same into an empty store, so without freeing
//                         the snapshots an update replaces.
//   live/apply            the store's own part of an update: filing the
//                         decoded snapshots (and freeing those replaced).
//
//   live_bench [--size=<MB>] [google benchmark flags]
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include <benchmark/benchmark.h>

#include "frames.hpp"
#include "internal/live/store.hpp"
#include "internal/ws/codec_internal.hpp"
#include "internal/ws/codec.hpp"
#include "transit/transit.hpp"

namespace {

using namespace std::chrono_literals;
using live::Value;
using transit::Entry;
using livebench::updateFrame;

// Decodes a frame and applies its events, as the channel's reader does.
void feed(live::wsStore& s, const std::string& text) {
  auto v = ws::DecodeFrame(text);
  if (!v) {
    std::fprintf(stderr, "live_bench: %s\n", v.error().what());
    std::abort();
  }
  std::vector<ws::Event> evs;
  ws::collectEvents(*v, evs);
  for (const auto& e : evs) s.apply(e);
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

void DecodeApply(benchmark::State& state, const std::string* text) {
  // The heap the decoded frame takes, and what the store keeps once the
  // frame and its decoded copy are gone: the store shares the decoded
  // snapshots and copies nothing, so the two are close.
  double ratio = 0, decoded = 0;
  {
    std::size_t before = heapInUse();
    auto v = ws::DecodeFrame(*text);
    decoded = static_cast<double>(heapInUse() - before) / static_cast<double>(text->size());
  }
  {
    std::size_t before = heapInUse();
    auto s = std::make_unique<live::wsStore>();
    feed(*s, *text);
    std::size_t after = heapInUse();
    ratio = static_cast<double>(after - before) / static_cast<double>(text->size());
  }
  live::wsStore s;
  for (auto _ : state) feed(s, *text);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
  state.counters["frame_MB"] = static_cast<double>(text->size()) / (1 << 20);
  state.counters["store/frame"] = ratio;
  state.counters["decoded/frame"] = decoded;
}

// Decoding and applying into an empty store: no earlier snapshot to free.
void DecodeApplyFresh(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    auto s = std::make_unique<live::wsStore>();
    feed(*s, *text);
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

// The store's own part: filing an already decoded update (and freeing the
// snapshots it replaces).
void Apply(benchmark::State& state, const std::string* text) {
  auto v = ws::DecodeFrame(*text);
  std::vector<ws::Event> evs;
  ws::collectEvents(*v, evs);
  live::wsStore s;
  for (auto _ : state) {
    for (const auto& e : evs) s.apply(e);
  }
}

void LoopReads(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    live::wsStore s;
    s.notify = std::make_shared<live::refreshQueue>(1);
    std::atomic<bool> stop{false};
    std::atomic<int> applied{0};
    std::thread feeder([&] {
      auto next = std::chrono::steady_clock::now();
      while (!stop) {
        feed(s, *text);
        ++applied;
        next += 100ms;  // ten updates a second
        std::this_thread::sleep_until(next);
      }
    });
    std::vector<double> waits, lockWaits;
    auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) {
      auto t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(s.hydrated());
      // The copy is dropped after the clock stops: when the feed has replaced
      // the snapshot meanwhile, dropping the last copy frees the old tree,
      // which is the reader's own work, not a wait for the feed.
      Value data = s.domain("kafka/topic-summary");
      benchmark::DoNotOptimize(data);
      benchmark::DoNotOptimize(s.connStatus());
      benchmark::DoNotOptimize(s.loadStatus());
      waits.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
      data = Value();
      // The lock alone: what a reader waits for the feed.
      auto t1 = std::chrono::steady_clock::now();
      if (s.tryLockFor(250ms)) s.mu.unlock();
      lockWaits.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t1).count());
      (void)s.notify->TryRecv();
      std::this_thread::sleep_for(200us);
    }
    stop = true;
    feeder.join();
    std::sort(waits.begin(), waits.end());
    state.counters["reads"] = static_cast<double>(waits.size());
    state.counters["updates"] = applied.load();
    state.counters["p99_us"] = waits[waits.size() * 99 / 100];
    state.counters["max_us"] = waits.back();
    std::sort(lockWaits.begin(), lockWaits.end());
    state.counters["lock_max_us"] = lockWaits.back();
    state.counters["over_1ms"] = static_cast<double>(std::count_if(waits.begin(), waits.end(), [](double w) { return w > 1000; }));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Keep freed heap in the process, as a long-running client does (see
  // bench/transit/transit_bench.cpp).
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  std::size_t sizeMB = 20;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--size=", 7) == 0) sizeMB = std::strtoul(argv[i] + 7, nullptr, 10);
    else args.push_back(argv[i]);
  }
  static const std::string big = updateFrame(sizeMB << 20);
  static const std::string small = updateFrame(2 << 20);
  std::fprintf(stderr, "frames: %zu and %zu bytes\n", big.size(), small.size());
  benchmark::RegisterBenchmark("live/decode+apply", DecodeApply, &big)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("live/decode+apply-fresh", DecodeApplyFresh, &big)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("live/apply", Apply, &big)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("live/loop-reads", LoopReads, &small)->Iterations(1)->Unit(benchmark::kMillisecond);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
