/*
 * Exercises the Topics view builders against a store filled with test records. Each test puts
 * deployment records into a fresh wsStore, then sets pins (topicFocus, groupFocus), the tab,
 * hideInternal or a sort state, calls a row builder and checks row keys, plain texts and column
 * layout after stripping ANSI. Because rows are matched by identity keys, the tests also check
 * that a re-sort keeps every key tied to its record, and that the rowIndex that topicsTree
 * publishes is what topicDetail reads. No state is shared between tests.
 */
#include "internal/views/topics.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "internal/live/values.hpp"
#include "internal/views/sort_columns.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/testdata_test.hpp"
#include "internal/views/text.hpp"

namespace views {
namespace {

using namespace testdata;

// Wall-clock milliseconds from `seconds` ago. A last-write built from agoMs(10) therefore renders
// as an age of about ten seconds ("~10s") when the rows are built right after.
std::int64_t agoMs(int seconds) {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() - seconds * 1000LL;
}

// A topic summary record: a map with :topic first, then the extra keyword entries in the order
// given.
Value topic(const char* name, std::initializer_list<std::pair<std::string_view, Value>> more = {}) {
  std::vector<transit::Entry> es{{Value::Keyword("topic"), S(name)}};
  for (const auto& [k, v] : more) es.push_back({Value::Keyword(k), v});
  return Value::Map(std::move(es));
}

// Group billing with a single assignment, on payments partition 0. Pinning billing therefore
// narrows every tab to the topic payments.
void putGroups(live::wsStore& s) {
  put(s, "kafka/group-summary",
      M({{"summary", M({{"group", V({M({{"group", S("billing")}})})}})},
         {"assignments", V({M({{"group", S("billing")}, {"topic", S("payments")}, {"partition", I(0)}})})}}));
}

TEST(TopicsTest, OverviewRows) {
  live::wsStore s;
  // The series key is "topic.end.delta|<topic>". Its single sample 12.345 becomes the 12.35 in the
  // WRITE/s column of orders.
  s.metricSeries["topic.end.delta|orders"] = {{1, 12.345}};
  // The trailing string is not a map and must yield no row, so three topic records give three rows
  // and three index entries.
  putTopics(s, {topic("payments", {{"partitions", I(6)}, {"replication-factor", I(3)}, {"in-sync?", B(false)},
                                   {"n-urp", I(3)}, {"end-delta", I(0)}, {"last-write", I(agoMs(10))}}),
                topic("orders", {{"partitions", I(12)}, {"bytes", I(2048)}, {"messages", F(4200000)},
                                 {"in-sync?", B(true)}, {"end-delta", I(99)}}),
                topic("_schemas", {{"in-sync?", S("true")}}), S("not a map")});
  s.topicFocus = "orders";
  live::rowIndex index;
  auto rows = topicListItems(s, 90, index);
  // With no sort set, rows go by name ascending. '_' sorts before lowercase letters byte-wise, so
  // _schemas comes first.
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"t|_schemas", "t|orders", "t|payments"}));
  EXPECT_EQ(index.size(), 3u);
  // Ref carries the bare topic name, without the "t|" key prefix.
  EXPECT_EQ(rows[1].Ref, "orders");
  EXPECT_EQ(rows[1].Plain, "orders topic");
  // Name 16 wide up to width 90; the pinned topic is marked in bold.
  EXPECT_EQ(stripANSI(rows[1].Line),
            "● orders         12           2.0KB      4.2M         12.35      –           in-sync ");
  // The pinned topic's name cell, padded to the 16-wide column, is rendered bold inside the styled
  // line.
  EXPECT_NE(rows[1].Line.find(boldStyle().Render("● orders        ")), std::string::npos);
  // A known rate of 0 shows "0"; an unknown one "–". A false :in-sync? shows the URP count in the error style.
  EXPECT_EQ(stripANSI(rows[2].Line),
            "payments         6       3    0          0            0          ~10s        3 URP   ");
  EXPECT_NE(rows[2].Line.find(viewStyles()->err.Render("3 URP   ")), std::string::npos);
  // Only the boolean true is in sync; no :n-urp reads "URP".
  EXPECT_EQ(stripANSI(rows[0].Line).substr(0, 16), "_schemas        ");
  EXPECT_NE(rows[0].Line.find(viewStyles()->err.Render("URP     ")), std::string::npos);
  EXPECT_EQ(stripANSI(rows[0].Line).find("–          –"), 54u);  // rate and age unknown

  // Width 100: the name column is 26 wide.
  live::rowIndex i2;
  // At width 100 the name column is 100 - 74 = 26 wide, so " 6 " (payments' partition count)
  // starts right at offset 26. At width 90 it started at 16.
  EXPECT_EQ(stripANSI(topicListItems(s, 100, i2)[2].Line).find(" 6 "), 26u);

  // Hidden internal names leave the list and the roll-up.
  s.hideInternal = true;
  EXPECT_EQ(keys(topicListItems(s, 90, index)), (std::vector<std::string>{"t|orders", "t|payments"}));
  // Partitions 18 = orders 12 + payments 6; messages 4.2M come from orders alone; URPs 3 from
  // payments' n-urp. Both disks are 0 because no broker records exist.
  EXPECT_EQ(topicRollup(s), "topics 2 · partitions 18 · leader disk 0 · replica disk 0 · messages 4.2M · URPs 3");
}

