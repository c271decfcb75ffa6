/*
 * Checks the Brokers view against snapshots put into a bare store with the testdata helpers. It
 * covers the overview join and sort orders, the disk bar scale, Config keys and masking, the KRaft
 * quorum lines, ACL rows, tab cycling with the status block, and the resource record. A last suite
 * drives a shell harness over the live fake feed to check that charts give way to the header and
 * two rows on small screens.
 */
#include "internal/views/brokers.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "internal/live/connect.hpp"
#include "internal/live/testing_internal.hpp"
#include "internal/live/values.hpp"
#include "internal/shell/testing_internal.hpp"
#include "internal/views/display.hpp"
#include "internal/views/mm2.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/testdata_test.hpp"
#include "internal/views/text.hpp"

namespace views {
namespace {

using namespace testdata;

// Strips escape codes so the expected strings can be written as plain columns.
std::vector<std::string> plain(const std::vector<shell::TreeItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(stripANSI(i.Line));
  return out;
}

// Port is fixed at 9092, so the tests can find the port column by that text.
Value broker(std::int64_t id, const char* host, const char* rack) {
  return M({{"broker", I(id)}, {"host", S(host)}, {"port", I(9092)}, {"rack", S(rack)}});
}

// Field names are the ones brokerRollups reads.
Value roll(std::int64_t leader, std::int64_t replica, bool inSync) {
  return M({{"bytes-leader", I(leader)}, {"bytes", I(replica)}, {"in-sync?", B(inSync)}});
}

// Brokers 10, 2 and 1 (listed out of order); the roll-up knows 1 and 2 only.
void putCluster(live::wsStore& s) {
  // The "not a map" entry checks that brokerList skips it. Broker 10 has no roll-up entry.
  put(s, "kafka/cluster", M({{"brokers", V({broker(10, "b10", "r3"), S("not a map"), broker(2, "b2", "r2"),
                                            broker(1, "b1", "r1")})}}));
  // Two topics, of which only "a" has a message count, so the summary shows topics 2 and messages
  // 1500.
  put(s, "kafka/topic-summary",
      M({{"summary", M({{"topic", V({M({{"topic", S("a")}, {"messages", I(1500)}}), M({{"topic", S("b")}})})},
                        {"broker", Value::Map({{S("1"), roll(2048, 4096, true)}, {S("2"), roll(0, 1024, false)}})}})}}));
}

TEST(BrokersTest, OverviewRowsAndOrder) {
  auto s = std::make_shared<live::wsStore>();
  putCluster(*s);
  live::rowIndex index;
  // At width 90 the host column is max(90 - 74, 16) = 16.
  auto rows = brokerOverviewItems(*s, 90, index);
  // Numeric order by default; a broker missing from the roll-up is URP with no disk.
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"b|1", "b|2", "b|10"}));
  // Padded widths are 8, 9, 16, 7, 14, 13 and 13 with a blank between cells; the last cell's
  // padding stays at the end.
  EXPECT_EQ(plain(rows),
            (std::vector<std::string>{
                "1        in-sync   b1               9092    r1             2.0KB         4.0KB        ",
                "2        URP       b2               9092    r2             0             1.0KB        ",
                "10       URP       b10              9092    r3             0             0            ",
            }));
  // The style wraps the already padded cell, so the padding is inside the escape codes.
  EXPECT_NE(rows[2].Line.find(viewStyles()->err.Render("URP      ")), std::string::npos);
  EXPECT_NE(rows[0].Line.find(viewStyles()->muted.Render("in-sync  ")), std::string::npos);
  EXPECT_EQ(rows[0].Plain, "broker 1 b1 r1");
  // One entry per map broker; the non-map entry adds none.
  EXPECT_EQ(index.size(), 3u);
  EXPECT_EQ(live::i64(live::kw(index.at("b|10"), "broker")), 10);
  // Host takes width - 74 from width 90 on.
  live::rowIndex i2;
  // At width 100 the port starts at 8+1 + 9+1 + 26+1 = 46.
  EXPECT_EQ(stripANSI(brokerOverviewItems(*s, 100, i2)[0].Line).find("9092"), 46u);

  // Ascending replica disk: 10 (0), then 2 (1024), then 1 (4096).
  sortSpec(s, "brokers")(shell::SortState{.Tab = 0, .Name = "Replica disk"});
  EXPECT_EQ(keys(brokerOverviewItems(*s, 90, index)), (std::vector<std::string>{"b|10", "b|2", "b|1"}));
  // The in-sync broker comes first, and the two URP brokers keep their numeric order.
  sortSpec(s, "brokers")(shell::SortState{.Tab = 0, .Name = "Status"});
  EXPECT_EQ(keys(brokerOverviewItems(*s, 90, index)), (std::vector<std::string>{"b|1", "b|2", "b|10"}));
  // Descending by host text: "b2" is above "b10", which is above "b1".
  sortSpec(s, "brokers")(shell::SortState{.Tab = 0, .Name = "Host", .Desc = true});
  EXPECT_EQ(keys(brokerOverviewItems(*s, 90, index)), (std::vector<std::string>{"b|2", "b|10", "b|1"}));

  EXPECT_EQ(brokerSummary(*s), "brokers 3 · topics 2 · leader disk 2.0KB · replica disk 5.0KB · messages 1.5K");

  // An empty store gives one placeholder row that cannot be selected.
  live::wsStore empty;
  auto none = brokerOverviewItems(empty, 90, index);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(stripANSI(none[0].Line), "no brokers in the snapshot yet");
  EXPECT_EQ(none[0].Plain, "none");
  EXPECT_FALSE(none[0].Selectable);
}

