#pragma once
// Where commands and ticks run: a small pool of threads for commands and one
// timer thread for every pending tick of every program in the process.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace tea::internal {

/// Threads for commands. A command may block as long as it likes (a
/// listener waiting on a queue), so while fewer than `cap` threads run a
/// task never waits for a busy pool: when no thread is idle a new one
/// starts. At the cap tasks queue until a thread is free, so commands that
/// arrive faster than they finish cannot pile up threads. Threads idle for
/// `linger` beyond the `keep` that always stay then end, so a burst leaves
/// nothing behind.
class Pool {
 public:
  Pool(int keep, int cap, std::chrono::milliseconds linger = std::chrono::seconds(10));
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void Submit(std::function<void()> task);
  /// Threads alive now.
  int Threads() const;
  /// Threads waiting for a task now.
  int Idle() const;
  /// Tasks waiting for a thread now.
  int Queued() const;

 private:
  void work();

  const int keep_;
  const int cap_;
  const std::chrono::milliseconds linger_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
  int threads_ = 0;
  int idle_ = 0;
};

/// One thread that runs each task at its time, earliest first. Tasks must be
/// quick (they make a message and post it).
class TimerQueue {
 public:
  using Clock = std::chrono::steady_clock;
  TimerQueue() = default;
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;

  void At(Clock::time_point when, std::function<void()> task);
  /// Tasks not yet run.
  std::size_t Pending() const;

 private:
  void run();

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::multimap<Clock::time_point, std::function<void()>> tasks_;
  bool started_ = false;
};

/// The process's pool and timer queue. They are never destroyed: commands
/// may still run while static destructors do, and must find them intact.
Pool& CommandPool();
TimerQueue& Timers();

}  // namespace tea::internal
