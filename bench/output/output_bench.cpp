// Timing of reply rendering over a generated reply of topic rows.
//
//   output_bench gen FILE [ROWS]     write a reply of ROWS topics (100000)
//   output_bench json|yaml|table FILE [--print] [--width=N]
//                                    render it (a table as the command
//                                    environment does: measured, then
//                                    streamed); --print writes the result to
//                                    standard output (for comparing with jq),
//                                    otherwise it is discarded; --width fits
//                                    the table to N columns as on a terminal
//
// Each run is one process, so the peak resident size it reports (getrusage)
// belongs to that format alone; it includes the reply itself.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include <fmt/format.h>

#include "internal/output/output.hpp"

namespace {

std::string generate(int rows) {
  std::mt19937_64 rng(42);
  std::string out = "{\"topics\":[";
  static const char* kPolicies[] = {"delete", "compact", "compact,delete"};
  for (int i = 0; i < rows; ++i) {
    if (i != 0) out += ',';
    std::uint64_t r = rng();
    out += fmt::format(
        R"({{"topic_name":"orders.{}.events-{}","partitions_count":{},"replication_factor":{},"is_internal":{},)"
        R"("cleanup_policy":"{}","retention_ms":{},"size_bytes":{},"message_count":{},)"
        R"("under_replicated_partitions":{},"bytes_in_per_sec":{}.{},"leader_ids":[{},{},{}],)"
        R"("configs":{{"min.insync.replicas":"2","segment.bytes":"1073741824"}},"last_modified":"2026-12-{:02}T10:{:02}:00Z"}})",
        r % 977, i, 1 + r % 48, 1 + r % 3, (r % 50 == 0) ? "true" : "false", kPolicies[r % 3],
        604800000ULL * (1 + r % 4), r % 100000000000ULL, r % 9000000000ULL, r % 7 == 0 ? 1 : 0, r % 100000,
        r % 100, r % 9, (r >> 8) % 9, (r >> 16) % 9, 1 + r % 28, r % 60);
  }
  out += R"(],"metadata":{"self":"https://zarvo.example/kafka/v1/clusters/c1/topics","next":null}})";
  out += '\n';
  return out;
}

double cpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return secs(ru.ru_utime) + secs(ru.ru_stime);
}

long minorFaults() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_minflt;
}

long peakKiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s gen FILE [ROWS] | json|yaml|table FILE [--print] [--width=N]\n", argv[0]);
    return 2;
  }
  std::string mode = argv[1];
  if (mode == "gen") {
    int rows = argc > 3 ? std::atoi(argv[3]) : 100000;
    std::string body = generate(rows);
    std::ofstream(argv[2], std::ios::binary) << body;
    std::fprintf(stderr, "wrote %d rows, %.1f MB\n", rows, static_cast<double>(body.size()) / 1e6);
    return 0;
  }
  bool print = false;
  int width = 0;
  for (int a = 3; a < argc; ++a) {
    if (std::strcmp(argv[a], "--print") == 0) print = true;
    if (std::strncmp(argv[a], "--width=", 8) == 0) width = std::atoi(argv[a] + 8);
  }
  std::ifstream in(argv[2], std::ios::binary | std::ios::ate);
  std::string body(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(body.data(), static_cast<std::streamsize>(body.size()));
  long before = peakKiB();

  auto start = std::chrono::steady_clock::now();
  double cpuStart = cpuSeconds();
  long faultsStart = minorFaults();
  std::size_t outBytes = 0;
  if (mode == "table") {
    // As the command environment does: laid out first (the pager needs the
    // line count), then streamed to standard output.
    output::RenderOptions opts{.EnvelopeKey = "topics", .MaxWidth = width};
    auto table = output::PrepareTable(body, opts);
    if (!table) {
      std::fprintf(stderr, "error: %s\n", table.error().Text().c_str());
      return 1;
    }
    std::size_t lines = table->Lines();
    table->Write([&](std::string_view s) {
      outBytes += s.size();
      if (print) std::fwrite(s.data(), 1, s.size(), stdout);
    });
    if (lines == 0) return 1;
  } else {
    std::FILE* sink = print ? stdout : std::fopen("/dev/null", "w");
    auto st = output::Render(sink, body, mode, nullptr);
    if (!st) {
      std::fprintf(stderr, "error: %s\n", st.error().Text().c_str());
      return 1;
    }
    outBytes = static_cast<std::size_t>(std::ftell(sink) > 0 ? std::ftell(sink) : 0);
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = cpuSeconds() - cpuStart;
  long faults = minorFaults() - faultsStart;
  double mb = static_cast<double>(body.size()) / 1e6;
  long peak = peakKiB();
  std::fprintf(stderr,
               "%-5s reply %.1f MB  wall %.3f s  cpu %.3f s  %.0f MB/s  page faults %ld  peak RSS %.1f MB (%.2fx "
               "reply; %.1f MB before rendering)%s\n",
               mode.c_str(), mb, secs, cpu, mb / secs, faults, static_cast<double>(peak) / 1024.0,
               static_cast<double>(peak) * 1024.0 / static_cast<double>(body.size()),
               static_cast<double>(before) / 1024.0,
               outBytes != 0 ? fmt::format("  output {:.1f} MB", static_cast<double>(outBytes) / 1e6).c_str() : "");
  return 0;
}
