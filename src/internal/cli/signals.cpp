/*
 * Turns SIGINT and SIGTERM into cancellation of one process-wide context through a self-pipe. The
 * async handler only writes a byte; a watcher thread reads it and calls cancel outside signal
 * context. While started, NotifyContext returns the same context; StopNotify restores default
 * handling, wakes the thread with a 'q' byte and joins it.
 */
#include "internal/cli/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

namespace cli {
namespace {

int gPipe[2] = {-1, -1};

// errno is saved and restored because write may change it while the interrupted code still depends
// on its value.
extern "C" void onSignal(int) {
  int saved = errno;
  char b = 's';
  [[maybe_unused]] auto n = ::write(gPipe[1], &b, 1);
  errno = saved;
}

struct Watcher {
  std::mutex mu;
  bool started = false;
  rt::Context ctx;
  rt::CancelFunc cancel;
  std::thread thread;
};

Watcher& watcher() {
  static Watcher w;
  return w;
}

}  // namespace

rt::Context NotifyContext() {
  Watcher& w = watcher();
  std::lock_guard lock(w.mu);
  if (w.started) return w.ctx;
  auto [ctx, cancel] = rt::WithCancel(rt::Context::Background());
  w.ctx = ctx;
  w.cancel = cancel;
  // If the pipe cannot be made, started stays false, so a later call builds a fresh context and
  // tries again, and StopNotify returns early.
  if (::pipe2(gPipe, O_CLOEXEC) != 0) return w.ctx;  // no watcher: signals keep their default effect
  w.started = true;
  w.thread = std::thread([cancel = w.cancel] {
    for (;;) {
      char b = 0;
      ssize_t n = ::read(gPipe[0], &b, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || b == 'q') return;
      cancel();
    }
  });
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  return w.ctx;
}

void ResetInterrupt() {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
}

void StopNotify() {
  Watcher& w = watcher();
  std::lock_guard lock(w.mu);
  if (!w.started) return;
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  char b = 'q';
  [[maybe_unused]] auto n = ::write(gPipe[1], &b, 1);
  w.thread.join();
  w.started = false;
}

}  // namespace cli