TEST(BrokersTest, DiskBars) {
  live::wsStore s;
  put(s, "kafka/topic-summary",
      M({{"summary", M({{"broker", Value::Map({{S("2"), roll(50, 100, true)}, {S("10"), roll(0, 25, true)},
                                                {S("1"), roll(100, 0, true)}})}})}}));
  // Width 54: bars of 10 cells; ids in text order (10 before 2).
  auto rows = brokerDiskItems(s, 54);
  EXPECT_EQ(plain(rows), (std::vector<std::string>{
                             "broker 1   leader       100B ██████████",
                             "           replica         0 ░░░░░░░░░░",
                             "",
                             "broker 10  leader          0 ░░░░░░░░░░",
                             "           replica       25B ██░░░░░░░░",
                             "",
                             "broker 2   leader        50B █████░░░░░",
                             "           replica      100B ██████████",
                             "",
                         }));
  for (const auto& r : rows) EXPECT_FALSE(r.Selectable);
  EXPECT_EQ(rows[3].Plain, "broker 10 leader disk");
  EXPECT_EQ(rows[4].Plain, "broker 10 replica disk");
  // The bar is 60 cells at most.
  EXPECT_EQ(stripANSI(brokerDiskItems(s, 300)[7].Line).size(), std::string("           replica      100B ").size() + 60 * 3);

  // Every roll-up zero: no bar at all.
  put(s, "kafka/topic-summary", M({{"summary", M({{"broker", Value::Map({{S("1"), roll(0, 0, true)}})}})}}));
  EXPECT_EQ(stripANSI(brokerDiskItems(s, 54)[0].Line), "broker 1   leader          0 ");
  // A summary with no broker map gives an empty roll-up and the placeholder.
  put(s, "kafka/topic-summary", M({}));
  EXPECT_EQ(stripANSI(brokerDiskItems(s, 54)[0].Line), "no per-broker rollup yet");
}

