// Decoding and encoding speed of the Transit codec on a generated 20 MB
// frame shaped like a snapshot batch (many topic maps with partitions and
// configs under a composite-key snapshot map), reported in bytes per second.
//
//   transit_bench                      the generated frame
//   transit_bench <path> [...]         decode (and re-encode) that file instead
//                                      (also --file=<path>; a leading "+" is skipped)
//   transit_bench --size=<MB>          a generated frame of another size
//   transit_bench --dump=<path>        write the generated frame to a file and stop
//
// Other arguments go to Google Benchmark (--benchmark_filter and the like).
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "transit/transit.hpp"

namespace {

using transit::Entry;
using transit::Value;

Value K(std::string_view s) { return Value::Keyword(s); }
Value S(std::string_view s) { return Value::String(s); }
Value I(std::int64_t i) { return Value::Int(i); }

Value Topic(int t) {
  std::vector<Value> parts;
  for (int p = 0; p < 12; ++p) {
    parts.push_back(Value::Map({
        {K("partition"), I(p)},
        {K("leader"), I(p % 5)},
        {K("replicas"), Value::Vector({I(p % 5), I((p + 1) % 5), I((p + 2) % 5)})},
        {K("isr"), Value::Vector({I(p % 5), I((p + 1) % 5)})},
        {K("offset/start"), I(1000LL * t)},
        {K("offset/end"), I(1000LL * t + 98765 + p)},
        {K("size-bytes"), I(123456789LL + t * 7 + p)},
        {K("under-replicated?"), Value::Bool(p == 3)},
    }));
  }
  std::string name = "orders.events-" + std::to_string(t);
  return Value::Map({
      {K("topic/name"), S(name)},
      {K("partition-count"), I(12)},
      {K("replication-factor"), I(3)},
      {K("internal?"), Value::Bool(t % 50 == 0)},
      {K("messages-per-sec"), Value::Float(12.5 + t * 0.25)},
      {K("bytes-in-per-sec"), Value::Float(1024.75 * t)},
      {K("updated-at"), Value::Time(1700000000000 + t)},
      {K("partitions"), Value::Vector(std::move(parts))},
      {K("config"), Value::Map({
                        {S("cleanup.policy"), S(t % 3 ? "delete" : "compact")},
                        {S("retention.ms"), S("604800000")},
                        {S("min.insync.replicas"), S("2")},
                        {S("compression.type"), S("producer")},
                    })},
      {K("owner"), S("team-" + std::to_string(t % 17) + " <data-platform@example.com>")},
  });
}

// The text of a frame of about `target` bytes.
std::string SnapshotFrame(std::size_t target) {
  std::vector<Value> topics;
  std::string text;
  int n = 0;
  for (int batch = 256;; batch *= 2) {
    while (static_cast<int>(topics.size()) < n + batch) topics.push_back(Topic(static_cast<int>(topics.size())));
    n = static_cast<int>(topics.size());
    Value snapshots = Value::CMap({
        {Value::Vector({K("cluster"), S("c1"), K("kafka/topic-summary")}),
         Value::Map({{K("job-id"), S("job-42")}, {K("data"), Value::Map({{K("topics"), Value::Vector(topics)}})}})},
    });
    Value event = Value::Vector({K("trevisk/snapshots-update"), Value::Map({{K("snapshots"), snapshots}})});
    text = "+" + transit::Encode(Value::Vector({event})).value();
    if (text.size() >= target) break;
  }
  return text;
}

// `with_free`: whether freeing the decoded value counts too (it does in a
// real program, sooner or later); without it only building the value is timed.
void Decode(benchmark::State& state, const std::string& text, bool with_free) {
  std::string_view body(text);
  if (!body.empty() && body[0] == '+') body.remove_prefix(1);
  for (auto _ : state) {
    auto v = transit::Decode(body);
    if (!v) {
      state.SkipWithError(v.error().what());
      return;
    }
    benchmark::DoNotOptimize(v);
    if (!with_free) {
      state.PauseTiming();
      v = transit::Value();
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void Encode(benchmark::State& state, const std::string& text) {
  std::string_view body(text);
  if (!body.empty() && body[0] == '+') body.remove_prefix(1);
  auto v = transit::Decode(body);
  if (!v) {
    state.SkipWithError(v.error().what());
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = transit::Encode(*v);
    bytes += out->size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

}  // namespace

int main(int argc, char** argv) {
  // A decoded frame takes several times its text in small nodes. Freeing it
  // lets glibc hand the top of the heap back to the kernel, and the next
  // decode then pays a page fault per 4 KiB again (about 12 us each on a
  // paravirtualised VM). A long-running client keeps its heap; so does the
  // benchmark, so that the timed runs show the codec, not the kernel.
  // (Fixing one threshold turns off glibc's own adjustment of the other, so
  // both are set: large buffers come from the heap too.)
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  std::string file, dump;
  std::size_t size_mb = 20;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--size=", 7) == 0) {
      size_mb = std::strtoul(argv[i] + 7, nullptr, 10);
    } else if (std::strncmp(argv[i], "--dump=", 7) == 0) {
      dump = argv[i] + 7;
    } else if (std::strncmp(argv[i], "--file=", 7) == 0) {
      file = argv[i] + 7;
    } else if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
      file = argv[++i];
    } else if (i > 0 && argv[i][0] != '-') {
      file = argv[i];
    } else {
      args.push_back(argv[i]);
    }
  }
  static std::string text;
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "transit_bench: cannot read %s\n", file.c_str());
      return 1;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    text = SnapshotFrame(size_mb << 20);
  }
  if (!dump.empty()) {
    std::ofstream out(dump, std::ios::binary);
    out << text;
    return out ? 0 : 1;
  }
  std::fprintf(stderr, "frame: %zu bytes\n", text.size());
  {
    // The first decode also pays for the pages the process has not touched
    // yet (with --file; a generated frame has warmed the heap already); the
    // timed runs below see a warm heap, as a long-running client does.
    std::string_view body(text);
    if (!body.empty() && body[0] == '+') body.remove_prefix(1);
    auto start = std::chrono::steady_clock::now();
    auto v = transit::Decode(body);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!v) {
      std::fprintf(stderr, "transit_bench: %s\n", v.error().what());
      return 1;
    }
    std::fprintf(stderr, "first decode: %.1f ms, %.1f MB/s\n", secs * 1e3, body.size() / secs / 1e6);
  }
  benchmark::RegisterBenchmark("transit/decode", Decode, text, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("transit/decode+free", Decode, text, true)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("transit/encode", Encode, text)->Unit(benchmark::kMillisecond);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
