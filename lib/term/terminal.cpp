/*
 * Applies terminal mode changes through Session's undo stack and keeps a flat copy of that stack
 * where signal handlers can reach it. Once OwnSignals has claimed the process-wide handlers, each
 * byte or termios change calls publish. publish copies the restore and re-apply bytes and both
 * termios values into the idle one of two global slots, then switches gActive to it. Handlers read
 * only that slot and a few atomics: resize and continue send a wake byte, a stop restores the
 * terminal and then stops, and termination is reported once before a later one restores and kills.
 * Restore hands the signals back before unwinding the stack.
 */
#include "term/terminal.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/ioctl.h>
#include <unistd.h>

#include <fmt/format.h>

namespace term {

namespace {

// What a signal handler needs to restore or re-apply the terminal, as plain
// data. Two slots: a session fills the idle one and then switches the index,
// so a handler never reads a slot that is being written.
struct SignalSlot {
  int out_fd = -1;
  int tty_fd = -1;
  bool has_termios = false;
  struct termios saved {};
  struct termios raw {};
  // Fixed buffers, so a handler never allocates; publish cuts longer byte strings at 1024.
  char restore[1024];
  std::size_t restore_len = 0;
  char reapply[1024];
  std::size_t reapply_len = 0;
};

// gActive is -1 while no session owns the signals, and handlers then leave the terminal alone.
SignalSlot gSlots[2];
std::atomic<int> gActive{-1};
std::atomic<int> gWakeFd{-1};
// Claimed by compare-and-swap in OwnSignals, so a second session gets an error instead of
// overwriting the slots.
std::atomic<Session*> gOwner{nullptr};
// Set by signal handlers, which may run on any thread, and read on others:
// lock-free atomics, which are also safe to use in a handler.
std::atomic<int> gTermPending{0};
// Set only by the stop handler and consumed by the continue handler, so a SIGCONT without an
// earlier stop from here re-applies nothing.
std::atomic<int> gSuspended{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kSignals[] = {SIGWINCH, SIGTERM, SIGINT, SIGHUP, SIGTSTP, SIGCONT};
// Previous dispositions, indexed in step with kSignals, put back by Restore.
struct sigaction gPrev[std::size(kSignals)];

// Retries EINTR and short writes; any other error drops the rest silently, since a handler has
// nowhere to report it.
void writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void wake(char c) {
  int fd = gWakeFd.load();
  if (fd >= 0) {
    ssize_t r = ::write(fd, &c, 1);
    (void)r;  // a full pipe already holds a wake-up
  }
}

// Async-signal-safe: write() and tcsetattr() only.
void restoreNow() {
  // Writes the undo bytes before resetting termios; reapplyNow uses the opposite order, raw modes
  // first and then the apply bytes.
  int i = gActive.load();
  if (i < 0) return;
  const SignalSlot& s = gSlots[i];
  if (s.out_fd >= 0) writeAll(s.out_fd, s.restore, s.restore_len);
  if (s.has_termios) ::tcsetattr(s.tty_fd, TCSANOW, &s.saved);
}

void reapplyNow() {
  int i = gActive.load();
  if (i < 0) return;
  const SignalSlot& s = gSlots[i];
  if (s.has_termios) ::tcsetattr(s.tty_fd, TCSANOW, &s.raw);
  if (s.out_fd >= 0) writeAll(s.out_fd, s.reapply, s.reapply_len);
}

// With SA_RESTART, reads and writes that the handler interrupts resume instead of failing with
// EINTR.
void install(int sig, void (*fn)(int), struct sigaction* prev) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(sig, &sa, prev);
}

void onWinch(int) {
  // Every handler saves and restores errno because its write may change it under the interrupted
  // code.
  int saved = errno;
  wake('w');
  errno = saved;
}

void onTerm(int sig) {
  int saved = errno;
  // gTermPending stays set until TakeTerminationSignal clears it, so a second signal that arrives
  // before the owner takes the first one goes down this path.
  if (gWakeFd.load() < 0 || gTermPending.load() != 0) {
    // Nobody to end cleanly, or the clean end is stuck: restore and die.
    restoreNow();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    errno = saved;
    return;
  }
  // The signal is stored before the wake byte, so whoever reads 't' finds the number.
  gTermPending.store(sig);
  wake('t');
  errno = saved;
}

void onCont(int);

void onTstp(int) {
  int saved = errno;
  restoreNow();
  gSuspended.store(1);
  // With the default action back, the raised signal stops the process as
  // soon as this handler returns; SIGCONT re-applies the terminal.
  ::signal(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  errno = saved;
}

void onCont(int) {
  int saved = errno;
  // exchange clears the flag, so the terminal is re-applied once per stop. SIGTSTP's handler is
  // reinstalled here because onTstp left the default action in place.
  if (gSuspended.exchange(0) != 0) {
    reapplyNow();
    install(SIGTSTP, onTstp, nullptr);
  }
  wake('c');
  errno = saved;
}

// SIGTERM, SIGINT and SIGHUP all take the default branch and share onTerm.
void (*handlerFor(int sig))(int) {
  switch (sig) {
    case SIGWINCH: return onWinch;
    case SIGTSTP: return onTstp;
    case SIGCONT: return onCont;
    default: return onTerm;
  }
}

}  // namespace

bool IsTerminal(int fd) { return fd >= 0 && ::isatty(fd) == 1; }

rt::Result<Size> GetSize(int fd) {
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) {
    return rt::Fail(rt::Errorf("term: window size: {}", std::strerror(errno)));
  }
  // A size of zero in either dimension is treated as a failure and not returned.
  if (ws.ws_col == 0 || ws.ws_row == 0) return rt::Fail("term: window size: the terminal reports 0x0");
  return Size{ws.ws_col, ws.ws_row};
}

void FdWriter::Write(std::string_view bytes) { writeAll(fd_, bytes.data(), bytes.size()); }

Session::Session(int tty_fd, Writer& out) : tty_fd_(tty_fd), out_(out) {}

Session::~Session() { Restore(); }

// When tty_fd_ is not a terminal this succeeds without changing anything or pushing an entry, so
// Restore has no termios to reset.
rt::Status Session::EnableRawMode() {
  if (!IsTerminal(tty_fd_)) return {};
  struct termios t {};
  if (::tcgetattr(tty_fd_, &t) != 0) return rt::Fail(rt::Errorf("term: read terminal modes: {}", std::strerror(errno)));
  saved_ = t;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(tty_fd_, TCSANOW, &t) != 0) {
    return rt::Fail(rt::Errorf("term: enter raw mode: {}", std::strerror(errno)));
  }
  // raw_ is kept so the continue handler can set the same modes again.
  raw_ = t;
  have_termios_ = true;
  // This entry carries empty apply and undo strings, so RestoreBytes and ReapplyBytes add nothing
  // for it.
  stack_.push_back(Change{.termios = true});
  publish();
  return {};
}