TEST(BrokersTest, ConfigRowsAndDetail) {
  auto s = std::make_shared<live::wsStore>();
  put(*s, "kafka/broker-config",
      V({M({{"broker", S("10")}, {"config", S("ssl.password")}, {"value", S("hunter2")}, {"sensitive?", B(true)}}),
         M({{"broker", S("2")}, {"config", S("num.partitions")}, {"value", S("6")}, {"default?", B(true)}}),
         I(7), M({{"broker", S("2")}, {"config", S("num.partitions")}, {"value", S("7")}})}));
  // Tab 2 is Config; brokersTree loads whichever tab the store's brokerTab names.
  s->brokerTab = 2;
  auto rows = brokersTree(*s, 100, 40);
  // By broker, numerically; a setting listed twice keeps a key of its own.
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"cfg|2|num.partitions", "cfg|2|num.partitions|1",
                                                  "cfg|10|ssl.password"}));
  // The Broker column is padded to kConfigFirst (6), plus the separating blank.
  EXPECT_EQ(stripANSI(rows[2].Line).substr(0, 7), "10     ");
  EXPECT_EQ(rows[2].Line.find("hunter2"), std::string::npos);
  EXPECT_EQ(rows[2].Plain.find("hunter2"), std::string::npos);
  EXPECT_NE(rows[2].Plain.find("••••••"), std::string::npos);

  // The labels come in key order, and the sensitive value is masked in the detail too.
  auto detail = brokerDetail(*s, {"cfg|10|ssl.password"});
  std::string shown;
  for (const auto& i : detail) shown += i.Label + "=" + i.Value + " ";
  EXPECT_EQ(shown, "broker=10 config=ssl.password sensitive?=true value=•••••• ");
  EXPECT_EQ(brokerDetail(*s, {"cfg|gone"}).at(0).Value, "(not found)");
  EXPECT_EQ(brokerDetail(*s, {}).at(0).Label, "row");

  put(*s, "kafka/broker-config", V({}));
  EXPECT_EQ(stripANSI(brokersTree(*s, 100, 40)[0].Line), "no broker-config snapshot yet");
  // The Disk tab publishes no index.
  s->brokerTab = 1;
  brokersTree(*s, 100, 40);
  EXPECT_TRUE(s->brokerIndex.empty());
}

TEST(BrokersTest, BrokerDetailAddsItsDisks) {
  live::wsStore s;
  putCluster(s);
  // The default tab is Overview, so this load publishes the "b|" keys the detail looks up.
  brokersTree(s, 100, 40);
  auto d = brokerDetail(s, {"b|1"});
  ASSERT_GE(d.size(), 2u);
  EXPECT_EQ(d[d.size() - 2].Label, "leader disk");
  EXPECT_EQ(d[d.size() - 2].Value, "2.0KB");
  EXPECT_EQ(d.back().Value, "4.0KB");
  EXPECT_EQ(d[0].Label, "broker");
}

TEST(BrokersTest, KraftQuorum) {
  using namespace std::chrono;
  live::wsStore s;
  const auto now = system_clock::now();
  // Builds a millisecond timestamp sec seconds before now, so the fetch age is a known value.
  const auto ago = [&](int sec) { return I(duration_cast<milliseconds>(now.time_since_epoch()).count() - sec * 1000); };
  put(s, "kafka/kraft-summary",
      M({{"high-watermark", I(100)}, {"leader-id", I(1)}, {"leader-epoch", I(7)},
         {"brokers", V({M({{"replica-id", I(1)}, {"type", S("voter")}, {"leader?", B(true)}, {"log-end-offset", I(100)},
                           {"last-fetch-timestamp", ago(3)}}),
                        S("skipped"),
                        M({{"replica-id", I(2)}, {"type", Value::Keyword("observer")}, {"log-end-offset", I(90)}}),
                        })}}));
  live::rowIndex index;
  auto rows = brokerKraftItems(s, 100, index, now);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].Plain, "leader 1 · epoch 7 · high-watermark 100");
  // The head line and the blank row have no keys. The string at position 1 pushes the observer's
  // key to "kr|2".
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"", "", "kr|0", "kr|2"}));
  EXPECT_EQ(stripANSI(rows[2].Line), "replica 1      ● ok    leader    · log-end 100 · lag 0 · fetched ~3s ago");
  EXPECT_NE(rows[2].Line.find(statusPill("ok")), std::string::npos);
  // Behind by 10, and never fetched: an empty age.
  EXPECT_EQ(stripANSI(rows[3].Line), "replica 2      ● warn  observer  · log-end 90 · lag 10 · fetched  ago");
  EXPECT_NE(rows[3].Line.find(statusPill("warn")), std::string::npos);
  EXPECT_EQ(rows[3].Plain, "replica 2 observer");
  // The detail text is cut to width - 26.
  EXPECT_EQ(stripANSI(brokerKraftItems(s, 60, index, now)[3].Line),
            "replica 2      ● warn  observer  · log-end 90 · lag 10 ·…");

  live::wsStore zk;
  EXPECT_EQ(stripANSI(brokerKraftItems(zk, 100, index, now)[0].Line), "no kraft summary (zookeeper cluster?)");
}

