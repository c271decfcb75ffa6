#include "internal/views/tabbed_view.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>

#include "internal/live/store.hpp"
#include "internal/views/sort_columns.hpp"

namespace views {

namespace {

const std::string kNoText;
const std::vector<std::string> kNoList;

std::vector<std::string> declaredTitles(const tabbedDef& def) {
  std::vector<std::string> out;
  out.reserve(def.tabs.size());
  for (const auto& t : def.tabs) out.push_back(t.title);
  return out;
}

// The tab count a step is clamped to: the load's titles when it named them.
int tabCount(const tabbedDef& def, const loadNotes& notes) {
  const std::size_t n = notes.tabs.empty() ? def.tabs.size() : notes.tabs.size();
  return std::max(1, static_cast<int>(n));
}

shell::SortState sortOf(const std::map<int, shell::SortState>& sorts, int tab) {
  auto it = sorts.find(tab);
  return it == sorts.end() ? shell::SortState{.ShowKeys = false} : it->second;
}

// The view's fields into a frame. Caller holds the store lock.
void readLocked(live::wsStore& s, const ownedFields& f, const std::function<bool(live::wsStore&)>& ready,
                tabFrame& out) {
  if (f.tab != nullptr) out.tab = s.*f.tab;
  if (f.width != nullptr) out.width = s.*f.width;
  if (f.height != nullptr) out.height = s.*f.height;
  out.focus.clear();
  for (auto m : f.focus) out.focus.push_back(s.*m);
  out.ready = ready ? ready(s) : s.updates > 0;
}

// One load. What the loop could not write itself runs first.
// `withNotes` false: the rows alone (the costly status parts are skipped).
std::vector<shell::TreeItem> build(live::wsStore& s, const tabbedDef& def, int width, int height, loadNotes& notes,
                                   bool withNotes = true) {
  const ownedFields& f = def.fields;
  tabLoad at{.width = width, .height = height};
  live::rowIndex spare;
  {
    std::lock_guard lk(s.mu);
    s.runDeferredLocked();
    if (f.width != nullptr) s.*f.width = width;
    if (f.height != nullptr) s.*f.height = height;
    if (f.tab != nullptr) at.tab = s.*f.tab;
    for (auto m : f.focus) at.focus.push_back(s.*m);
    if (f.spare != nullptr) spare.swap(s.*f.spare);
  }
  at.sort = sortStateFor(s, def.sortName, def.oneSort ? 0 : at.tab);
  if (f.spare != nullptr) at.spare = &spare;
  notes.tab = at.tab;
  live::rowIndex index;
  std::vector<shell::TreeItem> rows = def.tabAt(at.tab).rows(s, at, index, notes);
  if (f.index != nullptr) {
    std::lock_guard lk(s.mu);
    (s.*f.index).swap(index);
  }
  if (f.spare != nullptr) {
    // The replaced index becomes the next build's spare, without its records
    // (they may hold a replaced snapshot); what this build left of the spare
    // is freed.
    for (auto& entry : index) entry.second = live::Value();
    spare.clear();
    std::lock_guard lk(s.mu);
    if ((s.*f.spare).empty()) (s.*f.spare).swap(index);
  }
  if (withNotes && def.notes) def.notes(s, at, notes);
  return rows;  // the old index is freed here, outside the lock
}

}  // namespace

const std::string& loadNotes::textOf(std::string_view name) const {
  auto it = text.find(name);
  return it == text.end() ? kNoText : it->second;
}

const std::vector<std::string>& loadNotes::listOf(std::string_view name) const {
  auto it = lists.find(name);
  return it == lists.end() ? kNoList : it->second;
}

bool statusLeavesRows(const tabFrame& f, int lines) { return f.height == 0 || f.height - lines - 1 >= 2; }

const tabDef& tabbedDef::tabAt(int i) const {
  return tabs[static_cast<std::size_t>(std::clamp(i, 0, static_cast<int>(tabs.size()) - 1))];
}

struct tabbedView::state {
  std::shared_ptr<live::wsStore> s;
  tabbedDef def;

  std::mutex mu;  // guards the rest; never held while waiting for the store lock
  tabFrame frame;
  bool tried = false;
  std::map<int, shell::SortState> sorts;  // the shell's choices, by tab
  std::uint64_t loads = 0;                // loads started
  std::uint64_t shown = 0;                // the newest load whose notes the frame holds

