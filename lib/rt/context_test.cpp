#include "rt/context.hpp"

#include <atomic>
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
