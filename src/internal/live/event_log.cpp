// The event log: the newest 500 entries in memory for the WS Log view, and
// every entry (plus raw frames that help with the sample protocol) in the
// live-channel log file when one is open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "internal/live/store.hpp"
#include "internal/ws/preview.hpp"
#include "rt/strconv.hpp"

namespace live {

namespace {

namespace fs = std::filesystem;
using transit::Kind;

constexpr std::size_t kLogEntries = 500;
constexpr std::int64_t kSummaryBudget = 200;
constexpr std::int64_t kFileBudget = 6000;
constexpr std::size_t kFileTextBytes = 6000;
constexpr std::size_t kRawSearchLimit = 512 * 1024;
constexpr std::size_t kRawBytes = 12288;
constexpr std::int64_t kProgressStep = 128 * 1024;
// How many values the redaction looks at: more than any preview shows.
constexpr std::int64_t kRedactNodes = 20000;

std::string clockText(wallTime t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  ::localtime_r(&secs, &tm);
  return fmt::format("{:02}:{:02}:{:02}.{:03}", tm.tm_hour, tm.tm_min, tm.tm_sec, ms % 1000);
}

bool secretName(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view w : {"password", "passwd", "secret", "token", "cookie", "credential", "jaas"}) {
    if (lower.find(w) != std::string::npos) return true;
  }
  return false;
}

// `v` with the value of every map key that names a secret replaced, looking
// at no more than `nodes` values; unchanged values keep their storage.
Value redact(const Value& v, std::int64_t& nodes) {
  if (--nodes <= 0) return v;
  if (v.IsVector()) {
    std::vector<Value> items;
    bool changed = false;
    for (const auto& x : v.Items()) {
      Value r = nodes > 0 ? redact(x, nodes) : x;
      changed = changed || r.StorageId() != x.StorageId();
      items.push_back(std::move(r));
    }
    return changed ? Value::Vector(std::move(items)) : v;
  }
  if (v.IsMap() || v.IsCMap()) {
    std::vector<transit::Entry> es;
    bool changed = false;
    for (const auto& e : v.Entries()) {
      Value val = e.value;
      if ((e.key.IsKeyword() || e.key.IsString()) && secretName(e.key.Text()) && !e.value.IsNil()) {
        val = Value::String("••••••");
        changed = true;
      } else if (nodes > 0) {
        val = redact(e.value, nodes);
        changed = changed || val.StorageId() != e.value.StorageId();
      }
      es.push_back({e.key, std::move(val)});
    }
    if (!changed) return v;
    return v.IsMap() ? Value::Map(std::move(es)) : Value::CMap(std::move(es));
  }
  return v;
}

// `s` as it stands when it is printable text, else its quoted form with
// escapes: a server's event id, text or raw frame never writes a control
// character into the log file (or onto the terminal of whoever reads it).
std::string printable(std::string_view s) { return rt::IsPrintable(s) ? std::string(s) : rt::Quote(s); }

}  // namespace

void wsStore::appendLog(std::string_view dir, std::string_view id, const Value& raw) {
  auto now = std::chrono::system_clock::now();
  std::int64_t nodes = kRedactNodes;
  Value v = redact(raw, nodes);
  std::int64_t budget = kSummaryBudget;
  std::string summary = ws::preview(v, budget);
  std::string full;
  // logPath never changes once set; logFile is read under logMu only, as
  // shutdown closes it.
  if (!logPath.empty()) {
    if (v.IsString()) {
      full = printable(v.Text().substr(0, kFileTextBytes));
    } else {
      std::int64_t fb = kFileBudget;
      full = ws::preview(v, fb);
    }
  }
  std::string name = printable(id);
  std::lock_guard lk(logMu);
  logEntries.push_back({now, std::string(dir), name, std::move(summary)});
  if (logEntries.size() > kLogEntries) {
    logEntries.erase(logEntries.begin(), logEntries.begin() + static_cast<long>(logEntries.size() - kLogEntries));
  }
  if (logFile != nullptr) {
    std::string line = fmt::format("{} {} {:<32} {}\n", clockText(now), dir, name, full);
    std::fwrite(line.data(), 1, line.size(), logFile);
    std::fflush(logFile);
  }
}

void wsStore::logEvent(std::string_view dir, std::string_view id, const Value& payload) {
  appendLog(dir, id, payload);
  signal();
}

void wsStore::writeLogLine(std::string_view text) {
  if (logPath.empty()) return;
  const bool nl = text.ends_with('\n');
  std::string line = printable(nl ? text.substr(0, text.size() - 1) : text);
  if (nl) line += '\n';
  std::lock_guard lk(logMu);
  if (logFile == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), logFile);
  std::fflush(logFile);
}