TEST(TopicsTest, OverviewSortAndPinnedGroup) {
  auto s = std::make_shared<live::wsStore>();
  putTopics(*s, {topic("a", {{"last-write", I(agoMs(60))}}), topic("b"), topic("c", {{"last-write", I(agoMs(5))}}),
                 topic("payments", {{"last-write", I(0)}})});
  live::rowIndex index;
  // sortSpec hands back a setter for the topics sort state. By Last write ascending, c (5s ago)
  // comes before a (60s ago); b (no write) and payments (timestamp 0) come last, in name order.
  sortSpec(s, "topics")(shell::SortState{.Tab = 0, .Name = "Last write"});
  EXPECT_EQ(keys(topicListItems(*s, 90, index)), (std::vector<std::string>{"t|c", "t|a", "t|b", "t|payments"}));
  // Descending reverses the dated rows, but b and payments keep name order between them, ahead of
  // a and c.
  sortSpec(s, "topics")(shell::SortState{.Tab = 0, .Name = "Last write", .Desc = true});
  EXPECT_EQ(keys(topicListItems(*s, 90, index)), (std::vector<std::string>{"t|b", "t|payments", "t|a", "t|c"}));

  putGroups(*s);
  s->groupFocus = "billing";
  // Pinning billing keeps only payments, the topic named by its assignment.
  EXPECT_EQ(keys(topicListItems(*s, 90, index)), (std::vector<std::string>{"t|payments"}));
  s->groupFocus = "nobody";
  // A pinned group with no assignments yields one unselectable placeholder row instead of an empty
  // list.
  auto none = topicListItems(*s, 90, index);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].Plain, "no topics for nobody");
  EXPECT_FALSE(none[0].Selectable);
  s->groupFocus.clear();
  // An empty topic summary gives a placeholder whose Plain is "none" while its Line explains that
  // nothing has arrived.
  putTopics(*s, {});
  none = topicListItems(*s, 90, index);
  EXPECT_EQ(none[0].Plain, "none");
  EXPECT_EQ(stripANSI(none[0].Line), "no topic summary yet");
}

