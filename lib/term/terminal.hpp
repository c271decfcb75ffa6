#pragma once
// The terminal itself: tty checks, window size, and a session that changes
// terminal modes through an undo stack so they are always put back.
//
// Every change (raw mode, alternate screen, mouse reporting, bracketed paste,
// hidden cursor) pushes its undo when applied. Restore pops them in reverse:
// on normal exit, on error and from the destructor during an exception. A
// copy of the stack is kept as plain bytes and a termios value so that signal
// handlers can restore the terminal with write() and tcsetattr() alone.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <termios.h>

#include "rt/error.hpp"

namespace term {

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

bool IsTerminal(int fd);

/// The window size of the terminal on fd.
rt::Result<Size> GetSize(int fd);

/// Where terminal output goes. Fd() is the descriptor signal handlers write
/// to when they must restore the terminal (-1 when there is none, as for a
/// capture in tests).
class Writer {
 public:
  virtual ~Writer() = default;
  virtual void Write(std::string_view bytes) = 0;
  virtual int Fd() const { return -1; }
};

/// Writes everything to a file descriptor, retrying short writes and EINTR.
class FdWriter : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  void Write(std::string_view bytes) override;
  int Fd() const override { return fd_; }

 private:
  int fd_;
};

/// The escape sequences behind each mode.
namespace seq {
inline constexpr std::string_view kAltScreenOn = "\x1b[?1049h";
inline constexpr std::string_view kAltScreenOff = "\x1b[?1049l";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kBracketedPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kBracketedPasteOff = "\x1b[?2004l";
// Any-event tracking (1003) reports presses, releases, wheel and motion with
// or without a button; SGR encoding (1006) has no 223-column limit and tells
// which button was released.
inline constexpr std::string_view kMouseAllMotionOn = "\x1b[?1003h\x1b[?1006h";
inline constexpr std::string_view kMouseAllMotionOff = "\x1b[?1006l\x1b[?1003l";
}  // namespace seq

/// One terminal session's changes, undone in reverse order.
class Session {
 public:
  /// `tty_fd` is where termios changes apply (raw mode is skipped when it is
  /// not a terminal); escape sequences go to `out`, which must outlive the
  /// session.
  Session(int tty_fd, Writer& out);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Raw mode: no echo, no line editing, no signals from keys (ctrl+c and
  /// ctrl+z arrive as keys), no output processing.
  rt::Status EnableRawMode();
  void EnterAltScreen();
  void EnableMouseAllMotion();
  void EnableBracketedPaste();
  void HideCursor();
  /// A change of one's own: `apply` is written now, `undo` on restore.
  void Push(std::string_view apply, std::string_view undo);
  /// Runs `undo` on restore (normal path only; not replayed by signals).
  void PushCallback(std::function<void()> undo);

  /// Undoes every change in reverse order. Idempotent.
  void Restore();

  /// Makes this session the one the signal handlers restore and re-apply
  /// (after a stop and continue), and installs handlers for SIGWINCH,
  /// SIGTERM, SIGINT, SIGHUP, SIGTSTP and SIGCONT; the previous handlers come
  /// back on Restore. `wake_fd` receives one byte per event: 'w' after a
  /// resize, 'c' after a continue, 't' for a termination request. The first
  /// termination signal is only reported, so the program can end cleanly;
  /// a second one (or one with no wake_fd) restores the terminal and ends the
  /// process with that signal. Only one session can own the signals at once.
  rt::Status OwnSignals(int wake_fd);

  /// The last termination signal reported through wake_fd (0: none), reset
  /// by the call.
  static int TakeTerminationSignal();

  /// Bytes the signal handlers would write to restore / re-apply (for tests).
  std::string RestoreBytes() const;
  std::string ReapplyBytes() const;

 private:
  struct Change {
    std::string apply, undo;
    bool termios = false;
    std::function<void()> callback;
  };
  void publish();

  int tty_fd_;
  Writer& out_;
  std::vector<Change> stack_;
  bool have_termios_ = false;
  struct termios saved_ {};
  struct termios raw_ {};
  bool owns_signals_ = false;
};

}  // namespace term
