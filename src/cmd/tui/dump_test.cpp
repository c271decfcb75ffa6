/*
 * Runs dumpViews into an in-memory stream with a scripted environment, scripted snapshot keys and
 * a counting Sleep, so each test checks both the exact text printed and how often the dump waited.
 * The tests cover parsing of the wait variable and the early stop on snapshot count. They also
 * cover what each kind of view prints, the expansion of collapsed tree rows, and the cutting of
 * long fetch bodies.
 */
#include "cmd/tui/dump.hpp"

#include <cstdio>
#include <map>

#include <gtest/gtest.h>

namespace tuicmd {
namespace {

// Runs the dump into a string with a scripted environment and no real sleep.
struct Harness {
  std::map<std::string, std::string> env;
  // One key by default, so the early stop (more than five keys) stays off unless a test replaces
  // the list.
  std::vector<std::string> domains = {"a|b|kafka/cluster"};
  // Counts calls to Sleep, not seconds: a three-second sleep still adds one.
  int slept = 0;

  std::string run(const std::vector<shell::Resource>& views) {
    char* buf = nullptr;
    std::size_t len = 0;
    // The memstream's buffer and length are only final after fclose, which is why the string is
    // built after closing and the buffer freed by hand.
    std::FILE* f = open_memstream(&buf, &len);
    dumpViews(views, {.Out = f,
                      .Getenv = [this](const char* k) -> std::optional<std::string> {
                        auto it = env.find(k);
                        if (it == env.end()) return std::nullopt;
                        return it->second;
                      },
                      .Sleep = [this](rt::Duration) { ++slept; },
                      .DomainNames = [this] { return domains; }});
    std::fclose(f);
    std::string out(buf, len);
    std::free(buf);
    return out;
  }
};

TEST(DumpWait, FromTheEnvironment) {
  struct Case {
    std::optional<std::string> value;
    long long seconds;
    bool early;
  } cases[] = {
      {std::nullopt, 25, true}, {"0", 0, false},    {"3", 3, false},  {"-2", -2, false},
      {"abc", 25, false},       {"", 25, false},    {"+4", 4, false}, {"4s", 25, false},
  };
  for (const auto& c : cases) {
    DumpWait w = dumpWait(c.value);
    EXPECT_EQ(w.Seconds, c.seconds) << c.value.value_or("<unset>");
    EXPECT_EQ(w.EarlyStop, c.early) << c.value.value_or("<unset>");
  }
  EXPECT_TRUE(dumpWanted("1"));
  // Only the exact text "1" counts: no trimming, no other truthy words.
  for (const char* v : {"true", "yes", "11", "", " 1"}) EXPECT_FALSE(dumpWanted(std::string(v))) << v;
  EXPECT_FALSE(dumpWanted(std::nullopt));
}

TEST(Dump, WaitsUntilASixthSnapshotOrTheFullTimeWhenSet) {
  Harness h;
  // Six keys exceed five, so the dump stops before its first sleep; five keys do not, so it sleeps
  // all 25 times.
  h.domains.assign(6, "k");
  h.run({});
  EXPECT_EQ(h.slept, 0) << "six keys: no wait";
  h.domains.assign(5, "k");
  h.run({});
  EXPECT_EQ(h.slept, 25);
  h.slept = 0;
  h.domains.assign(9, "k");
  h.env["QV_TUI_DUMP_WAIT"] = "2";
  // With nine keys the early stop would fire if it were on, so two sleeps show it is off.
  h.run({});
  EXPECT_EQ(h.slept, 2) << "with the variable set the wait is never cut short";
}

TEST(Dump, PrintsEachKindOfView) {
  Harness h;
  // A zero wait leaves only the graph's sleep to be counted.
  h.env["QV_TUI_DUMP_WAIT"] = "0";
  bool expanded = false;
  int opened = 0;
  auto graph = std::make_shared<tui::Graph>();
  graph->Title = "lineage";
  graph->Nodes = {{.ID = "0123456789", .Title = std::string(50, 'T'), .Status = "ok", .Lines = {"a", "b"}},
                  {.ID = "n2", .Title = "short", .Status = "", .Lines = {}}};
  graph->Edges = {{.From = "0123456789", .To = "n2", .Label = "reads"}};
  graph->Detail = [](const std::string& id) { return std::vector<std::string>{"panel of " + id}; };
  graph->OnOpen = [&] { ++opened; };

  // "Both" has a Summary and a Tree; the Summary is printed and the Tree is never dumped.
  std::vector<shell::Resource> views = {
      {.Name = "Both",
       .Tree = [](int, int) -> rt::Result<std::vector<shell::TreeItem>> { return std::vector<shell::TreeItem>{}; },
       .Summary = []() -> rt::Result<std::vector<shell::SummaryItem>> {
         return std::vector<shell::SummaryItem>{{"Count", "3"}, {"Lag", "0"}};
       }},
      {.Name = "Tree",
       .Tree = [&](int w, int hh) -> rt::Result<std::vector<shell::TreeItem>> {
         EXPECT_EQ(w, 120);
         EXPECT_EQ(hh, 40);
         // The empty-keyed row is skipped by the toggle loop and not printed (no Plain text), yet
         // RowGraph answers it with the graph, so the first build already has a graph and no retry
         // sleep happens.
         std::vector<shell::TreeItem> rows = {{.Plain = "group g1", .Key = "g|g1"}, {.Plain = "", .Key = ""}};
         if (expanded) rows.push_back({.Plain = "  member m1", .Key = "m|m1"});
         return rows;
       },
       .RowDetailText = [](const shell::Row& r) -> rt::Result<std::string> {
         if (r.at(0) == "g|g1") return std::string("one line");
         if (r.at(0) == "m|m1") return std::string("line 1\nline 2");
         return rt::Fail("no row");
       },
       .RowGraph = [&](const shell::Row& r) -> rt::Result<std::shared_ptr<tui::Graph>> {
         if (r.at(0) == "g|g1") return rt::Fail("not a graph row");
         // Before OnOpen runs, the graph as first given; afterwards a copy whose panel says
         // "answered", proving the dump reads the graph again after its sleep.
         if (opened == 0) return graph;
         // Asked again after the wait: what the open graph shows once the
         // data it asked for arrived.
         auto answered = std::make_shared<tui::Graph>(*graph);
         answered->Detail = [](const std::string& id) { return std::vector<std::string>{"answered " + id}; };
         return answered;
       },
       .OnToggleRow = [&](const shell::Row& r) {
         if (r.at(0) == "g|g1") expanded = true;
         return true;
       }},
      {.Name = "Table900", .Fetch = []() -> rt::Result<std::string> { return std::string(900, 'x'); }},
      {.Name = "Table901", .Fetch = []() -> rt::Result<std::string> { return std::string(901, 'y'); }},
      {.Name = "Failing", .Fetch = []() -> rt::Result<std::string> { return rt::Fail("boom"); }},
      {.Name = "Body", .Body = [](int) -> rt::Result<std::string> { return std::string("ignored"); }},
  };
  std::string out = h.run(views);
  // Node IDs are cut to 8 code points; the 50-character title passes unpadded, while "short" is
  // padded to 46 (41 blanks) and then an empty status sits between two blanks. Table900 is exactly
  // at the cut and stays whole; Table901 loses its last byte. The failing fetch prints an empty
  // line, and the Body-only view prints just its header.
  std::string want = "== Both ==\n  Count: 3\n  Lag: 0\n"
                     "== Tree ==\n  group g1\n    member m1\n"
                     "  -- graph: lineage (2 nodes, 1 edges) --\n"
                     "  node 01234567 " + std::string(50, 'T') + " ok [a b]\n"
                     "  node n2 short" + std::string(41, ' ') + "  []\n"
                     "  edge 01234567 -> n2 (reads)\n"
                     "  -- node panel --\n    answered 0123456789\n"
                     "  -- drill-in --\nline 1\nline 2\n"
                     "== Table900 ==\n  " + std::string(900, 'x') + "\n"
                     "== Table901 ==\n  " + std::string(900, 'y') + "…\n"
                     "== Failing ==\n  \n"
                     "== Body ==\n"
                     "== domains present: [a|b|kafka/cluster] ==\n";
  EXPECT_EQ(out, want);
  // OnOpen runs once, for the first graph only; its single three-second Sleep call is the one
  // counted.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(h.slept, 1) << "three seconds after the graph opened, and nothing else";
}

TEST(Dump, ExpandsOnlyCollapsedRows) {
  Harness h;
  h.env["QV_TUI_DUMP_WAIT"] = "0";
  // "a" starts expanded, "b" collapsed; a toggle flips either.
  std::map<std::string, bool> open = {{"a", true}, {"b", false}};
  shell::Resource tree{
      .Name = "T",
      .Tree = [&](int, int) -> rt::Result<std::vector<shell::TreeItem>> {
        std::vector<shell::TreeItem> rows;
        // The map yields "a" before "b". On the first build the toggle loop skips "a" (drawn with
        // "▾" behind its colour code), toggles "j|a", which the callback refuses, and opens "b",
        // so the rebuilt tree shows both children.
        for (const auto& [k, on] : open) {
          rows.push_back({.Line = std::string(on ? "\x1b[1m▾ " : "\x1b[1m▸ ") + k + "\x1b[0m", .Plain = k, .Key = "c|" + k});
          if (on) rows.push_back({.Line = "  └ child", .Plain = "child of " + k, .Key = "j|" + k});
        }
        return rows;
      },
      .OnToggleRow = [&](const shell::Row& r) {
        if (!r[0].starts_with("c|")) return false;
        open[r[0].substr(2)] ^= true;
        return true;
      }};
  EXPECT_EQ(h.run({tree}), "== T ==\n  a\n  child of a\n  b\n  child of b\n== domains present: [a|b|kafka/cluster] ==\n");
}

TEST(Dump, CutsLongFetchesAtACharacterBoundary) {
  Harness h;
  h.env["QV_TUI_DUMP_WAIT"] = "0";
  std::string body = std::string(899, 'a') + "é" + "tail";  // é spans bytes 900 and 901
  std::string out = h.run({{.Name = "T", .Fetch = [&]() -> rt::Result<std::string> { return body; }}});
  // The cut point 900 lands on the continuation byte of "é", so the cut steps back one byte to
  // 899, dropping the whole character before the ellipsis.
  EXPECT_NE(out.find("  " + std::string(899, 'a') + "…\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace tuicmd
