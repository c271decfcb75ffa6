#include "term/terminal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace term {
namespace {

using namespace std::chrono_literals;

struct Pty {
  int master = -1, slave = -1;
  Pty() {
    struct winsize ws {};
    ws.ws_col = 100;
    ws.ws_row = 30;
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  // Reads from the master side until `needle` has arrived (or 5 s pass).
  std::string readUntil(std::string_view needle) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (got.find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      struct pollfd p {master, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[512];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  bool raw() const {
    struct termios t {};
    ::tcgetattr(slave, &t);
    return (t.c_lflag & (ECHO | ICANON | ISIG)) == 0;
  }
};

const std::string kApplied = std::string(seq::kAltScreenOn) + std::string(seq::kMouseAllMotionOn) +
                             std::string(seq::kBracketedPasteOn) + std::string(seq::kHideCursor);
const std::string kUndone = std::string(seq::kShowCursor) + std::string(seq::kBracketedPasteOff) +
                            std::string(seq::kMouseAllMotionOff) + std::string(seq::kAltScreenOff);

void applyAll(Session& s) {
  ASSERT_TRUE(s.EnableRawMode().has_value());
  s.EnterAltScreen();
  s.EnableMouseAllMotion();
  s.EnableBracketedPaste();
  s.HideCursor();
}

TEST(Terminal, SizeAndTtyChecks) {
  Pty pty;
  EXPECT_TRUE(IsTerminal(pty.slave));
  auto size = GetSize(pty.slave);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(*size, (Size{100, 30}));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(IsTerminal(fds[0]));
  EXPECT_FALSE(GetSize(fds[0]).has_value());
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(Terminal, ChangesAreUndoneInReverseOrder) {
  Pty pty;
  FdWriter out(pty.slave);
  {
    Session s(pty.slave, out);
    applyAll(s);
    EXPECT_TRUE(pty.raw());
    EXPECT_EQ(pty.readUntil(kApplied), kApplied);
    s.Restore();
    EXPECT_EQ(pty.readUntil(kUndone), kUndone);
    EXPECT_FALSE(pty.raw());
    s.Restore();  // a second restore writes nothing
  }
  EXPECT_FALSE(pty.raw());
}

TEST(Terminal, ExceptionUnwindsTheSession) {
  Pty pty;
  FdWriter out(pty.slave);
  try {
    Session s(pty.slave, out);
    applyAll(s);
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(pty.raw());
  EXPECT_NE(pty.readUntil(kUndone).find(kUndone), std::string::npos);
}

// A forked child whose terminal is the pty. It never outlives the test: the
// guard kills it if a check failed before it ended.
struct Child {
  pid_t pid = -1;
  template <class F>
  explicit Child(F body) {
    pid = ::fork();
    if (pid == 0) {
      // A group of its own whose parent is in another group of the session:
      // otherwise, when the test runs in an orphaned process group (as under
      // some test runners), the kernel discards the stop signal it raises.
      ::setpgid(0, 0);
      body();
      ::_exit(0);
    }
  }
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // waitpid with a time limit; false when the child did not change state.
  bool Wait(int& status, int options = 0) {
    for (int i = 0; i < 500; ++i) {
      pid_t r = ::waitpid(pid, &status, options | WNOHANG);
      if (r == pid) {
        if (!WIFSTOPPED(status)) pid = -1;
        return true;
      }
      ::usleep(10000);
    }
    return false;
  }
};

// Children sleep in short naps rather than blocking for good, so that a
// sanitizer that defers signal handlers to its next intercepted call still
// runs them.
void nap() { ::usleep(2000); }

TEST(TerminalSignals, TerminationWithoutWakeRestoresAndDies) {
  Pty pty;
  Child child([&] {
    FdWriter out(pty.slave);
    Session s(pty.slave, out);
    applyAll(s);
    if (!s.OwnSignals(-1)) ::_exit(3);
    out.Write("ready");
    for (;;) nap();
  });
  pty.readUntil("ready");
  ASSERT_TRUE(pty.raw());
  ::kill(child.pid, SIGTERM);
  int status = 0;
  ASSERT_TRUE(child.Wait(status));
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_NE(pty.readUntil(kUndone).find(kUndone), std::string::npos);
  EXPECT_FALSE(pty.raw());
}

// A stop puts the terminal back for the shell; a continue re-applies it; the
// first termination signal is only reported so the owner ends cleanly.
TEST(TerminalSignals, SuspendResumeAndCleanTermination) {
  Pty pty;
  Child child([&] {
    int wake[2];
    if (::pipe2(wake, O_NONBLOCK) != 0) ::_exit(3);
    FdWriter out(pty.slave);
    Session s(pty.slave, out);
    applyAll(s);
    if (!s.OwnSignals(wake[1])) ::_exit(3);
    out.Write("ready");
    for (;;) {
      char c;
      if (::read(wake[0], &c, 1) != 1) {
        nap();
        continue;
      }
      if (c == 'c') out.Write("resumed");
      if (c == 't' && Session::TakeTerminationSignal() == SIGTERM) {
        s.Restore();
        ::_exit(7);
      }
    }
  });
  pty.readUntil("ready");
  ::kill(child.pid, SIGTSTP);
  int status = 0;
  ASSERT_TRUE(child.Wait(status, WUNTRACED));
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_NE(pty.readUntil(kUndone).find(kUndone), std::string::npos);
  EXPECT_FALSE(pty.raw());

  ::kill(child.pid, SIGCONT);
  std::string again = pty.readUntil("resumed");
  EXPECT_NE(again.find(kApplied), std::string::npos);
  EXPECT_TRUE(pty.raw());

  ::kill(child.pid, SIGTERM);
  ASSERT_TRUE(child.Wait(status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_FALSE(pty.raw());
}

// The stop and the continue handled on two different threads, as happens
// when the program loop and its input reader both run: the suspend flag is
// shared between them. The child ends through exit(), so that a thread
// sanitizer build fails it (exit status 66) if it saw a data race.
TEST(TerminalSignals, StopAndContinueOnDifferentThreads) {
  Pty pty;
  Child child([&] {
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGTSTP);
    sigaddset(&both, SIGCONT);
    ::pthread_sigmask(SIG_BLOCK, &both, nullptr);  // threads start with these blocked
    int wake[2];
    if (::pipe2(wake, O_NONBLOCK) != 0) ::_exit(3);
    FdWriter out(pty.slave);
    Session s(pty.slave, out);
    applyAll(s);
    if (!s.OwnSignals(wake[1])) ::_exit(3);
    auto takes = [](int sig) {
      return std::thread([sig] {
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        for (;;) nap();
      });
    };
    takes(SIGTSTP).detach();
    takes(SIGCONT).detach();
    out.Write("ready");
    for (;;) {
      char c;
      if (::read(wake[0], &c, 1) != 1) {
        nap();
        continue;
      }
      if (c == 'c') out.Write("resumed");
      if (c == 't' && Session::TakeTerminationSignal() == SIGTERM) {
        s.Restore();
        std::exit(7);
      }
    }
  });
  pty.readUntil("ready");
  ::kill(child.pid, SIGTSTP);
  int status = 0;
  ASSERT_TRUE(child.Wait(status, WUNTRACED));
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_FALSE(pty.raw());
  ::kill(child.pid, SIGCONT);
  EXPECT_NE(pty.readUntil("resumed").find(kApplied), std::string::npos);
  EXPECT_TRUE(pty.raw());
  ::kill(child.pid, SIGTERM);
  ASSERT_TRUE(child.Wait(status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
}  // namespace term
