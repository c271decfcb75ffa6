/*
 * Exercises the Groups view's builders against a wsStore filled by putSummary with a
 * kafka/group-summary snapshot of three groups and five assignment entries. Each test sets some
 * store state the builders read: the groupFocus and topicFocus pins, hideInternal, the sort choice
 * applied through sortSpec, the tab moved by cycleGroupTab, or the size given to groupsTree. It
 * then checks row keys, ANSI-stripped lines, plain texts, column widths and the status block. Row
 * keys carry a prefix per tab (g| groups, gm| members, ga| assignments, gacl| ACLs), and a
 * rowIndex collects the record behind each key the builders emit.
 */
#include "internal/views/groups.hpp"

#include <gtest/gtest.h>

#include "internal/live/values.hpp"
#include "internal/views/group_tabs.hpp"
#include "internal/views/sort_columns.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/testdata_test.hpp"
#include "internal/views/text.hpp"
#include "style/width.hpp"

namespace views {
namespace {

using namespace testdata;

Value member(const char* id, const char* client, std::int64_t lag) {
  return M({{"member", S(id)}, {"client", S(client)}, {"host", S("/10.0.0.1")}, {"lag", I(lag)},
            {"n-assignments", I(2)}});
}

// The group, state and members entries come first; the extra pairs in more follow in the order
// given, so a group can lack summary keys such as n-topics or lag entirely.
Value group(const char* name, const char* state, std::vector<Value> members,
            std::initializer_list<std::pair<std::string_view, Value>> more = {}) {
  std::vector<transit::Entry> es{{Value::Keyword("group"), S(name)},
                                 {Value::Keyword("state"), S(state)},
                                 {Value::Keyword("members"), Value::Vector(std::move(members))}};
  for (const auto& [k, v] : more) es.push_back({Value::Keyword(k), v});
  return Value::Map(std::move(es));
}

// Offset is fixed at 100 and end is 100 + lag, so end minus offset always equals the lag passed in
// (lag 10 gives end 110). The rate goes to offset-delta and idle to inactive-mins.
Value assignment(const char* g, const char* member, const char* topic, std::int64_t p, std::int64_t lag,
                 double rate, std::int64_t idle = 0) {
  return M({{"group", S(g)}, {"member", S(member)}, {"topic", S(topic)}, {"partition", I(p)}, {"offset", I(100)},
            {"end", I(100 + lag)}, {"start", I(0)}, {"lag", I(lag)}, {"offset-delta", F(rate)},
            {"inactive-mins", I(idle)}, {"broker", I(1)}});
}

// Two groups on orders, one also on payments; an internal group; a member
// of analytics that left (its assignment has no known client).
void putSummary(live::wsStore& s) {
  // The leading string in assignments is not a map; the tests expect four assignment rows from
  // these five entries. _internal gives no lag or rate, so group totals come from orders-app (15,
  // 12.5/s) and analytics (1500, 0).
  put(s, "kafka/group-summary",
      M({{"summary",
          M({{"group",
              V({group("orders-app", "Stable", {member("m1", "app-1", 10), member("m2", "app-2", 5)},
                       {{"n-active-members", I(2)}, {"n-topics", I(2)}, {"lag", I(15)}, {"offset-delta", F(12.5)},
                        {"inactive-mins", I(0)}}),
                 group("analytics", "PreparingRebalance", {},
                       {{"n-active-members", I(0)}, {"lag", I(1500)}, {"offset-delta", I(0)}}),
                 group("_internal", "Dead", {member("x", "x-1", 0)})})}})},
         {"assignments",
          V({S("not a map"), assignment("orders-app", "m1", "orders", 0, 10, 6), assignment("orders-app", "m2", "orders", 1, 5, 6.5),
             assignment("orders-app", "m2", "payments", 0, 0, 0, 3),
             assignment("analytics", "gone", "orders", 0, 1500, 0, 7)})}}));
}

// Splits the stripped text on each newline; the piece after the last newline is always pushed, so
// a trailing newline yields an empty final line. substr with npos as its count takes the rest of
// the string.
std::vector<std::string> lines(const std::string& block) {
  std::vector<std::string> out;
  const std::string st = stripANSI(block);
  for (std::size_t p = 0;;) {
    auto nl = st.find('\n', p);
    out.push_back(st.substr(p, nl == std::string::npos ? nl : nl - p));
    if (nl == std::string::npos) return out;
    p = nl + 1;
  }
}

// Keys are in byte order, so "_internal" (underscore 0x5F) sorts before "analytics" (0x61). The
// rollup lag 1.51K is 15 + 1500 = 1515, and members 3 counts m1, m2 and x.
TEST(GroupsTest, OverviewRowsAndRollup) {
  live::wsStore s;
  putSummary(s);
  s.groupFocus = "orders-app";
  live::rowIndex index;
  auto rows = groupListItems(s, 70, "orders-app", index);
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"g|_internal", "g|analytics", "g|orders-app"}));
  EXPECT_EQ(index.size(), 3u);
  // GROUP is 16 wide at width 70; the pinned group is marked in bold and keeps the width.
  EXPECT_EQ(stripANSI(rows[2].Line), "● orders-app     Stable     2/2      2       15         12.5      0      ");
  EXPECT_NE(rows[2].Line.find(boldStyle().Render("● orders-app    ")), std::string::npos);
  EXPECT_EQ(rows[2].Plain, "orders-app group Stable");
  EXPECT_EQ(rows[2].Ref, "orders-app");
  // analytics has no n-topics or inactive-mins entries, so those cells are blank. Its state text
  // is cut to the 10-cell state column with an ellipsis, and lag 1500 shows as 1.5K.
  EXPECT_EQ(stripANSI(rows[1].Line), "analytics        Preparing… 0/0              1.5K       0                ");
  // At width 100 the group column widens to 39, against 16 at width 70.
  EXPECT_EQ(groupListCols(100)[0], 39);

  EXPECT_EQ(groupRollup(s),
            "groups 3 · 1 stable · 1 rebalancing · 1 idle · members 3 · lag 1.51K · read 12.5/s");
  // Hidden internal names leave the list and the group count, not the state counts.
  s.hideInternal = true;
  // With internal names hidden, _internal leaves the list and its member x leaves the member count
  // (3 to 2), while the state counts keep all three groups.
  EXPECT_EQ(keys(groupListItems(s, 70, "", index)), (std::vector<std::string>{"g|analytics", "g|orders-app"}));
  EXPECT_EQ(groupRollup(s), "groups 2 · 1 stable · 1 rebalancing · 1 idle · members 2 · lag 1.51K · read 12.5/s");

  // Sorted by a stored choice.
  auto sp = std::make_shared<live::wsStore>();
  // sortSpec takes a shared_ptr to the store, so this part uses a heap-held store. Lag descending
  // puts analytics (1500) before orders-app (15), and _internal, which has no lag, goes last.
  putSummary(*sp);
  sortSpec(sp, "groups")(shell::SortState{.Tab = 0, .Name = "Lag", .Desc = true});
  EXPECT_EQ(keys(groupListItems(*sp, 70, "", index)),
            (std::vector<std::string>{"g|analytics", "g|orders-app", "g|_internal"}));
}

