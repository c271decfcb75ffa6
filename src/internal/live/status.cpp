// What the UI shows about the feed's health (the connection line and the
// loading screen's text), and the capture of failures in background tasks.
// Both texts are drawn on the UI's loop every frame: they try the store lock
// once, without waiting, and show the last text read while it is busy.
#include <execinfo.h>

#include <cmath>
#include <ctime>
#include <exception>

#include "internal/live/store.hpp"

namespace live {

const rt::Error& errSessionExpired() {
  static const rt::Error e = rt::Error::Wrapping(
      ws::ErrTokenRejected.Text() + ": the session expired and could not be refreshed", ws::ErrTokenRejected);
  return e;
}

namespace {

std::string hms(wallTime t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  ::localtime_r(&secs, &tm);
  return fmt::format("{:02}:{:02}:{:02}", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string stackTrace() {
  void* frames[48];
  int n = ::backtrace(frames, 48);
  char** names = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += '\n';
    out += names != nullptr ? names[i] : fmt::format("{}", frames[i]);
  }
  std::free(names);
  return out;
}

}  // namespace

std::string wsStore::panicNotice() {
  std::lock_guard lk(panicMu);
  if (!panicked) return "";
  return fmt::format("INTERNAL ERROR {} — {}: {} · data is stale; restart qv tui", hms(panicAt), panicIn, panicV);
}

namespace {

// The text of one read: computed under the store lock when a single try
// gets it, else the last one read while it is recent enough, else `busy`.
template <class F>
std::string readOrLast(wsStore& s, statusSeen& last, std::string_view busy, F&& compute) {
  const auto now = rt::Clock::now();
  if (s.mu.try_lock()) {
    std::string text;
    {
      std::lock_guard lk(s.mu, std::adopt_lock);
      text = compute();
    }
    std::lock_guard lk(s.statusMu);
    last = statusSeen{.text = text, .at = now, .seen = true};
    return text;
  }
  std::lock_guard lk(s.statusMu);
  if (last.seen && now - last.at < kBusyAfter) return last.text;
  return std::string(busy);
}

}  // namespace

std::string wsStore::connStatus() {
  if (auto p = panicNotice(); !p.empty()) return p;
  return readOrLast(*this, lastConn, "BUSY — the feed is not responding; data is stale", [&]() -> std::string {
    if (connErr) {
      std::string tail;
      if (reconnecting) {
        auto left = std::chrono::duration<double>(nextRetryAt - rt::Clock::now()).count();
        auto secs = static_cast<std::int64_t>(std::round(left));
        tail = secs <= 0 ? fmt::format("reconnecting (attempt {})", attempt)
                         : fmt::format("reconnecting (attempt {}, next in {}s)", attempt, secs);
      } else if (reconnectGaveUp && connErr->Is(errSessionExpired())) {
        return fmt::format("SESSION EXPIRED {} · data is stale; run qv auth login, then restart qv tui",
                           hms(connLostAt));
      } else {
        tail = reconnectGaveUp ? "sign in again, then restart qv tui" : "restart qv tui";
      }
      return fmt::format("DISCONNECTED {} — {} · data is stale; {}", hms(connLostAt), connErr->Text(), tail);
    }
    if (!guardErr.empty() && updates > 0) return fmt::format("REFUSED {} — {}", hms(guardAt), guardErr);
    if (logWarning.empty()) return securityWarning;
    return securityWarning.empty() ? logWarning : securityWarning + " · " + logWarning;
  });
}

std::string wsStore::loadStatus() {
  return readOrLast(*this, lastLoad, "feed not responding", [&]() -> std::string {
    if (updates > 0) return "";
    if (!guardErr.empty()) return "Refused by the server: " + guardErr;
    if (decoding) return "Updating local model…";
    if (recvBytes == 0) return "Connecting…";
    return fmt::format("Receiving snapshot … {} KB", recvBytes / 1024);
  });
}

void wsStore::recoverPanic(std::string_view place) {
  auto ex = std::current_exception();
  if (!ex) return;
  std::string what;
  try {
    std::rethrow_exception(ex);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown exception";
  }
  recordPanic(place, what);
}

void wsStore::recordPanic(std::string_view place, std::string_view value) {
  std::string trace = stackTrace();
  {
    std::lock_guard lk(panicMu);
    if (!panicked) {
      panicked = true;
      panicAt = std::chrono::system_clock::now();
      panicIn = std::string(place);
      panicV = std::string(value);
    }
  }
  debugf("panic", "{}: {}\n{}", place, value, trace);
  signal();
}

}  // namespace live
