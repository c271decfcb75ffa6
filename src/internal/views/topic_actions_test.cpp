#include "internal/views/topic_actions.hpp"

#include <gtest/gtest.h>

#include "internal/live/testing_internal.hpp"
#include "internal/live/values.hpp"
#include "internal/views/records.hpp"
#include "internal/views/testdata_test.hpp"
#include "internal/views/topics.hpp"
#include "style/layout.hpp"
#include "style/width.hpp"

namespace views {
namespace {

using namespace testdata;

Value topicRec(const char* name, std::int64_t rf, std::int64_t parts = 0) {
  return M({{"topic", S(name)}, {"replication-factor", I(rf)}, {"partitions", I(parts)}});
}

std::string submitError(const formPtr& f, std::vector<std::string> values) {
  auto r = f->Submit(values);
  return r ? "ok: " + *r : r.error().Text();
}

TEST(TopicActionsTest, UsualReplicationFactor) {
  struct Case {
    std::vector<std::int64_t> rfs;
    int want;
  };
  const Case cases[] = {{{}, 3}, {{3, 3, 2, 2}, 3}, {{1, 1, 2}, 1}, {{0, -1}, 3}};
  for (const auto& c : cases) {
    live::wsStore s;
    std::vector<Value> ts;
    int i = 0;
    for (auto rf : c.rfs) ts.push_back(topicRec(("t" + std::to_string(i++)).c_str(), rf));
    putTopics(s, ts);
    EXPECT_EQ(usualReplicationFactor(s), c.want);
  }
  // Internal topics never count, whatever the toggle says.
  live::wsStore s;
  putTopics(s, {topicRec("__consumer_offsets", 1), topicRec("_x", 1), topicRec("a", 2)});
  EXPECT_EQ(usualReplicationFactor(s), 2);
}

TEST(TopicActionsTest, CreateTopicValidates) {
  auto s = std::make_shared<live::wsStore>();
  s->cluster = "c1";
  publishTopicFacts(*s);  // as a load of the Topics view does
  auto f = createTopicForm(s, {});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Title, "New topic");
  EXPECT_EQ(f->Hint, "on cluster c1");
  ASSERT_EQ(f->Fields.size(), 3u);
  EXPECT_EQ(f->Fields[1].Value, "6");
  EXPECT_EQ(f->Fields[2].Value, "3");
  EXPECT_TRUE(f->Fields[1].Numeric && f->Fields[2].Numeric);
  const std::string badName = "topic names use letters, digits, '.', '_' and '-' (at most 249)";
  struct Case {
    std::vector<std::string> values;
    std::string want;
  };
  const Case cases[] = {
      {{"", "6", "3"}, badName},
      {{".", "6", "3"}, badName},
      {{"..", "6", "3"}, badName},
      {{"a b", "6", "3"}, badName},
      {{std::string(250, 'a'), "6", "3"}, badName},
      {{"ok", "0", "3"}, "partitions must be a whole number above 0"},
      {{"ok", "-1", "3"}, "partitions must be a whole number above 0"},
      {{"ok", "six", "3"}, "partitions must be a whole number above 0"},
      {{"ok", "1.5", "3"}, "partitions must be a whole number above 0"},
      {{"ok", "6", "0"}, "replication factor must be a whole number above 0"},
      // Valid input reaches the mutation service (no channel here).
      {{std::string(249, 'a'), "6", "3"}, "not connected"},
      {{"a.b_c-D9", "1", "1"}, "not connected"},
  };
  for (const auto& c : cases) EXPECT_EQ(submitError(f, c.values), c.want) << c.values[0] << " " << c.values[1];
}

TEST(TopicActionsTest, AddPartitionsAndDeleteForms) {
  auto s = std::make_shared<live::wsStore>();
  putTopics(*s, {topicRec("orders", 3, 6), topicRec("fresh", 3)});
  publishTopicFacts(*s);  // as a load of the Topics view does
  EXPECT_EQ(addPartitionsForm(s, {"tcfg|orders|retention.ms"}), nullptr);
  EXPECT_EQ(addPartitionsForm(s, {}), nullptr);
  EXPECT_EQ(deleteTopicForm(s, {"tacl|1"}), nullptr);

  auto f = addPartitionsForm(s, {"t|orders"});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Title, "Add partitions to orders");
  EXPECT_EQ(f->Hint, "currently 6; partitions can only be added, never removed");
  EXPECT_EQ(f->Fields[0].Value, "7");
  EXPECT_EQ(f->Confirm, "orders");  // cannot be undone: confirmed by name
  EXPECT_EQ(submitError(f, {"6"}), "the new total must be more than the current 6");
  EXPECT_EQ(submitError(f, {"0"}), "partitions must be a whole number above 0");
  EXPECT_EQ(submitError(f, {"nan"}), "partitions must be a whole number above 0");
  EXPECT_EQ(submitError(f, {"8"}), "not connected");

