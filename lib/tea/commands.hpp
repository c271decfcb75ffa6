#pragma once
// Small combinators over commands.

#include <chrono>
#include <vector>

#include "rt/context.hpp"
#include "tea/msg.hpp"

namespace tea {

/// Asks the program to end after the current message. Use as a command.
struct QuitMsg {};
Msg Quit();
/// Quit as a command value, for `return QuitCmd();` in Update.
Cmd QuitCmd();

/// Runs the commands side by side on the program's command threads. Empty commands are
/// dropped; no command left gives an empty Cmd, one gives that command.
Cmd Batch(std::vector<Cmd> cmds);
/// Runs the commands one after another on one command thread; their results reach
/// Update in that order.
Cmd Sequence(std::vector<Cmd> cmds);

/// The messages behind Batch and Sequence, handled by the program loop.
struct BatchMsg {
  std::vector<Cmd> cmds;
};
struct SequenceMsg {
  std::vector<Cmd> cmds;
};

using TimePoint = std::chrono::system_clock::time_point;

/// One message `d` after the command starts: fn(the time it fired). It fires
/// once; re-arm it from Update for a periodic tick. Ticks wait on the one
/// timer thread of the process, not on a thread each; `fn` runs there and
/// must be quick. When the program ends first, nothing is delivered.
Cmd Tick(rt::Duration d, std::function<Msg(TimePoint)> fn);

/// The context of the command running on this thread: cancelled when the
/// program run that started it ends. Long waits in commands should use it so
/// that they end with the program. Outside a command it is never done.
rt::Context CmdContext();

}  // namespace tea
