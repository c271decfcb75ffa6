/*
 * Runs the shell's interactive model. App keeps one viewState per Resource and picks each view's
 * loader (body text, summary, tree, dynamic columns or fetched rows); Update routes keys by the
 * current focus, turns ticks and refresh signals into reloads, and writes load results back into
 * views. Each load carries the epoch and a sequence number so that stale or superseded results are
 * dropped, and a reload asked for while one is in flight is merged into a single follow-up. Run
 * builds App and its program in a loop, restarting after a theme change and returning a requested
 * context.
 */
#include "internal/shell/app.hpp"

#include <algorithm>
#include <cstdlib>

#include "internal/shell/rows.hpp"
#include "internal/tui/styles.hpp"
#include "rt/strconv.hpp"
#include "style/color.hpp"

namespace shell {

App::App(std::vector<Resource> list, std::shared_ptr<Switcher> sw, Meta m)
    : meta(std::move(m)), switcher(std::move(sw)), help(tui::newHelp()), keys(defaultKeys()) {
  palette.Prompt = ":";
  palette.Placeholder = "view name, or ctx / cluster / tenant / theme / quit";
  search.input.Prompt = "/";
  search.input.Placeholder = "filter";
  detail.viewport = components::Viewport(0, 0);
  setResources(std::move(list));
}

void App::setResources(std::vector<Resource> list) {
  // Built apart and installed together, so resources and views always have the same length; active
  // falls back to 0 when it no longer names a view.
  std::vector<viewState> fresh(list.size());
  const auto styles = tui::tableStyles();
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto& v = fresh[i];
    v.table.SetColumns(tableColumns(list[i].Columns));
    v.table.Focus();
    v.table.SetStyles(styles);
  }
  resources = std::move(list);
  views = std::move(fresh);
  if (!validView(active)) active = 0;
  for (int i = 0; i < static_cast<int>(views.size()); ++i) pushSort(i);
}

void App::setActiveFocus(int i) {
  // A view with a Form takes form focus and runs its OnFocus hook; any other view, or an index out
  // of range, returns to normal focus.
  if (validView(i) && resources[i].Form) {
    focus = focusForm;
    if (resources[i].Form->OnFocus) resources[i].Form->OnFocus();
  } else {
    focus = focusNormal;
  }
}

tea::Cmd App::Init() {
  // Only the active view loads at start. With a refresh queue, reloads come from refresh signals
  // and live ticks; without one, from the periodic poll tick.
  tea::Cmd first = validView(active) ? loadVisible(active) : nullptr;
  if (refresh) return tea::Batch({first, listenRefresh(), wsTickCmd()});
  return tea::Batch({first, tickCmd()});
}

tea::Cmd App::loadVisible(int i) {
  if (!validView(i)) return nullptr;
  views[i].loading = true;
  views[i].err.reset();
  return loadCmd(i, false);
}

