/*
 * Tests of the topic and group record readers. Each test fills a fresh store through put, then
 * checks the names, order and counts the readers give, first with internal names shown and then
 * with hideInternal set. The names helper turns a record list into one comma-joined string, so an
 * expected order is a single literal.
 */
#include "internal/views/records.hpp"

#include <gtest/gtest.h>

#include "internal/live/values.hpp"
#include "internal/views/testdata_test.hpp"

namespace views {
namespace {

using namespace testdata;

// Joins live::display of each record's value under `key` with commas; an empty list gives "".
std::string names(const std::vector<Value>& recs, std::string_view key) {
  std::string out;
  for (const auto& r : recs) out += (out.empty() ? "" : ",") + live::display(live::kw(r, key));
  return out;
}

TEST(RecordsTest, TopicRecordsHideInternalNames) {
  live::wsStore s;
  put(s, "kafka/topic-summary",
      M({{"summary", M({{"topic", V({M({{"topic", S("b")}}), M({{"topic", S("_offsets")}}), S("not a map"),
                                     M({{"topic", S("a_b")}}), M({{"topic", Value::Keyword("a")}})})}})}}));
  // The non-map element is dropped, and the keyword topic "a" sorts by its text. Byte order puts
  // "_" (0x5F) before the lowercase letters, so "_offsets" comes first, and "a" comes before "a_b"
  // as its prefix.
  EXPECT_EQ(names(topicRecords(s), "topic"), "_offsets,a,a_b,b");
  s.hideInternal = true;
  EXPECT_EQ(names(topicRecords(s), "topic"), "a,a_b,b");
  EXPECT_TRUE(topicRecord(s, "a_b").has_value());
  // topicRecord searches topicRecords, so a name hidden there is not found either.
  EXPECT_FALSE(topicRecord(s, "_offsets").has_value());

  // A summary that is a list rather than a map yields no topic list at all.
  put(s, "kafka/topic-summary", M({{"summary", V({})}}));
  EXPECT_TRUE(topicRecords(s).empty());
}

TEST(RecordsTest, TopicRate) {
  live::wsStore s;
  // Only "fed" has a series; its newest point, 7.25, is the value the "series wins" case expects.
  s.metricSeries["topic.end.delta|fed"] = {{1000, 3.5}, {2000, 7.25}};
  struct Case {
    const char* name;
    Value record;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"nothing known", M({{"topic", S("t")}}), std::nullopt},
      {"end-delta 0 is known", M({{"topic", S("t")}, {"end-delta", I(0)}}), 0.0},
      {"end-delta not a number", M({{"topic", S("t")}, {"end-delta", S("fast")}}), 0.0},
      {"end-delta float", M({{"topic", S("t")}, {"end-delta", F(1.5)}}), 1.5},
      {"series wins", M({{"topic", S("fed")}, {"end-delta", I(99)}}), 7.25},
  };
  for (const auto& c : cases) EXPECT_EQ(topicRate(s, c.record), c.want) << c.name;
}

TEST(RecordsTest, GroupsAndAssignments) {
  live::wsStore s;
  auto assign = [](const char* g, const char* t, std::int64_t p, std::int64_t lag) {
    return M({{"group", S(g)}, {"topic", S(t)}, {"partition", I(p)}, {"lag", I(lag)}});
  };
  put(s, "kafka/group-summary",
      M({{"summary", M({{"group", V({M({{"group", S("g2")},
                                        {"members", V({M({{"member", S("m1")}, {"client", S("old")}}),
                                                       M({{"member", S("m1")}, {"client", S("new")}}),
                                                       M({{"member", I(7)}, {"client", Value::Keyword("c7")}})})}}),
                                     M({{"group", S("_g")}}), M({{"group", S("g1")}})})}})},
         {"assignments", V({assign("g1", "b", 0, 9), assign("g1", "a", 1, 9), assign("g2", "a", 0, 5),
                            assign("g1", "a", 0, 9), assign("g1", "_t", 0, 50), assign("_g", "a", 0, 60)})}}));

  EXPECT_EQ(names(groupRecords(s), "group"), "_g,g1,g2");
  // Lag descending, then topic, then partition.
  EXPECT_EQ(names(groupAssignmentRecords(s, "g1"), "topic"), "_t,a,a,b");
  // Across all groups, "_g" with lag 60 leads; the three equal lags keep topic and partition
  // order.
  EXPECT_EQ(names(groupAssignmentRecords(s, ""), "lag"), "60,50,9,9,9,5");
  s.hideInternal = true;
  EXPECT_EQ(names(groupRecords(s), "group"), "g1,g2");
  auto g1 = groupAssignmentRecords(s, "g1");
  EXPECT_EQ(names(g1, "topic"), "a,a,b");
  EXPECT_EQ(names(g1, "partition"), "0,1,0");
  // Of the six assignments, the "_t" one and the "_g" one are hidden, which leaves 4.
  EXPECT_EQ(groupAssignmentRecords(s, "").size(), 4u);  // _t and _g hidden

  auto clients = groupClientByMember(s, "g2");
  EXPECT_EQ(clients.size(), 2u);
  // "m1" is listed twice, and insert_or_assign keeps the later client. The length 5 keeps the NUL
  // byte that separates group from member.
  EXPECT_EQ(clients[std::string("g2\0m1", 5)], "new");  // the later member wins
  // The string literal is split so that "\0" is not read together with the following "7" as one
  // octal escape. The int member 7 displays as "7", and the keyword client reads as "c7".
  EXPECT_EQ(clients[std::string("g2\0"
                                "7",
                                4)],
            "c7");
  // g1 has no members list, so it gives no entries.
  EXPECT_TRUE(groupClientByMember(s, "g1").empty());
}

TEST(RecordsTest, GroupSummaryWithoutSummaryMapStillHasAssignments) {
  live::wsStore s;
  put(s, "kafka/group-summary",
      M({{"summary", V({})}, {"assignments", V({M({{"group", S("g")}, {"topic", S("t")}})})}}));
  // Group records come from summary/group, which a list summary does not have; assignments are
  // read from the top level on their own.
  EXPECT_TRUE(groupRecords(s).empty());
  EXPECT_EQ(groupAssignmentRecords(s, "").size(), 1u);
}

}  // namespace
}  // namespace views
