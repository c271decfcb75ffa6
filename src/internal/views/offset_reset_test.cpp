/*
 * Tests the offset-reset editor at three levels. Presets and choice parsing are tested as plain
 * functions over a store filled by putAssignments. The editor's opening rules and cache patching
 * are tested without a connection. Full submits run against the fake deployment's live channel.
 * putAssignments loads five records: four of group billing across orders and audit, one of group
 * other, and one without :start. presetText flattens presets to topic/partition
 * earliest..current..latest for short comparisons.
 */
#include "internal/views/offset_reset.hpp"

#include <gtest/gtest.h>

#include "internal/live/testing_internal.hpp"
#include "internal/live/values.hpp"
#include "internal/views/group_tabs.hpp"
#include "internal/views/groups.hpp"
#include "internal/views/records.hpp"
#include "internal/views/testdata_test.hpp"

namespace views {
namespace {

using namespace testdata;

// Lag is stored as end − offset, as a snapshot would give it. :start is omitted when no start is
// passed, to test the default.
Value resetAssignment(const char* g, const char* topic, std::int64_t p, std::optional<std::int64_t> start,
                 std::int64_t offset, std::int64_t end) {
  std::vector<transit::Entry> es{{Value::Keyword("group"), S(g)},     {Value::Keyword("topic"), S(topic)},
                                 {Value::Keyword("partition"), I(p)}, {Value::Keyword("offset"), I(offset)},
                                 {Value::Keyword("end"), I(end)},     {Value::Keyword("lag"), I(end - offset)}};
  if (start) es.push_back({Value::Keyword("start"), I(*start)});
  return Value::Map(std::move(es));
}

void putAssignments(live::wsStore& s) {
  put(s, "kafka/group-summary",
      M({{"summary", M({{"group", V({M({{"group", S("billing")}})})}})},
         {"assignments",
          V({resetAssignment("billing", "orders", 1, 10, 40, 90), resetAssignment("billing", "audit", 0, std::nullopt, 5, 9),
             resetAssignment("billing", "orders", 0, 0, 20, 30), resetAssignment("other", "orders", 2, 0, 1, 2),
             resetAssignment("billing", "orders", 3, 2, 7, 8)})}}));
}

std::string presetText(const std::vector<offsetPreset>& ps) {
  std::string out;
  for (const auto& p : ps) {
    out += fmt::format("{}{}/{} {}..{}..{}", out.empty() ? "" : ", ", p.topic, p.partition, p.earliest, p.current,
                       p.latest);
  }
  return out;
}

TEST(OffsetResetTest, Presets) {
  live::wsStore s;
  // An empty store has no group summary and yields no presets.
  EXPECT_TRUE(groupOffsetPresets(s, "billing", "", -1).empty());
  putAssignments(s);
  struct Case {
    const char* group;
    const char* topic;
    std::int64_t partition;
    std::string want;
  };
  // The partition 9 case finds nothing; "bill" is not a prefix match for billing.
  const Case cases[] = {
      // By topic then partition; a missing :start is 0.
      {"billing", "", -1, "audit/0 0..5..9, orders/0 0..20..30, orders/1 10..40..90, orders/3 2..7..8"},
      {"billing", "orders", 1, "orders/1 10..40..90"},
      {"billing", "orders", -1, "orders/0 0..20..30, orders/1 10..40..90, orders/3 2..7..8"},
      {"billing", "orders", 9, ""},
      {"bill", "", -1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(presetText(groupOffsetPresets(s, c.group, c.topic, c.partition)), c.want) << c.group << c.topic;
  }
  // Hidden internal names are still offered (the user chose the row).
  put(s, "kafka/group-summary", M({{"assignments", V({resetAssignment("_g", "_t", 0, 0, 1, 2)})}}));
  // hideInternal does not filter presets: the same call still finds the _g record.
  s.hideInternal = true;
  EXPECT_EQ(groupOffsetPresets(s, "_g", "_t", 0).size(), 1u);
}

TEST(OffsetResetTest, Choices) {
  auto row = [](std::string key, std::string value) {
    return tui::PresetEditorRow{.Key = std::move(key), .Value = std::move(value)};
  };
  // Appending a char keeps the NUL inside the std::string, unlike a string literal containing one.
  auto key = [](std::string topic, std::string p) { return topic + '\0' + p; };
  auto got = offsetChoices({
      row(key("orders", "0"), "12"),
      row(key("orders", "1"), "  34 "),                    // blanks around: accepted
      row(key("orders", "2"), ""),                         // cleared: left out
      row(key("orders", "3"), "9223372036854775808"),      // beyond 64 bits
      row(key("orders", "4"), "12x"),                      // not a number
      row(key("orders", "x"), "1"),                        // partition not decimal
      row("orders-5", "1"),                                // no NUL
      row(key("a|b", "6"), "-2"),                          // signed
      row(key("orders", "7"), "+3"),                       // not decimal
      row(key("orders", "8"), "9223372036854775807"),
  });
  // The rows that fail to parse are left out; the rest keep their input order.
  const std::vector<offsetChoice> want = {
      {"orders", 0, 12}, {"orders", 1, 34}, {"a|b", 6, -2}, {"orders", 8, 9223372036854775807}};
  EXPECT_EQ(got, want);
}

TEST(OffsetResetTest, EditorOpensOnAssignmentRowsOnly) {
  auto s = std::make_shared<live::wsStore>();
  putAssignments(*s);
  const std::string p3 = groupAssignKey("billing", "orders", 3);
  // Built on the Overview: no assignment rows, no editor.
  groupsTree(*s, 120, 40);
  EXPECT_EQ(offsetResetEditor(s, {p3}, false), nullptr);
  // After moving two tabs and rebuilding, the index holds p3.
  cycleGroupTab(*s, 2);
  groupsTree(*s, 120, 40);
  ASSERT_TRUE(s->groupIndex.contains(p3));
  // An empty row, a non-assignment key, and an assignment key absent from the index each give no
  // editor.
  EXPECT_EQ(offsetResetEditor(s, {}, false), nullptr);
  EXPECT_EQ(offsetResetEditor(s, {"g|billing"}, false), nullptr);
  EXPECT_EQ(offsetResetEditor(s, {"ga|billing|orders|99"}, false), nullptr);

  auto one = offsetResetEditor(s, {p3}, false);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->Title, "Reset offsets — billing");
  EXPECT_EQ(one->Hint, "partition 3 · stages until the group is empty (no active members)");
  EXPECT_EQ(one->Presets, (std::vector<std::string>{"Earliest", "Current", "Latest"}));
  EXPECT_EQ(one->Preset, 1);
  ASSERT_EQ(one->Rows.size(), 1u);
  EXPECT_EQ(one->Rows[0].Label, "orders / P3");
  // Eight bytes: "orders", the NUL, then "3".
  EXPECT_EQ(one->Rows[0].Key, std::string("orders\0" "3", 8));
  EXPECT_EQ(one->Rows[0].Presets, (std::vector<std::int64_t>{2, 7, 8}));
  EXPECT_EQ(one->Rows[0].Value, "7");

  // All partitions: this group's on this topic, never another group's or topic's.
  auto all = offsetResetEditor(s, {p3}, true);
  ASSERT_TRUE(all);
  // billing reads partitions 0, 1 and 3 of orders; partition 2 belongs to the other group.
  EXPECT_EQ(all->Hint, "all 3 partitions of orders · stages until the group is empty (no active members)");
  ASSERT_EQ(all->Rows.size(), 3u);
  EXPECT_EQ(all->Rows[0].Label, "orders / P0");
  EXPECT_EQ(all->Rows[2].Label, "orders / P3");
  // Earliest fills every row; those are the offsets submitted.
  all->update(tea::KeyFromString("left"));
  EXPECT_EQ(offsetChoices(all->Rows),
            (std::vector<offsetChoice>{{"orders", 0, 0}, {"orders", 1, 10}, {"orders", 3, 2}}));

  // The tab moved on since the build: nothing opens.
  cycleGroupTab(*s, 1);
  EXPECT_EQ(offsetResetEditor(s, {p3}, false), nullptr);
}

TEST(OffsetResetTest, SubmitWithoutChannel) {
  auto s = std::make_shared<live::wsStore>();
  // A queue of capacity 1 lets the tests see whether anything signalled.
  s->notify = std::make_shared<live::refreshQueue>(1);
  putAssignments(*s);
  cycleGroupTab(*s, 2);
  groupsTree(*s, 120, 40);
  auto ed = offsetResetEditor(s, {groupAssignKey("billing", "orders", 3)}, true);
  ASSERT_TRUE(ed);
  for (auto& r : ed->Rows) r.Value.clear();
  // With every value cleared there are no choices, so nothing is sent and only the notice changes.
  EXPECT_FALSE(ed->update(tea::KeyFromString("enter")));
  EXPECT_EQ(ed->notice, "no valid offsets entered");
  EXPECT_EQ(ed->Notice(), "no valid offsets entered");
  // Not connected: a failure, never the success text.
  EXPECT_EQ(resetGroupOffsets(*s, "billing", {{"orders", 0, 1}}), "offset reset failed: not connected");
  EXPECT_EQ(resetGroupOffsets(*s, "billing", {}), "");
}

TEST(OffsetResetTest, AppliedOffsetsPatchACopy) {
  live::wsStore s;
  s.notify = std::make_shared<live::refreshQueue>(1);
  putAssignments(s);
  const Value before = s.domain("kafka/group-summary");
  // Partition 9 of orders has no cached record, so nothing changes and no signal is sent.
  EXPECT_FALSE(applyGroupOffsets(s, "billing", {{"orders", 9, 1}}));
  EXPECT_FALSE(s.notify->TryRecv().has_value());
  EXPECT_TRUE(applyGroupOffsets(s, "billing", {{"orders", 0, 25}, {"orders", 1, 95}}));
  // No reload of its own: the reset's task signals once for everything.
  EXPECT_FALSE(s.notify->TryRecv().has_value());
  EXPECT_EQ(presetText(groupOffsetPresets(s, "billing", "orders", -1)),
            "orders/0 0..25..30, orders/1 10..95..90, orders/3 2..7..8");
  auto recs = groupAssignmentRecords(s, "billing");
  auto lagOf = [&](std::int64_t p) {
    for (const auto& r : recs) {
      if (live::strOf(live::kw(r, "topic")) == "orders" && live::i64(live::kw(r, "partition")) == p) {
        return live::i64(live::kw(r, "lag"));
      }
    }
    return std::int64_t{-1};
  };
  // 30 − 25 = 5.
  EXPECT_EQ(lagOf(0), 5);
  EXPECT_EQ(lagOf(1), 0);  // past the end: no negative lag
  // Another group's record and the map a reader held are untouched.
  EXPECT_EQ(presetText(groupOffsetPresets(s, "other", "", -1)), "orders/2 0..1..2");
  // before still holds the map read before the patch, and there partition 0 keeps offset 20.
  for (const auto& a : live::asList(live::kw(before, "assignments"))) {
    if (live::strOf(live::kw(a, "topic")) == "orders" && live::i64(live::kw(a, "partition")) == 0) {
      EXPECT_EQ(live::i64(live::kw(a, "offset")), 20);
    }
  }
}

// Against the fake deployment's live channel: the mutation as sent, each
// outcome as the editor shows it, and one reset at a time.
class OffsetResetLiveTest : public live::testing::LiveFeedSuite {
 protected:
  void SetUp() override {
    live::testing::LiveFeedSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Gives a submit five seconds to get the deployment's answer before resetGroupOffsets gives
    // up.
    s_->mutationTimeout = std::chrono::seconds(5);
    // Waits for the first group snapshot, then opens the next tab and builds the tree at 160
    // columns so the index holds the assignment keys.
    ASSERT_TRUE(live::testing::eventually([&] { return !groupRecords(*s_).empty(); }));
    cycleGroupTab(*s_, 2);
    groupsTree(*s_, 160, 40);
  }