TEST(BrokersTest, ACLRowsNeverOpenADetail) {
  live::wsStore s;
  // The string at position 0 is skipped, so the keys start at 1.
  put(s, "kafka/acl-config", V({S("x"), M({{"resource", S("TOPIC")}, {"principal", S("User:b")}}),
                                M({{"resource", S("CLUSTER")}, {"principal", S("User:a")}})}));
  live::rowIndex index;
  auto rows = brokerACLItems(s, 120, index);
  // Sorted by resource: CLUSTER at position 2 comes before TOPIC at position 1.
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"acl|2", "acl|1"}));  // by Resource, then Principal
  EXPECT_TRUE(toggleBrokerRow({"acl|2"}));
  EXPECT_FALSE(toggleBrokerRow({"b|1"}));
  EXPECT_FALSE(toggleBrokerRow({}));
  put(s, "kafka/acl-config", V({}));
  EXPECT_EQ(stripANSI(brokerACLItems(s, 120, index)[0].Line), "no ACLs configured (or ACL snapshot not received)");
}

TEST(BrokersTest, TabsStatusAndSortColumns) {
  auto s = std::make_shared<live::wsStore>();
  // A queue of one is enough to catch the reload that each tab change pushes.
  s->notify = std::make_shared<live::refreshQueue>(1);
  putCluster(*s);
  auto status = [&] { return stripANSI(brokerStatus(*s)); };
  auto firstLine = [&] { return status().substr(0, status().find('\n')); };
  EXPECT_EQ(firstLine(), "tabs ([ ]): [Overview]  Disk   Config   KRaft   ACLs ");
  EXPECT_NE(status().find("Producer write/s"), std::string::npos);
  EXPECT_NE(status().find("brokers 3 · topics 2"), std::string::npos);
  EXPECT_NE(status().find("  BROKER ▲ STATUS    HOST"), std::string::npos);

  // Stepping back on Overview stays there, but still reloads.
  cycleBrokerTab(*s, -1);
  EXPECT_EQ(brokerTabIndex(*s), 0);
  EXPECT_TRUE(s->notify->TryRecv().has_value());
  struct Case {
    int step;
    int tab;
    std::vector<std::string> columns;
    std::string header;  // the status block's second line, blanks trimmed at the right
  } cases[] = {
      {1, 1, {}, ""},
      // The Broker column is 6 wide: its title is cut to make room for the arrow.
      {1, 2, {"Broker", "Config", "Value", "Default", "Editable", "Source"}, "  BRO… ▲ CONFIG"},
      {1, 3, {}, ""},
      {1, 4, {"Resource", "Principal", "Access", "Operation", "Pattern", "Type", "Host"}, "  RESOURCE ▲"},
      {1, 4, {"Resource", "Principal", "Access", "Operation", "Pattern", "Type", "Host"}, "  RESOURCE ▲"},
  };
  for (const auto& c : cases) {
    cycleBrokerTab(*s, c.step);
    EXPECT_EQ(brokerTabIndex(*s), c.tab);
    EXPECT_EQ(brokerSortColumns(c.tab), c.columns) << c.tab;
    const std::string st = status();
    const auto nl = st.find('\n');
    // Disk and KRaft have no header, so their status has no second line and compares as empty.
    EXPECT_EQ(nl == std::string::npos ? "" : st.substr(nl + 1, c.header.size()), c.header) << c.tab;
  }
  EXPECT_EQ(brokerSortColumns(0), (std::vector<std::string>{"Broker", "Status", "Host", "Port", "Rack", "Leader disk",
                                                            "Replica disk"}));
}