TEST(TopicsTest, StatusBlock) {
  live::wsStore s;
  putTopics(s, {topic("orders", {{"partitions", I(3)}})});
  // Splits the stripped status block on newlines, one string per line, keeping a final piece even
  // when it is empty.
  auto lines = [&] {
    std::vector<std::string> out;
    std::string st = stripANSI(topicStatus(s));
    for (std::size_t p = 0; p != std::string::npos;) {
      auto nl = st.find('\n', p);
      out.push_back(st.substr(p, nl == std::string::npos ? nl : nl - p));
      p = nl == std::string::npos ? nl : nl + 1;
    }
    return out;
  };
  // Before the first build: width 100, charts shown.
  auto first = lines();
  EXPECT_EQ(first[0], "tabs ([ ]): [Overview]  Config   Reassign   ACLs ");
  EXPECT_NE(topicStatus(s).find("Producer write/s"), std::string::npos);
  EXPECT_EQ(first.back().substr(0, 30), "  TOPIC ▲                   ");
  // The roll-up is the second-to-last line; the column header, with its sort arrow, is the last.
  EXPECT_EQ(first[first.size() - 2], "topics 1 · partitions 3 · leader disk 0 · replica disk 0 · messages 0 · URPs 0");

  struct Case {
    int height;
    bool charts;
  };
  // Heights 1 and 29 hide the charts, while 30 shows them, which pins down both ends of the
  // 1-to-29 rule.
  for (const Case c : {Case{1, false}, Case{29, false}, Case{30, true}}) {
    s.topicHeight = c.height;
    EXPECT_EQ(topicStatus(s).find("Producer write/s") != std::string::npos, c.charts) << c.height;
  }

  s.topicFocus = "orders";
  s.groupFocus = "billing";
  // On ACLs with both pins, the tab strip lists both pins, then come the group note, the topic
  // note and the tab's header, in that order.
  s.topicTab = 3;
  auto acl = lines();
  EXPECT_EQ(acl[0], "tabs ([ ]):  Overview   Config   Reassign  [ACLs]  ▸ orders  ▸ group billing");
  EXPECT_EQ(acl[1], "narrowed to the topics billing consumes · unpin it on the Groups page");
  EXPECT_EQ(acl[2], "filtered to orders · P clears it");
  EXPECT_EQ(acl[3].substr(0, 15), "  PRINCIPAL ▲");
  s.topicTab = 2;
  // Reassign has no header, so only the tab strip and the two pin notes remain.
  EXPECT_EQ(lines().size(), 3u);  // Reassign has no header
  s.topicTab = 1;
  EXPECT_EQ(lines()[3].substr(0, 11), "  TOPIC ▲");
}

TEST(TopicsTest, TabsClampAndSignal) {
  live::wsStore s;
  // A queue of capacity 1. Each tab change must push a reload signal, and TryRecv drains it so the
  // next one fits.
  s.notify = std::make_shared<live::refreshQueue>(1);
  // Stepping back from tab 0 clamps at 0 but still signals a reload.
  cycleTopicTab(s, -1);
  EXPECT_EQ(topicTabIndex(s), 0);
  EXPECT_TRUE(s.notify->TryRecv().has_value());
  // A step of 5 clamps at the last tab, 3; a further step forward stays there.
  cycleTopicTab(s, 5);
  EXPECT_EQ(topicTabIndex(s), 3);
  cycleTopicTab(s, 1);
  EXPECT_EQ(topicTabIndex(s), 3);
  EXPECT_TRUE(s.notify->TryRecv().has_value());
  EXPECT_EQ(topicSortColumns(s, 2), std::vector<std::string>{});
  EXPECT_EQ(topicSortColumns(s, 3).front(), "Principal");
  EXPECT_EQ(topicSortColumns(s, 1).front(), "Topic");
  // Overview sorts on all eight of its columns.
  EXPECT_EQ(topicSortColumns(s, 0).size(), 8u);
}

// A topic config entry record; sensitive? marks a value that must be masked.
Value cfg(const char* topic, const char* config, const char* value, bool sensitive = false) {
  return M({{"topic", S(topic)}, {"config", S(config)}, {"value", S(value)}, {"sensitive?", B(sensitive)}});
}