tea::Cmd App::loadCmd(int i, bool silent) {
  if (!validView(i)) return nullptr;
  viewState& v = views[i];
  // While a load is running, requests only mark the view dirty. The follow-up is silent only if
  // every merged request was: a silent tick then a user reload leaves dirtySilent false, so errors
  // of the follow-up are shown.
  if (v.inFlight != 0) {
    // Coalesced: the load in flight starts one more when it ends, built
    // from what is current then.
    if (!v.dirty) v.dirtySilent = true;
    v.dirty = true;
    v.dirtySilent = v.dirtySilent && silent;
    return nullptr;
  }
  const Resource& r = resources[i];
  // With no loader no command is made, and inFlight stays 0.
  if (!r.Body && !r.Summary && !r.Tree && !r.Dynamic && !r.Fetch) return nullptr;
  // Epoch and sequence are taken now, because the command runs later, possibly after the epoch or
  // the view list has changed.
  const std::int64_t ep = epoch;
  const std::int64_t seq = ++loadSeq;
  v.inFlight = seq;
  // The first loader present wins, in the order Body, Summary, Tree, Dynamic, Fetch; isSummary,
  // isTree and isDynamic follow the same order.
  if (r.Body) {
    // The width is the one current when the load is requested, not when it runs.
    return [fn = r.Body, w = innerWidth(), ep, seq, i, silent]() -> tea::Msg {
      summaryLoadedMsg m{.epoch = ep, .index = i, .seq = seq, .silent = silent};
      if (auto res = fn(w)) {
        m.content = std::move(*res);
      } else {
        m.err = res.error();
      }
      return m;
    };
  }
  if (r.Summary) {
    return [fn = r.Summary, ep, seq, i, silent]() -> tea::Msg {
      summaryLoadedMsg m{.epoch = ep, .index = i, .seq = seq, .silent = silent};
      if (auto res = fn()) {
        m.items = std::move(*res);
      } else {
        m.err = res.error();
      }
      return m;
    };
  }
  if (r.Tree) {
    pushSort(i);
    return [fn = r.Tree, w = innerWidth(), h = innerHeight(), ep, seq, i, silent]() -> tea::Msg {
      treeLoadedMsg m{.epoch = ep, .index = i, .seq = seq, .silent = silent};
      if (auto res = fn(w, h)) {
        m.items = std::move(*res);
      } else {
        m.err = res.error();
      }
      return m;
    };
  }
  if (r.Dynamic) {
    pushSort(i);
    return [fn = r.Dynamic, ep, seq, i, silent]() -> tea::Msg {
      dynamicLoadedMsg m{.epoch = ep, .index = i, .seq = seq, .silent = silent};
      if (auto res = fn()) {
        m.cols = std::move(res->Columns);
        m.rows = std::move(res->Rows);
      } else {
        m.err = res.error();
      }
      return m;
    };
  }
  if (r.Fetch) {
    // Envelope and columns are copied into the command, so parsing uses the settings current at
    // request time.
    return [fn = r.Fetch, env = r.Envelope, cols = r.Columns, ep, seq, i, silent]() -> tea::Msg {
      dataLoadedMsg m{.epoch = ep, .index = i, .seq = seq, .silent = silent};
      auto body = fn();
      if (!body) {
        m.err = body.error();
        return m;
      }
      if (auto rows = parseRows(*body, env, cols)) {
        m.rows = std::move(*rows);
      } else {
        m.err = rows.error();
      }
      return m;
    };
  }
  return nullptr;
}

std::pair<bool, tea::Cmd> App::loadEnded(std::int64_t ep, int i, std::int64_t seq) {
  if (!validView(i)) return {false, nullptr};
  viewState& v = views[i];
  // Only the load in flight ends here: the view list may have been replaced
  // since (its numbers never repeat), and then this result is no one's.
  if (seq == 0 || v.inFlight != seq) return {false, nullptr};
  v.inFlight = 0;
  tea::Cmd next;
  // The follow-up starts even when this result is dropped below, so a merged request is never
  // lost.
  if (v.dirty) {
    v.dirty = false;
    next = loadCmd(i, v.dirtySilent);
  }
  // A result is shown only in the same epoch and when not older than the one on screen: with
  // shownSeq 7, a result numbered 5 is dropped, though its follow-up still runs.
  if (ep != epoch || seq < v.shownSeq) return {false, next};
  v.shownSeq = seq;
  return {true, next};
}

tea::Cmd App::switchTo(int i) {
  if (!validView(i)) return nullptr;
  // The search is cleared only when moving to another view.
  if (i != active) clearSearch();
  active = i;
  setActiveFocus(i);
  viewState& v = views[i];
  // Live views reload silently on each switch; other views load only on their first visit.
  if (resources[i].Live) {
    applyFilter(i);
    return loadCmd(i, true);
  }
  if (!v.loaded && !v.loading) return loadVisible(i);
  applyFilter(i);
  return nullptr;
}

tea::Cmd App::listenRefresh() const {
  auto q = refresh;
  if (!q) return nullptr;
  return [q]() -> tea::Msg {
    const rt::Context ctx = tea::CmdContext();
    auto got = q->RecvCtx(ctx);
    // A failed receive, for example when the context ends first, produces no message and no
    // further listening.
    if (!got) return tea::None();
    if (ctx.Done()) {
      // The run ended while the signal arrived: leave it for the next run's
      // listener instead of swallowing it.
      q->TrySend(*got);
      return tea::None();
    }
    return refreshMsg{};
  };
}

tea::Cmd App::tickCmd() {
  return tea::Tick(kPollEvery, [](tea::TimePoint) -> tea::Msg { return tickMsg{}; });
}

tea::Cmd App::wsTickCmd() {
  return tea::Tick(kLiveTickEvery, [](tea::TimePoint) -> tea::Msg { return wsTickMsg{}; });
}

tea::Cmd App::setFlash(std::string text, bool error) {
  // Each flash gets a new id, and only the clear message carrying the latest id empties it, so an
  // earlier timer cannot hide a newer flash.
  ++flashID;
  flash = std::move(text);
  flashErr = error;
  const std::int64_t id = flashID;
  return tea::Tick(kFlashFor, [id](tea::TimePoint) -> tea::Msg { return flashClearMsg{id}; });
}

