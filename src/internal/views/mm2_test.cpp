/*
 * Tests the MM2 view's parts from the bottom up: grouping connectors into flows, loose topic
 * patterns, health roll-ups, the deterministic simulation, the per-topic diagrams, the tab lists,
 * and the assembled tree, status and detail. Fixtures are transit values: mirror builds one
 * connector status record, and putConnect installs a connectors snapshot as the kafka/connect
 * entry of cluster c1 in a bare store. The last test drives the whole view through the shell
 * harness with topics and connectors loaded, and checks what the window shows after keys.
 */
#include "internal/views/mm2.hpp"

#include <gtest/gtest.h>

#include "internal/shell/testing_internal.hpp"
#include "internal/views/display.hpp"
#include "internal/views/mm2_diagram.hpp"
#include "internal/views/mm2_lists.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/testdata_test.hpp"
#include "internal/views/text.hpp"
#include "style/width.hpp"

namespace views {
namespace {

using namespace testdata;
using clock = std::chrono::system_clock;

// Builds a connector status map with name, state, tasks and config. connector.class is appended
// after whatever config entries are passed, so callers give only the extra keys, such as topics or
// cluster aliases.
Value mirror(const char* name, const char* cls, Value config = M({}), const char* state = "RUNNING",
             std::initializer_list<Value> tasks = {}) {
  std::vector<transit::Entry> cfg(config.Entries().begin(), config.Entries().end());
  cfg.push_back({Value::Keyword("connector.class"), S(cls)});
  return M({{"name", S(name)}, {"state", S(state)}, {"tasks", V(tasks)}, {"config", Value::Map(cfg)}});
}

const char* const kSrc = "org.apache.kafka.connect.mirror.MirrorSourceConnector";
const char* const kCkp = "org.apache.kafka.connect.mirror.MirrorCheckpointConnector";
const char* const kHb = "org.apache.kafka.connect.mirror.MirrorHeartbeatConnector";

// Stores the data under one fixed snapshot key, so a second call replaces the first rather than
// adding a connect entry; cluster c1 and an update count of 1 are set with it.
void putConnect(live::wsStore& s, Value data) {
  Value key = V({Value::Keyword("connect"), S("cc1"), Value::Keyword("kafka/connect")});
  s.cluster = "c1";
  s.entries[live::snapKey(key)] = live::wsEntry{.key = key, .domain = "kafka/connect", .data = std::move(data)};
  s.updates = 1;
}

TEST(MM2FlowsTest, AliasesRolesAndOrder) {
  struct Case {
    const char* name;
    Value config;
    std::pair<std::string, std::string> want;
  };
  // The cases pin how aliases are read. The split is at the last "-to-", as "a-to-b-to-c" shows.
  // The mm2-, heartbeat- and checkpoint- prefixes and the -connector suffix are dropped. A name
  // with no arrow, or an empty source, falls back to source/target. Config aliases win only when
  // both are present; the target may be a keyword rather than a string.
  const Case cases[] = {
      {"mm2-east-to-west-connector", M({}), {"east", "west"}},
      {"heartbeat-east-to-west", M({}), {"east", "west"}},
      {"checkpoint-east-to-west", M({}), {"east", "west"}},
      {"a-to-b-to-c", M({}), {"a-to-b", "c"}},
      {"no-arrow", M({}), {"source", "target"}},
      {"-to-x", M({}), {"source", "target"}},
      {"x-to-y", M({{"source.cluster.alias", S("p")}}), {"x", "y"}},
      {"x-to-y", M({{"source.cluster.alias", S("p")}, {"target.cluster.alias", Value::Keyword("q")}}), {"p", "q"}},
  };
  // The case name is streamed into the failure message, so a failing case shows which name
  // misread.
  for (const auto& c : cases) EXPECT_EQ(mm2FlowKey(c.name, c.config), c.want) << c.name;

  // The role follows the class name even with a suffix after MirrorSourceConnector; an unrelated
  // class has no role.
  EXPECT_EQ(mm2Role("com.x.MirrorSourceConnectorV2"), "source");
  EXPECT_EQ(mm2Role(kHb), "heartbeat");
  EXPECT_EQ(mm2Role("io.x.JdbcSink"), "");

  // "a→b" sorts after "a-b→b": the arrow's bytes are above every ASCII one.
  auto flows = mm2FlowsOf(M({{"connectors",
                              V({mirror("a-to-b", kSrc, M({{"topics", S("first")}})), mirror("a-b-to-b", kSrc),
                                 mirror("heartbeat-a-to-b", kHb), mirror("a-to-b", kSrc, M({{"topics", S("later")}})),
                                 mirror("plain", "io.x.Sink"), S("not a map")})}}));
  // a-to-b and heartbeat-a-to-b share the flow a → b, and a-b-to-b forms its own flow. The
  // non-mirror class and the plain string entry give no flow, which leaves two.
  ASSERT_EQ(flows.size(), 2u);
  EXPECT_EQ(flows[0].label(), "a-b → b");
  EXPECT_EQ(flows[1].label(), "a → b");
  // Two roles, source and heartbeat, under a → b. The second a-to-b source replaced the first, so
  // its topics read "later".
  EXPECT_EQ(flows[1].connectors.size(), 2u);
  EXPECT_EQ(live::strOf(live::at(flows[1].connectors.at("source"), {"config", "topics"})), "later");
  // A null value gives no flows rather than failing.
  EXPECT_TRUE(mm2FlowsOf(Value()).empty());
}

TEST(MM2FlowsTest, LoosePatternsAndMirroredTopics) {
  struct Case {
    const char* pattern;
    const char* name;
    bool want;
  };
  // Each case states the expected verdict. Several accept names that a full regex match would
  // reject, such as orders[0-9]+ against orders-eu or x\.y against xz. The empty pattern matches
  // any name.
  const Case cases[] = {
      {"orders[0-9]+", "orders-eu", true}, {"orders.", "orders2", true}, {"orders.*", "payments", false},
      {"(a|b)", "anything", true},          {"a,b", "a,bc", true},       {"a,b", "a", false},
      {"x\\.y", "xz", true},                {"", "z", true},
  };
  for (const auto& c : cases) EXPECT_EQ(looseRegexMatch(c.pattern, c.name), c.want) << c.pattern << " " << c.name;

  const std::vector<std::string> topics{"__consumer_offsets", "_schemas", "a1", "a2", "a3", "a4", "a5",
                                        "a6",                 "a7",       "a8", "mm2-offsets", "b1", ""};
  // A flow with no source connector takes the first eight names after __consumer_offsets is
  // skipped, in list order. Everything from a8 on falls past that count.
  mm2Flow none;
  EXPECT_EQ(mm2MirroredTopics(none, topics),
            (std::vector<std::string>{"_schemas", "a1", "a2", "a3", "a4", "a5", "a6", "a7"}));
  // With a topics pattern of b.*, only b1 matches; the empty name and the internal names do not.
  mm2Flow b{.connectors = {{"source", mirror("s", kSrc, M({{"topics", S("b.*")}}))}}};
  EXPECT_EQ(mm2MirroredTopics(b, topics), (std::vector<std::string>{"b1"}));
}

TEST(MM2FlowsTest, WorstStateAndHealth) {
  // The worst task state wins over the connector's own RUNNING state: UNASSIGNED ranks above
  // PAUSED and RUNNING.
  const Value mixed = mirror("m", kSrc, M({}), "RUNNING",
                             {M({{"state", S("RUNNING")}}), M({{"state", S("UNASSIGNED")}}), M({{"state", S("PAUSED")}})});
  EXPECT_EQ(connectorWorstState(mixed), "UNASSIGNED");
  // The non-map task entry is skipped, and FAILED outranks everything else.
  EXPECT_EQ(connectorWorstState(mirror("f", kSrc, M({}), "RUNNING", {S("x"), M({{"state", S("FAILED")}})})), "FAILED");
  const Value ok = mirror("o", kSrc);
  struct Case {
    std::map<std::string, Value> connectors;
    std::string want;
  };
  // An empty flow warns. All three roles running is ok. A missing heartbeat or a degraded task
  // warns. A failed connector is an error even with no other roles present.
  const Case cases[] = {
      {{}, "warn"},
      {{{"source", ok}, {"checkpoint", ok}, {"heartbeat", ok}}, "ok"},
      {{{"source", ok}, {"checkpoint", ok}}, "warn"},
      {{{"source", mixed}, {"checkpoint", ok}, {"heartbeat", ok}}, "warn"},
      {{{"checkpoint", mirror("c", kCkp, M({}), "FAILED")}}, "error"},
  };
  for (const auto& c : cases) EXPECT_EQ(mm2FlowHealth(mm2Flow{.connectors = c.connectors}), c.want);
}

TEST(MM2FlowsTest, SimulationIsDeterministic) {
  // These exact figures pin the seed and wave formulas, so any change to them changes the numbers
  // the view shows.
  EXPECT_DOUBLE_EQ(simSeed(""), 0.261);
  EXPECT_DOUBLE_EQ(simSeed("abc"), 0.331);
  const clock::time_point epoch{};
  EXPECT_NEAR(simValue("abc", epoch, 100), 122.014, 0.001);
  EXPECT_NEAR(simValue("abc", epoch + std::chrono::seconds(600), 100), 81.609, 0.001);
  // A series of three points ends at the given time and steps back one minute per point: ending at
  // minute 10, it starts at minute 8.
  const auto series = simSeries("abc", 3, epoch + std::chrono::minutes(10), 100);
  ASSERT_EQ(series.size(), 3u);
  EXPECT_DOUBLE_EQ(series.back(), simValue("abc", epoch + std::chrono::minutes(10), 100));
  EXPECT_DOUBLE_EQ(series.front(), simValue("abc", epoch + std::chrono::minutes(8), 100));
}

TEST(MM2DiagramTest, PartitionBars) {
  const auto st = viewStyles();
  // For n of zero, run returns an empty string, so no empty styled escape sequences appear in the
  // expected text.
  auto run = [](const style::Style& style, std::string_view glyph, int n) {
    std::string cells;
    for (int i = 0; i < n; ++i) cells += glyph;
    return n > 0 ? style.Render(cells) : std::string();
  };
  auto cells = [&](int ok, int missing, int empty) {
    // Missing partitions are simulated: a neutral fill, never the error colour.
    return run(st->ok, "▰▰", ok) + run(st->value, "▰▰", missing) + run(st->muted, "▱▱", empty);
  };
  struct Case {
    std::int64_t total, active, missing;
    std::string suffix;
    int ok, miss, empty;
  };
  // Twelve partitions with nine active draw 9 ok cells and 3 empty ones. Forty partitions are
  // capped at 16 cells while the suffix still says 40. Zero partitions still draw one empty cell.
  const Case cases[] = {
      {12, 12, 0, " 12 parts", 12, 0, 0},
      {12, 6, 6, " 6 missing ◦sim", 6, 6, 0},
      {12, 9, 0, " 9/12 ◦sim", 9, 0, 3},
      {40, 40, 0, " 40 parts", 16, 0, 0},  // more partitions than room
      {0, 0, 0, " 0 parts", 0, 0, 1},
      {3, 2, 1, " 1 missing ◦sim", 2, 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mm2PartitionBar(c.total, c.active, c.missing, c.suffix, 42),
              cells(c.ok, c.miss, c.empty) + st->muted.Render(c.suffix))
        << c.total << " " << c.suffix;
  }
}

TEST(MM2DiagramTest, WidthsDecideBoxesAndWords) {
  const clock::time_point at{};
  struct Case {
    int width;
    int box;
    const char* idle;
    const char* translated;
  };
  // The box width leaves the tree's row marker and scrollbar their columns.
  const Case cases[] = {{96, 33, "○ idle", "translated 0"},
                        {105, 37, "○ idle", "translated 0"},
                        {106, 38, "○ idle (pre-cutover)", "translated offsets 0"},
                        {121, 45, "○ idle (pre-cutover)", "translated offsets 0"},
                        {122, 46, "○ idle (pre-cutover)", "translated offsets 0"},
                        {200, 46, "○ idle (pre-cutover)", "translated offsets 0"}};
  const mm2DiagramInput in{.source = "east", .target = "west", .topic = "orders", .position = 2, .partitions = 3};
  // At 95 columns there is no room for two boxes, so no diagram rows are produced.
  EXPECT_TRUE(mm2TopicDiagram(in, 95, at).empty());
  for (const auto& c : cases) {
    auto rows = mm2TopicDiagram(in, c.width, at);
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& r : rows) {
      EXPECT_FALSE(r.Selectable);
      EXPECT_TRUE(r.Key.empty());
      // Every row has the same display width. At width 96 the box is 33, so each line is 2 × 33 +
      // 26 = 92 columns.
      EXPECT_EQ(style::StringWidth(r.Line), 2 * c.box + 26) << c.width;
    }
    const std::string top = stripANSI(rows[0].Line);
    EXPECT_TRUE(top.starts_with("┌─ source: east ─")) << top;
    EXPECT_NE(stripANSI(rows[1].Line).find(c.idle), std::string::npos) << c.width;
    EXPECT_NE(stripANSI(rows[3].Line).find(c.translated), std::string::npos) << c.width;
    EXPECT_NE(stripANSI(rows[2].Line).find(" 1 missing ◦sim"), std::string::npos) << "the third topic's gap";
  }
  // Not at position 2, a topic without partitions: a single empty cell.
  auto bare = mm2TopicDiagram({.source = "e", .target = "w", .topic = "t", .position = 0}, 120, at);
  EXPECT_NE(stripANSI(bare[2].Line).find("│ ▱▱ 0 parts"), std::string::npos);
  EXPECT_NE(stripANSI(bare[2].Line).find("▱▱ 0/0 ◦sim"), std::string::npos);
  // A long alias is cut in the title.
  auto longAlias = mm2TopicDiagram({.source = std::string(40, 's'), .target = "w", .topic = "t"}, 122, at);
  // At width 122 the 40-character alias is cut to 31 characters plus an ellipsis before the
  // title's dash.
  EXPECT_NE(stripANSI(longAlias[0].Line).find(std::string(31, 's') + "… ─"), std::string::npos);
}

TEST(MM2ListsTest, LagLatencyAndGroups) {
  const clock::time_point at{};
  const mm2Flow f{.source = "a", .target = "b"};
  // The first flow has no topics and gives a heading and "none"; the second gives a heading, t1,
  // t2 and an empty row, for six rows in all.
  auto lag = mm2LagItems({{f, {}}, {f, {"t1", "t2"}}}, 124, at);
  ASSERT_EQ(lag.size(), 6u) << "a none block has no empty row after it";
  EXPECT_EQ(lag[1].Plain, "none");
  EXPECT_EQ(lag[3].Plain, "t1 lag");
  EXPECT_EQ(lag[3].Ref, "t1");
  EXPECT_TRUE(lag[5].Line.empty());
  // Counts the full and light bar glyphs in the line after ANSI codes are removed. A byte search
  // finds candidate positions, and a three-byte compare confirms each glyph.
  auto cellsOf = [](const std::string& line) {
    const std::string plain = stripANSI(line);
    int n = 0;
    for (std::size_t i = 0; (i = plain.find_first_of("\xe2", i)) != std::string::npos; ++i) {
      if (plain.compare(i, 3, "█") == 0 || plain.compare(i, 3, "░") == 0) ++n;
    }
    return n;
  };
  // The bar width follows the tree width: 40 cells at 124 columns, 8 at 90.
  EXPECT_EQ(cellsOf(lag[3].Line), 40);
  EXPECT_EQ(cellsOf(mm2LagItems({{f, {"t1"}}}, 90, at)[1].Line), 8);

  auto lat = mm2LatencyItems({f, f}, at);
  // Two flows of seven rows each.
  ASSERT_EQ(lat.size(), 14u);
  EXPECT_EQ(lat[5].Plain, "a → b heartbeat one-way ms");
  // The heartbeat figure uses the seed "hb|" plus the flow label and a base of 900, the same call
  // the flow row makes, so the two figures agree.
  EXPECT_NE(lat[5].Line.find(trimFloat(simValue("hb|a → b", at, 900)) + "ms"), std::string::npos)
      << "the same figure as the flow row's heartbeat";

  auto groups = mm2GroupItems({f, f}, {"g1", "g2"}, at);
  // Two flows of five rows each. Rows 1 and 6 are equal because every flow is given the same
  // groups.
  ASSERT_EQ(groups.size(), 10u);
  EXPECT_EQ(groups[1].Line, groups[6].Line);
  EXPECT_EQ(groups[3].Plain, "offset syncs note");
  auto noGroups = mm2GroupItems({f}, {}, at);
  // With no groups, a flow gets its heading and a single message row, with no empty row after
  // them.
  ASSERT_EQ(noGroups.size(), 2u);
  EXPECT_EQ(stripANSI(noGroups[1].Line), "  no consumer groups discovered");
}

TEST(MM2ViewTest, TabsRowsToggleAndDetail) {
  live::wsStore s;
  // An empty store gives one placeholder row and no flows.
  auto rows = mm2Tree(s, 120, 40);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Plain, "no mm2 connectors");

