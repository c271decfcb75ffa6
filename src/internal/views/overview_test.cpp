/*
 * Tests the overview counters and page against a store filled by hand. putSnapshot writes entries
 * straight into the store's maps and order list, T decodes transit JSON, and the fixture makes c1
 * the current cluster. The cases cover counting over malformed entries, a full page from an empty
 * store, card width as the page widens, and readiness, including a busy lock.
 */
#include "internal/views/overview.hpp"

#include <future>

#include <gtest/gtest.h>

#include "internal/tui/screen_test_internal.hpp"
#include "style/width.hpp"
#include "transit/transit.hpp"

namespace views {
namespace {

using live::Value;

// A decode failure is recorded as a failed expectation, and nil is returned so the test goes on.
Value T(std::string_view json) {
  auto v = transit::Decode(json);
  EXPECT_TRUE(v.has_value()) << json;
  return v ? *v : Value();
}

// Files one snapshot entry the way the feed does.
void putSnapshot(live::wsStore& s, std::string_view kind, std::string_view scope, std::string_view domain,
         std::string_view dataJSON) {
  // The key is [kind keyword, scope string, domain keyword]; snapKey turns it into the string that
  // indexes entries and order.
  Value key = Value::Vector({Value::Keyword(kind), Value::String(scope), Value::Keyword(domain)});
  std::string k = live::snapKey(key);
  s.entries[k] = live::wsEntry{.key = key, .domain = std::string(domain), .captured = 1, .updates = 1,
                               .data = T(dataJSON)};
  s.order.push_back(k);
  s.updates++;
}

class OverviewTest : public ::testing::Test {
 protected:
  // Makes the "cluster" entries with scope c1 belong to the current cluster.
  void SetUp() override { s.cluster = "c1"; }
  live::wsStore s;
};

TEST_F(OverviewTest, CountsFromTheSnapshots) {
  // Mixes in a list item that is not a map, a fractional count, and a broker value "x" to check
  // that each is skipped or truncated.
  putSnapshot(s, "cluster", "c1", "kafka/topic-summary",
      R"(["^ ","~:summary",["^ ","~:topic",[["^ ","~:topic","a","~:messages",10.9,"~:partitions",3],)"
      R"(["^ ","~:topic","b","~:messages",5,"~:partitions",2],"not a map"],)"
      R"("~:broker",["^ ","1",["^ ","~:bytes-leader",100,"~:bytes",300],"2",["^ ","~:bytes-leader",50.7,"~:bytes",150],"3","x"]]])");
  // Covers a keyword state, a map with no state, and a bare number. The last two count as other.
  putSnapshot(s, "cluster", "c1", "kafka/group-summary",
      R"(["^ ","~:summary",["^ ","~:group",[["^ ","~:state","Stable"],["^ ","~:state","~:Stable"],)"
      R"(["^ ","~:state","PreparingRebalance"],["^ ","~:state","CompletingRebalance"],)"
      R"(["^ ","~:state","Empty"],["^ ","~:state","Dead"],["^ "],7]]])");
  putSnapshot(s, "connect", "cc1", "kafka/connect",
      R"(["^ ","~:connectors",[["^ ","~:name","a","~:type","sink"],["^ ","~:name","b","~:type","Sink"],)"
      R"(["^ ","~:name","c","~:type","source"]]])");
  // A second Connect scope, whose keyword :sink counts as a sink.
  putSnapshot(s, "connect", "cc2", "kafka/connect", R"(["^ ","~:connectors",[["^ ","~:name","d","~:type","~:sink"]]])");
  putSnapshot(s, "schema", "r1", "kafka/schema-registry-summary", R"(["^ ","~:subjects",[1,2,3]])");
  putSnapshot(s, "schema", "r2", "kafka/schema-registry-summary", R"(["^ ","~:subjects",[1,2,3,4]])");

  EXPECT_EQ(sumTopicField(s, "messages"), 15) << "10.9 adds 10";
  EXPECT_EQ(sumTopicField(s, "partitions"), 5);
  EXPECT_EQ(brokerDisk(s), std::make_pair(std::int64_t{150}, std::int64_t{450}));
  auto g = groupStateCounts(s);
  EXPECT_EQ(g.stable, 2);
  EXPECT_EQ(g.rebalancing, 2);
  EXPECT_EQ(g.other, 4) << "Empty, Dead, no state, not a map";
  // The two sinks are "sink" from cc1 and :sink from cc2.
  EXPECT_EQ(connectTypeCounts(s), std::make_pair(std::int64_t{2}, std::int64_t{1})) << "\"Sink\" is neither";
  EXPECT_EQ(presenceCount(s, "kafka/schema-registry-summary"), 2);
  EXPECT_EQ(presenceCount(s, "kafka/connect"), 2);
  // Finds "b" with its type kept exactly as stored.
  EXPECT_EQ(live::strOf(live::kw(connectorByName(s, "b"), "type")), "Sink");
  EXPECT_TRUE(connectorByName(s, "zz").IsNil());

  // At width 131, all six cards sit in one row, 21 columns each.
  auto page = tui::plainLines(*overviewBody(s, 131));
  auto has = [&](std::string_view text) {
    for (const auto& l : page) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("Registries")) << "schema card";
  // The card row: Schema Registry shows 2 registries and 7 schemas.
  bool registries = false, schemas = false;
  for (const auto& l : page) {
    // A count is looked for just before a border "│" on the same line as its label, so both
    // numbers must be on the card row.
    registries |= l.find("Registries") != std::string::npos && l.find("2 │") != std::string::npos;
    schemas |= l.find("Schemas") != std::string::npos && l.find("7 │") != std::string::npos;
  }
  EXPECT_TRUE(registries && schemas) << fmt::format("{}", fmt::join(page, "\n"));
}

TEST_F(OverviewTest, EmptyStoreStillDrawsTheWholePage) {
  // No snapshots at all, so every counter hits its empty case.
  auto page = tui::plainLines(*overviewBody(s, 100));
  std::string all = fmt::format("{}", fmt::join(page, "\n"));
  for (const char* want : {"Signals", "Brokers", "Topics", "Groups", "Schema Regis", "Kafka Conn", "Production",
                           "Consumption", "Last hour", "Write/s", "Total lag", "no kafka/signals data yet"}) {
    EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
  }
  EXPECT_NE(all.find("Health"), std::string::npos);
  EXPECT_NE(all.find("—"), std::string::npos);
  // Every card has a title and three lines inside its border.
  EXPECT_TRUE(page[0].starts_with("╭─")) << page[0];
  EXPECT_TRUE(page[5].starts_with("╰─")) << page[5];
}

TEST_F(OverviewTest, CardWidthsFollowThePage) {
  // Six cards and five blanks: cards are (w-5)/6 wide, at least 16, where
  // the six fit in one row.
  for (auto [w, card] : {std::pair{101, 16}, {106, 16}, {107, 17}, {131, 21}}) {
    // The page pads every line to its widest block: measure the cards alone.
    std::string row = tui::plainLines(*overviewBody(s, w))[0];
    // Trims the trailing padding so only the cards are measured.
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(style::StringWidth(row), 6 * card + 5) << "width " << w;
  }
}

TEST_F(OverviewTest, ReadyOnceClusterTopicsAndGroupsAreThere) {
  EXPECT_FALSE(overviewReady(s));
  putSnapshot(s, "cluster", "c1", "kafka/cluster", R"(["^ ","~:brokers",[]])");
  putSnapshot(s, "cluster", "c1", "kafka/topic-summary", R"(["^ "])");
  // Two of the three domains are not enough.
  EXPECT_FALSE(overviewReady(s));
  putSnapshot(s, "cluster", "c1", "kafka/group-summary", R"(["^ "])");
  EXPECT_TRUE(overviewReady(s));
  // Keeps the lock held on this thread. The check runs on another thread, so its try_lock meets a
  // held lock and answers false.
  std::lock_guard busy(s.mu);
  EXPECT_FALSE(std::async(std::launch::async, [&] { return overviewReady(s); }).get()) << "a busy store is not ready";
}

}  // namespace
}  // namespace views
