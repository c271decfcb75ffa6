// A small bounded queue in the manner of a buffered channel: senders block
// (or give up with TrySend) while it is full, receivers block while it is
// empty, and Close wakes everyone.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "rt/context.hpp"

namespace rt {

template <class T>
class Chan {
 public:
  explicit Chan(std::size_t capacity = 1) : cap_(capacity == 0 ? 1 : capacity) {}
  Chan(const Chan&) = delete;
  Chan& operator=(const Chan&) = delete;

  /// Blocks while full; false when the channel is closed.
  bool Send(T v) {
    std::unique_lock lk(mu_);
    not_full_.wait(lk, [&] { return closed_ || q_.size() < cap_; });
    if (closed_) return false;
    q_.push_back(std::move(v));
    not_empty_.notify_one();
    return true;
  }

  /// Never blocks; false when full or closed.
  bool TrySend(T v) {
    std::lock_guard lk(mu_);
    if (closed_ || q_.size() >= cap_) return false;
    q_.push_back(std::move(v));
    not_empty_.notify_one();
    return true;
  }

  /// Blocks until a value arrives; nothing once closed and drained.
  std::optional<T> Recv() {
    std::unique_lock lk(mu_);
    not_empty_.wait(lk, [&] { return closed_ || !q_.empty(); });
    return popLocked();
  }

  /// Like Recv, but gives up after `timeout`.
  std::optional<T> RecvFor(Duration timeout) {
    std::unique_lock lk(mu_);
    not_empty_.wait_for(lk, timeout, [&] { return closed_ || !q_.empty(); });
    return popLocked();
  }

  /// Like Recv, but gives up when `ctx` is done.
  std::optional<T> RecvCtx(const Context& ctx) {
    auto reg = ctx.OnDone([this] {
      std::lock_guard lk(mu_);
      woken_ = true;
      not_empty_.notify_all();
    });
    std::unique_lock lk(mu_);
    not_empty_.wait(lk, [&] { return closed_ || !q_.empty() || ctx.Done(); });
    return popLocked();
  }

  std::optional<T> TryRecv() {
    std::lock_guard lk(mu_);
    return popLocked();
  }

  void Close() {
    std::lock_guard lk(mu_);
    closed_ = true;
    not_empty_.notify_all();
    not_full_.notify_all();
  }

  bool Closed() const {
    std::lock_guard lk(mu_);
    return closed_;
  }

  std::size_t Size() const {
    std::lock_guard lk(mu_);
    return q_.size();
  }

 private:
  std::optional<T> popLocked() {
    if (q_.empty()) return std::nullopt;
    T v = std::move(q_.front());
    q_.pop_front();
    not_full_.notify_one();
    return v;
  }

  const std::size_t cap_;
  mutable std::mutex mu_;
  std::condition_variable not_empty_, not_full_;
  std::deque<T> q_;
  bool closed_ = false;
  bool woken_ = false;
};

}  // namespace rt