// The states are rendered into a 10-cell column. Stable is muted, both rebalancing states warn,
// and Dead and Empty use the error style. Longer names are cut to nine cells plus "…", and an
// empty state is plain padding.
TEST(GroupsTest, StateCells) {
  const auto st = viewStyles();
  struct Case {
    const char* state;
    std::string want;
  };
  const Case cases[] = {
      {"Stable", st->muted.Render("Stable    ")},
      {"PreparingRebalance", st->warn.Render("Preparing…")},
      {"CompletingRebalance", st->warn.Render("Completin…")},
      {"Dead", st->err.Render("Dead      ")},
      {"Empty", st->err.Render("Empty     ")},
      {"", "          "},
  };
  for (const auto& c : cases) EXPECT_EQ(groupStateCell(c.state, 10), c.want) << c.state;
}

// With nothing stored, each tab gives one unselectable placeholder row whose Plain is "none" and
// whose Key is empty. No tab adds anything to the rowIndex, and the rollup shows all zeroes.
TEST(GroupsTest, EmptyAndNarrowedLists) {
  live::wsStore s;
  live::rowIndex index;
  struct Case {
    std::vector<shell::TreeItem> rows;
    std::string line;
  };
  const Case empty[] = {
      {groupListItems(s, 100, "", index), "no group summary yet"},
      {groupMemberItems(s, 100, "", index), "no group members connected"},
      {groupAssignmentItems(s, 100, "", index), "no partition assignments yet"},
      {groupTopicItems(s, 100, ""), "no partition assignments yet"},
      {groupACLItems(s, 100, "", index), "no group ACLs configured"},
  };
  for (const auto& c : empty) {
    ASSERT_EQ(c.rows.size(), 1u);
    EXPECT_EQ(stripANSI(c.rows[0].Line), c.line);
    EXPECT_EQ(c.rows[0].Plain, "none");
    EXPECT_EQ(c.rows[0].Key, "");
    EXPECT_FALSE(c.rows[0].Selectable);
  }
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(groupRollup(s), "groups 0 · 0 stable · 0 rebalancing · 0 idle · members 0 · lag 0 · read 0/s");

  // A pinned topic nobody reads narrows every tab to its empty-pin row.
  putSummary(s);
  // No assignment in the snapshot is on topic audit, so every tab falls back to its empty-pin row.
  s.topicFocus = "audit";
  const Case pinned[] = {
      {groupListItems(s, 100, "", index), "no consumer groups for audit"},
      {groupMemberItems(s, 100, "", index), "no connected members for audit"},
      {groupAssignmentItems(s, 100, "", index), "no partition assignments for audit"},
      {groupTopicItems(s, 100, ""), "no subscribed topics for audit"},
      {groupACLItems(s, 100, "", index), "no group ACLs for audit"},
  };
  for (const auto& c : pinned) EXPECT_EQ(c.rows[0].Plain, c.line);
  // Both pinned: the group on the topic.
  EXPECT_EQ(groupMemberItems(s, 100, "orders-app", index)[0].Plain, "no connected members for orders-app on audit");
}

