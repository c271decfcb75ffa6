#include "internal/shell/app.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "internal/shell/testing_internal.hpp"

namespace shell {
namespace {

using testing::Harness;
using namespace std::chrono_literals;

// A view whose loads the test answers by hand: each load is held until the
// test delivers it, so results can arrive late, twice or out of order.
struct Gate {
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::string> body = std::make_shared<std::string>(R"({"items":[{"a":"x"}]})");
  std::shared_ptr<bool> fail = std::make_shared<bool>(false);
  Resource view(std::string name, bool live = false) const {
    return Resource{.Name = std::move(name),
                    .Key = "g",
                    .Envelope = "items",
                    .Columns = {{"A", "a", 8}},
                    .Fetch = [c = calls, b = body, f = fail]() -> rt::Result<std::string> {
                      ++*c;
                      if (*f) return rt::Fail("backend down");
                      return *b;
                    },
                    .Live = live};
  }
};

TEST(AppTest, ScreenBeforeAndAfterTheWindowSize) {
  Harness h({testing::tableView("Topics", "topics", {{"t1", "1"}, {"t2", "2"}})},
            nullptr, Meta{.Context = "dev", .ClusterID = "c1"});
  h.run(h.app.Init());
  EXPECT_EQ(h.screen(), "loading…");
  h.send(tea::WindowSizeMsg{60, 20});
  const auto lines = h.lines();
  // Header, panel and footer fill the window less one line, each line as
  // wide as the window.
  ASSERT_EQ(lines.size(), 19u);
  for (const auto& l : lines) EXPECT_EQ(style::StringWidth(l), 60) << l;
  EXPECT_EQ(lines[0].substr(0, 20), "Context: dev        ");
  EXPECT_EQ(lines[1].substr(0, 20), "Cluster: c1         ");
  EXPECT_EQ(lines[2].substr(0, 10), " 1 Topics ");
  EXPECT_NE(lines[3].find("┌"), std::string::npos);
  EXPECT_NE(lines[3].find(" Topics [2] "), std::string::npos);
  EXPECT_EQ(lines[3].back(), '\x90');  // "┐" ends the top rule at the window's edge
  EXPECT_NE(lines[5].find("t1"), std::string::npos);
  EXPECT_TRUE(lines.back().starts_with("? help • / filter • : command • ctrl+c quit")) << lines.back();
}

TEST(AppTest, LoadResultsFollowTheEpochAndSilence) {
  Gate g;
  Harness h({g.view("Live", true), testing::tableView("Other", "o", {{"a"}})});
  h.start();
  EXPECT_TRUE(h.shows("Live [1]"));

  // A result of an older epoch is dropped.
  auto late = h.hold(h.app.loadCmd(0, false));
  *g.body = R"({"items":[{"a":"x"},{"a":"y"}]})";
  ++h.app.epoch;
  for (auto& m : late) h.send(m);
  EXPECT_TRUE(h.shows("Live [1]"));

  // A failing silent reload keeps the rows; a visible one shows the error;
  // a later silent success takes the error away.
  *g.fail = true;
  h.send(refreshMsg{});
  h.run(h.app.loadCmd(0, true));
  EXPECT_TRUE(h.shows("Live [1]"));
  EXPECT_FALSE(h.shows("error:"));
  h.run(h.app.loadVisible(0));
  EXPECT_TRUE(h.shows("error: backend down"));
  *g.fail = false;
  h.run(h.app.loadCmd(0, true));
  EXPECT_FALSE(h.shows("error:"));
  EXPECT_TRUE(h.shows("Live [2]"));

  // A result for a view index that no longer exists does nothing.
  h.send(dataLoadedMsg{.epoch = h.app.epoch, .index = 7, .rows = {{"z"}}});
}

// A build slower than the reload rate: a view has one load in flight, the
// reloads asked for meanwhile become one more when it ends, and the newest
// tree is the one shown last.
TEST(AppTest, LoadsCoalescePerView) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  auto version = std::make_shared<std::atomic<int>>(1);
  Resource r{.Name = "Live",
             .Key = "live",
             .Tree = [calls, version](int, int) -> rt::Result<std::vector<TreeItem>> {
               ++*calls;
               const std::string v = "tree v" + std::to_string(version->load());
               return std::vector<TreeItem>{{.Line = v, .Plain = v, .Key = v, .Selectable = true}};
             },
             .Live = true};
  Harness h({r});
  h.start();
  ASSERT_TRUE(h.shows("tree v1"));

