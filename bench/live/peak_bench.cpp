// Peak memory of one large live-channel message, end to end: the fake
// deployment (tests/fake, node) sends a generated trevisk/snapshots-update
// frame of --size MB (default 50) on connect, and this process receives it
// over the real channel client, decodes it and applies it to the store. The
// figure is the growth of the resident set's high-water mark from just
// before the dial to the moment the update is in the store, against the
// message's size; and what stays resident once the update is applied.
//
// With --updates=N the fake sends N such updates in a row (each replacing
// the one before in the store) and the peak covers them all.
//
//   live_peak_bench [--size=<MB>] [--updates=<N>]
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "frames.hpp"
#include "internal/live/store.hpp"
#include "support/fake_server.hpp"

namespace {

using namespace std::chrono_literals;

// A line of /proc/self/status in kB ("VmHWM", "VmRSS").
long statusKB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string want = std::string(key) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(want, 0) == 0) return std::strtol(line.c_str() + want.size(), nullptr, 10);
  }
  return -1;
}

// Starts the high-water mark afresh at the current resident size.
bool resetHighWater() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t sizeMB = 50;
  int updates = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--size=", 7) == 0) sizeMB = std::strtoul(argv[i] + 7, nullptr, 10);
    if (std::strncmp(argv[i], "--updates=", 10) == 0) updates = std::max(1, std::atoi(argv[i] + 10));
  }
  for (const char* k : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "QV_WS_LOG"}) ::unsetenv(k);
  fake::Server fake;
  if (!fake.up()) {
    std::fprintf(stderr, "live_peak_bench: node or the fake deployment is not available\n");
    return 1;
  }
  std::size_t frameBytes = 0;
  {
    nlohmann::json frames = nlohmann::json::array();
    for (int u = 0; u < updates; ++u) {
      std::string frame = livebench::updateFrame(sizeMB << 20, u);
      frameBytes = frame.size();
      frames.push_back(std::move(frame));
    }
    fake.config({{"connectFrames", std::move(frames)}});
  }
  malloc_trim(0);  // the frame and its trip to the fake are not the client's

  if (!resetHighWater()) {
    std::fprintf(stderr, "live_peak_bench: cannot reset the high-water mark (/proc/self/clear_refs)\n");
    return 1;
  }
  const long base = statusKB("VmRSS");
  auto st = live::startWSFeed({.baseURL = fake.url(),
                               .tokens = [](bool, const std::function<void(const std::string&)>&) {
                                 return std::string("good-token");
                               },
                               .tenantID = "acme",
                               .clusterID = "c1",
                               .notify = std::make_shared<live::refreshQueue>(1),
                               .initialStateWait = 1s,
                               .dialTimeout = 60s});
  if (!st) {
    std::fprintf(stderr, "live_peak_bench: %s\n", st.error().Text().c_str());
    return 1;
  }
  auto s = *st;
  const auto start = std::chrono::steady_clock::now();
  const std::string lastJob = "job-" + std::to_string(updates - 1);
  auto applied = [&] {
    bool done = false;
    s->withLock([&] {
      for (const auto& [key, e] : s->entries) done = done || (e.domain == "kafka/topic-summary" && e.jobID.IsString() && e.jobID.Text() == lastJob);
    });
    return done;
  };
  while (!applied()) {
    if (std::chrono::steady_clock::now() - start > 120s) {
      std::fprintf(stderr, "live_peak_bench: the update did not arrive\n");
      return 1;
    }
    std::this_thread::sleep_for(5ms);
  }
  const long peak = statusKB("VmHWM");
  std::this_thread::sleep_for(1s);  // the reader is done with the frame
  const long after = statusKB("VmRSS");
  s->shutdown();

  const double mb = static_cast<double>(frameBytes) / (1 << 20);
  const double grown = static_cast<double>(peak - base) / 1024;
  std::printf("message            %8.1f MB  (%d in a row)\n", mb, updates);
  std::printf("resident before    %8.1f MB\n", static_cast<double>(base) / 1024);
  std::printf("peak resident      %8.1f MB  (+%.1f MB, %.2fx the message)\n", static_cast<double>(peak) / 1024, grown,
              grown / mb);
  std::printf("resident after     %8.1f MB  (+%.1f MB, %.2fx the message)\n", static_cast<double>(after) / 1024,
              static_cast<double>(after - base) / 1024, static_cast<double>(after - base) / 1024 / mb);
  return 0;
}