void wsStore::onRawFrame(std::string_view raw, const std::vector<std::string>& ids) {
  if (logPath.empty()) return;
  bool mentionsSample = raw.size() < kRawSearchLimit && raw.find("sample") != std::string_view::npos;
  if (!ids.empty() && !mentionsSample) return;
  std::string label = ids.empty() ? "raw-frame EMPTY-0-events" : "raw-frame";
  std::string line =
      fmt::format("{} · {:<24} ids=[{}] bytes={}{}\n    {}\n", clockText(std::chrono::system_clock::now()), label,
                  printable(fmt::format("{}", fmt::join(ids, " "))), raw.size(),
                  raw.size() > kRawBytes ? " (truncated)" : "", printable(raw.substr(0, kRawBytes)));
  std::lock_guard lk(logMu);
  if (logFile == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), logFile);
  std::fflush(logFile);
}

void wsStore::onFrameRead(std::int64_t bytes, bool decodingNow) {
  bool sig = false;
  {
    std::lock_guard lk(mu);
    if (updates > 0) return;
    recvBytes = bytes;
    decoding = decodingNow;
    if (decodingNow || bytes - sigAtBytes >= kProgressStep) {
      sig = true;
      sigAtBytes = bytes;
    }
  }
  if (sig) signal();
}

std::string wsStore::wsLogJSON() {
  nlohmann::json events = nlohmann::json::array();
  {
    std::lock_guard lk(logMu);
    for (auto it = logEntries.rbegin(); it != logEntries.rend(); ++it) {
      events.push_back({{"time", clockText(it->at)}, {"dir", it->dir}, {"event", it->id}, {"summary", it->summary}});
    }
  }
  nlohmann::json doc = {{"events", std::move(events)}};
  // Summaries are cut by bytes and may end inside a character.
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

wsLogFile openWSLog(bool debug) {
  const char* env = std::getenv("QV_WS_LOG");
  const char* home = std::getenv("HOME");
  return openWSLogAt(debug, env != nullptr ? env : "", home != nullptr ? home : "", std::chrono::system_clock::now());
}

wsLogFile openWSLogAt(bool debug, std::string_view envPath, std::string_view home, wallTime now) {
  std::string path(envPath);
  bool ownDir = false;  // the default folder is ours to keep private
  if (path.empty() && debug && !home.empty()) {
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    path = (fs::path(home) / ".qv" / "logs" /
            fmt::format("tui-{:04}{:02}{:02}-{:02}{:02}{:02}.log", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                        tm.tm_hour, tm.tm_min, tm.tm_sec))
               .string();
    ownDir = true;
  }
  if (path.empty()) return {};
  auto refuse = [&](std::string_view why) {
    return wsLogFile{.err = fmt::format("live-channel log {}: {}; not logging", printable(path), why)};
  };
  auto sysErr = [&](std::string_view what) { return refuse(fmt::format("{}: {}", what, std::strerror(errno))); };
  fs::path dir = fs::path(path).parent_path();
  if (!dir.empty()) {
    std::error_code ec;
    // Missing folders are made private; an existing one is left alone unless
    // it is our own default folder, which is tightened to 0700.
    std::vector<fs::path> missing;
    for (fs::path p = dir; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
      missing.push_back(p);
      if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return sysErr("making its folder");
    }
    if (ownDir) {
      struct stat st{};
      if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return refuse("its folder is not a directory");
      if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::chmod(dir.c_str(), 0700);
    }
  }
  // Only a regular file of our own, never through a symlink, and 0600
  // whatever it was. A FIFO or device is refused before it is opened, and the
  // open does not wait (a FIFO swapped in meanwhile would block it for good
  // until a reader came); the checks are made again on what was opened.
  struct stat pre{};
  if (::lstat(path.c_str(), &pre) == 0) {
    if (S_ISLNK(pre.st_mode)) return refuse("a symbolic link");
    if (!S_ISREG(pre.st_mode)) return refuse("not a regular file");
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return errno == ELOOP || errno == ENXIO ? refuse("not a regular file") : sysErr("opening");
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse("not a regular file");
  }
  // In a shared folder (such as /tmp) the file may be someone else's, made
  // for reading what qv writes; appending to it would hand them the log.
  if (st.st_uid != ::geteuid()) {
    ::close(fd);
    return refuse("owned by another user");
  }
  if (::fchmod(fd, 0600) != 0) {
    const wsLogFile r = sysErr("making it private (0600)");
    ::close(fd);
    return r;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "a");
  if (f == nullptr) {
    const wsLogFile r = sysErr("opening");
    ::close(fd);
    return r;
  }
  return {.file = f, .path = path};
}

}  // namespace live