TEST(GroupsTest, StatusBlock) {
  live::wsStore s;
  putSummary(s);
  // groupStatus splits into the tab strip, the two chart panels, the rollup as the second-to-last
  // line and the column header as the last line. The header marks the default sort, Group
  // ascending, with ▲.
  auto st = lines(groupStatus(s));
  // Before any tree build: width 100, charts shown (bordered panels of 48).
  EXPECT_EQ(st[0], "tabs ([ ]): [Overview]  Members   Assignments   Topics   ACLs ");
  EXPECT_GT(st.size(), 6u);
  EXPECT_EQ(st[st.size() - 2], "groups 3 · 1 stable · 1 rebalancing · 1 idle · members 3 · lag 1.51K · read 12.5/s");
  EXPECT_TRUE(st.back().starts_with("  GROUP ▲ ")) << st.back();
  // Two panels of 48 with one blank between.
  EXPECT_TRUE(st[2].starts_with("│Consumer read/s")) << st[2];
  EXPECT_NE(st[2].find("Last hour│ │Total lag"), std::string::npos) << st[2];
  // Two panels of 48 plus one blank column between them make a width of 97.
  EXPECT_EQ(style::StringWidth(st[2]), 97);

  struct Case {
    int height;
    bool charts;
  };
  // groupsTree records the height the status uses: charts appear from 30 rows up and at height 0,
  // as they do before any build, and are dropped at 29 and at 1.
  for (const auto& c : {Case{29, false}, Case{30, true}, Case{1, false}, Case{0, true}}) {
    groupsTree(s, 100, c.height);
    EXPECT_EQ(lines(groupStatus(s)).size() > 3, c.charts) << c.height;
  }

  groupsTree(s, 100, 20);
  s.groupFocus = "orders-app";
  s.topicFocus = "orders";
  st = lines(groupStatus(s));
  // Each pin is appended to the tab strip with a ▸ marker, the group before the topic.
  EXPECT_EQ(st[0], "tabs ([ ]): [Overview]  Members   Assignments   Topics   ACLs   ▸ orders-app  ▸ topic orders");
  EXPECT_EQ(st[2], "narrowed to the groups reading orders · unpin it on the Topics page");

  // On the Assignments tab the topic narrowing note moves up to the second line and a group filter
  // line follows it. Because a group is pinned, the header starts at CLIENT, not GROUP.
  cycleGroupTab(s, 2);
  st = lines(groupStatus(s));
  EXPECT_EQ(st[1], "narrowed to the groups reading orders · unpin it on the Topics page");
  EXPECT_EQ(st[2], "filtered to orders-app · P clears it");
  // The pinned group's column is gone from the header.
  EXPECT_TRUE(st[3].starts_with("  CLIENT ▲ ")) << st[3];
  // A step past either end stops at the last or the first tab rather than wrapping: 2 + 5 lands on
  // index 4 (ACLs), and 4 - 9 lands on 0.
  cycleGroupTab(s, 5);
  EXPECT_EQ(groupTabIndex(s), 4);
  EXPECT_EQ(lines(groupStatus(s))[3].substr(0, 12), "  PRINCIPAL ");
  cycleGroupTab(s, -9);
  EXPECT_EQ(groupTabIndex(s), 0);
}

