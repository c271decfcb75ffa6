#pragma once
// Lets the program loop tell commands which run they belong to.

#include "rt/context.hpp"
#include "tea/msg.hpp"

namespace tea::internal {

/// The function behind QuitCmd, recognised by the loop so that quitting
/// takes no trip through a thread.
struct QuitFn {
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