  auto unknown = addPartitionsForm(s, {"t|fresh"});
  EXPECT_EQ(unknown->Hint, "partitions can only be added, never removed");
  EXPECT_EQ(unknown->Fields[0].Value, "1");

  auto d = deleteTopicForm(s, {"t|orders"});
  EXPECT_EQ(d->Title, "Delete orders");
  EXPECT_EQ(d->Confirm, "orders");
  EXPECT_TRUE(d->Danger);
  EXPECT_TRUE(d->Fields.empty());
}

TEST(TopicActionsTest, EditConfigForm) {
  auto s = std::make_shared<live::wsStore>();
  put(*s, "kafka/topic-config",
      V({M({{"topic", S("orders")}, {"config", S("cleanup.policy")}, {"value", S("delete,compact")}}),
         M({{"topic", S("orders")}, {"config", S("retention.ms")}, {"value", S("86400000")}}),
         M({{"topic", S("orders")}, {"config", S("x.custom")}, {"value", S("v")}}),
         M({{"topic", S("orders")}, {"config", S("sasl.jaas.config")}, {"value", S("s")}, {"sensitive?", B(true)}}),
         M({{"topic", S("orders")}, {"config", S("message.format.version")}, {"value", S("3.0")},
            {"read-only?", B(true)}})}));
  s->topicTab = 1;
  topicsTree(*s, 120, 40);
  EXPECT_EQ(editTopicConfigForm(s, {"t|orders"}), nullptr);
  EXPECT_EQ(editTopicConfigForm(s, {"tcfg|orders|gone"}), nullptr);

  auto policy = editTopicConfigForm(s, {topicConfigKey("orders", "cleanup.policy")});
  ASSERT_TRUE(policy);
  EXPECT_EQ(policy->Title, "Edit cleanup.policy on orders");
  EXPECT_EQ(policy->Hint, "was delete,compact");
  // A value outside the choices is kept, so enter alone changes nothing.
  EXPECT_EQ(policy->Fields[0].Value, "delete,compact");
  EXPECT_EQ(policy->Fields[0].Options, (std::vector<std::string>{"delete", "compact", "compact,delete"}));
  EXPECT_EQ(policy->Fields[0].Hint, "← → to choose");
  EXPECT_EQ(submitError(policy, {"delete,compact"}), "cleanup.policy must be one of delete, compact, compact,delete");
  EXPECT_EQ(submitError(policy, {"delete"}), "not connected");

  auto retention = editTopicConfigForm(s, {topicConfigKey("orders", "retention.ms")});
  EXPECT_EQ(retention->Fields[0].Hint, "at least -1 · ms · -1 to keep forever · now 1d");
  EXPECT_TRUE(retention->Fields[0].Numeric);
  EXPECT_EQ(submitError(retention, {" 86400000 "}), "retention.ms is already 86400000");
  EXPECT_EQ(submitError(retention, {"-2"}), "retention.ms must be at least -1");

  auto custom = editTopicConfigForm(s, {topicConfigKey("orders", "x.custom")});
  EXPECT_EQ(custom->Fields[0].Hint, "");
  EXPECT_FALSE(custom->Fields[0].Numeric);
  EXPECT_EQ(submitError(custom, {""}), "x.custom must not be empty");

  for (const char* name : {"sasl.jaas.config", "message.format.version"}) {
    auto info = editTopicConfigForm(s, {topicConfigKey("orders", name)});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Title, std::string(name) + " on orders");
    EXPECT_EQ(info->Hint, "read-only or sensitive; it cannot be changed here");
    EXPECT_TRUE(info->Fields.empty());
    EXPECT_FALSE(info->Submit);
  }
}

TEST(TopicActionsTest, SkipOffsetForm) {
  auto s = std::make_shared<live::wsStore>();
  auto rec = [](std::int64_t offset, std::int64_t end) {
    return M({{"group", S("billing")}, {"topic", S("orders")}, {"partition", I(3)}, {"offset", I(offset)},
              {"end", I(end)}});
  };
  s->groupIndex["ga|billing|orders|3"] = rec(41, 45);
  s->groupIndex["ga|billing|orders|4"] = rec(45, 45);
  EXPECT_EQ(skipOffsetForm(s, {"g|billing"}), nullptr);
  EXPECT_EQ(skipOffsetForm(s, {"ga|nothere"}), nullptr);
  auto f = skipOffsetForm(s, {"ga|billing|orders|3"});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Title, "Skip one message: billing on orders partition 3");
  EXPECT_EQ(f->Hint,
            "moves the committed offset from 41 to 42 (end 45); Zarvo applies it once the group has no active members");
  EXPECT_EQ(f->Confirm, "skip");
  EXPECT_TRUE(f->Submit);
  // At the end there is nothing to skip: an informational dialog.
  auto atEnd = skipOffsetForm(s, {"ga|billing|orders|4"});
  ASSERT_TRUE(atEnd);
  EXPECT_FALSE(atEnd->Submit);
  EXPECT_EQ(atEnd->Hint, "the committed offset 45 is already at the end (45); there is no message to skip");
}