TEST(GroupsTest, SortColumnsFollowThePin) {
  live::wsStore s;
  using names = std::vector<std::string>;
  // Without a pin, the column names per tab are listed; tab 2 is only checked pinned.
  EXPECT_EQ(groupSortColumns(s, 0), (names{"Group", "State", "Members", "Topics", "Lag", "Read/s", "Idle"}));
  EXPECT_EQ(groupSortColumns(s, 1), (names{"Group", "Client", "Host", "Lag", "Parts"}));
  EXPECT_EQ(groupSortColumns(s, 3), (names{"Topic", "Groups", "Parts", "Lag", "Rate/s", "Idle"}));
  EXPECT_EQ(groupSortColumns(s, 4), (names{"Principal", "Access", "Operation", "Pattern", "Type", "Host"}));
  // Pinning a group drops its Group column from Assignments and the Groups column from Topics.
  s.groupFocus = "g";
  EXPECT_EQ(groupSortColumns(s, 2),
            (names{"Client", "Topic", "Part", "Offset", "End", "Lag", "Rate/s", "Idle", "Broker"}));
  EXPECT_EQ(groupSortColumns(s, 3), (names{"Topic", "Parts", "Lag", "Rate/s", "Idle"}));
}

TEST(GroupsTest, PinAndDetail) {
  live::wsStore s;
  putSummary(s);
  groupsTree(s, 100, 40);
  // Only a g| key toggles the pin: an empty selection and a member key return false and leave
  // groupFocus alone. The same group key given twice pins and then clears.
  EXPECT_FALSE(toggleGroupRow(s, {}));
  EXPECT_FALSE(toggleGroupRow(s, {"gm|orders-app|m1"}));
  EXPECT_TRUE(toggleGroupRow(s, {"g|orders-app"}));
  EXPECT_EQ(s.groupFocus, "orders-app");
  EXPECT_TRUE(toggleGroupRow(s, {"g|orders-app"}));
  EXPECT_EQ(s.groupFocus, "");

  // The Overview detail has eleven label and value pairs. Simple, Assignor and Coordinator are
  // empty because the snapshot gives no such entries, and the read rate gets a rec/s suffix.
  auto d = groupDetail(s, {"g|orders-app"});
  ASSERT_EQ(d.size(), 11u);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Group", "orders-app"}, {"State", "Stable"},         {"Simple", ""},         {"Assignor", ""},
      {"Coordinator", ""},     {"Members", "2"},            {"Active members", "2"}, {"Topics", "2"},
      {"Lag", "15"},           {"Read rate", "12.5 rec/s"}, {"Inactive (min)", "0"}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(d[i].Label, want[i].first);
    EXPECT_EQ(d[i].Value, want[i].second) << want[i].first;
  }
  EXPECT_EQ(groupDetail(s, {"g|nobody"})[0].Value, "(not found)");
  // After moving to the Members tab and rebuilding, a gm| key's detail is the member's five
  // entries, starting with its client.
  cycleGroupTab(s, 1);
  groupsTree(s, 100, 40);
  d = groupDetail(s, {"gm|orders-app|m1"});
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].Label, "client");
  EXPECT_EQ(d[0].Value, "app-1");
}

