// Cancellation contexts with deadlines: a tree of contexts where cancelling a
// parent cancels every child. Safe to use from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "rt/error.hpp"

namespace rt {

using Clock = std::chrono::steady_clock;
using Duration = std::chrono::nanoseconds;

/// "context canceled"
extern const Error& ErrCanceled;
/// "context deadline exceeded"
extern const Error& ErrDeadlineExceeded;

class CancelFunc;

class Context {
 public:
  /// A context that is never done (also what a default-constructed one is).
  Context();
  static Context Background() { return Context(); }

  /// Whether the context has been cancelled or its deadline has passed.
  bool Done() const;
  /// ErrCanceled or ErrDeadlineExceeded once done (or a custom cause), else nothing.
  std::optional<Error> Err() const;
  /// The earliest deadline along the chain, if any.
  std::optional<Clock::time_point> Deadline() const;
  /// Time left before the deadline (nullopt without one; zero or less when passed).
  std::optional<Duration> Remaining() const;

  /// Blocks until the context is done or `timeout` has passed; true when done.
  bool WaitFor(Duration timeout) const;
  /// Blocks until the context is done.
  void Wait() const;

  /// Runs `fn` once on the thread that cancels the context (at once, on this
  /// thread, when it is already done). The returned handle unregisters it when
  /// destroyed or reset: once that returns, `fn` never runs, is not running
  /// (it waits for a call in progress on another thread) and what it captured
  /// has been destroyed. Do not hold a lock that `fn` takes while resetting.
  class Registration;
  [[nodiscard]] Registration OnDone(std::function<void()> fn) const;

  struct State;

 private:
  friend class CancelFunc;
  friend Context WithCancelInternal(const Context&, std::optional<Clock::time_point>);
  friend std::pair<Context, CancelFunc> WithCancel(const Context&);
  friend std::pair<Context, CancelFunc> WithDeadline(const Context&, Clock::time_point);
  explicit Context(std::shared_ptr<State> s) : s_(std::move(s)) {}
  std::shared_ptr<State> s_;
};

class Context::Registration {
 public:
  Registration() = default;
  Registration(Registration&&) noexcept;
  Registration& operator=(Registration&&) noexcept;
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration();
  void Reset();

 private:
  friend class Context;
  std::weak_ptr<State> s_;
  std::uint64_t id_ = 0;
};

/// Cancels its context (idempotent, thread-safe). Copyable.
class CancelFunc {
 public:
  CancelFunc() = default;
  void operator()() const;
  /// Cancels with a custom error instead of ErrCanceled.
  void operator()(const Error& cause) const;

 private:
  friend std::pair<Context, CancelFunc> WithCancel(const Context&);
  friend std::pair<Context, CancelFunc> WithDeadline(const Context&, Clock::time_point);
  explicit CancelFunc(std::weak_ptr<Context::State> s) : s_(std::move(s)) {}
  std::weak_ptr<Context::State> s_;
};

std::pair<Context, CancelFunc> WithCancel(const Context& parent);
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline);
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Duration timeout);

}  // namespace rt
