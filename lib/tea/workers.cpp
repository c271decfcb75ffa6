#include "tea/workers_internal.hpp"

#include <algorithm>
#include <thread>

namespace tea::internal {

Pool::Pool(int keep, int cap, std::chrono::milliseconds linger)
    : keep_(keep), cap_(std::max(cap, 1)), linger_(linger) {}

void Pool::Submit(std::function<void()> task) {
  std::lock_guard lk(mu_);
  q_.push_back(std::move(task));
  // Every queued task needs a thread of its own that is free now: blocking
  // commands must never wait behind each other, up to the cap.
  if (idle_ >= static_cast<int>(q_.size()) || threads_ >= cap_) {
    cv_.notify_one();
    return;
  }
  ++threads_;
  std::thread([this] { work(); }).detach();
}

int Pool::Threads() const {
  std::lock_guard lk(mu_);
  return threads_;
}

int Pool::Idle() const {
  std::lock_guard lk(mu_);
  return idle_;
}

int Pool::Queued() const {
  std::lock_guard lk(mu_);
  return static_cast<int>(q_.size());
}

void Pool::work() {
  std::unique_lock lk(mu_);
  while (true) {
    if (q_.empty()) {
      ++idle_;
      const bool got = cv_.wait_for(lk, linger_, [&] { return !q_.empty(); });
      --idle_;
      if (!got && threads_ > keep_) {
        --threads_;
        return;
      }
      if (!got) continue;
    }
    auto task = std::move(q_.front());
    q_.pop_front();
    lk.unlock();
    task();
    task = nullptr;  // captures are released outside the lock
    lk.lock();
  }
}

void TimerQueue::At(Clock::time_point when, std::function<void()> task) {
  std::lock_guard lk(mu_);
  tasks_.emplace(when, std::move(task));
  if (!started_) {
    started_ = true;
    std::thread([this] { run(); }).detach();
  }
  cv_.notify_one();
}

std::size_t TimerQueue::Pending() const {
  std::lock_guard lk(mu_);
  return tasks_.size();
}

void TimerQueue::run() {
  std::unique_lock lk(mu_);
  while (true) {
    if (tasks_.empty()) {
      cv_.wait(lk, [&] { return !tasks_.empty(); });
      continue;
    }
    auto first = tasks_.begin();
    if (Clock::now() < first->first) {
      cv_.wait_until(lk, first->first);
      continue;
    }
    auto task = std::move(first->second);
    tasks_.erase(first);
    lk.unlock();
    task();
    task = nullptr;
    lk.lock();
  }
}

Pool& CommandPool() {
  // The cap leaves room for the few commands that block for long (the
  // refresh listener, a mutation waiting for its reply) beside the loads,
  // which the shell already keeps to one per view.
  static Pool* pool = new Pool(4, 32);
  return *pool;
}

TimerQueue& Timers() {
  static TimerQueue* timers = new TimerQueue();
  return *timers;
}

}  // namespace tea::internal