  ++*version;
  auto first = h.hold(h.app.Update(refreshMsg{}));  // built, its result not yet in
  ASSERT_EQ(first.size(), 1u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(h.hold(h.app.Update(refreshMsg{})).empty());
    EXPECT_TRUE(h.hold(h.app.Update(wsTickMsg{})).empty());
  }
  EXPECT_EQ(*calls, 2);
  ++*version;
  // The result in flight is shown and starts the one coalesced load.
  auto next = h.hold(h.app.Update(first[0]));
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(*calls, 3);
  EXPECT_TRUE(h.shows("tree v2"));
  h.send(next[0]);
  EXPECT_TRUE(h.shows("tree v3"));
  // A result delivered again, or older than the one shown, changes nothing.
  h.send(first[0]);
  EXPECT_TRUE(h.shows("tree v3"));
  EXPECT_EQ(*calls, 3);
}

TEST(AppTest, LiveReloadsOnlyWhereTheFocusAllows) {
  Gate g;
  Harness h({g.view("Live", true)});
  h.app.refresh = std::make_shared<RefreshQueue>(1);
  h.start();
  struct Case {
    focusKind focus;
    bool reloads;
  } cases[] = {
      {focusNormal, true}, {focusForm, true},    {focusMultiSelect, true}, {focusPalette, false},
      {focusFilter, false}, {focusDetail, false}, {focusDialog, false},     {focusHelp, false},
      {focusGraph, false}, {focusPresetEditor, false}, {focusActionForm, false},
  };
  for (const auto& c : cases) {
    h.app.focus = c.focus;
    for (const tea::Msg& m : {tea::Msg(refreshMsg{}), tea::Msg(wsTickMsg{})}) {
      const int before = *g.calls;
      h.ticks.clear();
      h.send(m);
      EXPECT_EQ(*g.calls - before, c.reloads ? 1 : 0) << "focus " << c.focus;
    }
    // The live tick always continues.
    EXPECT_EQ(h.ticks, std::vector<rt::Duration>{kLiveTickEvery});
  }
}

TEST(AppTest, PollTickReloadsOnlyInNormalFocusAndNotWhileLoading) {
  Gate g;
  Harness h({g.view("Table")});
  h.start();
  const int before = *g.calls;
  h.ticks.clear();
  h.send(tickMsg{});
  EXPECT_EQ(*g.calls, before + 1);
  h.app.views[0].loading = true;
  h.send(tickMsg{});
  h.app.views[0].loading = false;
  h.app.focus = focusPalette;
  h.send(tickMsg{});
  EXPECT_EQ(*g.calls, before + 1);
  EXPECT_EQ(h.ticks, (std::vector<rt::Duration>{kPollEvery, kPollEvery, kPollEvery}));
}

TEST(AppTest, SwitchingLoadsLiveViewsSilentlyAndOthersOnce) {
  Gate live, other;
  Harness h({testing::tableView("First", "f", {{"a"}}), live.view("Live", true), other.view("Other")});
  h.start();
  // A live view loads silently (no "loading…" while it runs)...
  auto held = h.hold(h.app.switchTo(1));
  EXPECT_FALSE(h.shows("loading…"));
  EXPECT_TRUE(h.shows("Live [0]"));
  for (auto& m : held) h.send(m);
  EXPECT_TRUE(h.shows("Live [1]"));
  // ...a view that is not live shows "loading…" on its first switch only.
  held = h.hold(h.app.switchTo(2));
  EXPECT_TRUE(h.shows("loading…"));
  for (auto& m : held) h.send(m);
  h.run(h.app.switchTo(0));
  const int calls = *other.calls;
  h.run(h.app.switchTo(2));
  EXPECT_EQ(*other.calls, calls);
}

TEST(AppTest, NoticesClearOnlyByTheirOwnTimer) {
  Harness h({testing::tableView("T", "t", {{"a"}})});
  h.start();
  h.run(h.app.setFlash("first", false));
  h.run(h.app.setFlash("second", true));
  EXPECT_TRUE(h.shows("second"));
  h.send(flashClearMsg{h.app.flashID - 1});  // the first notice's timer
  EXPECT_TRUE(h.shows("second"));
  // An error notice takes three footer lines; the panel gives up two.
  EXPECT_EQ(h.lines().size(), 23u);
  h.send(flashClearMsg{h.app.flashID});
  EXPECT_FALSE(h.shows("second"));
  EXPECT_EQ(h.ticks.back(), rt::Duration(kFlashFor));
}

std::shared_ptr<tui::ActionForm> formWith(std::function<rt::Result<std::string>()> submit) {
  auto f = std::make_shared<tui::ActionForm>();
  f->Title = "Delete";
  f->Submit = [submit](const std::vector<std::string>&) { return submit(); };
  return f;
}

TEST(AppTest, ActionResultsFindTheirOwnForm) {
  Gate g;
  Harness h({g.view("T")});
  h.start();
  auto fail = std::make_shared<bool>(true);
  auto submit = [fail]() -> rt::Result<std::string> {
    if (*fail) return rt::Fail("refused");
    return std::string("Topic deleted");
  };

  // The first form submits and is closed while its submit runs.
  h.app.openActionForm(formWith(submit));
  auto first = h.hold(h.app.Update(tea::KeyFromString("enter")));
  ASSERT_EQ(first.size(), 1u);
  h.key("esc");
  EXPECT_EQ(h.app.focus, focusNormal);

  // A second form is open and busy when the first one's error arrives: it
  // is neither re-enabled nor written into; the error becomes a notice.
  h.app.openActionForm(formWith(submit));
  auto second = h.hold(h.app.Update(tea::KeyFromString("enter")));
  ASSERT_TRUE(h.app.actionForm->busy);
  for (auto& m : first) h.send(m);
  ASSERT_TRUE(h.app.actionForm);
  EXPECT_TRUE(h.app.actionForm->busy);
  EXPECT_EQ(h.app.actionForm->notice, "");
  EXPECT_EQ(h.app.focus, focusActionForm);
  EXPECT_TRUE(h.app.flashErr);
  EXPECT_EQ(h.app.flash, "refused");

  // Its own error goes into it and lets it try again.
  for (auto& m : second) h.send(m);
  EXPECT_FALSE(h.app.actionForm->busy);
  EXPECT_EQ(h.app.actionForm->notice, "refused");

  // Its own success closes it, shows the result and reloads with "loading…".
  *fail = false;
  auto third = h.hold(h.app.Update(tea::KeyFromString("enter")));
  const int calls = *g.calls;
  auto reload = h.hold(h.app.Update(third.at(0)));
  EXPECT_FALSE(h.app.actionForm);
  EXPECT_EQ(h.app.focus, focusNormal);
  EXPECT_EQ(h.app.flash, "Topic deleted");
  EXPECT_TRUE(h.app.views[0].loading);
  EXPECT_EQ(*g.calls, calls + 1);

  // A result from before a tenant or cluster switch is dropped.
  h.app.flash.clear();
  ++h.app.epoch;
  h.send(third.at(0));
  EXPECT_EQ(h.app.flash, "");
}

// The listener of a run that ended gives a signal it took back to the queue,
// so the next run's listener reloads on it.
TEST(AppTest, RefreshListenerOfAnEndedRunLeavesTheSignal) {
  Harness h({testing::tableView("T", "t", {})});
  auto q = std::make_shared<RefreshQueue>(1);
  h.app.refresh = q;
  tea::Cmd listen = h.app.listenRefresh();

  auto [ctx, cancel] = rt::WithCancel(rt::Context::Background());
  std::atomic<bool> done = false;
  tea::Msg got;
  std::thread t([&, c = ctx] {
    tea::internal::CmdContextScope scope(c);
    got = listen();
    done = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(done);
  cancel();
  t.join();
  EXPECT_FALSE(got.has_value());
  q->TrySend({});
  EXPECT_EQ(q->Size(), 1u);

  // A signal already waiting when the run ends stays for the next one.
  auto [ended, stop] = rt::WithCancel(rt::Context::Background());
  stop();
  {
    tea::internal::CmdContextScope scope(ended);
    EXPECT_FALSE(listen().has_value());
  }
  EXPECT_EQ(q->Size(), 1u);
  // A running listener turns it into a reload.
  auto [live, keep] = rt::WithCancel(rt::Context::Background());
  tea::internal::CmdContextScope scope(live);
  EXPECT_TRUE(tea::MsgAs<refreshMsg>(listen()));
  keep();
}

TEST(AppTest, FrameAsksEachCallbackOncePerFrame) {
  int ready = 0, conn = 0, status = 0, pins = 0;
  Resource a = testing::tableView("A", "a", {{"x"}});
  a.Status = [&] {
    ++status;
    return std::string("3 partitions");
  };
  Resource b = testing::tableView("B", "b", {{"y"}});
  b.Ready = [&] {
    ++ready;
    return false;
  };
  Harness h({a, b});
  h.app.conn = [&] {
    ++conn;
    return std::string("DISCONNECTED");
  };
  h.app.pinLabel = [&] {
    ++pins;
    return std::string("topic t1");
  };
  h.start();
  ready = conn = status = pins = 0;
  const std::string s = h.screen();
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(conn, 1);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(pins, 1);
  EXPECT_NE(s.find("2 B ○"), std::string::npos);
  EXPECT_NE(s.find("Feed: DISCONNECTED"), std::string::npos);
  EXPECT_NE(s.find("Focus: topic t1"), std::string::npos);
}

// Nothing a view returns makes the frame taller or wider than the window.
TEST(AppTest, FrameNeverOutgrowsTheWindow) {
  struct Case {
    std::string name;
    Resource view;
  } cases[] = {
      {"status", [] {
         Resource r = testing::tableView("S", "s", {{"x"}});
         r.Status = [] {
           std::string s;
           for (int i = 0; i < 50; ++i) s += "status line " + std::to_string(i) + "\n";
           return s;
         };
         return r;
       }()},
      {"body", Resource{.Name = "Body", .Key = "b", .Body = [](int) -> rt::Result<std::string> {
                          return std::string(300, 'x') + "\n" + std::string(200, '\n') + "end";
                        }}},
      {"tree", Resource{.Name = "Tree", .Key = "t", .Tree = [](int, int) -> rt::Result<std::vector<TreeItem>> {
                          return std::vector<TreeItem>{{.Line = std::string(500, 'w') + " word", .Plain = "w",
                                                        .Key = "k", .Selectable = true},
                                                       {.Line = "other words", .Plain = "o", .Key = "o",
                                                        .Selectable = true}};
                        }}},
  };
  for (auto& c : cases) {
    Harness h({c.view});
    h.app.conn = [] { return std::string(400, 'c'); };
    h.start(40, 12);
    const auto lines = h.lines();
    EXPECT_EQ(lines.size(), 11u) << c.name;
    for (const auto& l : lines) EXPECT_LE(style::StringWidth(l), 40) << c.name << ": " << l;
    // The footer is still the last line.
    EXPECT_NE(lines.back().find("? help"), std::string::npos) << c.name;
  }
}

TEST(AppTest, ThemeAndContextRequests) {
  Harness h({testing::tableView("T", "t", {{"a"}})}, nullptr, Meta{.Context = "dev"});
  h.app.contexts = [] { return Contexts{.Options = {{"dev", "dev"}, {"Prod", "Prod"}}, .Current = "dev"}; };
  h.start();
  h.run(h.app.requestContext("prod"));
  EXPECT_TRUE(h.shows("error: no context \"prod\"; run `qv config context list`"));
  h.run(h.app.requestTheme("sepia"));
  EXPECT_TRUE(h.shows("error: unknown theme \"sepia\""));
  h.run(h.app.requestTheme("qv-dark"));  // the theme in force: nothing
  EXPECT_FALSE(h.quit);
  h.run(h.app.requestContext("Prod"));
  EXPECT_TRUE(h.quit);
  EXPECT_EQ(h.app.contextRequest, "Prod");
  EXPECT_EQ(h.screen(), "");  // quitting: the terminal is left clean
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

struct FakeSwitcher : Switcher {
  std::vector<std::pair<std::string, std::string>> binds;
  std::vector<Resource> Bind(const std::string& tenant, const std::string& cluster) override {
    binds.emplace_back(tenant, cluster);
    return {testing::tableView("Bound " + tenant + "/" + cluster, "b", {{"x"}})};
  }
  rt::Result<std::vector<Option>> Clusters(const std::string&) override { return std::vector<Option>{}; }
  rt::Result<std::vector<std::string>> Tenants() override { return std::vector<std::string>{}; }
};

// Two switches in quick succession: the header shows the second at once and
// the views bound for the first are never installed.
TEST(AppTest, OnlyTheLastSwitchIsInstalled) {
  auto sw = std::make_shared<FakeSwitcher>();
  Harness h({testing::tableView("Old", "o", {{"a"}})}, sw, Meta{.ClusterID = "c1", .TenantID = "t1"});
  h.start();
  auto first = h.hold(h.app.Update(switchClustersMsg{.tenant = "t2", .options = {{"c9", "c9"}, {"c1", "c1"}}}));
  auto second = h.hold(h.app.Update(switchClustersMsg{.tenant = "t3", .options = {{"c7", "c7"}}}));
  EXPECT_TRUE(h.shows("Tenant:  t3"));
  EXPECT_TRUE(h.shows("Cluster: c7"));
  EXPECT_TRUE(h.shows("loading…"));
  for (auto& m : second) h.send(m);
  for (auto& m : first) h.send(m);
  EXPECT_TRUE(h.shows("Bound t3/c7 [1]"));
  // The first switch kept the cluster in force, as its tenant had it.
  EXPECT_EQ(sw->binds.front(), (std::pair<std::string, std::string>{"t2", "c1"}));
}

}  // namespace
}  // namespace shell