  putConnect(s, M({{"connectors", V({mirror("mm2-e-to-w", kSrc), mirror("checkpoint-e-to-w", kCkp),
                                      mirror("bare", kSrc, M({{"source.cluster.alias", S("x")},
                                                              {"target.cluster.alias", S("y")}}))})}}));
  // At 95 columns the tree holds only the two flow rows; the bare connector's config aliases make
  // the flow x → y.
  rows = mm2Tree(s, 95, 40);
  ASSERT_EQ(rows.size(), 2u) << "two flows; no diagrams below 96";
  EXPECT_EQ(rows[0].Key, "flow|e → w");
  EXPECT_TRUE(stripANSI(rows[0].Line).starts_with("▸ e → w"));
  EXPECT_NE(stripANSI(rows[0].Line).find("● warn"), std::string::npos) << "the heartbeat is missing";

  // Only flow keys toggle; a connector key returns false and changes nothing.
  EXPECT_FALSE(toggleMM2Row(s, {"conn|x"}));
  EXPECT_TRUE(toggleMM2Row(s, {"flow|e → w"}));
  rows = mm2Tree(s, 95, 40);
  // Expanded: the flow, its two connectors, a placeholder for the missing heartbeat, then the next
  // flow.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(stripANSI(rows[0].Line).starts_with("▾ e → w"));
  EXPECT_EQ(rows[1].Key, "conn|mm2-e-to-w");
  EXPECT_EQ(rows[3].Plain, "e → w heartbeat missing");
  EXPECT_FALSE(rows[3].Selectable);
  EXPECT_TRUE(rows[4].Key.starts_with("flow|x"));

