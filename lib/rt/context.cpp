/*
 * Cancellation contexts. Each Context holds a shared State with its done flag, cause, deadline and
 * callbacks, and cancelState marks it done once and runs the callbacks with the lock released. A
 * child made by WithCancel or WithDeadline registers a callback on its parent that cancels the
 * child. A child with a deadline is also queued on a single DeadlineTimer thread. A Registration
 * removes its callback, and waits if another thread is running it. A Context without state is
 * never done and has no deadline.
 */
#include "rt/context.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace rt {

// Never destroyed: the deadline thread and cancel callbacks copy them, and
// may still run while static destructors run at exit.
const Error& ErrCanceled = *new Error("context canceled");
const Error& ErrDeadlineExceeded = *new Error("context deadline exceeded");

struct Context::State {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::optional<Error> err;
  std::optional<Clock::time_point> deadline;
  std::shared_ptr<State> parent;  // keeps the chain alive for Deadline()
  // The id of this state's cancel callback in the parent's map; 0 when there is none.
  std::uint64_t parent_reg = 0;
  // Ids start at 1 so that 0 can mean no registration.
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::function<void()>> callbacks;
  // While the context is being cancelled: the callbacks not yet run, and the
  // one running (0: none) with its thread. A registration reset meanwhile
  // drops its callback from `firing`, or waits until `running` has finished.
  std::map<std::uint64_t, std::function<void()>> firing;
  std::uint64_t running = 0;
  std::thread::id runner;
  std::condition_variable ran;
};

namespace {

// Only the first call takes effect. Callbacks run in id order with the lock released, so they may
// call OnDone, Reset or cancel other contexts. `running` and `runner` let a Reset on another
// thread wait for the callback in progress.
void cancelState(const std::shared_ptr<Context::State>& s, const Error& cause) {
  std::unique_lock lk(s->mu);
  if (s->done) return;
  s->done = true;
  s->err = cause;
  s->firing.swap(s->callbacks);
  s->cv.notify_all();
  while (!s->firing.empty()) {
    auto it = s->firing.begin();
    s->running = it->first;
    s->runner = std::this_thread::get_id();
    std::function<void()> fn = std::move(it->second);
    s->firing.erase(it);
    lk.unlock();
    fn();
    // What the callback holds goes before its registration may return.
    fn = nullptr;
    lk.lock();
    s->running = 0;
    s->ran.notify_all();
  }
}

// One thread fires every deadline; it sleeps until the earliest one.
class DeadlineTimer {
 public:
  static DeadlineTimer& Get() {
    // The object is leaked so the detached thread never touches a destroyed timer.
    static DeadlineTimer* t = new DeadlineTimer();  // never destroyed: used at exit
    return *t;
  }
  void Add(Clock::time_point at, std::weak_ptr<Context::State> s) {
    {
      std::lock_guard lk(mu_);
      q_.push(Item{at, std::move(s)});
    }
    // Wakes the loop so it recomputes its wait if the new deadline is the earliest.
    cv_.notify_one();
  }