  // The frame's one try of the store lock. Caller holds mu.
  void tryFrame() {
    tried = true;
    if (!s->mu.try_lock()) return;  // busy: the last frame's values stay
    s->runDeferredLocked();
    readLocked(*s, def.fields, def.readyLocked, frame);
    s->mu.unlock();
    frame.sort = sortOf(sorts, def.oneSort ? 0 : frame.tab);
  }
};

tabbedView::tabbedView(std::shared_ptr<live::wsStore> s, tabbedDef def) : st_(std::make_shared<state>()) {
  st_->s = std::move(s);
  st_->def = std::move(def);
  st_->frame.tabs = declaredTitles(st_->def);
  st_->frame.focus.assign(st_->def.fields.focus.size(), std::string());  // one per field, also before a try
  st_->frame.notes = std::make_shared<loadNotes>();
  st_->frame.sort = shell::SortState{.ShowKeys = false};
}

void tabbedView::edit(std::function<void(live::wsStore&)> fn) const {
  st_->s->tryEdit(std::move(fn));
  st_->s->signal();
}

tabFrame tabbedView::frame() const {
  std::lock_guard lk(st_->mu);
  return st_->frame;
}

shell::Resource tabbedView::resource() const {
  auto st = st_;
  shell::Resource r;
  r.Live = true;
  r.Tree = [st](int width, int height) -> rt::Result<std::vector<shell::TreeItem>> {
    std::uint64_t seq = 0;
    {
      std::lock_guard lk(st->mu);
      seq = ++st->loads;
    }
    auto notes = std::make_shared<loadNotes>();
    auto rows = build(*st->s, st->def, width, height, *notes);
    std::lock_guard lk(st->mu);
    if (seq > st->shown) {  // an older load finishing late never replaces a newer one's notes
      st->shown = seq;
      st->frame.width = width;
      st->frame.height = height;
      st->frame.tabs = notes->tabs.empty() ? declaredTitles(st->def) : notes->tabs;
      st->frame.notes = std::move(notes);
    }
    return rows;
  };
  r.Status = [st]() -> std::string {
    tabFrame f;
    {
      std::lock_guard lk(st->mu);
      if (!st->tried) st->tryFrame();
      f = st->frame;
    }
    return st->def.status ? st->def.status(f) : std::string();
  };
  r.Ready = [st] {
    std::lock_guard lk(st->mu);
    st->tryFrame();
    return st->frame.ready;
  };
  if (st->def.fields.tab != nullptr) {
    r.OnCycleTab = [st](int step) {
      int next = 0;
      {
        std::lock_guard lk(st->mu);
        next = std::clamp(st->frame.tab + step, 0, tabCount(st->def, *st->frame.notes) - 1);
        st->frame.tab = next;
        st->frame.sort = sortOf(st->sorts, st->def.oneSort ? 0 : next);
      }
      // Written now when the store is free, else by the next try or load.
      st->s->tryEdit([field = st->def.fields.tab, next](live::wsStore& s) { s.*field = next; });
      st->s->signal();  // the reload
    };
  }
  shell::SortSpec sort;
  if (st->def.fields.tab != nullptr && !st->def.oneSort) {
    sort.Tab = [st] {
      std::lock_guard lk(st->mu);
      return st->frame.tab;
    };
  }
  sort.TabColumns = [st](int tab) -> std::vector<std::string> {
    tabFrame f;
    {
      std::lock_guard lk(st->mu);
      f = st->frame;
    }
    // One sort for every tab: the shell asks for tab 0, the columns may
    // still follow the tab shown.
    if (!st->def.oneSort) f.tab = tab;
    const auto& cols = st->def.tabAt(tab).sortColumns;
    return cols ? cols(f) : std::vector<std::string>{};
  };
  sort.Apply = [st, store = sortSpec(st->s, st->def.sortName)](const shell::SortState& choice) {
    {
      std::lock_guard lk(st->mu);
      st->sorts[choice.Tab] = choice;
      if (choice.Tab == (st->def.oneSort ? 0 : st->frame.tab)) st->frame.sort = choice;
    }
    store(choice);  // for the loads
  };
  r.Sort = std::move(sort);
  return r;
}

shell::Resource tabbedResource(const std::shared_ptr<live::wsStore>& s, tabbedDef def) {
  return tabbedView(s, std::move(def)).resource();
}

int tabIndexNow(live::wsStore& s, const tabbedDef& def) {
  if (def.fields.tab == nullptr) return 0;
  std::lock_guard lk(s.mu);
  return s.*def.fields.tab;
}

void cycleTabNow(live::wsStore& s, const tabbedDef& def, int step, std::optional<int> count) {
  if (def.fields.tab != nullptr) {
    const int n = std::max(1, count.value_or(static_cast<int>(def.tabs.size())));
    std::lock_guard lk(s.mu);
    s.*def.fields.tab = std::clamp(s.*def.fields.tab + step, 0, n - 1);
  }
  s.signal();
}

std::string statusNow(live::wsStore& s, const tabbedDef& def) {
  tabFrame f;
  {
    std::lock_guard lk(s.mu);
    s.runDeferredLocked();
    readLocked(s, def.fields, def.readyLocked, f);
  }
  f.sort = sortStateFor(s, def.sortName, def.oneSort ? 0 : f.tab);
  auto notes = std::make_shared<loadNotes>();
  notes->tab = f.tab;
  if (def.notes) {
    const tabLoad at{.tab = f.tab, .width = f.width, .height = f.height, .focus = f.focus, .sort = f.sort};
    def.notes(s, at, *notes);
  }
  f.tabs = notes->tabs.empty() ? declaredTitles(def) : notes->tabs;
  f.notes = std::move(notes);
  return def.status ? def.status(f) : std::string();
}

std::vector<shell::TreeItem> loadNow(live::wsStore& s, const tabbedDef& def, int width, int height,
                                     loadNotes* notes) {
  loadNotes scratch;
  return build(s, def, width, height, notes != nullptr ? *notes : scratch, notes != nullptr);
}

}  // namespace views
