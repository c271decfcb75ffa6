// The connection line, the loading-screen text and failure capture.
#include <gtest/gtest.h>

#include <ctime>

#include "internal/live/store.hpp"
#include "internal/live/testing_internal.hpp"
#include "internal/ws/auth.hpp"

namespace live {
namespace {

std::string hms(wallTime t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  ::localtime_r(&secs, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

TEST(Status, ConnectionLine) {
  const wallTime lost = std::chrono::system_clock::now() - 30s;
  const std::string at = hms(lost);
  const rt::Error netErr("ws: read: connection reset");
  const rt::Error sso = rt::Error::Wrapping("ws: dial: " + ws::ErrBrowserSSO.Text(), ws::ErrBrowserSSO);
  struct Case {
    std::string name;
    std::function<void(wsStore&)> set;
    std::string want;
  };
  const Case cases[] = {
      {"nothing to report", [](wsStore&) {}, ""},
      {"reconnecting, 3.4 s left",
       [&](wsStore& s) {
         s.connErr = netErr;
         s.connLostAt = lost;
         s.reconnecting = true;
         s.attempt = 2;
         s.nextRetryAt = rt::Clock::now() + 3400ms;
       },
       "DISCONNECTED " + at + " — ws: read: connection reset · data is stale; reconnecting (attempt 2, next in 3s)"},
      {"reconnecting, 0.4 s left",
       [&](wsStore& s) {
         s.connErr = netErr;
         s.connLostAt = lost;
         s.reconnecting = true;
         s.attempt = 2;
         s.nextRetryAt = rt::Clock::now() + 400ms;
       },
       "DISCONNECTED " + at + " — ws: read: connection reset · data is stale; reconnecting (attempt 2)"},
      {"gave up: browser sign-in",
       [&](wsStore& s) {
         s.connErr = sso;
         s.connLostAt = lost;
         s.reconnectGaveUp = true;
       },
       "DISCONNECTED " + at + " — " + sso.Text() + " · data is stale; sign in again, then restart qv tui"},
      {"gave up: session expired",
       [&](wsStore& s) {
         s.connErr = rt::Wrap(errSessionExpired(), "redial");
         s.connLostAt = lost;
         s.reconnectGaveUp = true;
       },
       "SESSION EXPIRED " + at + " · data is stale; run qv auth login, then restart qv tui"},
      {"stopped",
       [&](wsStore& s) {
         s.connErr = netErr;
         s.connLostAt = lost;
       },
       "DISCONNECTED " + at + " — ws: read: connection reset · data is stale; restart qv tui"},
      {"a refusal before data shows on the loading screen only",
       [&](wsStore& s) { s.guardErr = "no"; }, ""},
      {"a standing security warning", [&](wsStore& s) { s.securityWarning = "INSECURE — x"; }, "INSECURE — x"},
  };
  for (const auto& c : cases) {
    wsStore s;
    s.withLock([&] { c.set(s); });
    EXPECT_EQ(s.connStatus(), c.want) << c.name;
  }
}

TEST(Status, LoadingScreen) {
  struct Case {
    std::function<void(wsStore&)> set;
    std::string want;
  };
  const Case cases[] = {
      {[](wsStore&) {}, "Connecting…"},
      {[](wsStore& s) { s.recvBytes = 150000; }, "Receiving snapshot … 146 KB"},
      {[](wsStore& s) {
         s.recvBytes = 150000;
         s.decoding = true;
       },
       "Updating local model…"},
      {[](wsStore& s) {
         s.decoding = true;
         s.guardErr = "too big";
       },
       "Refused by the server: too big"},
      {[](wsStore& s) {
         s.updates = 1;
         s.guardErr = "too big";
       },
       ""},
  };
  for (const auto& c : cases) {
    wsStore s;
    s.withLock([&] { c.set(s); });
    EXPECT_EQ(s.loadStatus(), c.want);
  }
}

TEST(Status, TheFirstFailureIsKeptAndOutranksEverything) {
  wsStore s;
  s.withLock([&] {
    s.connErr = rt::Error("ws: gone");
    s.guardErr = "refused";
    s.updates = 1;
  });
  auto fail = [&](const char* place, const char* what) {
    std::thread([&s, place, what] {
      try {
        throw std::runtime_error(what);
      } catch (...) {
        s.recoverPanic(place);
      }
    }).join();
  };
  fail("metrics poller", "boom");
  fail("reconnect", "second");
  auto line = s.connStatus();
  EXPECT_TRUE(line.starts_with("INTERNAL ERROR ")) << line;
  EXPECT_TRUE(line.ends_with(" — metrics poller: boom · data is stale; restart qv tui")) << line;
  // A busy store does not hide it either.
  std::lock_guard lk(s.mu);
  EXPECT_EQ(s.connStatus(), line);
  std::lock_guard lk2(s.logMu);
  int panics = 0;
  for (const auto& e : s.logEntries) panics += e.id == "panic" ? 1 : 0;
  EXPECT_EQ(panics, 2);
}

}  // namespace
}  // namespace live