// Tab 3 is KRaft, which has no sortable columns.
TEST(BrokersTest, ResourceRecord) {
  auto s = std::make_shared<live::wsStore>();
  putCluster(*s);
  auto r = brokerResource(s);
  EXPECT_EQ(r.Name, "Brokers");
  EXPECT_EQ(r.Key, "brokers");
  EXPECT_TRUE(r.Live);
  ASSERT_TRUE(r.Tree && r.Status && r.RowDetail && r.OnToggleRow && r.OnCycleTab && r.Sort);
  // The status drawn on the loop uses what the last build computed.
  ASSERT_TRUE(r.Tree(120, 40).has_value());
  EXPECT_NE(stripANSI(r.Status()).find("brokers 3 · topics 2"), std::string::npos);
  EXPECT_EQ(r.Sort->Tab(), 0);
  EXPECT_EQ(r.Sort->TabColumns(3), std::vector<std::string>{});
}

// Against the fake: at 80x20 and more, the charts above the brokers and the
// MM2 flows give way so that the header and two rows show (and Enter opens
// the row under the cursor); where they fit they stay.
class BrokersFrameTest : public live::testing::LiveFeedSuite {};

TEST_F(BrokersFrameTest, ChartsGiveWayToTheRows) {
  // Waits until the fake feed has delivered a snapshot, so the views have data to draw.
  ASSERT_TRUE(live::testing::eventually([&] { return !live::connectSnapshot(*s_).id.empty(); }));
  struct Case {
    std::string view, other;  // the view's key and another's, to switch from
    int w, h;
    std::string header, chart, row1, row2, opened;
    bool charts;
  } cases[] = {
      {"1", "2", 80, 20, "BROKER ▲", "Producer write/s", "b1.kafka.local", "b2.kafka.local", "Brokers record", false},
      {"1", "2", 100, 20, "BROKER ▲", "Producer write/s", "b1.kafka.local", "b2.kafka.local", "Brokers record", false},
      {"1", "2", 80, 24, "BROKER ▲", "Producer write/s", "b1.kafka.local", "b2.kafka.local", "Brokers record", true},
      {"1", "2", 120, 40, "BROKER ▲", "Producer write/s", "b1.kafka.local", "b2.kafka.local", "Brokers record", true},
      {"2", "1", 80, 20, "tabs ([ ])", "Replication latency", "central → dr", "east → west", "", false},
      {"2", "1", 100, 20, "tabs ([ ])", "Replication latency", "central → dr", "east → west", "", false},
      {"2", "1", 80, 24, "tabs ([ ])", "Replication latency", "central → dr", "east → west", "", true},
  };
  for (const auto& c : cases) {
    const std::string name = fmt::format("view {} at {}x{}", c.view, c.w, c.h);
    shell::testing::Harness h({brokerResource(s_), mm2Resource(s_)}, nullptr,
                              shell::Meta{.Context = "dev", .ClusterID = "c1", .TenantID = "acme", .User = "me"});
    h.start(c.w, c.h);
    // Switching from the other view and back forces a fresh load at this size.
    h.keys({c.other, c.view});
    const auto lines = h.lines();
    auto find = [&](const std::string& text) {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
      }
      return -1;
    };
    EXPECT_EQ(find(c.chart) >= 0, c.charts) << name << "\n" << h.screen();
    const int header = find(c.header), first = find(c.row1), second = find(c.row2);
    ASSERT_GE(header, 0) << name << "\n" << h.screen();
    EXPECT_GT(first, header) << name << "\n" << h.screen();
    // The cursor starts on the first row, right below the header.
    EXPECT_TRUE(lines[static_cast<std::size_t>(first)].starts_with("│▌")) << name << ": the cursor's row";
    EXPECT_EQ(second, first + 1) << name;
    // Both rows must sit above the frame's bottom border, that is, actually on screen.
    EXPECT_LT(second, find("└")) << name;
    if (c.opened.empty()) continue;
    // Down moves the cursor to the second broker; Enter opens its detail in place of the list.
    h.keys({"down", "enter"});
    EXPECT_TRUE(h.shows(c.opened) && h.shows(c.row2) && !h.shows(c.row1)) << name << "\n" << h.screen();
  }
}

}  // namespace
}  // namespace views
