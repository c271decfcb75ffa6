#pragma once
// What a live tree view hands from its background loads to the UI loop: the
// status text the load built (the loop draws it every frame and must not
// read the store for it), and the row toggles the loop could not apply
// because the store lock was busy (the next load applies them, so a key is
// never lost and the loop never waits), and whether the store has data, as
// the last frame that found the lock free saw it.

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "internal/live/store.hpp"

namespace views {

class loopCache {
 public:
  void setStatus(std::string text) {
    std::lock_guard lk(mu_);
    status_ = std::move(text);
  }
  std::string status() const {
    std::lock_guard lk(mu_);
    return status_;
  }
  /// A toggle left for the next load.
  void defer(std::string key) {
    std::lock_guard lk(mu_);
    pending_.push_back(std::move(key));
  }
  /// The deferred toggles, oldest first; the list is emptied.
  std::vector<std::string> takeDeferred() {
    std::lock_guard lk(mu_);
    return std::exchange(pending_, {});
  }

 /// The store's `hydrated` for the loop: one try of the lock, no wait; a
  /// busy store answers as the last try did.
  bool hydrated(live::wsStore& s) {
    if (s.mu.try_lock()) {
      ready_ = s.updates > 0;
      s.mu.unlock();
    }
    return ready_;
  }

 private:
  std::atomic<bool> ready_{false};
  mutable std::mutex mu_;
  std::string status_;
  std::vector<std::string> pending_;
};

}  // namespace views
