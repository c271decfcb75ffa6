/*
 * Tests the pin helpers against a store. It covers toggling a topic pin from a row, the label and
 * subject built from the topic and group focus, the group and topic sets narrowed by assignments,
 * the count of hidden internal names, and which rows toggle a group pin. Several tests share the
 * data that fill seeds.
 */
#include "internal/views/pins.hpp"

#include <gtest/gtest.h>

#include "internal/live/values.hpp"
#include "internal/views/testdata_test.hpp"

namespace views {
namespace {

using namespace testdata;

// One assignment map of a group, a topic and a partition, in the shape the group summary's
// assignments list holds.
Value assign(const char* g, const char* t, std::int64_t p) {
  return M({{"group", S(g)}, {"topic", S(t)}, {"partition", I(p)}});
}

// Lists two groups (billing and _confluent), while the assignments also name audit. Lists three
// topics, of which a_b has an underscore only inside its name.
void fill(live::wsStore& s) {
  put(s, "kafka/group-summary",
      M({{"summary", M({{"group", V({M({{"group", S("billing")}}), M({{"group", S("_confluent")}})})}})},
         {"assignments", V({assign("billing", "payments", 0), assign("billing", "orders", 1),
                            assign("audit", "payments", 2), assign("_confluent", "__offsets", 0)})}}));
  put(s, "kafka/topic-summary",
      M({{"summary", M({{"topic", V({M({{"topic", S("__offsets")}}), M({{"topic", S("a_b")}}),
                                     M({{"topic", S("_schemas")}})})}})}}));
}

// Comma-joins a set. std::set keeps its items sorted, so the result can be compared as a string,
// and an empty set gives an empty string.
std::string joined(const std::set<std::string>& xs) {
  std::string out;
  for (const auto& x : xs) out += (out.empty() ? "" : ",") + x;
  return out;
}

TEST(PinsTest, PinTopicRowTogglesAndIgnoresOtherRows) {
  live::wsStore s;
  // A row pins only when its first cell starts with t|. An empty row and a topic-config row return
  // false and leave the label empty.
  EXPECT_FALSE(pinTopicRow(s, {}));
  EXPECT_FALSE(pinTopicRow(s, {"tcfg|orders|retention.ms"}));
  EXPECT_EQ(pinLabel(s), "");
  EXPECT_TRUE(pinTopicRow(s, {"t|orders"}));
  EXPECT_EQ(pinLabel(s), "topic orders");
  EXPECT_TRUE(pinTopicRow(s, {"t|payments"}));
  EXPECT_EQ(pins(s).first, "payments");
  EXPECT_TRUE(pinTopicRow(s, {"t|payments"}));  // the same topic again unpins it
  EXPECT_EQ(pins(s).first, "");
}

TEST(PinsTest, LabelAndSubject) {
  live::wsStore s;
  struct Case {
    const char *topic, *group, *label;
  };
  const Case cases[] = {
      {"", "", ""},
      {"orders", "", "topic orders"},
      {"", "billing", "group billing"},
      {"orders", "billing", "topic orders, group billing"},
  };
  // Each case sets the foci directly. The label lists the topic before the group and joins the two
  // with a comma.
  for (const auto& c : cases) {
    s.topicFocus = c.topic;
    s.groupFocus = c.group;
    EXPECT_EQ(pinLabel(s), c.label) << c.topic << "/" << c.group;
  }
  // clearPins empties both foci, which the last case had both set.
  clearPins(s);
  EXPECT_EQ(pinLabel(s), "");

  // With no topic focus, the subject is the given group as it is. With a topic focus, another
  // group is qualified by the topic, while the topic itself or an empty name gives just the topic.
  EXPECT_EQ(pinSubject(s, ""), "");
  EXPECT_EQ(pinSubject(s, "billing"), "billing");
  s.topicFocus = "orders";
  EXPECT_EQ(pinSubject(s, "billing"), "billing on orders");
  EXPECT_EQ(pinSubject(s, "orders"), "orders");
  EXPECT_EQ(pinSubject(s, ""), "orders");
}

TEST(PinsTest, NarrowingSets) {
  live::wsStore s;
  fill(s);
  // Both sets come from the assignments: payments is assigned to audit and billing, and an empty
  // name matches nothing.
  EXPECT_EQ(joined(groupsForTopic(s, "payments")), "audit,billing");
  EXPECT_EQ(joined(groupsForTopic(s, "")), "");
  EXPECT_EQ(joined(topicsForGroup(s, "billing")), "orders,payments");
  EXPECT_EQ(joined(topicsForGroup(s, "")), "");
  // With no topic focus, pinnedGroups holds no value, nothing narrows, and all four assignments
  // come back.
  EXPECT_FALSE(pinnedGroups(s).has_value());
  EXPECT_EQ(assignmentsForPins(s, "").size(), 4u);

  s.topicFocus = "payments";
  ASSERT_TRUE(pinnedGroups(s).has_value());
  EXPECT_EQ(joined(*pinnedGroups(s)), "audit,billing");
  // With topic payments pinned and group billing asked for, only the billing/payments/0 assignment
  // remains.
  auto recs = assignmentsForPins(s, "billing");
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(live::i64(live::kw(recs[0], "partition")), 0);

  // Hidden internal names leave the sets too.
  s.topicFocus = "__offsets";
  EXPECT_EQ(joined(*pinnedGroups(s)), "_confluent");
  // _confluent counts as internal, so hiding internal names empties the set while the optional
  // still holds a value.
  s.hideInternal = true;
  EXPECT_EQ(joined(*pinnedGroups(s)), "");
}

TEST(PinsTest, InternalLabelCountsHiddenNames) {
  live::wsStore s;
  // A one-slot queue, so each toggle's notification can be received and checked before the next
  // toggle.
  s.notify = std::make_shared<live::refreshQueue>(1);
  fill(s);
  EXPECT_EQ(internalLabel(s), "");
  toggleInternal(s);
  EXPECT_TRUE(s.hideInternal.load());
  EXPECT_TRUE(s.notify->TryRecv().has_value());
  // "__offsets" and "_schemas" and the group "_confluent"; "a_b" is not internal.
  EXPECT_EQ(internalLabel(s), "hidden (3)");
  toggleInternal(s);
  EXPECT_FALSE(s.hideInternal.load());
  EXPECT_TRUE(s.notify->TryRecv().has_value());
  EXPECT_EQ(internalLabel(s), "");

  // The header's cached form follows a replaced summary.
  auto shared = std::make_shared<live::wsStore>();
  fill(*shared);
  // label() asks the cached header for pinLabel before internalLabel, in the order a frame uses
  // them.
  const focusHeader header = loopFocusHeader(shared);
  auto label = [&] {
    header.pinLabel();  // the frame's try
    return header.internalLabel();
  };
  EXPECT_EQ(label(), "");
  shared->hideInternal = true;
  EXPECT_EQ(label(), "hidden (3)");
  // A replaced topic summary holding one internal topic drops the count from 3 to 2: that topic
  // plus the _confluent group.
  put(*shared, "kafka/topic-summary", M({{"summary", M({{"topic", V({M({{"topic", S("_x")}})})}})}}));
  EXPECT_EQ(label(), "hidden (2)");

  // An empty store with hiding on still shows a count, of zero.
  live::wsStore empty;
  empty.hideInternal = true;
  EXPECT_EQ(internalLabel(empty), "hidden (0)");
}

TEST(PinsTest, GroupRowToggle) {
  struct Case {
    shell::Row row;
    bool want;
  };
  // Only ga| and gacl| rows with text after the prefix toggle. A bare ga or gacl, a g| row, an
  // empty cell or no cells do not.
  const Case cases[] = {
      {{}, false},         {{"ga|billing|payments|0"}, true}, {{"gacl|3"}, true}, {{"g|billing"}, false},
      {{"ga"}, false},     {{"gacl"}, false},                  {{""}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(groupRowToggle(c.row), c.want) << (c.row.empty() ? "(empty)" : c.row[0]);
}

}  // namespace
}  // namespace views
