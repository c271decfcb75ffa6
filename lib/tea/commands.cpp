/*
 * Builds the command values the program loop acts on. Quit and Tick return function objects the
 * loop recognises by type, while Batch and Sequence wrap their commands in messages the loop
 * unpacks. CmdContext reads a thread-local context that CmdContextScope sets around each command a
 * pool thread runs.
 */
#include "tea/commands.hpp"

#include <utility>

#include "tea/commands_internal.hpp"

namespace tea {

namespace {
// Per thread, so commands running at once on different pool threads each see their own run's
// context.
thread_local rt::Context tCmdContext;

std::vector<Cmd> dropEmpty(std::vector<Cmd> cmds) {
  std::vector<Cmd> out;
  for (auto& c : cmds) {
    if (c) out.push_back(std::move(c));
  }
  return out;
}
}  // namespace

Msg Quit() { return QuitMsg{}; }

Cmd QuitCmd() { return internal::QuitFn{}; }

Cmd Batch(std::vector<Cmd> cmds) {
  auto valid = dropEmpty(std::move(cmds));
  if (valid.empty()) return nullptr;
  // A single command is returned itself, sparing the loop a BatchMsg round trip.
  if (valid.size() == 1) return std::move(valid.front());
  return [valid = std::move(valid)]() -> Msg { return BatchMsg{valid}; };
}

Cmd Sequence(std::vector<Cmd> cmds) {
  auto valid = dropEmpty(std::move(cmds));
  if (valid.empty()) return nullptr;
  // Even one command stays wrapped, so it still goes through the sequence path rather than being
  // dispatched as a Tick or Quit.
  return [valid = std::move(valid)]() -> Msg { return SequenceMsg{valid}; };
}

Cmd Tick(rt::Duration d, std::function<Msg(TimePoint)> fn) { return internal::TickFn{d, std::move(fn)}; }

rt::Context CmdContext() { return tCmdContext; }

namespace internal {
Msg QuitFn::operator()() const { return Quit(); }

Msg TickFn::operator()() const {
  if (CmdContext().WaitFor(d)) return None();
  return fn ? fn(std::chrono::system_clock::now()) : None();
}

// Keeps the previous context so that scopes nest and the destructor puts it back.
CmdContextScope::CmdContextScope(rt::Context ctx) : prev_(std::exchange(tCmdContext, std::move(ctx))) {}
CmdContextScope::~CmdContextScope() { tCmdContext = std::move(prev_); }
}  // namespace internal

}  // namespace tea