  // The payloads of the set-group-offsets events the fake received.
  std::vector<Value> sent() { return fake_->sentPayloads("mutation/set-group-offsets"); }

  // Submits the editor, then waits for the notice to leave "resetting…".
  std::string submitAndWait(tui::PresetEditor& ed) {
    // A submit never closes the editor; it only starts the task and sets the notice.
    EXPECT_FALSE(ed.update(tea::KeyFromString("enter")));
    std::string n;
    // Polls until the task has replaced the "resetting…" notice with the outcome.
    live::testing::eventually([&] {
      n = ed.Notice();
      return !n.starts_with("resetting");
    });
    return n;
  }
};

TEST_F(OffsetResetLiveTest, AppliedForAnEmptyGroup) {
  auto ed = offsetResetEditor(s_, {groupAssignKey("analytics", "clickstream", 3)}, true);
  ASSERT_TRUE(ed);
  // The analytics group reads six partitions of clickstream.
  ASSERT_EQ(ed->Rows.size(), 6u);
  // "right" moves from Current to Latest.
  ed->update(tea::KeyFromString("right"));  // Latest
  EXPECT_EQ(submitAndWait(*ed), resetAppliedText(6));
  auto p = sent();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(live::kw(p[0], "group"), S("analytics"));
  auto list = live::asList(live::kw(p[0], "assignments"));
  ASSERT_EQ(list.size(), 6u);
  // The payload's fourth entry is partition 3 at its latest offset.
  EXPECT_EQ(list[3], M({{"topic", S("clickstream")}, {"partition", I(3)}, {"offset", I(399000)}}));
  // Applied: the store's copy shows it at once (and the next snapshot agrees).
  EXPECT_EQ(groupOffsetPresets(*s_, "analytics", "clickstream", 3)[0].current, 399000);
  // The event log notes the send.
  bool noted = false;
  {
    // The log entries are read under their own lock, not the store's.
    std::lock_guard lk(s_->logMu);
    for (const auto& e : s_->logEntries) {
      noted |= e.id == "mutation set-group-offsets" && e.summary.find("analytics") != std::string::npos &&
               e.summary.find("partitions=6") != std::string::npos;
    }
  }
  EXPECT_TRUE(noted);
}

TEST_F(OffsetResetLiveTest, ScheduledRefusedAndStaged) {
  // Active members: the deployment schedules it; nothing changes locally.
  auto ed = offsetResetEditor(s_, {groupAssignKey("orders-processor", "orders", 1)}, false);
  ASSERT_TRUE(ed);
  ed->update(tea::KeyFromString("left"));  // Earliest
  // A scheduled outcome is not applied, so the cache keeps the former committed offset, 349000.
  EXPECT_EQ(submitAndWait(*ed), "Scheduled: Zarvo runs it once the group has no active members.");
  EXPECT_EQ(groupOffsetPresets(*s_, "orders-processor", "orders", 1)[0].current, 349000);

  // An offset outside the partition: the deployment's refusal, never a success.
  auto bad = offsetResetEditor(s_, {groupAssignKey("analytics", "clickstream", 0)}, false);
  ASSERT_TRUE(bad);
  // These keys turn the single row's value into an offset past the partition's end, which the
  // deployment refuses.
  bad->update(tea::KeyFromString("down"));
  bad->update(tea::KeyFromString("9"));
  EXPECT_EQ(submitAndWait(*bad), "offset reset failed: Offset 4000009 is out of range for clickstream-0 (0 to 402100).");

  // From here on the fake answers this mutation with a staged outcome.
  fake_->config({{"rules", {{"mutation/set-group-offsets",
                             {{"mutation", R"(["^ ","~:type","~:mutation/staged","~:data",["^ "]])"}}}}}});
  auto staged = offsetResetEditor(s_, {groupAssignKey("analytics", "clickstream", 0)}, false);
  EXPECT_EQ(submitAndWait(*staged), "Staged for admin approval; nothing changes until an approver accepts it in Zarvo.");
  // Three sends: scheduled, refused and staged. A refusal still counts as a send.
  EXPECT_EQ(sent().size(), 3u);
}

TEST_F(OffsetResetLiveTest, OneResetInFlightAtATime) {
  // The fake waits 600 ms before answering done, which keeps the first reset in flight while the
  // second enter arrives.
  fake_->config({{"rules", {{"mutation/set-group-offsets",
                             {{"delayMs", 600},
                              {"mutation", R"(["^ ","~:type","~:mutation/done","~:data",["^ "]])"}}}}}});
  auto ed = offsetResetEditor(s_, {groupAssignKey("analytics", "clickstream", 0)}, true);
  ASSERT_TRUE(ed);
  EXPECT_FALSE(ed->update(tea::KeyFromString("enter")));
  EXPECT_EQ(ed->notice, "resetting 6 partition(s) for analytics…");
  // The second enter finds the reset in flight; it returns the same notice and sends nothing.
  EXPECT_FALSE(ed->update(tea::KeyFromString("enter")));
  EXPECT_EQ(ed->notice, "resetting 6 partition(s) for analytics…");
  ASSERT_TRUE(live::testing::eventually([&] { return ed->Notice() == resetAppliedText(6); }));
  EXPECT_EQ(sent().size(), 1u);
  // Once it is answered, the next submit sends again.
  EXPECT_EQ(submitAndWait(*ed), resetAppliedText(6));
  EXPECT_EQ(sent().size(), 2u);
}

}  // namespace
}  // namespace views
