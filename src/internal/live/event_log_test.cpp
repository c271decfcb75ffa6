// The event log, the log file and its raw-frame lines, and load progress.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "internal/live/store.hpp"
#include "internal/live/testing_internal.hpp"

namespace live {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// A fresh directory under /tmp, made by mkdtemp, so that each test's files never collide. It is
// removed with everything in it when the object goes out of scope.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/qv-livelog-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Permission bits only, so a mode compares as 0600 or 0700 without the file-type bits. The stat
// result is unchecked, so a missing path gives 0.
unsigned modeOf(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// A store writing its log to `file`.
void withFile(wsStore& s, const fs::path& file) {
  // debug is false and home is empty, so only the given path is tried, as it would be from
  // QV_WS_LOG.
  auto log = openWSLogAt(false, file.string(), "", std::chrono::system_clock::now());
  // An ASSERT in a void helper returns only from the helper; the calling test goes on with no file
  // set.
  ASSERT_NE(log.file, nullptr) << log.err;
  s.logFile = log.file;
  s.logPath = log.path;
}

TEST(EventLog, KeepsTheNewest500AndListsThemNewestFirst) {
  wsStore s;
  // 501 notes push the first out, leaving n2 to n501. wsLogJSON lists them newest first, so index
  // 0 is n501 and index 499 is n2.
  for (int i = 1; i <= 501; ++i) s.logQuietf("note", "n{}", i);
  auto doc = json::parse(s.wsLogJSON());
  ASSERT_EQ(doc["events"].size(), 500u);
  EXPECT_EQ(doc["events"][0]["summary"], "\"n501\"");
  EXPECT_EQ(doc["events"][499]["summary"], "\"n2\"");
  EXPECT_EQ(doc["events"][0]["dir"], "·");
  EXPECT_EQ(doc["events"][0]["event"], "note");
  // clockText gives hh:mm:ss.mmm, which is 12 characters.
  EXPECT_EQ(doc["events"][0]["time"].get<std::string>().size(), 12u);  // 09:05:30.123
}

TEST(EventLog, FileLines) {
  TempDir d;
  wsStore s;
  withFile(s, d.path / "ws.log");
  std::string longText(100, 'x');
  s.logQuietf("short", "{}", longText);
  s.logQuietf("an-id-that-is-longer-than-thirty-two-characters", "t");
  s.appendLog("→", "mutation/x", Value::Map({{K("topic"), S("t")}, {K("sasl.password"), S("hunter2")}}));
  // shutdown closes the file under logMu before the file is read below.
  s.shutdown();

  auto doc = json::parse(s.wsLogJSON());
  // Three events were logged, so events[2] is the first. Its summary is cut by the 200-unit
  // preview budget to 48 x's and an ellipsis, while the file line keeps all 100.
  EXPECT_EQ(doc["events"][2]["summary"], "\"" + std::string(48, 'x') + "…\"");

  std::string text = slurp(d.path / "ws.log");
  std::istringstream lines(text);
  std::string l1, l2, l3;
  std::getline(lines, l1);
  std::getline(lines, l2);
  std::getline(lines, l3);
  // substr(12) drops the clock. Ids are padded to 32 columns, and an id longer than 32 is written
  // whole with no padding.
  EXPECT_EQ(l1.substr(12), fmt::format(" · {:<32} {}", "short", longText));
  EXPECT_EQ(l2.substr(12), " · an-id-that-is-longer-than-thirty-two-characters t");
  // The key sasl.password contains "password", so redact replaces its value before either the
  // summary or the file line is built.
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  EXPECT_NE(l3.find(":sasl.password \"••••••\""), std::string::npos) << l3;
}

TEST(EventLog, RawFrames) {
  TempDir d;
  wsStore s;
  withFile(s, d.path / "ws.log");
  // 10 bytes of prefix plus 20000 plus 1 gives 20011. The frame mentions "sample" and is under 512
  // KiB, so it is written even though it has ids.
  std::string sample20k = "[\"sample\"," + std::string(20000, 'y') + "]";
  // A frame with no ids is written whatever it holds, labelled EMPTY-0-events.
  s.onRawFrame("[]", {});
  s.onRawFrame(sample20k, {"trevisk/sample-batch"});
  s.onRawFrame("[\"no match\"]", {"a/b"});  // events and no "sample": not written
  // Past the 512 KiB search limit, "sample" is never looked for, so this frame with ids is
  // skipped.
  s.onRawFrame("sample" + std::string(600 * 1024, 'z'), {"c/d"});  // too large to search
  s.shutdown();
  std::string text = slurp(d.path / "ws.log");
  auto first = text.find(" · raw-frame EMPTY-0-events ids=[] bytes=2\n    []\n");
  EXPECT_NE(first, std::string::npos) << text.substr(0, 200);
  auto second = text.find(
      " · raw-frame                ids=[trevisk/sample-batch] bytes=20011 (truncated)\n    [\"sample\",yyy");
  EXPECT_NE(second, std::string::npos);
  // The kept 12288 bytes are the 10-byte prefix and 12278 y's, then the newline.
  EXPECT_NE(text.find(std::string(12288 - 10, 'y') + "\n"), std::string::npos);
  EXPECT_EQ(text.find("no match"), std::string::npos);
  EXPECT_EQ(text.find("c/d"), std::string::npos);
}

TEST(EventLog, FirstSnapshotProgressSignalsEvery128KiB) {
  wsStore s;
  s.notify = std::make_shared<refreshQueue>(1);
  auto signalled = [&] { return s.notify->TryRecv().has_value(); };
  // A signal comes once 128 KiB have arrived since the last one. At 100 KiB nothing is sent. At
  // 200 KiB (200 minus 0 is at least 128) a signal is sent and the mark moves to 200. At 250 KiB
  // it is only 50 past the mark. Decoding signals at once.
  s.onFrameRead(100 * 1024, false);
  EXPECT_FALSE(signalled());
  s.onFrameRead(200 * 1024, false);
  EXPECT_TRUE(signalled());
  s.onFrameRead(250 * 1024, false);
  EXPECT_FALSE(signalled());
  s.onFrameRead(250 * 1024, true);
  EXPECT_TRUE(signalled());
  EXPECT_EQ(s.loadStatus(), "Updating local model…");
  // With updates above zero, onFrameRead returns before it stores recvBytes, which stays at 250
  // KiB.
  s.withLock([&] { s.updates = 1; });
  s.onFrameRead(999 * 1024, false);  // data has arrived: no more progress
  s.withLock([&] { EXPECT_EQ(s.recvBytes, 250 * 1024); });
}

TEST(OpenWSLog, WhereAndHow) {
  TempDir d;
  const auto now = std::chrono::system_clock::now();
  // Neither the variable nor --debug: no file.
  EXPECT_EQ(openWSLogAt(false, "", d.path.string(), now).file, nullptr);
  EXPECT_EQ(openWSLogAt(false, "", d.path.string(), now).err, "");

  // The variable alone opens it, creating missing folders private.
  auto envFile = d.path / "a" / "b" / "ws.log";
  auto [f1, p1, e1] = openWSLogAt(false, envFile.string(), "", now);
  ASSERT_NE(f1, nullptr);
  std::fclose(f1);
  EXPECT_EQ(p1, envFile.string());
  EXPECT_EQ(modeOf(envFile), 0600u);
  // The missing folders a and a/b are each created with mkdir 0700.
  EXPECT_EQ(modeOf(d.path / "a"), 0700u);

  // An existing file is appended to and made 0600 whatever it was.
  std::ofstream(d.path / "old.log") << "before\n";
  fs::permissions(d.path / "old.log", fs::perms(0644));
  // O_APPEND keeps "before", and fchmod tightens 0644 to 0600.
  auto [f2, p2, e2] = openWSLogAt(false, (d.path / "old.log").string(), "", now);
  ASSERT_NE(f2, nullptr);
  std::fputs("after\n", f2);
  std::fclose(f2);
  EXPECT_EQ(slurp(d.path / "old.log"), "before\nafter\n");
  EXPECT_EQ(modeOf(d.path / "old.log"), 0600u);

  // Never through a symlink.
  fs::create_symlink(d.path / "old.log", d.path / "link.log");
  // The lstat check refuses the link even though its target is a valid log.
  EXPECT_EQ(openWSLogAt(false, (d.path / "link.log").string(), "", now).file, nullptr);

  // --debug: ~/.qv/logs/tui-YYYYMMDD-hhmmss.log; a loose folder is tightened.
  fs::create_directories(d.path / ".qv" / "logs");
  fs::permissions(d.path / ".qv" / "logs", fs::perms(0755));
  // The name is tui- plus 8 date digits, a dash, 6 time digits and .log, 23 characters in all. The
  // default folder already exists and is ours, so it is tightened from 0755 to 0700.
  auto [f3, p3, e3] = openWSLogAt(true, "", d.path.string(), now);
  ASSERT_NE(f3, nullptr);
  std::fclose(f3);
  auto name = fs::path(p3).filename().string();
  EXPECT_EQ(fs::path(p3).parent_path(), d.path / ".qv" / "logs");
  EXPECT_TRUE(name.starts_with("tui-") && name.ends_with(".log") && name.size() == 23) << name;
  EXPECT_EQ(modeOf(d.path / ".qv" / "logs"), 0700u);
}

TEST(OpenWSLog, RefusesWhatIsNotAPrivateFileOfOurOwn) {
  TempDir d;
  const auto now = std::chrono::system_clock::now();
  // A FIFO with no reader would block open() for good.
  ASSERT_EQ(::mkfifo((d.path / "fifo").c_str(), 0600), 0);
  // In a shared folder, a file someone else made for reading what qv writes.
  const auto theirs = d.path / "theirs.log";
  std::ofstream(theirs) << "";
  // Only root can chown to another uid; otherwise that case is skipped.
  const bool asRoot = ::geteuid() == 0 && ::chown(theirs.c_str(), 65534, 65534) == 0;
  ::chmod(theirs.c_str(), 0666);
  fs::create_symlink(d.path / "nowhere", d.path / "dangling");

  // lstat refuses the FIFO, /dev/null and the directory as not regular, and the dangling link as a
  // link, all before open.
  struct Case {
    fs::path path;
    std::string why;
  } cases[] = {
      {d.path / "fifo", "not a regular file"},
      {"/dev/null", "not a regular file"},
      {d.path, "not a regular file"},
      {d.path / "dangling", "a symbolic link"},
      {theirs, "owned by another user"},
  };
  for (const auto& c : cases) {
    if (c.path == theirs && !asRoot) continue;  // only root can make a file another user's
    auto log = openWSLogAt(false, c.path.string(), "", now);
    EXPECT_EQ(log.file, nullptr) << c.path;
    EXPECT_EQ(log.err, fmt::format("live-channel log {}: {}; not logging", c.path.string(), c.why));
  }
  // The link's target must not have been created through O_CREAT.
  EXPECT_FALSE(fs::exists(d.path / "nowhere"));  // not created through the link
  if (asRoot) {
    // The file is refused before fchmod, so its mode stays 0666.
    EXPECT_EQ(modeOf(theirs), 0666u);  // left alone
  }

  // A path with control characters is quoted in the message.
  auto bad = openWSLogAt(false, (d.path / "fifo").string() + "\x1b]0;t\x07/x", "", now);
  EXPECT_EQ(bad.err.find('\x1b'), std::string::npos) << bad.err;
}

TEST(EventLog, ServerTextInTheFileIsEscaped) {
  using namespace std::literals;
  TempDir d;
  wsStore s;
  withFile(s, d.path / "ws.log");
  // Holds ESC, BEL, a two-byte C1 control and NUL. The s suffix keeps the NUL and the c that
  // follows it inside the string.
  const std::string hostile = "a\x1b]52;c;cHduZWQ=\x07" "b\xc2\x9b" "2J\x00" "c"s;
  s.appendLog("<-", hostile, Value::Map({{Value::Keyword(hostile), Value::String(hostile)}}));
  s.appendLog("·", "note", Value::String(hostile));
  s.writeLogLine("DEBUG: GET " + hostile + "\n");
  s.onRawFrame("[\"~#list\",[\"" + hostile + "\"]]", {});
  std::fclose(s.logFile);
  s.logFile = nullptr;
  const std::string text = slurp(d.path / "ws.log");
  for (std::string_view bad : {"\x1b"sv, "\x07"sv, "\xc2\x9b"sv, "\0"sv}) {
    EXPECT_EQ(text.find(bad), std::string::npos) << text;
  }
  EXPECT_NE(text.find(R"("a\x1b]52;c;cHduZWQ=\ab\u009b2J\x00c")"), std::string::npos) << text;
  // There is one line each for the two appendLog calls and for writeLogLine, which keeps its own
  // trailing newline after escaping the rest, plus two lines for the raw frame.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;  // a raw frame takes two lines
}

}  // namespace
}  // namespace live
