#include "internal/views/signals.hpp"

#include <gtest/gtest.h>

#include "internal/views/testdata_test.hpp"
#include "internal/views/text.hpp"
#include "style/width.hpp"

namespace views {
namespace {

using namespace testdata;


Value issue(std::string_view type, std::string_view status, std::string_view topic, Value partition) {
  return M({{"type", K(type)}, {"status", K(status)}, {"topic", S(topic)}, {"partition", partition}});
}

// Kinds of every group, one known only from :agg-metrics, one unknown; the
// status of a kind from :agg-metrics when it has one, else from its issues.
void putSignals(live::wsStore& s) {
  put(s, "kafka/signals",
      M({{"health-score",
          M({{"percentage", F(87.9)},
             {"status", K("warn")},
             {"stats", M({{"n-error", I(2)}, {"n-warn", I(4)}, {"n-ok", I(3)}})},
             {"agg-metrics", Value::Map({{K("topic/misconfiguration"), M({{"status", K("ok")}})},
                                          {K("group/idle-members"), M({{"status", K("error")}})}})}})},
         {"issues",
          V({issue("topic/partition-skew", "warn", "orders", I(10)), issue("topic/partition-skew", "warn", "orders", I(9)),
             issue("topic/partition-skew", "error", "payments", I(2)), S("not a map"),
             M({{"type", K("broker/replica-skew")}, {"status", K("warn")}, {"n-parts", I(12)}}),
             issue("topic/empty-topic-partition", "warn", "audit-log", I(0)),
             issue("group/idle-members", "warn", "clickstream", Value()),
             M({{"type", K("zeta/other\x1b[2J")}, {"status", S("odd")}, {"total", I(2)}})})}}));
}

std::string plain(const shell::TreeItem& r) { return stripANSI(r.Line); }

TEST(SignalsView, KindsByGroupWithTheirStatusAndCount) {
  live::wsStore s;
  putSignals(s);
  auto rows = signalsTree(s, 100);
  // broker, topic, group, then the unknown group; one empty row between groups.
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"t|broker/replica-skew", "", "t|topic/empty-topic-partition",
                                                  "x|topic/misconfiguration", "t|topic/partition-skew", "",
                                                  "t|group/idle-members", "", "t|zeta/other\x1b[2J"}));
  struct want {
    std::size_t row;
    std::string text;
  };
  for (const auto& w : std::vector<want>{
           {0, "▸ Unbalanced data distribution        ● warn    1 issues"},
           // From :agg-metrics without issues: no count, enter changes nothing.
           {3, "  Topic misconfigurations             ● ok             -"},
           // An error among its issues makes the kind an error.
           {4, "▸ Partition data skew                 ● error   3 issues"},
           // :agg-metrics wins over the issues' own words.
           {6, "▸ Idle consumer members               ● error   1 issues"},
           // Unknown kind: its text as title, drawn harmless.
           {8, "▸ zeta/other␛[2J                      ● warn    1 issues"},
       }) {
    EXPECT_EQ(plain(rows[w.row]).substr(0, w.text.size()), w.text) << w.row;
  }
  EXPECT_EQ(rows[8].Line.find("other\x1b"), std::string::npos);
  EXPECT_FALSE(rows[1].Selectable);
  EXPECT_EQ(rows[3].Plain, "Topic misconfigurations topic/misconfiguration ok Topics violating configured rules");
  // The description gets what the 72 fixed columns leave, at least 12.
  const std::string narrow = plain(signalsTree(s, 80)[3]), wide = plain(signalsTree(s, 120)[3]);
  EXPECT_TRUE(narrow.ends_with(" Topics viol…")) << narrow;
  EXPECT_EQ(style::StringWidth(narrow), 72 + 12);
  EXPECT_TRUE(wide.ends_with(" Topics violating configured rules")) << wide;
  EXPECT_EQ(style::StringWidth(wide), 72 + 33);

  EXPECT_TRUE(toggleSignalRow(s, {"x|topic/misconfiguration"}));
  EXPECT_EQ(signalsTree(s, 100).size(), rows.size()) << "a kind without issues does not expand";
}

