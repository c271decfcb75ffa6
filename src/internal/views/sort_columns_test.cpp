/*
 * Tests the sort-column tables of the views: each case sorts a fresh copy of fixture records with
 * sortByState by a named column and direction, then compares the resulting key order. Other cases
 * check which column names each table offers, including how a focused group drops its group
 * column. The last test checks that sortSpec and sortStateFor keep sort choices separately per
 * view and per tab.
 */
#include "internal/views/sort_columns.hpp"

#include <gtest/gtest.h>

#include "internal/live/values.hpp"
#include "internal/views/testdata_test.hpp"

namespace views {
namespace {

using namespace testdata;

// Joins the display text of `key` from each record with commas, for example "c,b,a". The
// comparisons below can then be written as one string.
std::string order(const std::vector<Value>& recs, std::string_view key) {
  std::string out;
  for (const auto& r : recs) out += (out.empty() ? "" : ",") + live::display(live::kw(r, key));
  return out;
}

TEST(SortColumnsTest, Topics) {
  live::wsStore s;
  // This series gives topic d a write rate of 50. That is why d leads the descending Write/s case
  // even though d has no end-delta of its own.
  s.metricSeries["topic.end.delta|d"] = {{1, 50}};
  const std::vector<Value> topics{
      M({{"topic", S("a")}, {"partitions", I(3)}, {"last-write", I(100)}, {"end-delta", F(9)}}),
      M({{"topic", S("B")}, {"partitions", I(6)}, {"last-write", I(0)}}),
      M({{"topic", S("c")}, {"partitions", F(3)}, {"last-write", I(200)}, {"end-delta", I(1)}}),
      M({{"topic", S("d")}, {"partitions", I(6)}}),
      M({{"topic", S("b")}, {"partitions", S("x")}, {"last-write", F(150.5)}}),
  };
  struct Case {
    const char* name;
    bool desc;
    const char* want;
  };
  const Case cases[] = {
      // The most recent write first; never written (0 or missing) last.
      {"Last write", false, "c,b,a,B,d"},
      {"Last write", true, "B,d,a,b,c"},
      // Equal partition counts: by topic ascending, also when descending.
      {"Parts", true, "B,d,a,c,b"},
      // The series beats :end-delta; no rate at all counts 0.
      {"Write/s", true, "d,a,c,b,B"},
      // Case is ignored, so B and b tie on Topic and Parts decides.
      {"Topic", false, "a,b,B,c,d"},
  };
  for (const auto& c : cases) {
    // Each case sorts its own copy of the fixture, so no case depends on the order another case
    // left behind.
    auto recs = topics;
    sortByState(recs, topicSortCols(s), c.name, c.desc);
    EXPECT_EQ(order(recs, "topic"), c.want) << c.name << (c.desc ? " desc" : " asc");
  }
  // The column names must appear in exactly this order, and RF, Size, Messages and Status appear
  // only here.
  EXPECT_EQ(sortNames(topicSortCols(s)),
            (std::vector<std::string>{"Topic", "Parts", "RF", "Size", "Messages", "Write/s", "Last write", "Status"}));
}

TEST(SortColumnsTest, ConfigValues) {
  std::vector<Value> recs{
      M({{"topic", S("t")}, {"config", S("c1")}, {"value", S("abc")}}),
      M({{"topic", S("t")}, {"config", S("c2")}, {"value", S("10")}}),
      M({{"topic", S("t")}, {"config", S("c3")}, {"value", S("secret")}, {"sensitive?", B(true)}}),
      M({{"topic", S("t")}, {"config", S("c4")}, {"value", S(" 2 ")}}),
      M({{"topic", S("t")}, {"config", S("c5")}, {"value", I(1)}}),  // no text: ""
  };
  // The value " 2 " still counts as the number 2 and so comes before "10". A plain text comparison
  // would give the opposite order.
  sortByState(recs, configSortCols("Topic"), "Value", false);
  // Numbers first, then the empty texts (sensitive, non-text), then the rest.
  EXPECT_EQ(order(recs, "config"), "c4,c2,c3,c5,c1");

  std::vector<Value> brokers{M({{"broker", I(10)}}), M({{"broker", S("9")}}), M({{"broker", S("x")}}),
                             M({{"broker", I(2)}})};
  // Numeric ids sort by value whether they are stored as integers (10, 2) or as text ("9").
  // Non-numeric "x" comes after all of them.
  sortByState(brokers, configSortCols("Broker"), "Broker", false);
  EXPECT_EQ(order(brokers, "broker"), "2,9,10,x");
}

TEST(SortColumnsTest, Brokers) {
  // The broker ids here are text. "kraft" is not a number, so it lands after 2, 9 and 10.
  std::vector<brokerRow> rows{{.id = "10"}, {.id = "kraft"}, {.id = "9"}, {.id = "2"}};
  sortByState(rows, brokerSortCols(), "Broker", false);
  std::string got;
  for (const auto& r : rows) got += r.id + " ";
  EXPECT_EQ(got, "2 9 10 kraft ");
}

TEST(SortColumnsTest, FocusedGroupDropsTheGroupColumn) {
  // With a focused group "g" there is no Group column; with an empty group, Group leads.
  EXPECT_EQ(sortNames(memberSortCols("g")), (std::vector<std::string>{"Client", "Host", "Lag", "Parts"}));
  EXPECT_EQ(sortNames(memberSortCols("")).front(), "Group");
  EXPECT_EQ(sortNames(assignSortCols("g")).front(), "Client");
  EXPECT_EQ(sortNames(topicRollSortCols("g")), (std::vector<std::string>{"Topic", "Parts", "Lag", "Rate/s", "Idle"}));
  EXPECT_EQ(sortNames(topicRollSortCols("")).at(1), "Groups");
  EXPECT_EQ(sortNames(schemaSortCols(false)),
            (std::vector<std::string>{"Subject", "Type", "Ver", "Topic", "Strategy", "Compat"}));

  // With no choice matching, the first remaining column decides.
  std::vector<memberRow> members{{"g", M({{"client", S("zed")}})}, {"g", M({{"client", S("amy")}})}};
  // Desc is true here, yet "amy" still comes first, so the fallback column sorts ascending.
  sortByState(members, memberSortCols("g"), "Group", true);
  EXPECT_EQ(live::strOf(live::kw(members[0].m, "client")), "amy");
}

TEST(SortColumnsTest, StoredChoicesPerViewAndTab) {
  auto s = std::make_shared<live::wsStore>();
  auto apply = sortSpec(s, "topics");
  // No choice has been stored yet, so the name is empty.
  EXPECT_EQ(sortStateFor(*s, "topics", 0).Name, "");
  // Storing a choice for tab 1 must leave tab 0 of the same view at its defaults, and leave the
  // "groups" view untouched.
  apply(shell::SortState{.Tab = 1, .Name = "Config", .Col = 1, .Desc = true, .Keys = {'t', 'c'}});
  auto one = sortStateFor(*s, "topics", 1);
  EXPECT_EQ(one.Name, "Config");
  EXPECT_TRUE(one.Desc);
  EXPECT_EQ(one.Keys, (std::vector<char>{'t', 'c'}));
  auto zero = sortStateFor(*s, "topics", 0);
  EXPECT_EQ(zero.Name, "");
  EXPECT_EQ(zero.Col, 0);
  EXPECT_FALSE(zero.Desc);
  EXPECT_EQ(sortStateFor(*s, "groups", 1).Name, "");
  // A second choice for the same view and tab replaces the first one.
  apply(shell::SortState{.Tab = 1, .Name = "Value"});
  EXPECT_EQ(sortStateFor(*s, "topics", 1).Name, "Value");

  // A choice arriving after the session's store is gone is dropped.
  s.reset();
  // The test passes only if this call returns after the store has been released.
  apply(shell::SortState{.Tab = 0, .Name = "Topic"});
}

}  // namespace
}  // namespace views
