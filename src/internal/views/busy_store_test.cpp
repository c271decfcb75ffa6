// The app's loop over the Kafka views while the store lock is held elsewhere
// for two seconds: every key and every frame is answered without waiting for
// it, and what the keys asked for is applied once the lock is free.
#include <chrono>

#include <gtest/gtest.h>

#include "internal/live/store.hpp"
#include "internal/shell/testing_internal.hpp"
#include "internal/views/brokers.hpp"
#include "internal/views/groups.hpp"
#include "internal/views/pins.hpp"
#include "internal/views/schema.hpp"
#include "internal/views/testdata_test.hpp"
#include "internal/views/topic_actions.hpp"
#include "internal/views/topics.hpp"

namespace views {
namespace {

using namespace testdata;
using namespace std::chrono_literals;

void fill(live::wsStore& s) {
  put(s, "kafka/topic-summary",
      M({{"summary", M({{"topic", V({M({{"topic", S("orders")}, {"partitions", I(6)}, {"replication-factor", I(3)}}),
                                     M({{"topic", S("payments")}, {"partitions", I(3)}})})}})}}));
  put(s, "kafka/group-summary",
      M({{"summary", M({{"group", V({M({{"group", S("billing")}, {"state", S("Stable")}})})}})},
         {"assignments", V({M({{"group", S("billing")}, {"topic", S("orders")}, {"partition", I(0)}})})}}));
  put(s, "kafka/cluster", M({{"brokers", V({M({{"broker", I(1)}, {"host", S("b1")}})})}}));
  s.updates = 1;  // hydrated
}

TEST(BusyStoreTest, KeysAndFramesNeverWaitForTheStoreLock) {
  auto s = std::make_shared<live::wsStore>();
  s->notify = std::make_shared<live::refreshQueue>(1);
  fill(*s);
  std::vector<shell::Resource> resources{topicResource(s), groupResource(s), schemaResource(s), brokerResource(s)};
  withTopicActions(resources, s);
  shell::testing::Harness h(std::move(resources));
  const focusHeader header = loopFocusHeader(s);
  shell::WithPins(header.pinLabel, header.clearPins)(h.app);
  h.start(120, 40);
  h.keys({"2", "4", "1", "p"});  // every view loaded once; "orders" pinned
  ASSERT_TRUE(h.shows("Focus: topic orders")) << h.screen();

  // Keys on the Topics, Groups and Brokers views, each followed by a frame;
  // the loads they start are kept for after the lock is free (they run off
  // the loop, where waiting is allowed).
  const std::vector<std::string> keys{"]", "[", "]", "n", "esc", "P", "2", "p", "]", "4", "]", "]", "1"};
  std::vector<tea::Cmd> later;
  heldLock busy(*s, 2s);
  const auto held = std::chrono::steady_clock::now();
  for (const auto& k : keys) {
    const auto start = std::chrono::steady_clock::now();
    later.push_back(h.app.Update(tea::KeyFromString(k)));
    const std::string frame = h.screen();
    // Generous: a frame is far below this; a wait for the lock is 2 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "key " << k;
    EXPECT_FALSE(frame.empty());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - held, 1500ms);
  // The last frame still shows the view's status from before (the tab moved
  // with the key, drawn from the cached frame).
  EXPECT_TRUE(h.shows("[Config]")) << h.screen();
  busy.release();

  for (auto& c : later) h.run(std::move(c));
  // Written once the lock was free, in the order of the keys: Topics on
  // Config, the pins cleared by "P", then the group pinned.
  std::lock_guard lk(s->mu);
  EXPECT_EQ(s->topicTab, 1);
  EXPECT_EQ(s->groupTab, 1);
  EXPECT_EQ(s->brokerTab, 2);
  EXPECT_EQ(s->topicFocus, "");
  EXPECT_EQ(s->groupFocus, "billing");
}

}  // namespace
}  // namespace views