  auto detail = mm2Detail(s, {"conn|mm2-e-to-w"});
  ASSERT_EQ(detail.size(), 5u) << "no tasks, no topics pattern";
  EXPECT_EQ(detail[1].Label, "Class");
  EXPECT_EQ(detail[1].Value, "MirrorSourceConnector");
  // A flow key has no connector record, so the detail holds a single "(not found)" entry.
  EXPECT_EQ(mm2Detail(s, {"flow|e → w"}).front().Value, "(not found)");

  // Status: the charts only on Flows; the tab held between 0 and 3.
  EXPECT_NE(stripANSI(mm2Status(s)).find("[Flows]"), std::string::npos);
  // On the Flows tab the status carries the charts below the tab line, so it is more than one line
  // high.
  EXPECT_GT(style::Height(mm2Status(s)), 1);
  // Tab moves are clamped rather than wrapped: −1 from 0 stays at 0, and +5 stops at the last tab,
  // 3.
  cycleMM2Tab(s, -1);
  EXPECT_EQ(s.mm2Tab, 0);
  cycleMM2Tab(s, 5);
  EXPECT_EQ(s.mm2Tab, 3);
  const std::string groupsStatus = stripANSI(mm2Status(s));
  EXPECT_EQ(groupsStatus, "tabs ([ ]):  Flows   Topic Lag   Latency  [Groups]  ◦sim = simulated until MM2 JMX lands");
  // On the Groups tab the first row is the flow heading itself, with no marker.
  EXPECT_EQ(mm2Tree(s, 120, 40).front().Plain, "e → w");
}