 private:
  struct Item {
    Clock::time_point at;
    // A weak reference, so a queued deadline does not keep the state alive; an expired entry is
    // just dropped.
    std::weak_ptr<Context::State> s;
    bool operator>(const Item& o) const { return at > o.at; }
  };
  DeadlineTimer() {
    std::thread([this] { loop(); }).detach();
  }
  void loop() {
    std::unique_lock lk(mu_);
    for (;;) {
      if (q_.empty()) {
        cv_.wait(lk);
        continue;
      }
      auto top = q_.top();
      if (Clock::now() < top.at) {
        // The loop rechecks after waking, because an earlier item may have arrived or the wake may
        // be spurious.
        cv_.wait_until(lk, top.at);
        continue;
      }
      q_.pop();
      // The lock is released so callbacks that create child contexts can call Add without
      // deadlocking.
      lk.unlock();
      if (auto s = top.s.lock()) cancelState(s, ErrDeadlineExceeded);
      lk.lock();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  // std::greater makes the heap a min-heap, so the earliest deadline is at the top.
  std::priority_queue<Item, std::vector<Item>, std::greater<>> q_;
};

}  // namespace

Context::Context() = default;

bool Context::Done() const {
  if (!s_) return false;
  std::lock_guard lk(s_->mu);
  // The deadline is checked here, so Done is true from the deadline on even before the timer
  // cancels.
  if (!s_->done && s_->deadline && Clock::now() >= *s_->deadline) {
    // The timer thread may lag a little; report the deadline as soon as it passes.
    return true;
  }
  return s_->done;
}

std::optional<Error> Context::Err() const {
  if (!s_) return std::nullopt;
  std::lock_guard lk(s_->mu);
  if (s_->done) return s_->err;
  if (s_->deadline && Clock::now() >= *s_->deadline) return ErrDeadlineExceeded;
  return std::nullopt;
}

std::optional<Clock::time_point> Context::Deadline() const {
  if (!s_) return std::nullopt;
  std::lock_guard lk(s_->mu);
  return s_->deadline;
}

std::optional<Duration> Context::Remaining() const {
  auto d = Deadline();
  if (!d) return std::nullopt;
  // The result is negative once the deadline has passed.
  return std::chrono::duration_cast<Duration>(*d - Clock::now());
}

bool Context::WaitFor(Duration timeout) const {
  if (!s_) {
    std::this_thread::sleep_for(timeout);
    return false;
  }
  std::unique_lock lk(s_->mu);
  // Returns true only if the context is cancelled within `timeout`.
  return s_->cv.wait_for(lk, timeout, [&] { return s_->done; });
}

void Context::Wait() const {
  if (!s_) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::unique_lock lk(s_->mu);
  s_->cv.wait(lk, [&] { return s_->done; });
}

// If the context is already done, `fn` runs at once on the caller's thread, outside the lock, and
// an empty Registration is returned.
Context::Registration Context::OnDone(std::function<void()> fn) const {
  Registration r;
  if (!s_) return r;
  {
    std::lock_guard lk(s_->mu);
    if (!s_->done) {
      r.s_ = s_;
      r.id_ = s_->next_id++;
      s_->callbacks.emplace(r.id_, std::move(fn));
      return r;
    }
  }
  fn();
  return r;
}

// The moved-from id becomes 0, so its destructor does nothing.
Context::Registration::Registration(Registration&& o) noexcept : s_(std::move(o.s_)), id_(o.id_) { o.id_ = 0; }
Context::Registration& Context::Registration::operator=(Registration&& o) noexcept {
  if (this != &o) {
    Reset();
    s_ = std::move(o.s_);
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}
Context::Registration::~Registration() { Reset(); }
void Context::Registration::Reset() {
  // A callback still queued is just erased. Otherwise, if it is running on another thread, Reset
  // waits for it to finish. Called from inside the callback itself, Reset does not wait, which
  // would deadlock.
  if (auto s = s_.lock(); s && id_ != 0) {
    std::unique_lock lk(s->mu);
    if (s->callbacks.erase(id_) == 0 && s->firing.erase(id_) == 0 &&
        s->runner != std::this_thread::get_id()) {
      s->ran.wait(lk, [&] { return s->running != id_; });
    }
  }
  s_.reset();
  id_ = 0;
}

void CancelFunc::operator()() const { (*this)(ErrCanceled); }

void CancelFunc::operator()(const Error& cause) const {
  auto s = s_.lock();
  if (!s) return;
  cancelState(s, cause);
  // Detach from the parent so a long-lived parent does not collect callbacks.
  if (s->parent && s->parent_reg != 0) {
    std::lock_guard lk(s->parent->mu);
    s->parent->callbacks.erase(s->parent_reg);
  }
}

// The child's deadline is the earlier of the requested deadline and the parent's, e.g. a parent at
// now+5s and a timeout of 10s give now+5s. A parent that is already done cancels the child at once
// with its cause. The callback holds only weak references, so the parent never keeps the child
// alive.
Context WithCancelInternal(const Context& parent, std::optional<Clock::time_point> deadline) {
  auto s = std::make_shared<Context::State>();
  auto p = parent.s_;
  std::optional<Clock::time_point> pd = parent.Deadline();
  if (deadline && pd) deadline = std::min(*deadline, *pd);
  if (!deadline) deadline = pd;
  s->deadline = deadline;
  s->parent = p;
  if (p) {
    std::weak_ptr<Context::State> w = s;
    std::unique_lock lk(p->mu);
    if (p->done) {
      auto err = p->err.value_or(ErrCanceled);
      lk.unlock();
      cancelState(s, err);
    } else {
      s->parent_reg = p->next_id++;
      std::weak_ptr<Context::State> wp = p;
      p->callbacks.emplace(s->parent_reg, [w, wp] {
        auto child = w.lock();
        auto par = wp.lock();
        if (child) cancelState(child, par && par->err ? *par->err : ErrCanceled);
      });
    }
  }
  // An already-cancelled child needs no timer.
  if (deadline && !s->done) DeadlineTimer::Get().Add(*deadline, s);
  return Context(s);
}

std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto c = WithCancelInternal(parent, std::nullopt);
  return {c, CancelFunc(c.s_)};
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline) {
  auto c = WithCancelInternal(parent, deadline);
  return {c, CancelFunc(c.s_)};
}

std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Duration timeout) {
  return WithDeadline(parent, Clock::now() + timeout);
}

}  // namespace rt
