/*
 * Tests the Overview card and panel against a store filled by hand. putSignalsJSON decodes a
 * transit JSON snapshot into one kafka/signals entry for cluster c1. The first test checks the
 * dash placeholders, the no-data panel and its 20-column minimum before any data, then the
 * truncated percentage and the counts. The second checks issue ranking, titles, places,
 * measurement text and that cut lines stay within the given width.
 */
#include "internal/views/signals_card.hpp"

#include <gtest/gtest.h>

#include "style/width.hpp"
#include "transit/transit.hpp"

namespace views {
namespace {

using live::Value;

// Writes both the entries map and the order list under the same snapKey, so the store can find the
// entry by key and in order.
void putSignalsJSON(live::wsStore& s, std::string_view json) {
  Value key = Value::Vector({Value::Keyword("cluster"), Value::String("c1"), Value::Keyword("kafka/signals")});
  s.entries[live::snapKey(key)] =
      live::wsEntry{.key = key, .domain = "kafka/signals", .captured = 1, .updates = 1, .data = *transit::Decode(json)};
  s.order.push_back(live::snapKey(key));
}

TEST(SignalsCard, PlaceholdersWithoutDataAndCountsWithIt) {
  live::wsStore s;
  auto none = signalsCardRows(s);
  ASSERT_EQ(none.size(), 3u);
  for (const auto& [label, value] : {std::pair{"Health", "—"}, {"Status", "—"}, {"Issues", "—"}}) {
    auto it = std::find_if(none.begin(), none.end(), [&](const cardItem& c) { return c.label == label; });
    ASSERT_NE(it, none.end());
    EXPECT_EQ(it->value, value);
  }
  EXPECT_NE(style::StripANSI(signalsPanel(s, 100)).find("no kafka/signals data yet"), std::string::npos);
  // 20 inner columns plus the two border columns give 22.
  EXPECT_EQ(style::Width(signalsPanel(s, 10)), 22) << "a narrow page still gets an inner width of 20";

  // The percentage 92.7 is expected to show as "92%", and the status keyword as the plain word
  // "warn".
  putSignalsJSON(s, R"(["^ ","~:health-score",["^ ","~:percentage",92.7,"~:status","~:warn",)"
                R"("~:stats",["^ ","~:n-error",3,"~:n-warn",5,"~:n-ok",9]]])");
  auto rows = signalsCardRows(s);
  EXPECT_EQ(rows[0].value, "92%");
  EXPECT_EQ(rows[1].value, "warn");
  EXPECT_EQ(rows[2].value, "3 err / 5 warn");
}

TEST(SignalsCard, WorstIssuesErrorsFirstThenWarningsInListOrder) {
  live::wsStore s;
  // Of six list entries the string is dropped, leaving five. Their ranks give b/y (error), t2 and
  // c/z (warn), then a/x and d/w, so n=4 leaves out d/w.
  putSignalsJSON(s, R"(["^ ","~:health-score",["^ "],"~:issues",[)"
                R"(["^ ","~:type","a/x","~:status","ok","~:topic","t1"],)"
                R"(["^ ","~:type","topic/empty-topic-partition","~:status","warn","~:topic","t2","~:partition",4,"~:n-messages",0],)"
                R"(["^ ","~:type","b/y","~:status","~:error","~:partition",1,"~:bytes",1536,"~:max-skew",0.5],)"
                R"("not a map",)"
                R"(["^ ","~:type","c/z","~:status","warn","~:topic","t3"],)"
                R"(["^ ","~:type","d/w","~:status","other"]]])");
  auto lines = worstSignalIssues(s, 4, 200);
  ASSERT_EQ(lines.size(), 4u);
  std::vector<std::string> plain;
  for (const auto& l : lines) plain.push_back(style::StripANSI(l));
  EXPECT_NE(plain[0].find("b/y"), std::string::npos) << plain[0];
  // b/y has partition 1 but no topic, so its place column stays blank and only the measurements
  // follow.
  EXPECT_NE(plain[0].find("bytes=1.5KB max-skew=0.5"), std::string::npos) << "a partition without a topic: no place";
  EXPECT_NE(plain[1].find("Empty partitions"), std::string::npos) << "a known kind by its title";
  EXPECT_NE(plain[1].find("t2 P4"), std::string::npos);
  EXPECT_NE(plain[1].find("messages=0"), std::string::npos);
  EXPECT_NE(plain[2].find("c/z"), std::string::npos);
  EXPECT_NE(plain[3].find("a/x"), std::string::npos) << "then the others in list order";
  // A 40-column width must cut even the fixed 30- and 34-column fields, and no line may exceed it.
  for (const auto& l : worstSignalIssues(s, 4, 40)) EXPECT_LE(style::StringWidth(l), 40);
}

}  // namespace
}  // namespace views
