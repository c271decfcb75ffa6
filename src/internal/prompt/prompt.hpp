// Questions on the terminal: choose one value from a list, type a line, or
// answer yes or no. Asked only when both standard input and standard output
// are terminals (IsInteractive); callers decide what to do otherwise.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rt/error.hpp"

namespace prompt {

/// "user aborted": the question was abandoned with ctrl+c.
extern const rt::Error ErrAborted;

/// One choice of Select: the text shown and the value returned.
struct Option {
  std::string Label;
  std::string Value;
};

/// Asks questions; each call takes the keyboard until it is answered.
class Selector {
 public:
  virtual ~Selector() = default;
  virtual rt::Result<bool> Confirm(const std::string& title, bool def) = 0;
  virtual rt::Result<std::string> Input(const std::string& title, const std::string& def) = 0;
  virtual rt::Result<std::string> Select(const std::string& title, const std::vector<Option>& options,
                                         const std::string& def) = 0;
};

/// True when standard input and then standard output are terminals.
bool IsInteractive();

/// The terminal implementation of Selector.
std::unique_ptr<Selector> New();

/// How a command asks its questions: whether it may ask at all, and a fresh
/// Selector for each question. Commands get it as a value, so a test can
/// give one that answers from a script.
struct Asker {
  std::function<bool()> Interactive = IsInteractive;
  std::function<std::unique_ptr<Selector>()> NewSelector = New;
};

}  // namespace prompt
