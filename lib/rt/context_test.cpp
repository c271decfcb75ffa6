#include "rt/context.hpp"

#include <atomic>
#include <cstdlib>
#include <utility>
#include <thread>

#include <gtest/gtest.h>

#include "rt/chan.hpp"

using namespace std::chrono_literals;

namespace rt {
namespace {

TEST(Context, CancelPropagatesToChildren) {
  auto [parent, cancel] = WithCancel(Context::Background());
  auto [child, cancelChild] = WithTimeout(parent, 1h);
  std::atomic<int> fired = 0;
  auto reg = child.OnDone([&] { ++fired; });
  EXPECT_FALSE(child.Done());
  cancel();
  EXPECT_TRUE(child.Done());
  ASSERT_TRUE(child.Err());
  EXPECT_TRUE(child.Err()->Is(ErrCanceled));
  EXPECT_EQ(fired, 1);
  cancelChild();
  EXPECT_EQ(fired, 1);
}

TEST(Context, DeadlineExpires) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 20ms);
  EXPECT_TRUE(ctx.WaitFor(5s));
  EXPECT_TRUE(ctx.Err()->Is(ErrDeadlineExceeded));
  // A child never outlives its parent's deadline.
  auto [child, c2] = WithTimeout(ctx, 1h);
  EXPECT_TRUE(child.Done());
}

TEST(Context, ChildDeadlineIsTheEarlier) {
  auto [p, c1] = WithTimeout(Context::Background(), 1s);
  auto [c, c2] = WithTimeout(p, 1h);
  EXPECT_LE(*c.Deadline(), *p.Deadline());
}

TEST(Context, RegistrationResetPreventsCallback) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  bool fired = false;
  {
    auto reg = ctx.OnDone([&] { fired = true; });
  }
  cancel();
  EXPECT_FALSE(fired);
}

// A reset while the callback runs on the cancelling thread returns only
// once it has finished and dropped what it captured, so the owner can free
// what the callback uses; a callback may reset its own registration.
TEST(Context, RegistrationResetWaitsForARunningCallback) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  Chan<int> started(1);
  std::atomic<bool> finished = false;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> captured = held;
  Context::Registration reg = ctx.OnDone([&, held] {
    started.Send(1);
    std::this_thread::sleep_for(100ms);
    finished = true;
  });
  held.reset();
  std::thread t([cancel = cancel] { cancel(); });
  ASSERT_TRUE(started.RecvFor(5s).has_value());
  reg.Reset();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(captured.expired());
  t.join();

  auto [ctx2, cancel2] = WithCancel(Context::Background());
  Context::Registration self;
  self = ctx2.OnDone([&] { self.Reset(); });
  cancel2();  // would never return if the reset waited for itself
}

// Constructed before every other static object of the program, so destroyed
// after all of them: when armed, it holds the exit open for a while.
struct HoldExitOpen {
  std::atomic<bool> armed{false};
  ~HoldExitOpen() {
    if (armed) std::this_thread::sleep_for(300ms);
  }
};
HoldExitOpen holdExitOpen __attribute__((init_priority(101)));

// A deadline that fires while the program's static objects are being
// destroyed must not touch them (a sanitizer build reports the use after
// free and fails the exit).
TEST(ContextDeathTest, DeadlineFiringDuringExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        holdExitOpen.armed = true;
        auto* kept = new auto(WithTimeout(Context::Background(), 100ms));  // alive until the end
        (void)kept;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Chan, CapacityAndClose) {
  Chan<int> ch(1);
  EXPECT_TRUE(ch.TrySend(1));
  EXPECT_FALSE(ch.TrySend(2));
  EXPECT_EQ(ch.Recv(), 1);
  std::thread t([&] { ch.Close(); });
  EXPECT_EQ(ch.Recv(), std::nullopt);
  t.join();
  EXPECT_FALSE(ch.Send(3));
}

TEST(Chan, RecvCtxGivesUpOnCancel) {
  Chan<int> ch(1);
  auto [ctx, cancel] = WithTimeout(Context::Background(), 10ms);
  EXPECT_EQ(ch.RecvCtx(ctx), std::nullopt);
}

}  // namespace
}  // namespace rt