TEST(SignalsView, ExpandedIssuesInOrderWithTheirDetail) {
  live::wsStore s;
  putSignals(s);
  ASSERT_TRUE(toggleSignalRow(s, {"t|topic/partition-skew"}));
  auto rows = signalsTree(s, 100);
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[4].Key, "t|topic/partition-skew");
  EXPECT_TRUE(plain(rows[4]).starts_with("▾ "));
  // Errors first, then by topic, then by partition as a number.
  EXPECT_EQ(plain(rows[5]), "   └ ● error  payments                               P2");
  EXPECT_EQ(plain(rows[6]), "   └ ● warn   orders                                 P9");
  EXPECT_EQ(plain(rows[7]), "   └ ● warn   orders                                 P10");
  EXPECT_EQ(rows[5].Key, "i|topic/partition-skew|0");

  auto detail = signalIssueDetail(s, {"i|topic/partition-skew|2"});
  std::vector<std::string> lines;
  for (const auto& d : detail) lines.push_back(d.Label + "=" + d.Value);
  EXPECT_EQ(lines, (std::vector<std::string>{"partition=10", "status=warn", "topic=orders", "type=topic/partition-skew"}));
  EXPECT_FALSE(toggleSignalRow(s, {"i|topic/partition-skew|2"})) << "an issue row opens its detail";

  // Collapsed and rebuilt: the key is gone; expanded again, it is back.
  ASSERT_TRUE(toggleSignalRow(s, {"t|topic/partition-skew"}));
  signalsTree(s, 100);
  EXPECT_EQ(signalIssueDetail(s, {"i|topic/partition-skew|2"})[0].Value, "(not found)");
}

TEST(SignalsView, IssueLinesWithAndWithoutPartitionAndMeasurements) {
  live::wsStore s;
  put(s, "kafka/signals",
      M({{"issues", V({M({{"type", K("broker/leader-skew")}, {"bytes", I(1536)}, {"max-skew", F(0.5)}}),
                       M({{"type", K("broker/leader-skew")}, {"topic", S("t")}})})}}));
  toggleSignalRow(s, {"t|broker/leader-skew"});
  auto rows = signalsTree(s, 80);
  ASSERT_EQ(rows.size(), 3u);
  // An issue without a word gets a pill with an empty word; no partition,
  // no "P"; no measurements and no partition, an empty text.
  EXPECT_EQ(plain(rows[1]), "   └ ●        " + std::string(38, ' ') + " bytes=1.5KB max-skew=0.5");
  EXPECT_EQ(plain(rows[2]), "   └ ●        t" + std::string(37, ' ') + " ");
  EXPECT_TRUE(plain(rows[0]).find("● warn ") != std::string::npos) << "issues without an error: warn";
}

TEST(SignalsView, StatusLine) {
  live::wsStore s;
  EXPECT_EQ(signalsStatus(s), "health: — (no kafka/signals data yet)");
  EXPECT_TRUE(signalsTree(s, 100).empty());
  // Issues but no :health-score: rows, and still the no-data line.
  put(s, "kafka/signals", M({{"issues", V({issue("topic/x", "warn", "t", I(1))})}}));
  EXPECT_EQ(signalsTree(s, 100).size(), 1u);
  EXPECT_EQ(signalsStatus(s), "health: — (no kafka/signals data yet)");
  putSignals(s);
  EXPECT_EQ(stripANSI(signalsStatus(s)),
            "health 87%   ● warn   2 errors   4 warnings   3 ok   enter expand/collapse · enter on an issue = record");
}

TEST(SignalsView, AToggleTheLoopCannotApplyWaitsForTheNextLoad) {
  auto s = std::make_shared<live::wsStore>();
  putSignals(*s);
  s->updates = 1;
  auto view = signalsResource(s);
  {
    std::lock_guard busy(s->mu);
    EXPECT_TRUE(view.OnToggleRow({"t|topic/partition-skew"}));
  }
  auto rows = view.Tree(100, 40);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows->size(), 12u);
  EXPECT_TRUE(stripANSI(view.Status()).starts_with("health 87%"));
  EXPECT_TRUE(view.Ready());
}

}  // namespace
}  // namespace views