TEST(GroupsTest, MembersTab) {
  live::wsStore s;
  putSummary(s);
  live::rowIndex index;
  // Pinning merges the group column into the client column: 28 + 23 = 51, so both layouts total
  // 92.
  EXPECT_EQ(groupMemberCols(100, ""), (std::vector<int>{28, 23, 24, 10, 7}));
  EXPECT_EQ(groupMemberCols(100, "orders-app"), (std::vector<int>{51, 24, 10, 7}));
  auto rows = groupMemberItems(s, 100, "", index);
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"gm|_internal|x", "gm|orders-app|m1", "gm|orders-app|m2"}));
  EXPECT_EQ(rows[1].Plain, "app-1 orders-app /10.0.0.1");
  // One separator cell follows each column: the 28-wide group column plus one space puts the
  // client at offset 29. The pinned row below is "app-1" padded to 51 plus one space, 52 cells.
  EXPECT_EQ(stripANSI(rows[1].Line).substr(0, 36), "orders-app                   app-1  ");
  rows = groupMemberItems(s, 100, "orders-app", index);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(stripANSI(rows[0].Line).substr(0, 52), std::string("app-1") + std::string(47, ' '));
  EXPECT_TRUE(stripANSI(groupMemberHeaderLine(100, "orders-app", {})).starts_with("  CLIENT ▲ "));
}

TEST(GroupsTest, AssignmentColumnWidths) {
  struct Case {
    int width;
    bool pinned;
    std::vector<int> lead;  // group, client, topic (client, topic when pinned)
  };
  // Widths 100 and 120 give the same leading widths; the columns only grow beyond that. A pinned
  // group drops the group column, leaving nine widths instead of ten.
  const Case cases[] = {
      {100, false, {16, 18, 16}}, {120, false, {16, 18, 16}}, {160, false, {26, 29, 32}},
      {200, false, {38, 43, 46}}, {120, true, {22, 25}},      {200, true, {60, 67}},
  };
  for (const auto& c : cases) {
    auto w = groupAssignCols(c.width, c.pinned ? "g" : "");
    EXPECT_EQ(std::vector<int>(w.begin(), w.begin() + static_cast<long>(c.lead.size())), c.lead) << c.width;
    EXPECT_EQ(w.size(), c.pinned ? 9u : 10u);
  }
}

TEST(GroupsTest, AssignmentRowsAreNamedByWhatTheyShow) {
  auto s = std::make_shared<live::wsStore>();
  putSummary(*s);
  live::rowIndex index;
  // Keys are "ga|group|topic|partition", and the default order is by group, so analytics precedes
  // orders-app.
  auto rows = groupAssignmentItems(*s, 120, "", index);
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"ga|analytics|orders|0", "ga|orders-app|orders|0",
                                                  "ga|orders-app|orders|1", "ga|orders-app|payments|0"}));
  // The lines are drawn from what the load kept, not from the store: a
  // snapshot that replaced the assignments since changes none of them.
  s->entries.clear();
  // The member that left shows (and sorts as) "–".
  EXPECT_TRUE(stripANSI(shell::lineOf(rows[0])).starts_with("analytics        –                  orders"))
      << shell::lineOf(rows[0]);
  EXPECT_EQ(rows[0].Plain, "analytics orders 0");
  // Lag nobody consumes is a warning; lag being read, or none, is plain.
  const auto st = viewStyles();
  EXPECT_NE(shell::lineOf(rows[0]).find(st->warn.Render("1.5K      ")), std::string::npos);
  EXPECT_EQ(shell::lineOf(rows[1]).find(st->warn.Render("10        ")), std::string::npos);
  EXPECT_EQ(shell::lineOf(rows[3]).find(st->warn.Render("0         ")), std::string::npos);
  // The snapshot is put back so the rebuilds below have assignments to list.
  putSummary(*s);

  // Re-sorted by lag: each key still names the same record.
  sortSpec(s, "groups")(shell::SortState{.Tab = 2, .Name = "Lag"});
  live::rowIndex again;
  auto sorted = groupAssignmentItems(*s, 120, "", again);
  EXPECT_EQ(keys(sorted), (std::vector<std::string>{"ga|orders-app|payments|0", "ga|orders-app|orders|1",
                                                    "ga|orders-app|orders|0", "ga|analytics|orders|0"}));
  for (const auto& [k, rec] : again) EXPECT_EQ(rec, index.at(k)) << k;

  // Pinned group: its own rows only, no group column (still by lag).
  live::rowIndex pinned;
  // With the group pinned, at width 120 the client column is 22 wide plus a separator, so "app-2"
  // and 18 spaces come before the topic.
  rows = groupAssignmentItems(*s, 120, "orders-app", pinned);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(stripANSI(shell::lineOf(rows[0])).substr(0, 32), "app-2                  payments ");
  // Pinned topic: only that topic's assignments.
  s->topicFocus = "payments";
  live::rowIndex narrowed;
  EXPECT_EQ(keys(groupAssignmentItems(*s, 120, "", narrowed)),
            (std::vector<std::string>{"ga|orders-app|payments|0"}));
}

