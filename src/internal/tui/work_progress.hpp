#pragma once
// The progress of a long background step (a dialog's submit, a text pane's
// fetch) as the dialog or pane that started it sees it: the worker writes a
// short text ("task 2 of 5…") that the owner draws, and learns that the owner
// closed, so that it sends nothing more. The owner holds the progress; the
// worker holds only a handle, which reads as closed once the owner is gone.

#include <memory>
#include <mutex>
#include <string>

namespace tui {

class workProgress {
 public:
  /// The text to draw while the work runs; "" for none.
  std::string text() const {
    std::lock_guard lk(mu_);
    return text_;
  }
  void set(std::string t) {
    std::lock_guard lk(mu_);
    text_ = std::move(t);
  }

 private:
  mutable std::mutex mu_;
  std::string text_;
};

/// The worker's side: writes the progress while the owner lives.
class progressHandle {
 public:
  progressHandle() = default;
  explicit progressHandle(const std::shared_ptr<workProgress>& p) : p_(p), owned_(p != nullptr) {}
  /// Whether the dialog or pane that started the work has closed. A handle
  /// made without an owner never closes.
  bool closed() const { return owned_ && p_.expired(); }
  void set(std::string t) const {
    if (auto p = p_.lock()) p->set(std::move(t));
  }

 private:
  std::weak_ptr<workProgress> p_;
  bool owned_ = false;
};

}  // namespace tui
