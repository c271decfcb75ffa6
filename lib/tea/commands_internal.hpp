#pragma once
// Lets the program loop tell commands which run they belong to.

#include <chrono>
#include <functional>

#include "rt/context.hpp"
#include "tea/msg.hpp"

namespace tea::internal {

/// The function behind QuitCmd, recognised by the loop so that quitting
/// takes no trip through a thread.
struct QuitFn {
  Msg operator()() const;
};

/// The function behind Tick. The loop hands it to the timer queue instead
/// of a thread; run as a plain command (inside a Sequence) it waits itself.
struct TickFn {
  rt::Duration d;
  std::function<Msg(std::chrono::system_clock::time_point)> fn;
  Msg operator()() const;
};

/// Sets the context CmdContext() returns on this thread for its lifetime.
class CmdContextScope {
 public:
  explicit CmdContextScope(rt::Context ctx);
  ~CmdContextScope();
  CmdContextScope(const CmdContextScope&) = delete;
  CmdContextScope& operator=(const CmdContextScope&) = delete;

 private:
  rt::Context prev_;
};

}  // namespace tea::internal
