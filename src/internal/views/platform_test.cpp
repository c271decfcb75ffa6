/*
 * Tests the Platform view: choosing one inventory record per cluster id by tenant, counting Kafka
 * topic-partitions, and the rows and status of an empty store. It also covers census members built
 * from advice and from received entries, with their details. The last test reads the inventory
 * from a fake deployment's live feed. Every test except that one fills the store's fields
 * directly.
 */
#include "internal/views/platform.hpp"

#include <gtest/gtest.h>

#include "internal/live/testing_internal.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/testdata_test.hpp"
#include "internal/views/text.hpp"

namespace views {
namespace {

using namespace testdata;

// A minimal inventory record holding only an id and a tenant.
Value rec(std::string_view id, std::string_view tenant) { return M({{"cluster-id", S(id)}, {"tenant-id", S(tenant)}}); }

// Renders records as space-separated id:tenant pairs, in returned order, so a whole result
// compares as one string.
std::string tenants(const std::vector<platformRecord>& rs) {
  std::string out;
  for (const auto& r : rs) out += r.id + ":" + r.tenant + " ";
  return out;
}

TEST(PlatformView, OneRecordPerCluster) {
  struct row {
    std::vector<Value> records;
    std::string want;
  };
  for (const auto& r : std::vector<row>{
           // Another tenant wins over "__platform_global", in either order.
           {{rec("c1", "__platform_global"), rec("c1", "other")}, "c1:other "},
           {{rec("c1", "other"), rec("c1", "__platform_global")}, "c1:other "},
           // The current tenant wins over both.
           {{rec("c1", "other"), rec("c1", "acme"), rec("c1", "__platform_global")}, "c1:acme "},
           // Neither current nor global: the first stays.
           {{rec("c1", "x"), rec("c1", "y")}, "c1:x "},
           // No id: ignored; records by id.
           {{rec("c9", "x"), M({{"tenant-id", S("x")}}), S("no map"), rec("c1", "x")}, "c1:x c9:x "},
       }) {
    // acme is the current tenant in every case.
    EXPECT_EQ(tenants(platformRecordsOf(Value::Vector(r.records), "acme")), r.want);
  }
  // Five elements: two of t1, an empty list and a string that are skipped, and one of t2. That
  // gives 2 distinct topics and 3 partitions.
  EXPECT_EQ(kafkaInventoryStats(M({{"topics", V({V({S("t1"), I(0)}), V({S("t1"), I(1)}), V({}), S("x"),
                                                   V({S("t2"), I(0)})})}})),
            (std::pair<std::int64_t, std::int64_t>{2, 3}));
}

TEST(PlatformView, EmptySectionsInTheirOrder) {
  live::wsStore s;
  // With nothing received, every section shows a [0] header and a note, and blank lines separate
  // the sections. Kafka comes first, then Flink, then the census in its fixed order.
  EXPECT_EQ(plainLines(platformTree(s, 120)),
            (std::vector<std::string>{
                "KAFKA CLUSTERS [0]",
                "  platform inventory not received — classic deployments serve only the census above", "",
                "FLINK CLUSTERS [0]", "  no flink clusters in the platform inventory", "", "SCHEMA REGISTRIES [0]",
                "  none advertised", "", "CONNECT CLUSTERS [0]", "  none advertised", "", "KSQLDB CLUSTERS [0]",
                "  none advertised"}));
  EXPECT_EQ(stripANSI(platformStatus(s)), "kafka 0 · flink 0 (0 jobs) · schema registries 0 · connect 0 · ksqldb 0");
}

TEST(PlatformView, CensusMembersAndDetails) {
  live::wsStore s;
  s.cluster = "c1";
  s.adviceClusters = {"c1", "c9"};
  // cc-edge is only advertised and cc1 comes only from an entry, so the Connect count is 2.
  s.resourceCensus["connect"] = {"cc-edge"};
  auto file = [&](std::string_view kind, std::string_view id, std::string_view domain, Value data) {
    // Entry keys are [kind id domain]; the census reads the second item as the scope id.
    Value key = V({Value::Keyword(kind), S(id), Value::Keyword(domain)});
    s.entries[live::snapKey(key)] = live::wsEntry{.key = key, .domain = std::string(domain), .data = std::move(data)};
  };
  file("connect", "cc1", "kafka/connect",
       M({{"summary", M({{"n-connectors", I(3)}, {"n-running-tasks", I(2)}, {"n-failed-tasks", I(2)}})},
          {"connectors", V({M({{"name", S("sink")}, {"type", S("sink")}, {"state", S("RUNNING")},
                               {"tasks", V({I(0), I(1)})}})})}}));
  std::vector<Value> subjects;
  // 150 subjects, more than the detail lists.
  for (int i = 0; i < 150; ++i) subjects.push_back(M({{"subject", S(fmt::format("s{}", i))}, {"topic", S("t")}}));
  file("schema", "sr", "kafka/schema-registry-summary", M({{"subjects", Value::Vector(subjects)}}));

  auto rows = platformTree(s, 100);
  auto lines = plainLines(rows);
  // The index of the row with the given key, or rows.size() when there is none, which the ASSERTs
  // below reject.
  auto at = [&](std::string_view key) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].Key == key) return i;
    }
    return rows.size();
  };
  const auto edge = at("connect|cc-edge"), cc1 = at("connect|cc1");
  ASSERT_LT(edge, rows.size());
  ASSERT_LT(cc1, rows.size());
  EXPECT_EQ(lines[edge - 1], "CONNECT CLUSTERS [2]");
  // Advertised but not received: a summary to wait for, not selectable.
  EXPECT_EQ(lines[edge], "    cc-edge                        awaiting snapshot… · cc-edge");
  EXPECT_FALSE(rows[edge].Selectable);
  // With 2 failed tasks the failed part appears, in the error style.
  EXPECT_EQ(lines[cc1], "    cc1                            3 connectors · 2 tasks running · 2 failed · cc1");
  EXPECT_NE(rows[cc1].Line.find(viewStyles()->err.Render(" · 2 failed")), std::string::npos);
  EXPECT_TRUE(rows[cc1].Selectable);

  auto detail = platformDetail(s, {"schema|sr"});
  // The Registry and Subjects lines, 100 subject lines, then one "+50 more" line.
  ASSERT_EQ(detail.size(), 2u + 100 + 1);
  EXPECT_EQ(detail[1].Value, "150");
  EXPECT_EQ(detail[2].Label, "  s0");
  EXPECT_EQ(detail.back().Label + " " + detail.back().Value, "… +50 more");
  auto connect = platformDetail(s, {"connect|cc1"});
  ASSERT_EQ(connect.size(), 2u);
  EXPECT_EQ(connect[1].Label + " = " + connect[1].Value, "  sink = sink · RUNNING · 2 tasks");
  // cc-edge was never indexed, so its detail is not found.
  EXPECT_EQ(platformDetail(s, {"connect|cc-edge"})[0].Value, "(not found)");

  // The current cluster counts once though advice also names it.
  EXPECT_EQ(stripANSI(platformStatus(s)), "kafka 2 · flink 0 (0 jobs) · schema registries 1 · connect 2 · ksqldb 0");
}

