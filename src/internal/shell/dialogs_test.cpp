/*
 * Tests the shell's switch dialogs (cluster, tenant, context and theme) and the way every dialog
 * is laid out. A Harness drives the app with keys and messages. A scripted switcher returns set
 * answers and records each call it gets. Commands go through the palette. The messages a command
 * produces can be held back with hold and sent later, so a test can check the loading state before
 * the results arrive. The last test draws each dialog, popup and form at several window sizes and
 * checks that it still fits.
 */
#include <gtest/gtest.h>

#include "internal/shell/testing_internal.hpp"
#include "internal/tui/theme.hpp"

namespace shell {
namespace {

using testing::Harness;

// A switcher whose answers the test sets, recording what it was asked.
struct DialogSwitcher : Switcher {
  // Answers keyed by tenant. A tenant missing from the map gets an empty list from Clusters, not a
  // failure.
  std::map<std::string, rt::Result<std::vector<Option>>> clusters;
  // Two tenants by default, so one "down" in the tenant dialog moves the cursor from acme to
  // globex.
  rt::Result<std::vector<std::string>> tenants = std::vector<std::string>{"acme", "globex"};
  // Every call is appended in order as "bind t/c", "clusters t" or "tenants". Tests compare the
  // whole list or only its last entry.
  std::vector<std::string> calls;
  // Returns one single-row table view named after the pair, which is why the screen shows "Bound
  // acme/c1 [1]".
  std::vector<Resource> Bind(const std::string& tenant, const std::string& cluster) override {
    calls.push_back("bind " + tenant + "/" + cluster);
    return {testing::tableView("Bound " + tenant + "/" + cluster, "b", {{"x"}})};
  }
  rt::Result<std::vector<Option>> Clusters(const std::string& tenant) override {
    calls.push_back("clusters " + tenant);
    auto it = clusters.find(tenant);
    if (it == clusters.end()) return std::vector<Option>{};
    return it->second;
  }
  rt::Result<std::vector<std::string>> Tenants() override {
    calls.push_back("tenants");
    return tenants;
  }
};

// The meta in force is context dev, cluster c1, tenant acme. The tests below rely on acme and c1
// being the current choices.
Harness withSwitcher(const std::shared_ptr<DialogSwitcher>& sw) {
  return Harness({testing::tableView("Topics", "topics", {{"a"}})}, sw,
                 Meta{.Context = "dev", .ClusterID = "c1", .TenantID = "acme"});
}

// Opens the command palette, types a command and runs it.
void palette(Harness& h, const std::string& text) {
  h.key(":");
  h.type(text);
  h.key("enter");
}

TEST(DialogsTest, ClusterDialogListsTheHeaderTenantsClustersFromTheFirst) {
  auto sw = std::make_shared<DialogSwitcher>();
  sw->clusters["acme"] = std::vector<Option>{{"Prod (c0)", "c0"}, {"Dev (c1)", "c1"}};
  Harness h = withSwitcher(sw);
  h.start();
  // While loading the dialog says so and enter does nothing.
  auto held = h.hold(h.app.openDialog(dialogCluster));
  EXPECT_EQ(h.app.focus, focusDialog);
  EXPECT_TRUE(h.shows("loading…"));
  h.key("enter");
  // Enter pressed while loading must not bind, so the only call is the cluster fetch for the
  // tenant in force.
  EXPECT_TRUE(sw->calls == std::vector<std::string>{"clusters acme"});
  for (auto& m : held) h.send(m);
  EXPECT_TRUE(h.shows("Select cluster"));
  EXPECT_TRUE(h.shows("▌ Prod (c0)"));  // the first, not the cluster in force
  EXPECT_TRUE(h.shows("↑/↓ move · enter select · esc cancel"));
  h.keys({"up", "down", "down", "j"});  // held at both ends
  // With two options: up stays at 0, down moves to 1, then down and j both stay at 1.
  EXPECT_EQ(h.app.dialog.cursor, 1);
  // Choosing the cluster in force switches anyway.
  h.key("enter");
  EXPECT_EQ(sw->calls.back(), "bind acme/c1");
  EXPECT_EQ(h.app.focus, focusNormal);
  EXPECT_TRUE(h.shows("Bound acme/c1 [1]"));
  // The test expects the switch to advance the epoch to 2.
  EXPECT_EQ(h.app.epoch, 2);
}

TEST(DialogsTest, FailuresAndEmptyListsShowInTheDialog) {
  auto sw = std::make_shared<DialogSwitcher>();
  // A failing tenant list. "t" opens the tenant dialog, which shows the error text in place of
  // options.
  sw->tenants = rt::Fail("parse user profile: bad");
  Harness h = withSwitcher(sw);
  h.start();
  palette(h, "t");
  EXPECT_TRUE(h.shows("parse user profile: bad"));
  h.key("enter");  // no options: nothing
  EXPECT_EQ(h.app.focus, focusDialog);
  h.key("esc");
  EXPECT_EQ(h.app.focus, focusNormal);
  EXPECT_EQ(h.app.dialog.kind, dialogNone);
  palette(h, "cluster");  // the tenant has no clusters
  EXPECT_TRUE(h.shows("(none available)"));
  h.key("enter");
  // Only "tenants" and "clusters acme" were called. Enter on an empty list binds nothing.
  EXPECT_EQ(sw->calls.size(), 2u);
}

TEST(DialogsTest, TenantChoiceKeepsTheClusterItHas) {
  // Each case gives globex's clusters and the bind expected. c1 is kept if globex has it,
  // otherwise the first cluster is used, otherwise an empty id.
  struct Case {
    std::vector<Option> clusters;
    std::string bound;
  } cases[] = {
      {{{"x", "c9"}, {"y", "c1"}}, "bind globex/c1"},  // has the cluster in force
      {{{"x", "c9"}, {"y", "c8"}}, "bind globex/c9"},  // the first
      {{}, "bind globex/"},                            // none: an empty id
  };
  for (const auto& c : cases) {
    auto sw = std::make_shared<DialogSwitcher>();
    sw->clusters["globex"] = c.clusters;
    Harness h = withSwitcher(sw);
    h.start();
    palette(h, "tenant");
    h.key("down");
    // The dialog stays open and loading while the tenant's clusters come.
    auto held = h.hold(h.app.Update(tea::KeyFromString("enter")));
    EXPECT_EQ(h.app.focus, focusDialog);
    EXPECT_TRUE(h.shows("loading…"));
    for (auto& m : held) h.send(m);
    EXPECT_EQ(sw->calls.back(), c.bound);
    EXPECT_EQ(h.app.meta.TenantID, "globex");
  }
}

// Esc while the chosen tenant's clusters load closes the dialog but does not
// cancel the switch: the cluster list is applied when it arrives.
TEST(DialogsTest, EscWhileATenantLoadsStillSwitches) {
  auto sw = std::make_shared<DialogSwitcher>();
  sw->clusters["globex"] = std::vector<Option>{{"g", "g1"}};
  Harness h = withSwitcher(sw);
  h.start();
  palette(h, "t");
  h.key("down");
  auto held = h.hold(h.app.Update(tea::KeyFromString("enter")));
  // Esc arrives before the held cluster list does.
  h.key("esc");
  EXPECT_EQ(h.app.focus, focusNormal);
  // The header keeps the old tenant until the list is applied.
  EXPECT_TRUE(h.shows("Tenant:  acme"));
  for (auto& m : held) h.send(m);
  EXPECT_TRUE(h.shows("Tenant:  globex"));
  EXPECT_TRUE(h.shows("Bound globex/g1 [1]"));

  // Arriving while a graph is open, the switch closes it properly.
  auto closed = std::make_shared<int>(0);
  // Fakes an open graph whose close hook counts calls. The message is then sent directly, without
  // the switcher.
  h.app.graph = std::make_shared<tui::Graph>();
  h.app.graph->OnClose = [closed] { ++*closed; };
  h.app.focus = focusGraph;
  h.send(switchClustersMsg{.tenant = "acme", .options = {{"a", "a1"}}});
  EXPECT_EQ(*closed, 1);
  EXPECT_FALSE(h.app.graph);
  EXPECT_EQ(h.app.focus, focusNormal);
  // Switches back to globex, so the later check that the tenant stays globex after a failure is
  // meaningful.
  h.send(switchClustersMsg{.tenant = "globex", .options = {{"g", "g1"}}});

  // A failing cluster list stops the loading and shows the error; no switch.
  sw->clusters["acme"] = rt::Fail("parse clusters: bad");
  palette(h, "t");
  h.key("enter");  // acme
  EXPECT_TRUE(h.shows("parse clusters: bad"));
  EXPECT_FALSE(h.app.dialog.loading);
  EXPECT_EQ(h.app.meta.TenantID, "globex");
}

// Without a switcher the cluster and tenant commands open nothing. Without a contexts source,
// neither does ctx.
TEST(DialogsTest, NoSwitcherNoContextsNoDialog) {
  Harness h({testing::tableView("T", "t", {{"a"}})});
  h.start();
  for (const char* cmd : {"c", "t", "ctx", "context"}) {
    palette(h, cmd);
    EXPECT_EQ(h.app.focus, focusNormal) << cmd;
  }
  // A source that returns no contexts also keeps the dialog closed.
  h.app.contexts = [] { return Contexts{}; };  // no configured contexts
  palette(h, "ctx");
  EXPECT_EQ(h.app.focus, focusNormal);
}

TEST(DialogsTest, ThemeAndContextDialogs) {
  // The meta says dev while the contexts source reports prod as current. The tests below expect
  // the cursor to follow Current, but the no-op check to follow the meta.
  Harness h({testing::tableView("T", "t", {{"a"}})}, nullptr, Meta{.Context = "dev"});
  h.app.contexts = [] {
    return Contexts{.Options = {{"dev   https://a", "dev"}, {"prod  https://b", "prod"}}, .Current = "prod"};
  };
  h.start();
  palette(h, "theme");
  EXPECT_TRUE(h.shows("Select theme"));
  const auto names = tui::ThemeNames();
  EXPECT_EQ(h.app.dialog.options.size(), names.size());
  // The theme dialog opens with the cursor on the theme in force.
  EXPECT_EQ(h.app.dialog.options[static_cast<std::size_t>(h.app.dialog.cursor)].Value, tui::CurrentTheme.Name);
  // The theme in force: the dialog closes and nothing else happens.
  h.key("enter");
  EXPECT_EQ(h.app.focus, focusNormal);
  EXPECT_FALSE(h.quit);

  palette(h, "ctx");
  EXPECT_TRUE(h.shows("▌ prod  https://b"));  // the cursor on the current context
  h.key("up");
  // After "up" the cursor is on dev, which equals Meta.Context, so choosing it does not quit.
  h.key("enter");  // "dev" is the context in force
  EXPECT_FALSE(h.quit);
  palette(h, "ctx");
  // Reopened, the cursor is back on prod. Choosing it ends the run and records the request.
  h.key("enter");
  EXPECT_TRUE(h.quit);
  EXPECT_EQ(h.app.contextRequest, "prod");
}

TEST(DialogsTest, ThemeChoiceEndsTheRunWithTheRequest) {
  Harness h({testing::tableView("T", "t", {{"a"}})});
  h.start();
  palette(h, "theme");
  // Moves off the current theme in whichever direction is possible, so the choice is always a
  // different theme.
  h.key(h.app.dialog.cursor == 0 ? "down" : "up");
  const std::string want = h.app.dialog.options[static_cast<std::size_t>(h.app.dialog.cursor)].Value;
  h.key("enter");
  EXPECT_TRUE(h.quit);
  EXPECT_EQ(h.app.themeRequest, want);
  // After quitting, the view draws nothing.
  EXPECT_EQ(h.screen(), "");
}

// Every dialog, popup and form drawn in the app keeps its box, its inputs,
// its notice, its key hint and the cursor's row on screen, and no line is
// wider than the window.
TEST(DialogsTest, DialogsFitTheWindow) {
  // A name for the trace, a function that brings the dialog up, and text that must appear on
  // screen.
  struct fitCase {
    std::string name;
    std::function<void(Harness&)> open;
    std::vector<std::string> needles;
  };
  const std::string lastTheme = tui::ThemeNames().back();
  auto multi = std::make_shared<tui::Form>();
  multi->Fields = {{.Key = "topics", .Label = "Topics", .Kind = tui::FieldKind::FieldMultiSelect}};
  // Thirty options, so the popup can only show the highlighted last one by scrolling.
  for (int i = 0; i < 30; ++i) multi->Fields[0].Options.push_back("topic-" + std::to_string(i));
  const std::vector<fitCase> cases = {
      {"theme chooser, cursor on the last theme",
       [](Harness& h) {
         h.app.openDialog(dialogTheme);
         // The cursor is held at the bottom, so these downs are expected to leave it on the last
         // theme.
         for (int i = 0; i < 8; ++i) h.key("down");
       },
       {"Select theme", "▌ " + lastTheme, "esc cancel"}},
      {"delete dialog after enter without the word",
       [](Harness& h) {
         h.app.actionForm = std::make_shared<tui::ActionForm>(
             tui::ActionForm{.Title = "Delete clickstream-enriched-events-by-region",
                             .Hint = "deletes the topic and every message in it; this cannot be undone",
                             .Confirm = "clickstream-enriched-events-by-region",
                             .Danger = true,
                             .Submit = [](const std::vector<std::string>&) -> rt::Result<std::string> { return ""; }});
         h.app.focus = focusActionForm;
         // Enter without the confirm word typed must leave the form open with its notice and an
         // empty input.
         h.key("enter");
       },
       {"confirm.", "▌ █", "esc cancel"}},
      {"offset editor with a notice, cursor on the last row",
       [](Harness& h) {
         auto e = std::make_shared<tui::PresetEditor>(
             tui::PresetEditor{.Title = "Reset offsets — analytics",
                               .Hint = "all 12 partitions of clickstream · stages until the group is empty",
                               .Presets = {"Earliest", "Current", "Latest"}});
         for (int i = 0; i < 12; ++i) e->Rows.push_back({.Label = "clickstream / P" + std::to_string(i), .Value = "0"});
         e->OnSubmit = [](const std::vector<tui::PresetEditorRow>&) { return std::string("no valid offsets entered"); };
         h.app.presetEditor = e;
         h.app.focus = focusPresetEditor;
         h.app.View();  // sized by the first draw, as on screen
         // Twelve downs from P0 reach P11 and are then held there.
         for (int i = 0; i < 12; ++i) h.key("down");
         h.key("enter");
       },
       {"no valid offsets entered", "▌ clickstream / P11", "esc cancel"}},
      {"multi-select popup, highlight on the last option",
       [multi](Harness& h) {
         h.app.resources[0].Form = multi;
         multi->Fields[0].openPopup();
         multi->Fields[0].sel = 29;
         h.app.popup = &multi->Fields[0];
         h.app.focus = focusMultiSelect;
       },
       {"Select topics", "topic-29", "enter"}},
  };
  // Narrow and short windows, down to 60 columns wide and 16 rows high.
  const std::pair<int, int> windows[] = {{80, 24}, {80, 20}, {60, 20}, {80, 16}};
  for (const auto& c : cases) {
    for (const auto& [w, ht] : windows) {
      SCOPED_TRACE(c.name + " at " + std::to_string(w) + "x" + std::to_string(ht));
      Harness h({testing::tableView("Topics", "topics", {{"a"}})});
      h.start(w, ht);
      c.open(h);
      const auto lines = h.lines();
      const std::string screen = h.screen();
      // A line with both top corners adds 1. A lone top-left corner adds 100, which marks a box
      // cut off at the edge. For example, two whole boxes count 2 and one cut box counts 100; both
      // fail the check of exactly 1.
      int tops = 0, bottoms = 0;
      for (const auto& l : lines) {
        EXPECT_LE(style::StringWidth(l), w) << l;
        if (l.find("╭") != std::string::npos) tops += l.find("╮") != std::string::npos ? 1 : 100;
        if (l.find("╰") != std::string::npos) bottoms += l.find("╯") != std::string::npos ? 1 : 100;
      }
      EXPECT_EQ(tops, 1) << screen;
      EXPECT_EQ(bottoms, 1) << screen;
      // Each needle (title, cursor row, notice, key hint) must be visible somewhere on the screen.
      for (const auto& n : c.needles) EXPECT_NE(screen.find(n), std::string::npos) << n << "\n" << screen;
    }
  }
}

}  // namespace
}  // namespace shell
