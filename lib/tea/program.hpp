#pragma once
// The program: one loop thread runs the model (Init, Update, View), commands
// run on background threads and report through a thread-safe inbox, and the
// terminal is set up for the run and always put back.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "rt/error.hpp"
#include "tea/commands.hpp"
#include "tea/msg.hpp"
#include "tea/renderer.hpp"
#include "term/input_decoder.hpp"
#include "term/terminal.hpp"

namespace tea {

namespace internal {
struct Inbox;
}

/// The application. Init, Update and View are called one at a time on the
/// loop thread. View may change the model (to remember layout it computed).
class Model {
 public:
  virtual ~Model() = default;
  virtual Cmd Init() = 0;
  virtual Cmd Update(const Msg& msg) = 0;
  virtual std::string View() = 0;
};

/// Run found no terminal to draw on.
extern const rt::Error ErrNoTerminal;
/// Init, Update, View or a command threw; the text says which and what.
extern const rt::Error ErrPanic;
/// The run ended because of SIGTERM, SIGINT or SIGHUP.
extern const rt::Error ErrTerminated;
/// The program (or another one in this process) is already running.
extern const rt::Error ErrRunning;

struct Options {
  /// Draw on the alternate screen, leaving the shell's screen untouched.
  bool alt_screen = false;
  /// Report all mouse events: presses, releases, wheel and plain motion.
  bool mouse_all_motion = false;
  bool bracketed_paste = true;
  /// Input: -1 means the terminal (stdin when it is one, else /dev/tty).
  /// Any other descriptor is read as it is; raw mode applies only to a tty.
  int input_fd = -1;
  /// Output: -1 means stdout when it is a terminal, else /dev/tty.
  int output_fd = -1;
  /// Output sink that overrides output_fd (tests capture into a string).
  term::Writer* output = nullptr;
  /// Frames go here instead of a standard renderer on the output.
  Renderer* renderer = nullptr;
  /// The window size when the output is not a terminal (default 80x24).
  std::optional<term::Size> size;
  /// Restore the terminal on SIGTERM/SIGINT/SIGHUP, follow SIGWINCH and
  /// handle stop/continue.
  bool catch_signals = true;
  /// Frames are painted at most this often (about 60 a second).
  std::chrono::milliseconds frame_interval{16};
  term::DecoderOptions decoder;
};

class Program {
 public:
  explicit Program(Model& model, Options opts = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  /// Runs until a QuitMsg; blocks. The terminal is restored before it
  /// returns, also on error. It can be called again once it has returned.
  rt::Status Run();

  /// Delivers a message to Update. Safe from any thread; messages sent before
  /// Run are delivered once it starts, and sending after a run has ended
  /// does nothing.
  void Send(Msg msg);
  /// Send(QuitMsg).
  void Quit();

 private:
  using Inbox = internal::Inbox;
  rt::Status runLoop(const std::shared_ptr<Inbox>& inbox, Renderer& renderer, const rt::Context& ctx);

  Model& model_;
  Options opts_;
  std::mutex mu_;
  std::shared_ptr<Inbox> inbox_;
  bool running_ = false;
};

}  // namespace tea