// Against the fake deployment: the platform snapshots it answers and the
// advice it sends.
class PlatformLiveTest : public live::testing::LiveFeedSuite {};

TEST_F(PlatformLiveTest, InventoryFromTheFakeDeployment) {
  std::vector<shell::TreeItem> rows;
  // Retries until the feed has delivered both Kafka records and the ksqldb snapshot, since they
  // arrive asynchronously.
  ASSERT_TRUE(live::testing::eventually([&] {
    rows = platformTree(*s_, 140);
    return stripANSI(rows[0].Line) == "KAFKA CLUSTERS [2]" &&
           std::any_of(rows.begin(), rows.end(), [](const shell::TreeItem& r) { return r.Key == "ksqldb|ksql-main" && r.Selectable; });
  })) << (rows.empty() ? "" : stripANSI(rows[0].Line));
  auto lines = plainLines(rows);
  // c1 as the current tenant's record (4 topics, 5 partitions), marked current,
  // labelled from the initial state.
  EXPECT_TRUE(lines[1].starts_with("  ● Main                       3 topics · 5 partitions · tenant acme · observed ~"))
      << lines[1];
  EXPECT_TRUE(lines[2].starts_with("    Analytics                  1 topics · 2 partitions · tenant __platform_global"))
      << lines[2];
  // The detail lines are Cluster, Tenant, Last observed and Materialized, then Topics and
  // Partitions for a k| key.
  auto detail = platformDetail(*s_, {"k|c1"});
  ASSERT_GE(detail.size(), 6u);
  EXPECT_EQ(detail[0].Label + "=" + detail[0].Value, "Cluster=c1");
  EXPECT_EQ(detail[4].Label + "=" + detail[4].Value, "Topics=3");
  EXPECT_EQ(detail[5].Label + "=" + detail[5].Value, "Partitions=5");
  auto status = stripANSI(platformStatus(*s_));
  EXPECT_TRUE(status.starts_with("kafka 1 · flink ")) << status;
  EXPECT_TRUE(status.ends_with("schema registries 2 · connect 2 · ksqldb 1   ● health 88% (2 err / 5 warn)")) << status;
}

}  // namespace
}  // namespace views
