// The connection line, the loading-screen text and failure capture.
#include <gtest/gtest.h>

#include <ctime>

#include "internal/live/store.hpp"
#include "internal/live/testing_internal.hpp"
#include "internal/ws/auth.hpp"

namespace live {
namespace {

// Formats local time as HH:MM:SS with strftime, separately from the store's own formatting, so the
// expected texts check that format.
std::string hms(wallTime t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  ::localtime_r(&secs, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

// Each case edits a fresh store under its lock, then reads the line. The retry countdown is
// rounded, so 3.4 s shows as 3 s while 0.4 s rounds to 0, which drops the countdown; an expired
// session is still recognised through its wrapping.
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

// Later checks in the store outrank earlier ones: any update clears the text even after a refusal,
// a refusal outranks decoding, decoding outranks the byte count, and 150000 bytes divide down to
// 146 KB.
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

// The UI reads both texts every frame: a store lock held for two seconds
// never stalls a frame, and the frames show the texts read last.
TEST(Status, ABusyStoreShowsTheLastTextsWithoutWaiting) {
  wsStore s;
  s.withLock([&] {
    s.securityWarning = "INSECURE — x";
    s.recvBytes = 150000;
  });
  ASSERT_EQ(s.connStatus(), "INSECURE — x");
  ASSERT_EQ(s.loadStatus(), "Receiving snapshot … 146 KB");

  // The channel makes the loop start only once the holder has the lock, and the loop runs until
  // the holder's two seconds are up and the lock comes free.
  rt::Chan<int> held(1);
  std::thread holder([&] {
    std::lock_guard lk(s.mu);
    held.Send(1);
    std::this_thread::sleep_for(2s);
  });
  held.Recv();
  // slowest keeps the longest pair of reads, which shows that neither read waits on the lock.
  rt::Duration slowest{};
  int frames = 0;
  while (!s.mu.try_lock()) {
    const auto t0 = rt::Clock::now();
    EXPECT_EQ(s.connStatus(), "INSECURE — x");
    EXPECT_EQ(s.loadStatus(), "Receiving snapshot … 146 KB");
    slowest = std::max<rt::Duration>(slowest, rt::Clock::now() - t0);
    ++frames;
    std::this_thread::sleep_for(16ms);
  }
  s.mu.unlock();
  holder.join();
  EXPECT_GT(frames, 10);
  // Far below the 250 ms a waiting try would take, even under a sanitizer.
  EXPECT_LT(slowest, 100ms);

  // A lock busy for longer than a stall says so.
  std::lock_guard lk(s.mu);
  {
    // Backdating both saved reads by kBusyAfter makes them too old while the lock is still held,
    // so both texts turn to their busy forms.
    std::lock_guard st(s.statusMu);
    s.lastConn.at -= kBusyAfter;
    s.lastLoad.at -= kBusyAfter;
  }
  EXPECT_EQ(s.connStatus(), "BUSY — the feed is not responding; data is stale");
  EXPECT_EQ(s.loadStatus(), "feed not responding");
}

// Two failures are caught on their own threads; the line keeps only the first place and text,
// ahead of the disconnect and the refusal set before.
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
  // Both failures are logged as panic entries, though only the first is shown.
  std::lock_guard lk2(s.logMu);
  int panics = 0;
  for (const auto& e : s.logEntries) panics += e.id == "panic" ? 1 : 0;
  EXPECT_EQ(panics, 2);
}

}  // namespace
}  // namespace live