// Rows the columns cannot tell apart (topics equal but for case) come in
// the records' own order: most lag first, then topic by bytes, then
// partition; whatever order the snapshot lists them in. Internal names stay
// out while hidden.
TEST(GroupsTest, AssignmentRowsEqualInEveryColumnKeepTheRecordOrder) {
  // The store lives on the stack here, so sortSpec is handed a shared_ptr whose deleter does
  // nothing. Every lag is 5, and the three visible topics differ only in case; byte order puts
  // "ORDERS" before "Orders" before "orders" in all four sorts. _offsets and group _g are left out
  // because internal names are hidden.
  live::wsStore s;
  put(s, "kafka/group-summary",
      M({{"assignments", V({assignment("g", "m", "orders", 0, 5, 0), assignment("g", "m", "Orders", 0, 5, 0),
                            assignment("g", "m", "_offsets", 0, 5, 0), assignment("_g", "m", "orders", 0, 5, 0),
                            assignment("g", "m", "ORDERS", 0, 5, 0)})}}));
  s.hideInternal = true;
  for (const char* col : {"Topic", "Lag"}) {
    for (bool desc : {false, true}) {
      sortSpec(std::shared_ptr<live::wsStore>(&s, [](live::wsStore*) {}), "groups")(
          shell::SortState{.Tab = 2, .Name = col, .Desc = desc});
      live::rowIndex index;
      EXPECT_EQ(keys(groupAssignmentItems(s, 120, "", index)),
                (std::vector<std::string>{"ga|g|ORDERS|0", "ga|g|Orders|0", "ga|g|orders|0"}))
          << col << (desc ? " desc" : " asc");
    }
  }
}

// A partition listed twice, or a key the index holds already: the row that
// sorts later gets a key of its own (suffixed with its place), the index
// keeps what it held, and every key names its own record.
TEST(GroupsTest, AssignmentKeysMetTwiceGetTheirPlace) {
  // Lag descending orders the rows by lag 9, 5, 1. The first and third are both orders/0, so the
  // third, at place 2 counting from zero, gets the "|#2" suffix.
  auto s = std::make_shared<live::wsStore>();
  put(*s, "kafka/group-summary",
      M({{"assignments", V({assignment("g", "m", "orders", 0, 1, 0), assignment("g", "m", "orders", 0, 9, 0),
                            assignment("g", "m", "orders", 1, 5, 0)})}}));
  sortSpec(s, "groups")(shell::SortState{.Tab = 2, .Name = "Lag", .Desc = true});
  struct Case {
    std::vector<std::string> held;  // keys in the index before
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{}, {"ga|g|orders|0", "ga|g|orders|1", "ga|g|orders|0|#2"}},
      {{"ga|g|orders|1"}, {"ga|g|orders|0", "ga|g|orders|1|#1", "ga|g|orders|0|#2"}},
  };
  // When the index already holds "ga|g|orders|1", the row at place 1 becomes "|#1". The held entry
  // keeps its value, and the index grows by exactly the three new keys.
  for (const auto& c : cases) {
    live::rowIndex index;
    for (const auto& k : c.held) index[k] = S("held");
    auto rows = groupAssignmentItems(*s, 120, "", index);
    EXPECT_EQ(keys(rows), c.want);
    EXPECT_EQ(index.size(), c.held.size() + 3);
    for (const auto& k : c.held) EXPECT_EQ(index.at(k), S("held")) << k;
    const std::int64_t lags[] = {9, 5, 1};
    for (std::size_t i = 0; i < rows.size() && i < 3; ++i) {
      EXPECT_EQ(live::i64(live::kw(index.at(rows[i].Key), "lag")), lags[i]) << rows[i].Key;
    }
  }
}

