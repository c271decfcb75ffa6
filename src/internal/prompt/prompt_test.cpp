/*
 * Tests the terminal Selector by running each question on a pseudo-terminal. One thread drains
 * whatever the prompt draws on the master side, a second thread types keys into the master once
 * something has been drawn, and the question itself runs on the calling thread against the slave
 * side. The cases cover a preset choice with arrow moves and wrap-around, editing a default line,
 * keys typed before the question began, a confirm answer and a ctrl+c abort.
 */
#include "internal/prompt/prompt.hpp"

#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "internal/prompt/prompt_internal.hpp"

namespace prompt {
namespace {

// Runs a question on a pseudo-terminal, typing `keys` into it.
template <class F>
auto onPty(const std::string& keys, F ask) {
  int master = -1, slave = -1;
  EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::atomic<bool> drawn{false};
  // Keeps reading the master so the prompt's output never fills the pty buffer; the loop ends once
  // both ends are closed and read stops returning data.
  std::thread drain([master, &drawn] {
    char buf[4096];
    while (::read(master, buf, sizeof buf) > 0) drawn = true;
  });
  std::thread typist([master, keys, &drawn] {
    // Type once the question is on the screen, as a person would.
    while (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (char c : keys) {
      (void)!::write(master, &c, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // The slave descriptor serves as both input and output, as a real terminal would.
  auto sel = newOn(slave, slave);
  auto result = ask(*sel);
  typist.join();
  ::close(slave);
  ::close(master);
  // Joined only after both descriptors are closed, because until then the drain thread's read can
  // keep waiting.
  drain.join();
  return result;
}

TEST(Prompt, SelectStartsOnThePresetAndMoves) {
  std::vector<Option> opts{{"Alpha", "a"}, {"Beta", "b"}, {"Gamma", "c"}};
  auto r = onPty("\r", [&](Selector& s) { return s.Select("Pick", opts, "b"); });
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(*r, "b");
  // An unknown preset starts on the first option, so one down arrow from "Alpha" lands on "b".
  r = onPty("\x1b[B\r", [&](Selector& s) { return s.Select("Pick", opts, "nomatch"); });
  EXPECT_EQ(*r, "b");
  // Up from the first option, "a", goes to the last one, "c".
  r = onPty("\x1b[A\r", [&](Selector& s) { return s.Select("Pick", opts, "a"); });
  EXPECT_EQ(*r, "c");  // wraps around
}

TEST(Prompt, InputKeepsBlanksAndEdits) {
  auto r = onPty("\r", [](Selector& s) { return s.Input("Name", "abc"); });
  EXPECT_EQ(*r, "abc");
  // Two backspaces remove "c" and "b" from "abc", and the typed spaces are kept, so the result is
  // "a  x".
  r = onPty("\x7f\x7f  x\r", [](Selector& s) { return s.Input("Name", "abc"); });
  EXPECT_EQ(*r, "a  x");
}

// Keys typed before the question started (the terminal still in line mode)
// are answered, not flushed.
TEST(Prompt, TypedAheadKeysAreKept) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::thread drain([master] {
    char buf[4096];
    while (::read(master, buf, sizeof buf) > 0) {
    }
  });
  // Written before any Selector exists, so the keys wait in the terminal's line-mode input; the 50
  // ms pause lets them arrive there first.
  ASSERT_EQ(::write(master, "x\r", 2), 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto r = newOn(slave, slave)->Input("Name", "ab");
  ::close(slave);
  ::close(master);
  drain.join();
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(*r, "abx");
}

TEST(Prompt, ConfirmAndAbort) {
  // Right arrow moves the answer from the default yes to no.
  auto c = onPty("\x1b[C\r", [](Selector& s) { return s.Confirm("Sure?", true); });
  ASSERT_TRUE(c);
  EXPECT_FALSE(*c);
  c = onPty("\x03", [](Selector& s) { return s.Confirm("Sure?", true); });
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().Is(ErrAborted));
  EXPECT_EQ(c.error().Text(), "user aborted");
}

}  // namespace
}  // namespace prompt
