/*
 * Runs a model's Init, Update and View loop on a terminal. Run picks the terminal descriptors,
 * sets up the session, and starts an input thread that turns bytes and wake-pipe events into
 * messages in a shared Inbox. runLoop takes messages one at a time, sends returned commands to the
 * command pool or timer queue, and flushes the renderer at most once per frame interval. Ending a
 * run cancels the context, closes the inbox so late results are dropped, writes 'q' to wake and
 * stop the input thread, joins it and restores the terminal.
 */
#include "tea/program.hpp"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <exception>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <fmt/format.h>

#include "tea/commands_internal.hpp"
#include "tea/workers_internal.hpp"

namespace tea {

// Run wraps these with Error::Wrapping, so callers can match the kind of failure while the text
// carries the detail.
const rt::Error ErrNoTerminal("tea: no terminal");
const rt::Error ErrPanic("tea: panic");
const rt::Error ErrTerminated("tea: terminated by a signal");
const rt::Error ErrRunning("tea: a program is already running");

namespace {

using Clock = std::chrono::steady_clock;

// Loop-internal messages.
struct repaintMsg {};
struct terminateMsg {
  int sig;
};
struct inputErrorMsg {
  rt::Error err;
};
struct panicMsg {
  std::string what;
};

std::string_view signalName(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

// Must be called only inside a catch handler: the bare throw rethrows the exception being handled,
// and with none active it calls std::terminate.
std::string currentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

// The loop's queue. It outlives the run (commands hold it), and once closed
// every post is dropped: late results never reach a model that has stopped.
struct internal::Inbox {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Msg> q;
  bool closed = false;

  // Returns false once closed, which lets a running sequence stop. front is used for the first
  // size message so it comes ahead of anything Send queued before Run.
  bool Post(Msg m, bool front = false) {
    std::lock_guard lk(mu);
    if (closed) return false;
    if (front) {
      q.push_front(std::move(m));
    } else {
      q.push_back(std::move(m));
    }
    cv.notify_one();
    return true;
  }

  // Gives nullopt when the deadline passes with nothing queued, or when closed; the loop then goes
  // round again to flush.
  std::optional<Msg> Wait(std::optional<Clock::time_point> deadline) {
    std::unique_lock lk(mu);
    if (deadline) {
      cv.wait_until(lk, *deadline, [&] { return !q.empty() || closed; });
    } else {
      cv.wait(lk, [&] { return !q.empty() || closed; });
    }
    if (q.empty()) return std::nullopt;
    Msg m = std::move(q.front());
    q.pop_front();
    return m;
  }

  // Pending messages are discarded, and every waiter is woken.
  void Close() {
    std::lock_guard lk(mu);
    closed = true;
    q.clear();
    cv.notify_all();
  }

  bool Closed() {
    std::lock_guard lk(mu);
    return closed;
  }
};

namespace {

using InboxPtr = std::shared_ptr<internal::Inbox>;

// An exception thrown by a command becomes a panicMsg, which ends the run with ErrPanic instead of
// killing a pool thread.
Msg runGuarded(const Cmd& cmd) {
  try {
    return cmd();
  } catch (...) {
    return panicMsg{currentExceptionText()};
  }
}

// Commands run on the process's command pool: a command may block for as
// long as it likes (waiting on a queue, say) and the program never waits for
// it; the pool starts another thread rather than queue behind it. Commands
// cannot be cancelled (they can watch CmdContext); what they return after the
// run ended is dropped by the closed inbox.
void spawn(const InboxPtr& inbox, const rt::Context& ctx, Cmd cmd) {
  // The inbox is held by shared_ptr, so a command that finishes after Run returned still has a
  // valid, closed inbox to post into.
  internal::CommandPool().Submit([inbox, ctx, cmd = std::move(cmd)] {
    internal::CmdContextScope scope(ctx);
    Msg m = runGuarded(cmd);
    if (m.has_value()) inbox->Post(std::move(m));
  });
}

void spawnSequence(const InboxPtr& inbox, const rt::Context& ctx, std::vector<Cmd> cmds) {
  internal::CommandPool().Submit([inbox, ctx, cmds = std::move(cmds)] {
    internal::CmdContextScope scope(ctx);
    for (const auto& c : cmds) {
      // Stops between commands once the run has ended, and stops when a post is refused because
      // the inbox is closed.
      if (ctx.Done()) return;
      Msg m = runGuarded(c);
      if (m.has_value() && !inbox->Post(std::move(m))) return;
    }
  });
}

// A tick waits on the timer queue; at its time it makes its message there
// (unless the run has ended meanwhile).
void schedule(const InboxPtr& inbox, const rt::Context& ctx, const internal::TickFn& tick) {
  // Measured on the steady clock, so wall-clock changes do not move the tick.
  const auto at = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(tick.d);
  internal::Timers().At(at, [inbox, ctx, fn = tick.fn] {
    if (ctx.Done() || !fn) return;
    Msg m;
    try {
      m = fn(std::chrono::system_clock::now());
    } catch (...) {
      m = panicMsg{currentExceptionText()};
    }
    if (m.has_value()) inbox->Post(std::move(m));
  });
}

// Reads input until told to stop: key, mouse and paste messages from the
// decoder, and the signal events that arrive as bytes on the wake pipe.
void readInput(int in_fd, int wake_fd, const InboxPtr& inbox, term::DecoderOptions dopts,
               const std::function<term::Size()>& sizeNow) {
  term::InputDecoder decoder(dopts);
  auto last_input = Clock::now();
  bool input_open = in_fd >= 0;
  auto post = [&](std::vector<term::InputMsg> msgs) {
    for (auto& m : msgs) std::visit([&](auto&& v) { inbox->Post(std::move(v)); }, std::move(m));
  };
  while (true) {
    // poll ignores a negative descriptor, so input that has ended or failed is no longer watched
    // while the wake pipe still is.
    struct pollfd fds[2] = {{wake_fd, POLLIN, 0}, {input_open ? in_fd : -1, POLLIN, 0}};
    int timeout = -1;
    if (auto t = decoder.Timeout()) {
      // Example: a 50 ms decoder timeout with 20 ms since the last input leaves 30, so poll waits
      // 31 ms. The +1 keeps poll from waking just before the deadline, and an overdue deadline
      // clamps to 0, giving 1 ms.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(last_input + *t - Clock::now());
      timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()) + 1);
    }
    int n = ::poll(fds, 2, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      inbox->Post(inputErrorMsg{rt::Errorf("tea: wait for input: {}", std::strerror(errno))});
      return;
    }
    if (n == 0) {
      post(decoder.Idle(Clock::now() - last_input));
      continue;
    }
    if (fds[0].revents & POLLIN) {
      char buf[64];
      ssize_t r = ::read(wake_fd, buf, sizeof buf);
      for (ssize_t i = 0; i < r; ++i) {
        switch (buf[i]) {
          // Returns at once; any later bytes in the same read are dropped.
          case 'q': return;
          case 'w': inbox->Post(WindowSizeMsg{sizeNow().width, sizeNow().height}); break;
          // A repaint request is followed by the current size, so the renderer repaints before
          // Update sees the size.
          case 'c':
            inbox->Post(repaintMsg{});
            inbox->Post(WindowSizeMsg{sizeNow().width, sizeNow().height});
            break;
          case 't': {
            int sig = term::Session::TakeTerminationSignal();
            if (sig != 0) inbox->Post(terminateMsg{sig});
            break;
          }
          default: break;
        }
      }
    }
    // POLLHUP and POLLERR also lead to a read, so end of input or an error is noticed instead of
    // poll spinning.
    if (input_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[4096];
      ssize_t r = ::read(in_fd, buf, sizeof buf);
      if (r > 0) {
        last_input = Clock::now();
        post(decoder.Feed(std::string_view(buf, static_cast<std::size_t>(r))));
      } else if (r == 0) {
        // End of input (a pipe in tests): stop reading; the program runs on.
        post(decoder.Idle(std::chrono::hours(1)));
        input_open = false;
      } else if (errno != EINTR && errno != EAGAIN) {
        inbox->Post(inputErrorMsg{rt::Errorf("tea: read input: {}", std::strerror(errno))});
        input_open = false;
      }
    }
  }
}

}  // namespace

// The inbox exists from construction, so messages sent before Run are queued for the first run.
Program::Program(Model& model, Options opts) : model_(model), opts_(opts), inbox_(std::make_shared<Inbox>()) {}

Program::~Program() = default;

// Copies the pointer under the lock and posts outside it. Between runs the inbox is closed, so
// such sends are dropped.
void Program::Send(Msg msg) {
  std::shared_ptr<Inbox> inbox;
  {
    std::lock_guard lk(mu_);
    inbox = inbox_;
  }
  inbox->Post(std::move(msg));
}

void Program::Quit() { Send(QuitMsg{}); }

rt::Status Program::Run() {
  std::shared_ptr<Inbox> inbox;
  {
    std::lock_guard lk(mu_);
    if (running_) return rt::Fail(ErrRunning);
    running_ = true;
    // A closed inbox from an earlier run is replaced; an open one keeps messages sent before this
    // Run.
    if (inbox_->Closed()) inbox_ = std::make_shared<Inbox>();
    inbox = inbox_;
  }
  // Declared first, so it is destroyed last on every return path: it closes the inbox and clears
  // running_ after the terminal, pipe and tty are released.
  struct Finish {
    Program* p;
    std::shared_ptr<Inbox> inbox;
    ~Finish() {
      inbox->Close();
      std::lock_guard lk(p->mu_);
      p->running_ = false;
    }
  } finish{this, inbox};

  // Find the terminal.
  int opened_tty = -1;
  struct CloseTty {
    int& fd;
    ~CloseTty() {
      if (fd >= 0) ::close(fd);
    }
  } close_tty{opened_tty};
  // The descriptor the options give; else the standard one when it is a
  // terminal; else /dev/tty, opened once for both directions.
  auto terminalFd = [&](int given, int standard) -> rt::Result<int> {
    if (given >= 0) return given;
    if (term::IsTerminal(standard)) return standard;
    // Opened once and reused for output when stdout is not a terminal either.
    if (opened_tty < 0) opened_tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (opened_tty < 0) return rt::Fail(rt::Error::Wrapping(fmt::format("tea: no terminal: open /dev/tty: {}", std::strerror(errno)), ErrNoTerminal));
    return opened_tty;
  };
  const auto in = terminalFd(opts_.input_fd, STDIN_FILENO);
  if (!in) return rt::Fail(in.error());
  const int in_fd = *in;
  std::unique_ptr<term::FdWriter> fd_writer;
  term::Writer* out = opts_.output;
  if (out == nullptr) {
    const auto out_fd = terminalFd(opts_.output_fd, STDOUT_FILENO);
    if (!out_fd) return rt::Fail(out_fd.error());
    fd_writer = std::make_unique<term::FdWriter>(*out_fd);
    out = fd_writer.get();
  }
  // Uses the first descriptor, output then input, that is a terminal with a readable size;
  // otherwise opts_.size, else 80×24.
  auto sizeNow = [this, out, in_fd]() -> term::Size {
    for (int fd : {out->Fd(), in_fd}) {
      if (term::IsTerminal(fd)) {
        if (auto s = term::GetSize(fd)) return *s;
      }
    }
    return opts_.size.value_or(term::Size{80, 24});
  };

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return rt::Fail(rt::Errorf("tea: pipe: {}", std::strerror(errno)));
  ::fcntl(wake[1], F_SETFL, O_NONBLOCK);  // a signal handler must never block on it
  struct ClosePipe {
    int* fds;
    ~ClosePipe() {
      ::close(fds[0]);
      ::close(fds[1]);
    }
  } close_pipe{wake};

  rt::Status status;
  {
    term::Session session(in_fd, *out);
    if (auto st = session.EnableRawMode(); !st) return st;
    if (opts_.alt_screen) session.EnterAltScreen();
    session.HideCursor();
    if (opts_.bracketed_paste) session.EnableBracketedPaste();
    if (opts_.mouse_all_motion) session.EnableMouseAllMotion();
    if (opts_.catch_signals) {
      if (auto st = session.OwnSignals(wake[1]); !st) return rt::Fail(rt::Error::Wrapping(st.error().Text(), ErrRunning));
    }

    term::Size size = sizeNow();
    StandardRenderer standard(*out, opts_.alt_screen);
    Renderer& renderer = opts_.renderer != nullptr ? *opts_.renderer : standard;
    renderer.Start(size);
    // Put at the front, so the size is the first message Update receives.
    inbox->Post(WindowSizeMsg{size.width, size.height}, /*front=*/true);

    // Input is read only when the descriptor was given or is a terminal; otherwise -1 makes the
    // thread watch just the wake pipe.
    std::thread input(readInput, opts_.input_fd >= 0 || term::IsTerminal(in_fd) ? in_fd : -1, wake[0], inbox,
                      opts_.decoder, sizeNow);
    auto [ctx, cancel] = rt::WithCancel(rt::Context::Background());
    status = runLoop(inbox, renderer, ctx);
    // Cancelling before closing lets commands watching CmdContext, and pending ticks, see the run
    // as done.
    cancel();
    inbox->Close();
    char q = 'q';
    while (::write(wake[1], &q, 1) < 0 && errno == EAGAIN) std::this_thread::yield();
    input.join();
    session.Restore();
  }
  return status;
}

rt::Status Program::runLoop(const std::shared_ptr<Inbox>& inbox, Renderer& renderer, const rt::Context& ctx) {
  bool quit = false;
  auto exec = [&](Cmd c) {
    if (!c) return;
    // Recognises the stored callable's type, so a QuitCmd alone or inside a Batch ends the loop
    // without a thread. Inside a Sequence it runs as a command and returns QuitMsg instead.
    if (c.target<internal::QuitFn>() != nullptr) {
      quit = true;  // no need for a thread to say so
      return;
    }
    if (const auto* t = c.target<internal::TickFn>()) {
      schedule(inbox, ctx, *t);
      return;
    }
    spawn(inbox, ctx, std::move(c));
  };
  auto panic = [](std::string_view where) {
    return rt::Fail(rt::Error::Wrapping(fmt::format("tea: panic in {}: {}", where, currentExceptionText()), ErrPanic));
  };

  // Records which model call was running, so a panic names Init, Update or View.
  const char* stage = "Init";
  try {
    exec(model_.Init());
    stage = "View";
    renderer.Write(model_.View());
  } catch (...) {
    return panic(stage);
  }
  // Starts dirty with next_flush at the present time, so the first View is flushed immediately.
  bool dirty = true;
  auto next_flush = Clock::now();
  while (!quit) {
    auto now = Clock::now();
    // Throttles output: with a 16 ms interval and messages every millisecond, the renderer is
    // flushed about once per 16 ms, not once per message.
    if (dirty && now >= next_flush) {
      renderer.Flush();
      dirty = false;
      next_flush = now + opts_.frame_interval;
    }
    // Waits only until the next flush when there is unflushed output; otherwise it waits for a
    // message indefinitely.
    auto m = inbox->Wait(dirty ? std::optional(next_flush) : std::nullopt);
    if (!m) continue;

    // QuitMsg ends the loop before Update, so the model never receives it, and renderer.Stop runs
    // below.
    if (MsgAs<QuitMsg>(*m)) break;
    if (auto* b = MsgAs<BatchMsg>(*m)) {
      for (const auto& c : b->cmds) exec(c);
      continue;
    }
    if (auto* s = MsgAs<SequenceMsg>(*m)) {
      spawnSequence(inbox, ctx, s->cmds);
      continue;
    }
    if (MsgAs<repaintMsg>(*m)) {
      renderer.Repaint();
      dirty = true;
      continue;
    }
    // Terminate, input-error and panic messages return from the loop at once, without calling
    // renderer.Stop.
    if (auto* t = MsgAs<terminateMsg>(*m)) {
      return rt::Fail(rt::Error::Wrapping(fmt::format("tea: terminated by {}", signalName(t->sig)), ErrTerminated));
    }
    if (auto* e = MsgAs<inputErrorMsg>(*m)) return rt::Fail(e->err);
    if (auto* p = MsgAs<panicMsg>(*m)) {
      return rt::Fail(rt::Error::Wrapping(fmt::format("tea: panic in a command: {}", p->what), ErrPanic));
    }
    // The renderer takes the new size before Update and View see it, so the next frame is drawn at
    // that size.
    if (auto* ws = MsgAs<WindowSizeMsg>(*m)) renderer.Resize(term::Size{ws->width, ws->height});

    try {
      stage = "Update";
      // Only messages not consumed above reach Update, and every one is followed by a fresh View.
      exec(model_.Update(*m));
      stage = "View";
      renderer.Write(model_.View());
    } catch (...) {
      return panic(stage);
    }
    dirty = true;
  }
  renderer.Stop();
  return {};
}

}  // namespace tea
