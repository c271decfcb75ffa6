/*
 * Runs Program end to end without a real terminal. A pipe feeds input bytes, a StringWriter
 * captures the terminal setup and teardown sequences, and CaptureRenderer records frames and
 * sizes. TestModel turns each message it sees into a string in seen, so tests can compare what
 * reached Update and in what order. Each run ends through a QuitCmd returned from Update, or fails
 * with an error that is checked with Is. The tests cover input decoding, command scheduling,
 * sending from other threads, running again, exceptions, resizing, frame coalescing and the
 * one-run-at-a-time rule.
 */
#include "tea/program.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rt/chan.hpp"

namespace tea {
namespace {

using namespace std::chrono_literals;

// The mutex guards data, so Write calls from different threads never interleave their appends.
struct StringWriter : term::Writer {
  std::mutex mu;
  std::string data;
  void Write(std::string_view b) override {
    std::lock_guard lk(mu);
    data.append(b);
  }
};

// Records frames instead of drawing them.
struct CaptureRenderer : Renderer {
  std::vector<std::string> frames;
  std::vector<term::Size> sizes;
  int flushes = 0;
  std::string pending;
  void Start(term::Size s) override { sizes.push_back(s); }
  void Write(const std::string& f) override { pending = f; }
  // Every flush is counted, but a frame is recorded only when it differs from the last one
  // recorded. For example, Write("a"), Flush, Flush gives flushes 2 and frames {"a"}.
  void Flush() override {
    ++flushes;
    if (frames.empty() || frames.back() != pending) frames.push_back(pending);
  }
  void Resize(term::Size s) override { sizes.push_back(s); }
  void Repaint() override {}
  // Stop flushes, so the frame still pending when a run ends is recorded too.
  void Stop() override { Flush(); }
};

// A model built from functions, recording what Update saw.
struct TestModel : Model {
  std::function<Cmd()> init = [] { return Cmd{}; };
  std::function<Cmd(const Msg&)> update = [](const Msg&) { return Cmd{}; };
  std::vector<std::string> seen;
  Cmd Init() override { return init(); }
  // The message is recorded before update runs, so seen also holds the message that makes the
  // model quit.
  Cmd Update(const Msg& m) override {
    if (auto* k = MsgAs<KeyMsg>(m)) {
      seen.push_back(k->String());
    } else if (auto* s = MsgAs<WindowSizeMsg>(m)) {
      seen.push_back("size " + std::to_string(s->width) + "x" + std::to_string(s->height));
    } else if (auto* mm = MsgAs<MouseMsg>(m)) {
      seen.push_back("mouse " + mm->String());
    } else if (auto* str = MsgAs<std::string>(m)) {
      seen.push_back(*str);
    }
    return update(m);
  }
  // Each frame is the last recorded message, or "start" before any, which lets tests check the
  // first and last frame against seen.
  std::string View() override { return seen.empty() ? "start" : seen.back(); }
};

// Any other message gets a null Cmd, meaning no command.
Cmd quitOnCtrlC(const Msg& m) {
  if (auto* k = MsgAs<KeyMsg>(m); k && k->type == KeyType::CtrlC) return QuitCmd();
  return nullptr;
}

// The command keeps its own copy of s and returns it as a string message whenever it is run.
Cmd say(std::string s) {
  return [s] { return Msg(s); };
}

// A pipe standing in for the terminal's input.
struct Input {
  int fds[2];
  Input() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
  ~Input() {
    ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
  }
  // Asserts that a single write took the whole string.
  void Type(std::string_view s) { ASSERT_EQ(::write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size())); }
};

// The alternate screen and all-motion mouse make their on and off sequences show up in out. The
// fixed 100x40 size is what the model is told, because the pipe is not a terminal.
Options testOptions(Input& in, Renderer* r, term::Writer* out) {
  return Options{.alt_screen = true,
                 .mouse_all_motion = true,
                 .input_fd = in.fds[0],
                 .output = out,
                 .renderer = r,
                 .size = term::Size{100, 40}};
}

TEST(Program, KeysAndMouseReachUpdateAfterTheWindowSize) {
  Input in;
  CaptureRenderer r;
  StringWriter out;
  TestModel m;
  m.update = quitOnCtrlC;
  Program p(m, testOptions(in, &r, &out));
  // The bytes are a plain key, a shifted arrow, a mouse motion report, a bracketed paste, a space
  // and Ctrl+C; the Ctrl+C ends the run through quitOnCtrlC.
  in.Type("a\x1b[1;2C\x1b[<35;3;4M\x1b[200~x y\x1b[201~ \x03");
  ASSERT_TRUE(p.Run().has_value());
  // The window size reaches Update before any input, and the paste arrives as one message shown in
  // brackets.
  EXPECT_EQ(m.seen, (std::vector<std::string>{"size 100x40", "a", "shift+right", "mouse motion", "[x y]", "space",
                                              "ctrl+c"}));
  EXPECT_EQ(r.frames.front(), "start");
  EXPECT_EQ(r.frames.back(), "ctrl+c");
  // Set up in order, undone in reverse at the end.
  const std::string undo = std::string(term::seq::kMouseAllMotionOff) + std::string(term::seq::kBracketedPasteOff) +
                           std::string(term::seq::kShowCursor) + std::string(term::seq::kAltScreenOff);
  EXPECT_TRUE(out.data.starts_with(term::seq::kAltScreenOn)) << out.data;
  EXPECT_TRUE(out.data.ends_with(undo)) << out.data;
}

// A lone escape could start a longer sequence, so it only reaches Update as esc once the decoder
// stops waiting for more bytes; the run ends only if it arrives.
TEST(Program, LoneEscArrivesAfterTheWait) {
  Input in;
  CaptureRenderer r;
  TestModel m;
  m.update = [&](const Msg& msg) -> Cmd {
    if (auto* k = MsgAs<KeyMsg>(msg); k && k->type == KeyType::Esc) return QuitCmd();
    return nullptr;
  };
  StringWriter out;
  Program p(m, testOptions(in, &r, &out));
  in.Type("\x1b");
  ASSERT_TRUE(p.Run().has_value());
  EXPECT_EQ(m.seen.back(), "esc");
}

TEST(Program, CommandsBatchesSequencesAndTicks) {
  Input in;
  CaptureRenderer r;
  StringWriter out;
  TestModel m;
  // The null entry is skipped, which leaves six string messages: two from the batch, three from
  // the sequence and the tick.
  m.init = [] {
    return Batch({say("batch-1"), nullptr, say("batch-2"),
                  Sequence({say("seq-1"), say("seq-2"), say("seq-3")}),
                  Tick(5ms, [](TimePoint) { return Msg(std::string("tick")); })});
  };
  int got = 0;
  m.update = [&](const Msg& msg) -> Cmd {
    // Quitting at the sixth string means every command has reported before Run returns.
    if (MsgAs<std::string>(msg) && ++got == 6) return QuitCmd();
    return nullptr;
  };
  Program p(m, testOptions(in, &r, &out));
  ASSERT_TRUE(p.Run().has_value());
  std::vector<std::string> seq;
  for (auto& s : m.seen) {
    if (s.starts_with("seq-")) seq.push_back(s);
  }
  // Batch members may arrive in any order, but a Sequence keeps its order.
  EXPECT_EQ(seq, (std::vector<std::string>{"seq-1", "seq-2", "seq-3"}));
  EXPECT_NE(std::find(m.seen.begin(), m.seen.end(), "tick"), m.seen.end());
  EXPECT_NE(std::find(m.seen.begin(), m.seen.end(), "batch-2"), m.seen.end());
}

// Reads the Threads: line of /proc/self/status; stoi skips the spaces after the eight-character
// label, and -1 means the line was not found.
int threadCount() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

// Forty pending ticks wait on the one timer thread, not on forty threads.
TEST(Program, PendingTicksTakeNoThreadEach) {
  Input in;
  CaptureRenderer r;
  StringWriter out;
  TestModel m;
  m.init = [] {
    std::vector<Cmd> cmds;
    // These hour-long ticks stay pending for the whole run.
    for (int i = 0; i < 40; ++i) cmds.push_back(Tick(1h, [](TimePoint) { return Msg(std::string("tick")); }));
    // This tick ends the run, so the thread count is taken while the forty others are still
    // waiting.
    cmds.push_back(Tick(1ms, [](TimePoint) { return Msg(std::string("soon")); }));
    return Batch(std::move(cmds));
  };
  int during = 0;
  m.update = [&](const Msg& msg) -> Cmd {
    if (auto* s = MsgAs<std::string>(msg); s && *s == "soon") {
      during = threadCount();
      return QuitCmd();
    }
    return nullptr;
  };
  const int before = threadCount();
  Program p(m, testOptions(in, &r, &out));
  ASSERT_TRUE(p.Run().has_value());
  // The input reader, the timer thread and a few pool threads at most.
  EXPECT_LT(during - before, 10) << before << " -> " << during;
}

TEST(Program, BatchOfNothingIsNothing) {
  EXPECT_FALSE(Batch({}));
  // A batch with no non-null command is itself a null Cmd.
  EXPECT_FALSE(Batch({nullptr, nullptr}));
  Cmd one = say("x");
  // With one non-null member the batch still runs it, and running it gives that member's message.
  Cmd b = Batch({nullptr, one});
  ASSERT_TRUE(b);
  EXPECT_EQ(*MsgAs<std::string>(b()), "x");
  EXPECT_FALSE(Sequence({nullptr}));
}

// A command that blocks forever must not hold up the end of the run, and
// what it returns afterwards goes nowhere.
TEST(Program, ShutdownNeverWaitsForBlockedCommands) {
  Input in;
  CaptureRenderer r;
  StringWriter out;
  TestModel m;
  // The command below blocks on gate until the test sends on it after Run has returned.
  auto gate = std::make_shared<rt::Chan<int>>(1);
  m.init = [gate] {
    return Batch({[gate] {
                    gate->Recv();
                    return Msg(std::string("late"));
                  },
                  QuitCmd()});
  };
  Program p(m, testOptions(in, &r, &out));
  ASSERT_TRUE(p.Run().has_value());
  // Releases the blocked command; the sleep gives it time to return its message, which must not
  // reach Update.
  gate->Send(1);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(std::find(m.seen.begin(), m.seen.end(), "late"), m.seen.end());
}

TEST(Program, SendFromOtherThreadsAndRunAgain) {
  Input in;
  CaptureRenderer r;
  StringWriter out;
  TestModel m;
  m.update = [&](const Msg& msg) -> Cmd {
    if (auto* s = MsgAs<std::string>(msg); s && *s == "stop") return QuitCmd();
    return nullptr;
  };
  Program p(m, testOptions(in, &r, &out));
  // Sent before Run, so it waits in the inbox and arrives right after the window size.
  p.Send(std::string("before"));  // queued until the run starts
  std::thread t([&] {
    for (int i = 0; i < 50; ++i) p.Send(std::string("n"));
    p.Send(std::string("stop"));
  });
  ASSERT_TRUE(p.Run().has_value());
  t.join();
  // seen[0] is the window size, so the early message is second.
  EXPECT_EQ(m.seen[1], "before");
  EXPECT_EQ(std::count(m.seen.begin(), m.seen.end(), "n"), 50);

  // Sent between runs, this message must not turn up in the second run.
  p.Send(std::string("after"));  // the run has ended: dropped
  m.seen.clear();
  std::thread t2([&] {
    std::this_thread::sleep_for(10ms);
    p.Send(std::string("stop"));
  });
  ASSERT_TRUE(p.Run().has_value());
  t2.join();
  // Only the size and the stop appear, which shows the message sent between runs was dropped.
  EXPECT_EQ(m.seen, (std::vector<std::string>{"size 100x40", "stop"}));
}

// Each case throws from a different place. Run must return ErrPanic with text naming that place,
// and out must still end with the alternate-screen-off sequence, which shows the terminal was put
// back first.
TEST(Program, ExceptionsBecomeErrorsAfterTheTerminalIsRestored) {
  struct Case {
    std::string name;
    std::function<void(TestModel&)> setup;
    std::string want;
  };
  const Case cases[] = {
      {"update",
       [](TestModel& m) {
         m.update = [](const Msg&) -> Cmd { throw std::runtime_error("boom"); };
       },
       "tea: panic in Update: boom"},
      {"command",
       [](TestModel& m) {
         m.init = [] { return Cmd([]() -> Msg { throw std::runtime_error("bad cmd"); }); };
       },
       "tea: panic in a command: bad cmd"},
      {"init",
       [](TestModel& m) {
         m.init = []() -> Cmd { throw std::logic_error("no init"); };
       },
       "tea: panic in Init: no init"},
  };
  for (const auto& c : cases) {
    Input in;
    CaptureRenderer r;
    StringWriter out;
    TestModel m;
    c.setup(m);
    Program p(m, testOptions(in, &r, &out));
    auto st = p.Run();
    ASSERT_FALSE(st.has_value()) << c.name;
    EXPECT_EQ(st.error().Text(), c.want);
    EXPECT_TRUE(st.error().Is(ErrPanic));
    EXPECT_TRUE(out.data.ends_with(term::seq::kAltScreenOff)) << c.name;
  }
}

// The sent WindowSizeMsg must reach the renderer as a resize, not only the model.
TEST(Program, ResizeReachesTheRendererAndTheModel) {
  Input in;
  CaptureRenderer r;
  StringWriter out;
  TestModel m;
  m.update = [](const Msg& msg) -> Cmd {
    if (auto* s = MsgAs<WindowSizeMsg>(msg); s && s->width == 50) return QuitCmd();
    return nullptr;
  };
  Program p(m, testOptions(in, &r, &out));
  p.Send(WindowSizeMsg{50, 10});
  ASSERT_TRUE(p.Run().has_value());
  // The first entry comes from Start; a second 100x40 entry comes before the sent 50x10.
  EXPECT_EQ(r.sizes, (std::vector<term::Size>{{100, 40}, {100, 40}, {50, 10}}));
}

// A burst of messages is painted far fewer times than it is handled.
TEST(Program, FramesAreCoalesced) {
  Input in;
  CaptureRenderer r;
  StringWriter out;
  TestModel m;
  m.update = [](const Msg& msg) -> Cmd {
    if (auto* s = MsgAs<std::string>(msg); s && *s == "stop") return QuitCmd();
    return nullptr;
  };
  Program p(m, testOptions(in, &r, &out));
  // All 2001 messages are queued before Run, so the loop finds a burst waiting.
  for (int i = 0; i < 2000; ++i) p.Send(std::string("n") + std::to_string(i));
  p.Send(std::string("stop"));
  ASSERT_TRUE(p.Run().has_value());
  // 2002 is the initial size message, the 2000 numbered messages and the stop.
  EXPECT_EQ(m.seen.size(), 2002u);
  // Painting is limited by the frame interval rather than done once per message, yet the final
  // frame is still painted.
  EXPECT_LT(r.flushes, 200);
  EXPECT_EQ(r.frames.back(), "stop");
}

// The child gets its own session through setsid and has /dev/null as stdin and stdout, so Run has
// to open /dev/tty and fails. The result comes back as the exit code, and _exit skips the child's
// atexit handlers and the test framework's teardown.
TEST(Program, NoTerminalIsAnError) {
  // A child in a session of its own has no controlling terminal.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    TestModel m;
    Program p(m);
    auto st = p.Run();
    ::_exit(!st.has_value() && st.error().Is(ErrNoTerminal) &&
                    st.error().Text().starts_with("tea: no terminal: open /dev/tty: ")
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Init sets started while the first Run is live on thread t. A second Run from the test thread
// must fail with ErrRunning, and Quit then ends the first run so join returns.
TEST(Program, OnlyOneRunAtATime) {
  Input in;
  CaptureRenderer r;
  StringWriter out;
  TestModel m;
  std::atomic<bool> started{false};
  m.init = [&] {
    started = true;
    return Cmd{};
  };
  Program p(m, testOptions(in, &r, &out));
  std::thread t([&] { ASSERT_TRUE(p.Run().has_value()); });
  while (!started) std::this_thread::sleep_for(1ms);
  auto st = p.Run();
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().Is(ErrRunning));
  p.Quit();
  t.join();
}

}  // namespace
}  // namespace tea