// The junk string is skipped, and rows sort by topic, then by config name, under keys of the form
// tcfg|topic|config.
TEST(TopicsTest, ConfigRowsAreKeyedByIdentity) {
  auto s = std::make_shared<live::wsStore>();
  put(*s, "kafka/topic-config",
      V({cfg("orders", "retention.ms", "86400000"), cfg("payments", "sasl.jaas.config", "hunter2", true),
         cfg("_offsets", "cleanup.policy", "compact"), S("junk"), cfg("orders", "segment.bytes", "1024")}));
  live::rowIndex index;
  auto rows = topicConfigItems(*s, 120, index);
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"tcfg|_offsets|cleanup.policy", "tcfg|orders|retention.ms",
                                                  "tcfg|orders|segment.bytes", "tcfg|payments|sasl.jaas.config"}));
  EXPECT_EQ(rows[1].Ref, "orders");
  // A sensitive value appears neither in the Plain text nor in the rendered line.
  EXPECT_EQ(rows[3].Plain.find("hunter2"), std::string::npos);
  EXPECT_EQ(rows[3].Line.find("hunter2"), std::string::npos);

  // Re-sorted by Value descending the keys still name the same records.
  sortSpec(s, "topics")(shell::SortState{.Tab = 1, .Name = "Value", .Desc = true});
  live::rowIndex index2;
  auto sorted = topicConfigItems(*s, 120, index2);
  EXPECT_EQ(sorted[0].Key, "tcfg|_offsets|cleanup.policy");  // texts before numbers when descending
  // The key from before the re-sort still finds the retention.ms record in the new index.
  EXPECT_EQ(live::strOf(live::kw(index2.at("tcfg|orders|retention.ms"), "value")), "86400000");

  auto build = [&] {
    live::rowIndex fresh;
    return topicConfigItems(*s, 120, fresh);
  };
  // Hiding internal names drops _offsets, leaving 3 rows.
  s->hideInternal = true;
  EXPECT_EQ(build().size(), 3u);
  s->topicFocus = "orders";
  EXPECT_EQ(keys(build()),
            (std::vector<std::string>{"tcfg|orders|retention.ms", "tcfg|orders|segment.bytes"}));
  s->topicFocus = "quiet";
  // A pinned topic with no entries gets a placeholder naming it.
  EXPECT_EQ(build()[0].Plain, "no config for quiet");
  s->topicFocus.clear();
  putGroups(*s);
  s->groupFocus = "billing";
  // The billing pin keeps only entries of payments, the topic it consumes.
  EXPECT_EQ(keys(build()), (std::vector<std::string>{"tcfg|payments|sasl.jaas.config"}));
}

TEST(TopicsTest, ReassignRows) {
  live::wsStore s;
  live::rowIndex index;
  // With no reassignment summary at all, there is one "none" placeholder.
  EXPECT_EQ(topicReassignItems(s, index)[0].Plain, "none");
  put(s, "kafka/reassignments-summary",
      V({S("junk"), M({{"topic", S("orders")}, {"partition", I(2)}, {"adding", V({I(3)})}}),
         M({{"partition", I(9)}}), M({{"topic", Value::Keyword("payments")}})}));
  // Keys use the position in the deployment's list, so the junk string at 0 shifts the three maps
  // to re|1 to re|3.
  auto rows = topicReassignItems(s, index);
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"re|1", "re|2", "re|3"}));
  // The Line lists a record's entries by key as key=value joined by " · "; Plain joins the same
  // pairs with spaces.
  EXPECT_EQ(rows[0].Line, "  adding=[3] · partition=2 · topic=orders");
  EXPECT_EQ(rows[0].Plain, "adding=[3] partition=2 topic=orders");
  s.topicFocus = "orders";
  // The record without a :topic (re|2) passes any topic pin, so pin "x" keeps only it. The keyword
  // topic payments does not match orders.
  EXPECT_EQ(keys(topicReassignItems(s, index)), (std::vector<std::string>{"re|1", "re|2"}));
  s.topicFocus = "x";
  EXPECT_EQ(keys(topicReassignItems(s, index)), (std::vector<std::string>{"re|2"}));
  put(s, "kafka/reassignments-summary", V({S("a"), I(1)}));
  s.topicFocus.clear();
  // A list holding no maps yields no rows, not the "none" placeholder.
  EXPECT_TRUE(topicReassignItems(s, index).empty());
}