TEST(MM2ViewTest, ChartPanelsFollowTheTreeWidth) {
  const clock::time_point at{};
  auto firstLineWidth = [](const std::string& block) { return style::StringWidth(block.substr(0, block.find('\n'))); };
  // A width of 0 gives two default panels of 48 with one column between them. At 78 each panel is
  // 37, and at 60 a single 58-column panel comes first.
  EXPECT_EQ(firstLineWidth(mm2Charts(0, at)), 48 + 1 + 48);
  EXPECT_EQ(firstLineWidth(mm2Charts(78, at)), 37 + 1 + 37) << "two panels in the status of an 80-column window";
  EXPECT_EQ(firstLineWidth(mm2Charts(60, at)), 58) << "too narrow for two: one above the other";
}

// The topic diagrams lie below the flows and are not selectable: "G" brings
// the last one into view, the cursor on the last flow.
TEST(MM2ViewTest, EndShowsTheLastFlowsDiagrams) {
  // Four topics and two flows, so the second flow's diagrams run past a 40-line window.
  auto s = std::make_shared<live::wsStore>();
  putTopics(*s, {M({{"topic", S("audit")}, {"partitions", I(2)}}), M({{"topic", S("events")}, {"partitions", I(4)}}),
                 M({{"topic", S("orders")}, {"partitions", I(6)}}),
                 M({{"topic", S("payments")}, {"partitions", I(3)}})});
  putConnect(*s, M({{"connectors", V({mirror("a-to-b", kSrc), mirror("c-to-d", kSrc)})}}));
  shell::testing::Harness h({mm2Resource(s)});
  h.start(120, 40);
  h.keys({"enter", "enter"});  // a reload at the window's width: opened, closed
  ASSERT_TRUE(h.shows("▌ ▸ a → b")) << h.screen();
  ASSERT_FALSE(h.shows("source: c")) << "the second flow's diagrams start below the window";

  // "G" puts the cursor on the last selectable row, the second flow, and scrolls the diagrams
  // below it into view.
  h.key("G");
  EXPECT_EQ(h.app.currentDetailRow(), shell::Row{"flow|c → d"});
  // The second flow's fourth topic is on screen with its whole diagram, the
  // diagram's bottom border the last line of the tree.
  const auto lines = h.lines();
  // last starts past the end, so the assertion below fails if no payments line is found at all.
  std::size_t last = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("payments") != std::string::npos) last = i;
  }
  // The payments row must have its five diagram rows and the panel border below it.
  ASSERT_LT(last + 6, lines.size()) << h.screen();
  EXPECT_NE(lines[last + 1].find("┌─ source: c"), std::string::npos) << h.screen();
  EXPECT_TRUE(lines[last + 5].starts_with("│  └──")) << h.screen();
  EXPECT_TRUE(lines[last + 6].starts_with("└──")) << "the panel's bottom border\n" << h.screen();
}

}  // namespace
}  // namespace views
