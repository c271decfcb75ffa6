#pragma once
// The messages and commands of the program loop. A message is any value; the
// model's Update tells them apart with MsgAs<T>. A command is a function run
// on a background thread that yields one message (or none: an empty Msg).

#include <any>
#include <functional>

#include "term/key.hpp"

namespace tea {

using Msg = std::any;

/// A function run on a background thread of the program's pool; its result
/// (unless empty) is delivered to Update. An empty Cmd does nothing. A command must capture
/// copies, never references into the model: it runs while the model changes.
using Cmd = std::function<Msg()>;

/// The message a command returns when it has nothing to report.
inline Msg None() { return Msg{}; }

/// The message as T when it holds a T, else null.
template <class T>
const T* MsgAs(const Msg& m) {
  return std::any_cast<T>(&m);
}

using KeyType = term::KeyType;
using KeyMsg = term::KeyMsg;
using MouseMsg = term::MouseMsg;
using MouseButton = term::MouseButton;
using MouseAction = term::MouseAction;
/// Input the decoder could not read; delivered to Update like any message.
using UnknownInputMsg = term::UnknownInputMsg;
using term::IsSpace;
using term::KeyFromString;

/// The window size in cells: sent once at start and after every resize.
struct WindowSizeMsg {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSizeMsg&, const WindowSizeMsg&) = default;
};

}  // namespace tea
