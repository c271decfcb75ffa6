/*
 * Tests command resolution, line counting and the paging decision on given facts. It then runs
 * Write against a real pseudo-terminal of height 3 with a shell-script pager, which records its
 * arguments and prefixes each line it passes through. This shows whether text went through the
 * pager, was written directly, or met a pager that quit.
 */
#include "internal/pager/pager.hpp"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

namespace pager {
namespace {

// The map is captured by copy, so the lookup outlives the Case it came from.
LookupEnv env(std::map<std::string, std::string> vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Resolve, Precedence) {
  struct Case {
    bool noPager;
    std::map<std::string, std::string> vars;
    bool disabled;
    std::string command;
  } cases[] = {
      {false, {}, false, "less -FRX"},
      {true, {{"QV_PAGER", "most"}}, true, ""},
      {false, {{"QV_PAGER", "most -s"}, {"PAGER", "more"}}, false, "most -s"},
      {false, {{"QV_PAGER", "  "}, {"PAGER", "more"}}, true, ""},  // blank QV_PAGER turns paging off
      {false, {{"QV_PAGER", ""}}, true, ""},
      {false, {{"PAGER", " more "}}, false, " more "},  // kept as found
      {false, {{"PAGER", " "}}, false, "less -FRX"},
  };
  for (const Case& c : cases) {
    Config got = Resolve(c.noPager, env(c.vars));
    EXPECT_EQ(got.Disabled, c.disabled) << c.command;
    EXPECT_EQ(got.Command, c.command);
  }
}

TEST(LineCount, Forms) {
  EXPECT_EQ(lineCount(""), 0u);
  EXPECT_EQ(lineCount("a"), 1u);
  EXPECT_EQ(lineCount("a\n"), 1u);
  EXPECT_EQ(lineCount("a\nb"), 2u);
  EXPECT_EQ(lineCount("\n\n"), 2u);
}

TEST(ShouldPage, OnlyLongTextOnATerminal) {
  Config on{.Disabled = false, .Command = "less"};
  std::string three = "1\n2\n3\n";
  EXPECT_FALSE(on.shouldPage(true, 3, three));  // exactly the height
  EXPECT_TRUE(on.shouldPage(true, 2, three));   // one line more
  EXPECT_FALSE(on.shouldPage(false, 2, three));
  EXPECT_FALSE(on.shouldPage(true, 0, three));
  EXPECT_FALSE((Config{.Disabled = true, .Command = "less"}.shouldPage(true, 2, three)));
  EXPECT_FALSE((Config{.Disabled = false, .Command = " "}.shouldPage(true, 2, three)));
}

// A terminal of a given height, with a fake pager that records its
// arguments and marks each line it passes through.
class PagerOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name includes the process id, so concurrent test binaries do not collide.
    dir_ = std::filesystem::temp_directory_path() / ("pager_test." + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    fake_ = (dir_ / "fakepager").string();
    // The script writes each argument on its own line to "args", then prefixes each input line
    // with "P:". The args file exists only if the pager actually ran.
    std::ofstream(fake_) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << (dir_ / "args").string()
                         << "\"\nsed 's/^/P:/'\n";
    chmod(fake_.c_str(), 0755);
    winsize ws{};
    ws.ws_row = 3;
    ws.ws_col = 80;
    // With 3 rows, a 4-line text is paged and a 3-line text is not.
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    termios t{};
    tcgetattr(slave_, &t);
    // Raw mode turns off output processing, so the bytes read from the master match what was
    // written, with no "\n" to "\r\n" translation.
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
    std::filesystem::remove_all(dir_);
  }
  // What reached the terminal so far.
  std::string drain() {
    std::string out;
    // The read is nonblocking so the loop stops when nothing is left. This is enough because Write
    // returns only after the pager has exited.
    fcntl(master_, F_SETFL, O_NONBLOCK);
    char buf[4096];
    while (true) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  std::string args() {
    // If the pager never ran the file does not exist, and the result is empty.
    std::ifstream in(dir_ / "args");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::filesystem::path dir_;
  std::string fake_;
  int master_ = -1, slave_ = -1;
};

TEST_F(PagerOnATerminal, LongTextGoesThroughThePager) {
  // The doubled space and the tab check the splitting: the script receives exactly "-F" and "-X".
  Config c{.Disabled = false, .Command = fake_ + "  -F\t-X"};
  ASSERT_TRUE(c.Write(slave_, "1\n2\n3\n4\n"));
  EXPECT_EQ(drain(), "P:1\nP:2\nP:3\nP:4\n");
  EXPECT_EQ(args(), "-F\n-X\n");  // split at white space, no shell
}

TEST_F(PagerOnATerminal, ShortTextIsWrittenDirectly) {
  Config c{.Disabled = false, .Command = fake_};
  ASSERT_TRUE(c.Write(slave_, "1\n2\n3\n"));
  EXPECT_EQ(drain(), "1\n2\n3\n");
  EXPECT_EQ(args(), "");
}

TEST_F(PagerOnATerminal, PagerThatCannotStartLeavesTheTextDirect) {
  // The three commands are a missing file, a non-executable file and a directory. Each fails
  // inside posix_spawnp, so the text reaches the terminal unprefixed.
  for (std::string cmd : {(dir_ / "missing").string(), std::string("/dev/null"), dir_.string()}) {
    Config c{.Disabled = false, .Command = cmd};
    ASSERT_TRUE(c.Write(slave_, "1\n2\n3\n4\n")) << cmd;
    EXPECT_EQ(drain(), "1\n2\n3\n4\n") << cmd;
  }
}

TEST_F(PagerOnATerminal, PagerThatQuitsEarlyIsNotAnError) {
  // "true" reads nothing: the write meets a closed pipe, which must neither
  // kill the process nor be reported, and the text is not written again.
  Config c{.Disabled = false, .Command = "true"};
  std::string big;
  // The text is large enough that the writes run into the pager's exit rather than fitting in the
  // pipe before it ends.
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";
  ASSERT_TRUE(c.Write(slave_, big));
  EXPECT_EQ(drain(), "");
}

TEST(Write, PipesAreNeverPaged) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // A pipe is not a terminal, so the nonexistent pager is never tried and all 5 lines arrive
  // directly.
  Config c{.Disabled = false, .Command = "/no/such/pager"};
  ASSERT_TRUE(c.Write(fds[1], "1\n2\n3\n4\n5\n"));
  close(fds[1]);
  char buf[64];
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "1\n2\n3\n4\n5\n");
}

TEST(Write, DirectWriteErrorIsReturned) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  Config c{.Disabled = true, .Command = ""};
  // SIGPIPE is ignored so that a failing write cannot end the test process; the failure must come
  // back as the returned status.
  signal(SIGPIPE, SIG_IGN);
  auto st = c.Write(fds[1], "x");
  EXPECT_FALSE(st);
  close(fds[0]);
}

}  // namespace
}  // namespace pager