void App::openActionForm(std::shared_ptr<tui::ActionForm> form) {
  // The number lets actionDone tell this form's results from those of forms closed earlier.
  form->seq = ++actionSeq;
  actionForm = std::move(form);
  focus = focusActionForm;
}

tea::Cmd App::updateActionForm(const tea::KeyMsg& key) {
  if (!actionForm) {
    focus = focusNormal;
    return nullptr;
  }
  auto up = actionForm->update(key, epoch);
  if (up.close) {
    actionForm.reset();
    focus = focusNormal;
  }
  return up.cmd;
}

tea::Cmd App::actionDone(const actionDoneMsg& m) {
  if (m.epoch != epoch) return nullptr;
  // A result belongs to the form that is open only when it carries that
  // form's number; a late result of a closed form leaves a newer one alone.
  const bool own = actionForm && actionForm->seq == m.seq;
  // An error for the open form is shown inside it and the form stays open for another try; any
  // other error becomes a red flash.
  if (m.err) {
    if (own && focus == focusActionForm) {
      actionForm->busy = false;
      actionForm->notice = m.err->Text();
      return nullptr;
    }
    return setFlash(m.err->Text(), true);
  }
  // Success closes the form it belongs to, flashes the result and reloads the active view.
  if (own) {
    actionForm.reset();
    if (focus == focusActionForm) focus = focusNormal;
  }
  tea::Cmd note = setFlash(m.result, false);
  return tea::Batch({note, loadVisible(active)});
}

void App::debugf(const std::string& line) const {
  if (dbg) dbg(line);
}

// Two columns less than the terminal width, but never under 10.
int App::innerWidth() const { return std::max(10, width - 2); }

int App::innerHeight() { return std::max(1, bodyHeight() - 2); }

bool App::isSummary(int i) const { return validView(i) && (resources[i].Summary || resources[i].Body); }

bool App::isTree(int i) const { return validView(i) && !isSummary(i) && static_cast<bool>(resources[i].Tree); }

bool App::isDynamic(int i) const {
  return validView(i) && !isSummary(i) && !resources[i].Tree && static_cast<bool>(resources[i].Dynamic);
}

// Inside a frame each view's Ready is evaluated at most once and then reused; outside a frame it
// is called every time. The cache is reset when the number of views changes.
bool App::viewReady(int i) {
  if (!validView(i) || !resources[i].Ready) return true;
  if (!inFrame_) return resources[i].Ready();
  if (frame_.ready.size() != views.size()) frame_.ready.assign(views.size(), std::nullopt);
  auto& slot = frame_.ready[static_cast<std::size_t>(i)];
  if (!slot) slot = resources[i].Ready();
  return *slot;
}

// Live reloads happen only in these focuses, so the other focuses, such as dialogs, help and the
// palette, are not redrawn under the user.
bool App::liveRefreshable() const {
  return focus == focusNormal || focus == focusForm || focus == focusMultiSelect;
}

void App::openHelp() {
  // The focus held before help opens is saved so that closing help can restore it.
  helpReturn = focus;
  focus = focusHelp;
  helpTop = 0;
}

std::string App::cachedText(std::optional<std::string>& slot, const std::function<std::string()>& fn) {
  if (!fn) return "";
  if (!inFrame_) return fn();
  if (!slot) slot = fn();
  return *slot;
}

std::string App::activeStatus() {
  if (!validView(active) || !resources[active].Status) return "";
  return cachedText(frame_.status, resources[active].Status);
}

// Brackets one frame: the cache is emptied on entry and again on exit, so no value computed in one
// frame is reused in a later frame.
FrameScope::FrameScope(App& a) : app(a) {
  app.frame_ = {};
  app.inFrame_ = true;
}

FrameScope::~FrameScope() {
  app.inFrame_ = false;
  app.frame_ = {};
}

