#include "internal/views/tabbed_view.hpp"

#include <chrono>
#include <atomic>
#include <future>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/live/store.hpp"
#include "internal/views/sort_columns.hpp"

namespace views {
namespace {

using namespace std::chrono_literals;

// Holds the store lock on another thread until released (or destroyed).
class heldLock {
 public:
  explicit heldLock(live::wsStore& s) {
    std::promise<void> taken;
    auto ready = taken.get_future();
    t_ = std::thread([&s, &taken, go = release_.get_future()]() mutable {
      std::lock_guard lk(s.mu);
      taken.set_value();
      go.wait();
    });
    ready.wait();
  }
  ~heldLock() { release(); }
  void release() {
    if (!t_.joinable()) return;
    release_.set_value();
    t_.join();
  }

 private:
  std::promise<void> release_;
  std::thread t_;
};

// A view of three tabs over the Brokers view's fields: each row names its tab
// and the load's width; the status shows the tab, width, sort column, the
// load's note and the first focus field.
tabbedDef threeTabs() {
  tabbedDef def{.sortName = "t3"};
  for (std::string title : {"A", "B", "C"}) {
    def.tabs.push_back(tabDef{
        .title = title,
        .rows =
            [title](live::wsStore&, const tabLoad& at, live::rowIndex& index, loadNotes&) {
              const std::string key = fmt::format("{}|{}|{}", title, at.width, at.sort.Name);
              index[key] = live::Value();
              return std::vector<shell::TreeItem>{{.Line = key, .Key = key, .Selectable = true}};
            },
        .sortColumns = [title](const tabFrame&) { return std::vector<std::string>{title + "1", title + "2"}; },
    });
  }
  def.fields = {.tab = &live::wsStore::brokerTab,
                .index = &live::wsStore::brokerIndex,
                .width = &live::wsStore::brokerWidth,
                .focus = {&live::wsStore::topicFocus}};
  def.notes = [](live::wsStore&, const tabLoad& at, loadNotes& notes) {
    notes.text["note"] = fmt::format("built {}", at.tab);
  };
  def.status = [](const tabFrame& f) {
    return fmt::format("tab {} {} width {} sort {} {} focus {}", f.tab, f.tabs.at(f.tab), f.width, f.sort.Name,
                       f.notes->textOf("note"), f.focus.empty() || f.focus[0].empty() ? "-" : f.focus[0]);
  };
  return def;
}

std::string firstKey(const rt::Result<std::vector<shell::TreeItem>>& rows) {
  return rows && !rows->empty() ? rows->front().Key : "";
}

TEST(TabbedViewTest, LoadPublishesRowsIndexAndNotes) {
  auto s = std::make_shared<live::wsStore>();
  auto r = tabbedResource(s, threeTabs());
  ASSERT_TRUE(r.Tree && r.Status && r.Ready && r.OnCycleTab && r.Sort && r.Sort->Tab && r.Live);
  EXPECT_FALSE(r.Ready());  // no snapshot update yet
  s->updates = 1;
  EXPECT_TRUE(r.Ready());

  r.Sort->Apply(shell::SortState{.Tab = 0, .Name = "A2", .Col = 1});
  EXPECT_EQ(firstKey(r.Tree(90, 20)), "A|90|A2");
  EXPECT_EQ(s->brokerWidth, 90);
  EXPECT_TRUE(s->brokerIndex.contains("A|90|A2"));
  s->topicFocus = "orders";
  r.Ready();
  EXPECT_EQ(r.Status(), "tab 0 A width 90 sort A2 built 0 focus orders");
  EXPECT_EQ(r.Sort->TabColumns(2), (std::vector<std::string>{"C1", "C2"}));

  // The direct forms read and write the same fields.
  const tabbedDef def = threeTabs();
  cycleTabNow(*s, def, 5);
  EXPECT_EQ(tabIndexNow(*s, def), 2);
  EXPECT_EQ(statusNow(*s, def), "tab 2 C width 90 sort  built 2 focus orders");
  EXPECT_EQ(loadNow(*s, def, 70, 10).front().Key, "C|70|");
  EXPECT_EQ(s->brokerIndex.size(), 1U);
}

// The store lock held elsewhere: every loop callback answers at once from
// the cached frame, a tab step is never dropped, and the next load writes it.
TEST(TabbedViewTest, BusyStoreNeverWaitsNorDropsAStep) {
  auto s = std::make_shared<live::wsStore>();
  s->notify = std::make_shared<live::refreshQueue>(1);
  s->updates = 1;
  tabbedView v(s, threeTabs());
  auto r = v.resource();
  ASSERT_EQ(firstKey(r.Tree(80, 20)), "A|80|");
  ASSERT_TRUE(r.Ready());
  {
    heldLock busy(*s);
    const auto start = std::chrono::steady_clock::now();
    r.OnCycleTab(1);
    r.OnCycleTab(1);
    r.OnCycleTab(1);  // clamped
    r.OnCycleTab(-1);
    EXPECT_TRUE(r.Ready());  // the last frame's value
    EXPECT_EQ(r.Sort->Tab(), 1);
    EXPECT_EQ(r.Status(), "tab 1 B width 80 sort  built 0 focus -");
    v.edit([](live::wsStore& st) { st.topicFocus = "pinned"; });
    // Generous: the point is not waiting for the holder (which never lets go
    // before this returns).
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(s->notify->TryRecv().has_value(), true);  // a reload asked for
    busy.release();
  }
  EXPECT_EQ(s->brokerTab, 0);  // nothing written while busy
  EXPECT_EQ(firstKey(r.Tree(80, 20)), "B|80|");
  EXPECT_EQ(s->brokerTab, 1);
  EXPECT_EQ(s->topicFocus, "pinned");
  r.Ready();
  EXPECT_EQ(r.Status(), "tab 1 B width 80 sort  built 1 focus pinned");

  // A frame's try that finds the store free writes a pending step at once.
  {
    heldLock busy(*s);
    r.OnCycleTab(1);
  }
  r.Ready();
  EXPECT_EQ(s->brokerTab, 2);
}

// Two loads at once: the one that started first and ends last does not put
// its older notes over the newer ones.
TEST(TabbedViewTest, OlderLoadNeverReplacesNewerNotes) {
  auto s = std::make_shared<live::wsStore>();
  tabbedDef def = threeTabs();
  std::promise<void> gate;
  auto opened = gate.get_future().share();
  std::atomic<int> calls{0};
  def.notes = [opened, &calls](live::wsStore&, const tabLoad&, loadNotes& notes) {
    const int n = ++calls;
    if (n == 1) opened.wait();
    notes.text["note"] = fmt::format("load {}", n);
  };
  auto r = tabbedResource(s, def);
  auto first = std::async(std::launch::async, [&] { return r.Tree(80, 20); });
  while (calls.load() == 0) std::this_thread::yield();
  ASSERT_TRUE(r.Tree(60, 20).has_value());
  gate.set_value();
  ASSERT_TRUE(first.get().has_value());
  EXPECT_EQ(r.Status(), "tab 0 A width 60 sort  load 2 focus -");
}

// A view with one tab and no tab field, and one whose tabs come from the data.
TEST(TabbedViewTest, UntabbedAndDataNamedTabs) {
  auto s = std::make_shared<live::wsStore>();
  tabbedDef one = threeTabs();
  one.tabs.resize(1);
  one.fields.tab = nullptr;
  auto r = tabbedResource(s, one);
  EXPECT_FALSE(r.OnCycleTab);
  ASSERT_TRUE(r.Sort);
  EXPECT_FALSE(r.Sort->Tab);
  EXPECT_EQ(firstKey(r.Tree(50, 10)), "A|50|");

  tabbedDef named = threeTabs();
  named.tabs.resize(1);
  named.oneSort = true;
  named.notes = [](live::wsStore&, const tabLoad&, loadNotes& notes) { notes.tabs = {"all", "dev"}; };
  named.status = [](const tabFrame& f) { return fmt::format("{} of {}", f.tabs.at(f.tab), f.tabs.size()); };
  auto d = tabbedResource(s, named);
  EXPECT_FALSE(d.Sort->Tab);
  ASSERT_TRUE(d.Tree(50, 10).has_value());
  d.OnCycleTab(4);  // clamped to the two named tabs
  EXPECT_EQ(d.Status(), "dev of 2");
  EXPECT_EQ(s->brokerTab, 1);
  EXPECT_EQ(firstKey(d.Tree(50, 10)), "A|50|");  // every named tab builds with the one declaration
}

}  // namespace
}  // namespace views
