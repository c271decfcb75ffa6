#include "tea/workers_internal.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "rt/chan.hpp"

namespace tea::internal {
namespace {

using namespace std::chrono_literals;

template <class F>
bool eventually(F f) {
  for (int i = 0; i < 400; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return f();
}

// Blocking tasks never queue behind each other: each gets a thread, and the
// extra threads end once idle, down to the ones kept.
TEST(Pool, GrowsForBlockedTasksAndShrinksBack) {
  auto* pool = new Pool(1, 16, 30ms);  // leaked: its threads may still be ending
  auto gate = std::make_shared<rt::Chan<int>>(8);
  std::atomic<int> started = 0;
  for (int i = 0; i < 5; ++i) {
    pool->Submit([gate, &started] {
      ++started;
      gate->Recv();
    });
  }
  ASSERT_TRUE(eventually([&] { return started == 5; }));
  EXPECT_EQ(pool->Threads(), 5);
  std::atomic<bool> ran = false;
  pool->Submit([&] { ran = true; });
  EXPECT_TRUE(eventually([&] { return ran.load(); }));
  for (int i = 0; i < 5; ++i) gate->Send(1);
  EXPECT_TRUE(eventually([&] { return pool->Threads() == 1; })) << pool->Threads();
}

// Tasks that arrive faster than they finish queue at the cap instead of
// starting a thread each, and all run once threads come free.
TEST(Pool, QueuesAtItsCap) {
  auto* pool = new Pool(1, 3, 30ms);  // leaked, as above
  auto gate = std::make_shared<rt::Chan<int>>(16);
  std::atomic<int> started = 0, finished = 0;
  for (int i = 0; i < 8; ++i) {
    pool->Submit([gate, &started, &finished] {
      ++started;
      gate->Recv();
      ++finished;
    });
  }
  ASSERT_TRUE(eventually([&] { return started == 3; }));
  EXPECT_EQ(pool->Threads(), 3);
  EXPECT_EQ(pool->Queued(), 5);
  for (int i = 0; i < 8; ++i) gate->Send(1);
  EXPECT_TRUE(eventually([&] { return finished == 8; })) << finished;
  EXPECT_LE(pool->Threads(), 3);
  EXPECT_TRUE(eventually([&] { return pool->Threads() == 1; })) << pool->Threads();
}

TEST(TimerQueue, RunsTasksInTimeOrderOnOneThread) {
  TimerQueue* tq = new TimerQueue();  // leaked like the process's own
  auto order = std::make_shared<rt::Chan<int>>(4);
  const auto now = TimerQueue::Clock::now();
  std::thread::id ids[3];
  tq->At(now + 30ms, [order, &ids] { ids[2] = std::this_thread::get_id(); order->Send(3); });
  tq->At(now + 10ms, [order, &ids] { ids[0] = std::this_thread::get_id(); order->Send(1); });
  tq->At(now + 20ms, [order, &ids] { ids[1] = std::this_thread::get_id(); order->Send(2); });
  EXPECT_EQ(order->Recv(), 1);
  EXPECT_EQ(order->Recv(), 2);
  EXPECT_EQ(order->Recv(), 3);
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(ids[1], ids[2]);
  EXPECT_EQ(tq->Pending(), 0u);
}

}  // namespace
}  // namespace tea::internal