void Session::Push(std::string_view apply, std::string_view undo) {
  out_.Write(apply);
  stack_.push_back(Change{.apply = std::string(apply), .undo = std::string(undo)});
  publish();
}

// Does not publish, because a callback has no bytes and the signal snapshot has nothing to gain.
void Session::PushCallback(std::function<void()> undo) { stack_.push_back(Change{.callback = std::move(undo)}); }

void Session::EnterAltScreen() { Push(seq::kAltScreenOn, seq::kAltScreenOff); }
void Session::EnableMouseAllMotion() { Push(seq::kMouseAllMotionOn, seq::kMouseAllMotionOff); }
void Session::EnableBracketedPaste() { Push(seq::kBracketedPasteOn, seq::kBracketedPasteOff); }
void Session::HideCursor() { Push(seq::kHideCursor, seq::kShowCursor); }

void Session::Restore() {
  if (owns_signals_) {
    // Hand the signals back first, so no handler replays a stack that is
    // being unwound.
    gActive.store(-1);
    gWakeFd.store(-1);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &gPrev[i], nullptr);
    gOwner.store(nullptr);
    owns_signals_ = false;
  }
  std::string pending;
  auto flush = [&] {
    if (!pending.empty()) out_.Write(pending);
    pending.clear();
  };
  // Consecutive undo strings are batched into one write and flushed before each termios reset or
  // callback, which keeps stack order. With [raw, alt screen, mouse] it writes mouse-off and
  // alt-screen-off together, then resets termios.
  while (!stack_.empty()) {
    Change c = std::move(stack_.back());
    stack_.pop_back();
    if (c.termios) {
      flush();
      ::tcsetattr(tty_fd_, TCSANOW, &saved_);
    } else if (c.callback) {
      flush();
      c.callback();
    } else {
      pending += c.undo;
    }
  }
  flush();
  // A second call finds an empty stack and no signals owned, so it writes nothing.
  have_termios_ = false;
}

rt::Status Session::OwnSignals(int wake_fd) {
  Session* expected = nullptr;
  // The same session calling again succeeds without reinstalling handlers, so gPrev keeps the
  // first dispositions.
  if (!gOwner.compare_exchange_strong(expected, this)) {
    if (expected == this) return {};
    return rt::Fail("term: another terminal session owns the signals");
  }
  owns_signals_ = true;
  gTermPending.store(0);
  gSuspended.store(0);
  gWakeFd.store(wake_fd);
  // Publishing before the handlers are installed means the first signal already finds this
  // session's state.
  publish();
  for (std::size_t i = 0; i < std::size(kSignals); ++i) install(kSignals[i], handlerFor(kSignals[i]), &gPrev[i]);
  return {};
}

// exchange reads and clears in one step, so each reported signal is taken once.
int Session::TakeTerminationSignal() { return gTermPending.exchange(0); }

std::string Session::RestoreBytes() const {
  std::string s;
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) s += it->undo;
  return s;
}

std::string Session::ReapplyBytes() const {
  std::string s;
  for (const auto& c : stack_) s += c.apply;
  return s;
}

void Session::publish() {
  if (!owns_signals_) return;
  // Fills whichever slot is not active: from -1 or 1 it writes slot 0, and from 0 it writes slot
  // 1. gActive switches only after the copy is complete.
  int next = gActive.load() == 0 ? 1 : 0;
  SignalSlot& s = gSlots[next];
  s.out_fd = out_.Fd();
  s.tty_fd = tty_fd_;
  s.has_termios = have_termios_;
  s.saved = saved_;
  s.raw = raw_;
  std::string r = RestoreBytes(), a = ReapplyBytes();
  s.restore_len = std::min(r.size(), sizeof s.restore);
  std::memcpy(s.restore, r.data(), s.restore_len);
  s.reapply_len = std::min(a.size(), sizeof s.reapply);
  std::memcpy(s.reapply, a.data(), s.reapply_len);
  gActive.store(next);
}

}  // namespace term