// The dialogs with the longest texts, drawn in the panels of 80x24, 80x20
// and 60x20 windows: no line wider than the panel, the box closed on the
// right, and the key hint on screen.
TEST(TopicActionsTest, LongDialogsFitNarrowPanels) {
  auto s = std::make_shared<live::wsStore>();
  s->groupIndex["ga|billing-reconciliation|clickstream-enriched-events|11"] =
      M({{"group", S("billing-reconciliation")}, {"topic", S("clickstream-enriched-events")}, {"partition", I(11)},
         {"offset", I(123456789)}, {"end", I(123456800)}});
  put(*s, "kafka/topic-config",
      V({M({{"topic", S("clickstream-enriched-events")}, {"config", S("retention.ms")}, {"value", S("86400000")}})}));
  s->topicTab = 1;
  topicsTree(*s, 120, 40);
  const std::vector<std::pair<std::string, formPtr>> forms = {
      {"skip", skipOffsetForm(s, {"ga|billing-reconciliation|clickstream-enriched-events|11"})},
      {"config", editTopicConfigForm(s, {topicConfigKey("clickstream-enriched-events", "retention.ms")})},
      {"delete", deleteTopicForm(s, {"t|clickstream-enriched-events"})},
  };
  for (const auto& [name, f] : forms) {
    ASSERT_TRUE(f) << name;
    for (const auto& [w, h] : {std::pair{78, 16}, {78, 12}, {58, 12}}) {
      f->Fit(w, h);
      const std::string plain = style::StripANSI(f->view());
      const auto lines = style::SplitLines(plain);
      EXPECT_LE(static_cast<int>(lines.size()), h) << name << "\n" << plain;
      for (auto l : lines) {
        EXPECT_LE(style::StringWidth(l), w) << name << "\n" << plain;
        EXPECT_TRUE(l.ends_with("│") || l.ends_with("╮") || l.ends_with("╯")) << name << "\n" << plain;
      }
      EXPECT_NE(plain.find("esc cancel"), std::string::npos) << name << "\n" << plain;
    }
  }
}

TEST(TopicActionsTest, PatchesAreCopiesOfTheCache) {
  live::wsStore s;
  s.notify = std::make_shared<live::refreshQueue>(1);
  putTopics(s, {topicRec("a", 3, 1), topicRec("b", 3, 2)});
  const Value before = s.domain("kafka/topic-summary");
  EXPECT_FALSE(editTopicRecord(s, "zzz", [](const Value& r) { return r; }));
  EXPECT_FALSE(s.notify->TryRecv().has_value());
  EXPECT_TRUE(editTopicRecord(s, "a", [](const Value&) { return Value(); }));
  // No reload of its own: the action's result reloads the view once.
  EXPECT_FALSE(s.notify->TryRecv().has_value());
  ASSERT_EQ(topicRecords(s).size(), 1u);
  EXPECT_EQ(live::strOf(live::kw(topicRecords(s)[0], "topic")), "b");
  // The map a reader held before is unchanged.
  EXPECT_EQ(live::asList(live::at(before, {"summary", "topic"})).size(), 2u);

  put(s, "kafka/topic-config", V({M({{"topic", S("b")}, {"config", S("retention.ms")}, {"value", S("1")},
                                    {"default?", B(true)}, {"source", S("DEFAULT_CONFIG")}})}));
  EXPECT_FALSE(applyTopicConfigChange(s, "b", "segment.ms", "5"));
  EXPECT_TRUE(applyTopicConfigChange(s, "b", "retention.ms", "-1"));
  const Value m = live::asList(s.domain("kafka/topic-config"))[0];
  EXPECT_EQ(live::strOf(live::kw(m, "value")), "-1");
  EXPECT_EQ(live::kw(m, "default?"), Value::Bool(false));
  EXPECT_EQ(live::strOf(live::kw(m, "source")), "DYNAMIC_TOPIC_CONFIG");
}