tea::Cmd App::Update(const tea::Msg& msg) {
  if (const auto* ws = tea::MsgAs<tea::WindowSizeMsg>(msg)) {
    width = ws->width;
    height = ws->height;
    resizeTables();
    return nullptr;
  }
  if (const auto* k = tea::MsgAs<tea::KeyMsg>(msg)) {
    const std::string name = k->String();
    // Keys go to the handler of the current focus; detail and graph focus also take "?" for help,
    // and graph focus handles the Quit key itself.
    switch (focus) {
      case focusPalette: return updatePalette(*k);
      case focusFilter: return updateSearch(*k);
      case focusDetail:
        if (name == "?") {
          openHelp();
          return nullptr;
        }
        return updateDetail(*k);
      case focusDialog: return updateDialog(*k);
      case focusForm: return updateForm(*k);
      case focusMultiSelect: return updateMultiPopup(*k);
      case focusPresetEditor: return updatePresetEditor(*k);
      case focusGraph:
        if (name == "?") {
          openHelp();
          return nullptr;
        }
        if (components::Matches(*k, keys.Quit)) {
          quitting = true;
          return tea::QuitCmd();
        }
        updateGraph(*k);
        return nullptr;
      case focusActionForm: return updateActionForm(*k);
      case focusHelp: return updateHelp(*k);
      case focusNormal:
      default: return updateNormal(*k);
    }
  }
  if (const auto* mm = tea::MsgAs<tea::MouseMsg>(msg)) {
    // The wheel scrolls three lines per notch; any other mouse event only hit-tests the graph, and
    // only while the graph has focus.
    if (mm->action == tea::MouseAction::Press && mm->button == tea::MouseButton::WheelUp) {
      wheel(-3);
    } else if (mm->action == tea::MouseAction::Press && mm->button == tea::MouseButton::WheelDown) {
      wheel(3);
    } else if (focus == focusGraph && graph) {
      if (const int hit = graphHit(mm->x, mm->y); hit >= 0) graphSel = hit;
    }
    return nullptr;
  }
  if (tea::MsgAs<refreshMsg>(msg)) {
    refreshGraph();
    tea::Cmd load;
    // The listener is re-armed after every signal, so refresh signals keep arriving whether or not
    // a load starts.
    if (liveRefreshable() && validView(active) && resources[active].Live) load = loadCmd(active, true);
    return tea::Batch({load, listenRefresh()});
  }
  if (tea::MsgAs<wsTickMsg>(msg)) {
    tea::Cmd load;
    if (liveRefreshable() && validView(active) && resources[active].Live) load = loadCmd(active, true);
    return tea::Batch({load, wsTickCmd()});
  }
  if (tea::MsgAs<tickMsg>(msg)) {
    // The poll tick reloads silently only in normal focus and while no visible load is running;
    // the timer is re-armed in every case.
    if (focus == focusNormal && validView(active) && !views[active].loading) {
      return tea::Batch({loadCmd(active, true), tickCmd()});
    }
    return tickCmd();
  }
  // Load results: dropped when the epoch moved on; a failed silent reload
  // leaves the view as it was.
  auto failed = [&](viewState& v, const std::optional<rt::Error>& err, bool silent) {
    if (!err) return false;
    if (!silent) {
      v.loaded = false;
      v.loading = false;
      v.err = err;
    }
    return true;
  };
  auto succeeded = [](viewState& v) {
    v.loaded = true;
    v.loading = false;
    v.err.reset();
  };
  if (const auto* m = tea::MsgAs<dataLoadedMsg>(msg)) {
    auto [show, next] = loadEnded(m->epoch, m->index, m->seq);
    if (!show) return next;
    viewState& v = views[m->index];
    if (failed(v, m->err, m->silent)) return next;
    succeeded(v);
    v.rows = m->rows;
    applyFilter(m->index);
    return next;
  }
  if (const auto* m = tea::MsgAs<treeLoadedMsg>(msg)) {
    auto [show, next] = loadEnded(m->epoch, m->index, m->seq);
    if (!show) return next;
    viewState& v = views[m->index];
    if (failed(v, m->err, m->silent)) return next;
    succeeded(v);
    v.tree = m->items;
    rebuildTreeVis(m->index);
    return next;
  }
  if (const auto* m = tea::MsgAs<summaryLoadedMsg>(msg)) {
    auto [show, next] = loadEnded(m->epoch, m->index, m->seq);
    if (!show) return next;
    viewState& v = views[m->index];
    if (failed(v, m->err, m->silent)) return next;
    succeeded(v);
    // Preformatted body text is used when present; otherwise the summary items are rendered.
    v.viewport.SetContent(!m->content.empty() ? m->content : tui::bodyStyle.Render(renderSummary(m->items)));
    return next;
  }
  if (const auto* m = tea::MsgAs<dynamicLoadedMsg>(msg)) {
    auto [show, next] = loadEnded(m->epoch, m->index, m->seq);
    if (!show) return next;
    viewState& v = views[m->index];
    if (failed(v, m->err, m->silent)) return next;
    succeeded(v);
    // The selected row's id is read before the rows are replaced and selected again after the
    // rebuild; colStart returns to 0 when the new columns cannot scroll that far.
    const std::string id = dynSelectedID(m->index);
    v.dynCols = m->cols;
    v.dynRows = m->rows;
    if (v.colStart > dynScrollMax(static_cast<int>(v.dynCols.size()))) v.colStart = 0;
    rebuildDynamic(m->index);
    dynSelect(m->index, id);
    return next;
  }
  if (const auto* m = tea::MsgAs<detailLoadedMsg>(msg)) {
    detailLoaded(*m);
    return nullptr;
  }
  if (const auto* m = tea::MsgAs<textLoadedMsg>(msg)) return textLoaded(*m);
  if (const auto* m = tea::MsgAs<dialogLoadedMsg>(msg)) {
    dialogLoaded(*m);
    return nullptr;
  }
  if (const auto* m = tea::MsgAs<switchClustersMsg>(msg)) return switchClusters(*m);
  if (const auto* m = tea::MsgAs<resourcesBoundMsg>(msg)) return applyBound(*m);
  if (const auto* m = tea::MsgAs<actionDoneMsg>(msg)) return actionDone(*m);
  if (const auto* m = tea::MsgAs<flashClearMsg>(msg)) {
    if (m->id == flashID) flash.clear();
    return nullptr;
  }
  return nullptr;
}