Value acl(const char* resource, const char* pattern, const char* type) {
  // Every ACL built here has principal User:x, so only resource, pattern and pattern type differ.
  return M({{"resource", S(resource)}, {"principal", S("User:x")}, {"pattern", S(pattern)}, {"pattern-type", S(type)}});
}

TEST(TopicsTest, ACLRowsNarrowedByPins) {
  auto s = std::make_shared<live::wsStore>();
  live::rowIndex index;
  EXPECT_EQ(stripANSI(topicACLItems(*s, 100, index)[0].Line), "no topic ACLs configured");
  put(*s, "kafka/acl-config",
      V({acl("TOPIC", "orders", "LITERAL"), S("junk"), acl("GROUP", "orders", "LITERAL"),
         acl("TOPIC", "pay", "PREFIXED"), acl("TOPIC", "*", "LITERAL"), acl("TOPIC", "Orders", "LITERAL")}));
  // Of the six entries, the junk string and the GROUP ACL drop out, leaving 4.
  EXPECT_EQ(topicACLItems(*s, 100, index).size(), 4u);
  s->topicFocus = "orders";
  auto rows = topicACLItems(*s, 100, index);
  std::vector<std::string> k = keys(rows);
  // Row order follows the principal sort, so the keys are sorted before comparing.
  std::sort(k.begin(), k.end());
  // Pin orders matches the literal orders ACL (0) and the wildcard * (4), but not "Orders" (5):
  // the match is case-sensitive.
  EXPECT_EQ(k, (std::vector<std::string>{"tacl|0", "tacl|4"}));
  s->topicFocus = "payments";
  k = keys(topicACLItems(*s, 100, index));
  std::sort(k.begin(), k.end());
  // Pin payments matches the PREFIXED "pay" (3) and the wildcard; the billing group pin below
  // gives the same set.
  EXPECT_EQ(k, (std::vector<std::string>{"tacl|3", "tacl|4"}));
  s->topicFocus.clear();
  putGroups(*s);
  s->groupFocus = "billing";
  k = keys(topicACLItems(*s, 100, index));
  std::sort(k.begin(), k.end());
  EXPECT_EQ(k, (std::vector<std::string>{"tacl|3", "tacl|4"}));
  put(*s, "kafka/acl-config", V({acl("TOPIC", "orders", "LITERAL")}));
  // When no ACL matches the pinned group's topics, a placeholder names the group.
  EXPECT_EQ(topicACLItems(*s, 100, index)[0].Plain, "no topic ACLs for billing");
}

TEST(TopicsTest, TreePublishesTheIndexForDetailAndToggle) {
  live::wsStore s;
  put(s, "kafka/topic-config", V({cfg("orders", "sasl.jaas.config", "hunter2", true)}));
  s.topicTab = 1;
  // topicsTree stores the pane size in the store, which topicStatus reads, and publishes the row
  // index.
  auto rows = topicsTree(s, 100, 40);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(s.topicWidth, 100);
  EXPECT_EQ(s.topicHeight, 40);
  auto detail = topicDetail(s, {rows[0].Key});
  std::string text;
  for (const auto& d : detail) text += d.Label + "=" + d.Value + ";";
  // The detail lists the record's entries sorted by key, with the sensitive value masked.
  EXPECT_EQ(text, "config=sasl.jaas.config;sensitive?=true;topic=orders;value=••••••;");
  // An unknown key, or an empty one, gives a single "row (not found)" item.
  auto missing = topicDetail(s, {"t|gone"});
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].Label, "row");
  EXPECT_EQ(missing[0].Value, "(not found)");
  EXPECT_EQ(topicDetail(s, {})[0].Value, "(not found)");

  // Enter on an ACL row is consumed; on a topic row or an empty one it is not.
  EXPECT_TRUE(toggleTopicRow({"tacl|3"}));
  EXPECT_FALSE(toggleTopicRow({"t|orders"}));
  EXPECT_FALSE(toggleTopicRow({}));
}

}  // namespace
}  // namespace views