TEST(GroupsTest, TopicRollUp) {
  live::wsStore s;
  putSummary(s);
  // Topic rows are summaries with no key and cannot be selected. Their Plain carries the unrounded
  // lag: orders has 10 + 5 + 1500 = 1515.
  auto rows = groupTopicItems(s, 100, "");
  ASSERT_EQ(rows.size(), 2u);
  // orders: two groups, three partitions, lag 1515, rate 12.5, the larger idle.
  EXPECT_EQ(stripANSI(rows[0].Line),
            "orders                                         2        3        1.51K        12.5       7      ");
  EXPECT_EQ(rows[0].Plain, "orders lag 1515");
  EXPECT_EQ(rows[0].Key, "");
  EXPECT_FALSE(rows[0].Selectable);
  EXPECT_EQ(rows[1].Plain, "payments lag 0");
  // Lag with no reading at all is a warning.
  put(s, "kafka/group-summary", M({{"assignments", V({assignment("a", "m", "t", 0, 12, 0)})}}));
  EXPECT_NE(groupTopicItems(s, 100, "")[0].Line.find(viewStyles()->warn.Render("12          ")),
            std::string::npos);
  // A pinned group drops the Groups column, leaving five widths: 54 + 8 + 12 + 10 + 7 = 91.
  EXPECT_EQ(groupTopicCols(100, "a"), (std::vector<int>{54, 8, 12, 10, 7}));
}

TEST(GroupsTest, ACLTab) {
  live::wsStore s;
  putSummary(s);
  auto acl = [](const char* resource, const char* pattern, const char* type) {
    return M({{"resource", S(resource)}, {"pattern", S(pattern)}, {"pattern-type", S(type)},
              {"principal", S("User:x")}, {"permission", S("ALLOW")}, {"operation", S("READ")}, {"host", S("*")}});
  };
  // The number in each gacl| key is the entry's place in this list, counting the junk string at
  // place 2; only GROUP entries become rows.
  put(s, "kafka/acl-config",
      V({acl("TOPIC", "*", "LITERAL"), acl("GROUP", "*", "LITERAL"), S("junk"), acl("GROUP", "orders", "PREFIXED"),
         acl("GROUP", "analytics", "LITERAL")}));
  live::rowIndex index;
  // Only GROUP ACLs, by pattern ("*", analytics, orders); "*" under any pinned group.
  EXPECT_EQ(keys(groupACLItems(s, 100, "", index)), (std::vector<std::string>{"gacl|1", "gacl|4", "gacl|3"}));
  // For the pinned orders-app, the rows kept are "*" and the PREFIXED "orders", which begins the
  // group's name; the LITERAL "analytics" is dropped.
  EXPECT_EQ(keys(groupACLItems(s, 100, "orders-app", index)), (std::vector<std::string>{"gacl|1", "gacl|3"}));
  s.topicFocus = "payments";  // read by orders-app only
  EXPECT_EQ(keys(groupACLItems(s, 100, "", index)), (std::vector<std::string>{"gacl|1", "gacl|3"}));
}

TEST(GroupsTest, Resource) {
  auto s = std::make_shared<live::wsStore>();
  // The resource holds the shared store: Ready turns true only once a group summary is put.
  auto r = groupResource(s);
  EXPECT_EQ(r.Name, "Groups");
  EXPECT_EQ(r.Key, "groups");
  EXPECT_TRUE(r.Live);
  EXPECT_FALSE(r.Ready());
  putSummary(*s);
  EXPECT_TRUE(r.Ready());
  EXPECT_TRUE(r.OnToggleRow({"ga|a|t|0"}));
  EXPECT_TRUE(r.OnToggleRow({"gacl|2"}));
  EXPECT_FALSE(r.OnToggleRow({"g|a"}));
  EXPECT_TRUE(r.DetailEdit);
  EXPECT_TRUE(r.Sort && r.Sort->Apply);
  // A fresh resource is on Overview, so the tree lists the three groups.
  auto rows = r.Tree(100, 40);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows->size(), 3u);
  EXPECT_NE(r.Status().find("groups 3 ·"), std::string::npos);
}

}  // namespace
}  // namespace views