// Run options.
RunOption WithRefresh(std::shared_ptr<RefreshQueue> refresh) {
  // Each option stores a callback on App; Run applies them to every new App before its program
  // starts.
  return [refresh](App& a) { a.refresh = refresh; };
}
RunOption WithLoadStatus(std::function<std::string()> loadStatus) {
  return [loadStatus](App& a) { a.loadStatus = loadStatus; };
}
RunOption WithConnection(std::function<std::string()> conn) {
  return [conn](App& a) { a.conn = conn; };
}
RunOption WithThemeChange(std::function<void(const tui::Theme&)> onThemeChange) {
  return [onThemeChange](App& a) { a.onThemeChange = onThemeChange; };
}
RunOption WithContexts(std::function<Contexts()> contexts) {
  return [contexts](App& a) { a.contexts = contexts; };
}
RunOption WithPins(std::function<std::string()> pinLabel, std::function<void()> clearPins) {
  return [pinLabel, clearPins](App& a) {
    a.pinLabel = pinLabel;
    a.clearPins = clearPins;
  };
}
RunOption WithInternal(std::function<void()> toggleInternal, std::function<std::string()> internalLabel) {
  return [toggleInternal, internalLabel](App& a) {
    a.toggleInternal = toggleInternal;
    a.internalLabel = internalLabel;
  };
}
RunOption WithDebug(std::function<void(const std::string&)> dbg) {
  return [dbg](App& a) { a.dbg = dbg; };
}

namespace {

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

rt::Result<std::string> Run(std::vector<Resource> resources, std::shared_ptr<Switcher> switcher,
                            std::vector<RunOption> options, std::string context, std::string cluster,
                            std::string tenant, std::string user) {
  // The style sheet is built for what the terminal can show.
  const char* noColor = std::getenv("NO_COLOR");
  // NO_COLOR counts only when set to a non-empty value.
  tui::SetProfile(style::DetectProfile(envOr("TERM"), envOr("COLORTERM"), noColor != nullptr && *noColor != '\0'));
  Meta meta{std::move(context), std::move(cluster), std::move(tenant), std::move(user)};
  // Each pass builds a fresh App. The loop ends on a program error, on a context request (its name
  // is returned) or when no theme was asked for (an empty string is returned).
  while (true) {
    App app(resources, switcher, meta);
    for (const auto& opt : options) {
      if (opt) opt(app);
    }
    tea::Program program(app, tea::Options{.alt_screen = true, .mouse_all_motion = true});
    if (auto st = program.Run(); !st) return rt::Fail(st.error());
    // A context request takes precedence over a theme request made in the same run.
    if (!app.contextRequest.empty()) return app.contextRequest;
    if (app.themeRequest.empty()) return std::string();
    // An unknown theme name fails Run instead of restarting.
    auto theme = tui::ThemeByName(app.themeRequest);
    if (!theme) return rt::Fail(theme.error());
    tui::SetTheme(*theme);
    // Called after SetTheme, so the callback sees the new theme already active.
    if (app.onThemeChange) app.onThemeChange(*theme);
    // The rebuilt application starts afresh over the same views, keeping the
    // tenant and cluster chosen last.
    resources = app.resources;
    meta.TenantID = app.meta.TenantID;
    meta.ClusterID = app.meta.ClusterID;
  }
}

}  // namespace shell