// Against the fake deployment's live channel: the mutations as sent, and the
// cache patched only when the change applied.
class TopicMutationsTest : public live::testing::LiveFeedSuite {
 protected:
  void SetUp() override {
    live::testing::LiveFeedSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    s_->mutationTimeout = std::chrono::seconds(5);
    ASSERT_TRUE(live::testing::eventually([&] { return topicRecord(*s_, "orders").has_value(); }));
    publishTopicFacts(*s_);  // as a load of the Topics view does
  }
  // The payloads of the mutation events the fake received.
  std::vector<Value> sent(const std::string& id) { return fake_->sentPayloads(id); }

  std::string pinsTopic() {
    return s_->withLock([&] { return s_->topicFocus; });
  }
};

TEST_F(TopicMutationsTest, CreateSendsStringsAndAddPartitionsAnInteger) {
  auto r = createTopicForm(s_, {})->Submit({"events", "4", "2"});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(*r, "Created events (4 partitions, replication 2).");
  auto p = sent("mutation/create-topic");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(live::kw(p[0], "topic-name"), S("events"));
  EXPECT_EQ(live::kw(p[0], "partitions"), S("4"));
  EXPECT_EQ(live::kw(p[0], "replication-factor"), S("2"));
  EXPECT_TRUE(live::kw(p[0], "config-items").IsMap());
  // The deployment refuses an existing name; the text comes without the channel's prefix.
  auto dup = createTopicForm(s_, {})->Submit({"orders", "1", "1"});
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().Text(), "Topic 'orders' already exists.");

  auto add = addPartitionsForm(s_, {"t|orders"});
  auto a = add->Submit({"13"});
  ASSERT_TRUE(a) << a.error().Text();
  EXPECT_EQ(*a, "orders now has 13 partitions.");
  auto q = sent("mutation/create-partitions");
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(live::kw(q[0], "num-partitions"), I(13));
  EXPECT_EQ(live::i64(live::kw(*topicRecord(*s_, "orders"), "partitions")), 13);  // patched at once
}

TEST_F(TopicMutationsTest, DeleteDropsTheRowAndThePinOnlyWhenApplied) {
  // Staged: nothing changes locally.
  fake_->config({{"rules", {{"mutation/delete-topic",
                             {{"mutation", R"(["^ ","~:type","~:mutation/staged","~:data",["^ "]])"}}}}}});
  s_->withLock([&] { s_->topicFocus = "payments"; });
  auto staged = deleteTopicForm(s_, {"t|payments"})->Submit({});
  ASSERT_TRUE(staged);
  EXPECT_EQ(*staged, "Staged for admin approval; nothing changes until an approver accepts it in Zarvo.");
  EXPECT_TRUE(topicRecord(*s_, "payments").has_value());
  EXPECT_EQ(pinsTopic(), "payments");

  fake_->config({{"rules", nlohmann::json::object()}});
  auto done = deleteTopicForm(s_, {"t|payments"})->Submit({});
  ASSERT_TRUE(done) << done.error().Text();
  EXPECT_EQ(*done, "Deleted payments.");
  EXPECT_FALSE(topicRecord(*s_, "payments").has_value());
  EXPECT_EQ(pinsTopic(), "");
  EXPECT_EQ(live::kw(sent("mutation/delete-topic").back(), "topic"), S("payments"));
}

TEST_F(TopicMutationsTest, ConfigEditSendsStringsAndPatchesTheConfigTab) {
  s_->withLock([&] { s_->topicTab = 1; });
  ASSERT_TRUE(live::testing::eventually([&] { return !live::asList(s_->domain("kafka/topic-config")).empty(); }));
  topicsTree(*s_, 120, 40);
  // Opened on the loop: a store busy with the feed gives the busy dialog
  // (no fields) rather than a wait; the next key finds it free.
  std::shared_ptr<tui::ActionForm> f;
  ASSERT_TRUE(live::testing::eventually([&] {
    f = editTopicConfigForm(s_, {topicConfigKey("orders", "retention.ms")});
    return f && !f->Fields.empty();
  }));
  auto r = f->Submit({"-1"});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(*r, "retention.ms on orders is now -1.");
  auto p = sent("mutation/update-topic-config");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(live::kw(p[0], "value"), S("-1"));
  EXPECT_EQ(live::kw(p[0], "config"), S("retention.ms"));
  live::rowIndex index;
  auto rows = topicConfigItems(*s_, 120, index);
  const Value m = index.at(topicConfigKey("orders", "retention.ms"));
  EXPECT_EQ(live::strOf(live::kw(m, "value")), "-1");
  EXPECT_EQ(live::strOf(live::kw(m, "source")), "DYNAMIC_TOPIC_CONFIG");
}

}  // namespace
}  // namespace views
