/*
 * Decides whether text goes through a pager program and runs it. Resolve picks the command from a
 * flag and two environment variables. shouldPageLines compares a line count with the terminal
 * height. Write then does one of two things: it spawns the command with a pipe as its standard
 * input and the target descriptor as its standard output, feeding the Producer's pieces into the
 * pipe, or it writes those pieces straight to the descriptor. The producer is called once on
 * either path, because a failed spawn returns before feeding starts.
 */
#include "internal/pager/pager.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rt/strconv.hpp"

extern char** environ;

namespace pager {
namespace {

bool isBlank(std::string_view s) { return rt::TrimSpace(s).empty(); }

// Splits at runs of ASCII white space, with no quoting. "p  -F\t-X" gives three arguments, and an
// empty or all-space string gives none.
std::vector<std::string> fields(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (i < s.size()) {
    while (i < s.size() && space(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !space(s[i])) ++i;
    if (i > start) out.emplace_back(s.substr(start, i - start));
  }
  return out;
}

// Returns 0 when the ioctl fails, and shouldPageLines treats a height of 0 as no paging.
int terminalHeight(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_row;
}

rt::Status writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return rt::Fail(rt::Errorf("write: {}", std::strerror(errno)));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Feeds the text to the pager's pipe. A pager that quits early (the user
// pressed q) closes the pipe: that is not an error, and the SIGPIPE it
// raises must not end this process, so it is blocked for the writes and
// discarded afterwards; the rest of the text is dropped.
void feed(int pipeFd, const Producer& produce) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  // broken marks an EPIPE from a closed pager. failed marks any error: after it, every later piece
  // is skipped but the producer still runs.
  bool broken = false, failed = false;
  produce([&](std::string_view text) {
    while (!text.empty() && !failed) {
      ssize_t n = ::write(pipeFd, text.data(), text.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        broken = errno == EPIPE;
        failed = true;
        break;
      }
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  });
  ::close(pipeFd);
  // Because SIGPIPE is blocked, the EPIPE write leaves a SIGPIPE pending. It is taken here with a
  // zero timeout so that restoring the mask cannot deliver it. If the caller already had SIGPIPE
  // blocked, its pending state is left as the caller had it.
  if (broken && !sigismember(&old, SIGPIPE)) {
    timespec zero{0, 0};
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Runs the pager with the text on its standard input. Returns false when it
// could not be started, so the caller writes the text itself.
bool runPager(const std::string& command, int fd, const Producer& produce) {
  std::vector<std::string> args = fields(command);
  if (args.empty()) return false;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  // Close-on-exec keeps the write end out of the pager, so the pager sees end of input once feed
  // closes it. The dup2 onto standard input gives the pager a copy of the read end without the
  // flag.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
  if (fd != STDOUT_FILENO) posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
  pid_t pid = 0;
  // posix_spawnp reports a failed exec (no such program, not executable) as
  // its result, before anything was read from the pipe.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent's read end is closed so that, once the pager exits, no reader is left and writes
  // fail with EPIPE instead of blocking.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[0]);
  if (rc != 0) {
    ::close(pipeFds[1]);
    return false;
  }
  // This is reached only after a successful spawn, so the caller's direct-write fallback never
  // repeats text.
  feed(pipeFds[1], produce);
  int status = 0;
  // The call waits for the pager to end before Write returns; the pager's exit status is not
  // looked at.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

Producer whole(std::string_view text) {
  return [text](const std::function<void(std::string_view)>& sink) { sink(text); };
}

}  // namespace

Config Resolve(bool noPager, const LookupEnv& lookupEnv) {
  if (noPager) return Config{.Disabled = true, .Command = ""};
  // A set QV_PAGER wins over PAGER even when it is blank. For example, QV_PAGER="  " with
  // PAGER=more turns paging off.
  if (std::optional<std::string> v = lookupEnv("QV_PAGER")) {
    if (isBlank(*v)) return Config{.Disabled = true, .Command = ""};
    return Config{.Disabled = false, .Command = *v};
  }
  // A blank PAGER is skipped instead, so PAGER=" " falls through to the default.
  if (std::optional<std::string> v = lookupEnv("PAGER"); v && !isBlank(*v)) {
    return Config{.Disabled = false, .Command = *v};
  }
  return Config{.Disabled = false, .Command = std::string(kDefaultCommand)};
}

std::size_t lineCount(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  // "a\nb" has one newline plus the unterminated last line, so it counts 2; "a\n" counts 1.
  if (!text.empty() && text.back() != '\n') ++n;
  return n;
}

bool Config::shouldPage(bool isTerminal, int height, std::string_view text) const {
  return shouldPageLines(isTerminal, height, lineCount(text));
}

bool Config::shouldPageLines(bool isTerminal, int height, std::size_t lines) const {
  if (Disabled || isBlank(Command)) return false;
  if (!isTerminal || height <= 0) return false;
  // The terminal is paged only when the text is taller than it: height 3 pages 4 lines but not 3.
  return static_cast<std::size_t>(height) < lines;
}

bool Config::shouldPage(int fd, std::string_view text) const { return shouldPageLines(fd, lineCount(text)); }

bool Config::shouldPageLines(int fd, std::size_t lines) const {
  if (Disabled || isBlank(Command)) return false;
  bool tty = isatty(fd) == 1;
  return shouldPageLines(tty, tty ? terminalHeight(fd) : 0, lines);
}

rt::Status Config::Write(int fd, std::string_view text) const { return Write(fd, lineCount(text), whole(text)); }

rt::Status Config::Write(std::FILE* out, std::string_view text) const {
  return Write(out, lineCount(text), whole(text));
}

rt::Status Config::Write(int fd, std::size_t lines, const Producer& produce) const {
  if (shouldPageLines(fd, lines) && runPager(Command, fd, produce)) return {};
  rt::Status st;
  produce([&](std::string_view text) {
    // After the first failure st stays failed, and the remaining pieces are dropped.
    if (st) st = writeAll(fd, text);
  });
  return st;
}

rt::Status Config::Write(std::FILE* out, std::size_t lines, const Producer& produce) const {
  // Flushing first puts what the FILE already buffered ahead of the bytes written to its
  // descriptor.
  if (std::fflush(out) != 0) return rt::Fail(rt::Errorf("write: {}", std::strerror(errno)));
  return Write(fileno(out), lines, produce);
}

std::optional<std::string> ProcessEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

}  // namespace pager
