// Keys in normal focus (offered in a fixed order; the first taker ends the
// handling), the command palette, table navigation and the mouse.

#include "internal/shell/keys.hpp"

#include <algorithm>
#include <charconv>

#include "internal/shell/app.hpp"
#include "rt/strconv.hpp"

namespace shell {

// Back and the view-switching keys are left out; they appear only in the full help.
std::vector<components::Binding> keyMap::ShortHelp() const { return {Help, Search, Palette, Quit}; }

// Two columns: the three view-switching bindings, then the other eleven. Search, Palette, Help and
// Quit appear in both the short and the full help.
std::vector<std::vector<components::Binding>> keyMap::FullHelp() const {
  return {{Switch, Next, Prev}, {Enter, Inspect, Continue, TabNext, TabPrev, Cancel, Back, Search, Palette, Help, Quit}};
}

keyMap defaultKeys() { return keyMap{}; }

namespace {

// Each byte goes through unsigned char, because std::tolower needs a value representable as
// unsigned char.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The number a key text reads as, when it is a plain decimal integer.
std::optional<int> keyNumber(const std::string& name) {
  // More than nine digits is refused before parsing, which keeps any accepted value inside int.
  // For example "12" gives 12, while "", "-1", "+3" and "1a" give nothing.
  if (name.empty() || name.size() > 9) return std::nullopt;
  int n = 0;
  auto [p, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
  // from_chars must consume the whole text; the sign checks turn away "-0" and any explicit sign.
  if (ec != std::errc() || p != name.data() + name.size() || name[0] == '-' || name[0] == '+') return std::nullopt;
  return n;
}

}  // namespace

// The row under the cursor in the active view, or an empty row when there is none: a summary view,
// a cursor out of range, or a tree item with an empty key. Tree items give a one-field row holding
// their key. Dynamic views map the table cursor through dynVis into dynRows; other views use the
// table's selected row.
Row App::currentDetailRow() {
  if (!validView(active)) return {};
  const viewState& v = views[active];
  if (isSummary(active)) return {};
  if (isTree(active)) {
    if (v.treeCursor < 0 || v.treeCursor >= static_cast<int>(v.treeVis.size())) return {};
    // treeVis holds indexes into tree for the visible items, so the cursor indexes treeVis first.
    const TreeItem& it = v.tree[static_cast<std::size_t>(v.treeVis[static_cast<std::size_t>(v.treeCursor)])];
    if (it.Key.empty()) return {};
    return {it.Key};
  }
  const int c = v.table.Cursor();
  if (isDynamic(active)) {
    if (c < 0 || c >= static_cast<int>(v.dynVis.size())) return {};
    return v.dynRows[static_cast<std::size_t>(v.dynVis[static_cast<std::size_t>(c)])];
  }
  const Row* row = v.table.SelectedRow();
  return row ? *row : Row{};
}

// Fills in only the blanks of the binding. An empty description takes the given help text, and an
// empty key text becomes its keys joined by " / ": keys D and delete give "D / delete". A binding
// with both set keeps them.
components::Binding actionBinding(const ActionKey& key, const std::string& help) {
  components::Binding b = key;
  if (b.helpDesc.empty()) b.helpDesc = help;
  if (b.helpKey.empty()) {
    for (const auto& k : b.keys) b.helpKey += (b.helpKey.empty() ? "" : " / ") + k;
  }
  return b;
}

// Error flash naming the action, e.g. "R is for another row: restart".
tea::Cmd App::notThisRow(const std::string& key, const std::string& helpText) {
  return setFlash(key + " is for another row: " + helpText, true);
}

// Each handler below gets the key in its numbered order, and the first one that takes it returns.
// Moving a block therefore changes who wins a shared key; a row action bound to "j" beats table
// navigation because actions come first.
tea::Cmd App::updateNormal(const tea::KeyMsg& key) {
  if (!validView(active)) return nullptr;
  const std::string name = key.String();
  const Resource& r = resources[active];

  // 1. Sort hot keys ("P" never).
  if (name != "P") {
    if (auto [cmd, taken] = capitalSort(key); taken) return cmd;
  }
  // 2-5. Quit, palette, help, next and previous view.
  if (components::Matches(key, keys.Quit)) {
    quitting = true;
    return tea::QuitCmd();
  }
  if (components::Matches(key, keys.Palette)) {
    focus = focusPalette;
    palette.Reset();
    return palette.Focus();
  }
  if (components::Matches(key, keys.Help)) {
    openHelp();
    return nullptr;
  }
  const int n = static_cast<int>(views.size());
  // Wraps around: with three views, next from 2 goes to 0 and prev from 0 goes to 2; adding n
  // keeps the left side of % non-negative.
  if (components::Matches(key, keys.Next)) return switchTo((active + 1) % n);
  if (components::Matches(key, keys.Prev)) return switchTo((active + n - 1) % n);
  // 6. Sort column steps.
  if ((name == "<" || name == ">") && sortColumns(active).size() > 1) return changeSort(name);
  // 7-9. Pins and the internal-name toggle.
  if (name == "p" && r.OnPin) {
    const Row row = currentDetailRow();
    // Reloads only when OnPin reports a change; a press with no row is still taken and does
    // nothing.
    if (!row.empty() && r.OnPin(row)) return loadCmd(active, true);
    return nullptr;
  }
  if (name == "_" && toggleInternal) {
    toggleInternal();
    return loadCmd(active, true);
  }
  // P clears pins only while the pin label is non-empty; otherwise it falls through to a row
  // action bound to P.
  if (name == "P" && clearPins && pinLabel && !pinLabelText().empty()) {
    clearPins();
    return loadCmd(active, true);
  }
  // 10. Row views.
  for (const RowView& rv : r.Views) {
    if (components::Matches(key, rv.binding())) return openRowView(rv);
  }
  // 11. Row actions: the form is asked for also without a row.
  for (const RowAction& a : r.Actions) {
    // The first matching action takes the key even when it opens nothing, so later handlers never
    // see it.
    const components::Binding b = a.binding();
    if (!components::Matches(key, b)) continue;
    const Row row = currentDetailRow();
    std::shared_ptr<tui::ActionForm> form = a.Form ? a.Form(row) : nullptr;
    if (form) {
      openActionForm(std::move(form));
      return nullptr;
    }
    // A real row with no form means the action does not apply to it, which shows as a flash; with
    // no row nothing is shown.
    if (!row.empty()) return notThisRow(b.helpKey, b.helpDesc);
    return nullptr;
  }
  // 12. Detail edit.
  if (r.DetailEdit && (name == "o" || name == "a")) {
    const Row row = currentDetailRow();
    if (!row.empty()) {
      // "a" passes true as the third argument; the editor opens only when the callback returns
      // one.
      if (auto ed = r.DetailEdit("", row, name == "a")) openPresetEditor(std::move(ed));
    }
    return nullptr;
  }
  // 13. Enter: the view's own toggle, else the detail.
  if (components::Matches(key, keys.Enter)) {
    if (r.OnToggleRow) {
      const Row row = currentDetailRow();
      // With no toggle, no row, or a toggle that reports no change, enter goes on to the detail.
      if (!row.empty() && r.OnToggleRow(row)) return loadCmd(active, true);
    }
    return openDetail();
  }
  // 14-18. Inspect, continue, inner tabs, cancel, into the form.
  if (components::Matches(key, keys.Inspect)) return inspectRow();
  if (components::Matches(key, keys.Continue) && r.OnContinue) {
    r.OnContinue();
    return nullptr;
  }
  if (components::Matches(key, keys.TabNext) && r.OnCycleTab) {
    r.OnCycleTab(1);
    return nullptr;
  }
  if (components::Matches(key, keys.TabPrev) && r.OnCycleTab) {
    r.OnCycleTab(-1);
    return nullptr;
  }
  if (components::Matches(key, keys.Cancel) && r.OnCancel) {
    r.OnCancel();
    return nullptr;
  }
  // Plain tab moves focus into the view's form, and only when the view has one.
  if (name == "tab" && r.Form) {
    focus = focusForm;
    return nullptr;
  }
  // 19. The filter (not on text views).
  if (components::Matches(key, keys.Search)) {
    if (isSummary(active)) return nullptr;
    focus = focusFilter;
    // The input starts from the committed query, with the cursor at its end.
    search.input.SetValue(search.query);
    search.input.CursorEnd();
    tea::Cmd blink = search.input.Focus();
    resizeTables();
    return blink;
  }
  // 20. A view by its number.
  if (auto num = keyNumber(name); num && *num >= 1 && *num <= n) return switchTo(*num - 1);
  // 21. Navigation.
  if (isTree(active)) {
    treeNavKey(key);
    return nullptr;
  }
  viewState& v = views[active];
  // Summary views hand the key to their viewport. Otherwise shift+up/down move half a page,
  // dynamic views may page columns, and the table gets what remains.
  if (isSummary(active)) return v.viewport.Update(key);
  if (auto [cmd, handled] = resultNavKeyExtras(key); handled) return cmd;
  if (isDynamic(active) && columnPage(key)) return nullptr;
  return v.table.Update(key);
}

std::pair<tea::Cmd, bool> App::resultNavKeyExtras(const tea::KeyMsg& key) {
  if (!validView(active)) return {nullptr, false};
  const std::string name = key.String();
  if (name != "shift+up" && name != "shift+down") return {nullptr, false};
  components::Table& t = views[active].table;
  // Half the visible height, at least 1: a 9-line viewport moves 4 rows, a 1-line one moves 1.
  const int step = std::max(1, t.ViewportHeight() / 2);
  if (name == "shift+up") {
    t.MoveUp(step);
  } else {
    t.MoveDown(step);
  }
  return {nullptr, true};
}

std::pair<tea::Cmd, bool> App::resultNavKey(const tea::KeyMsg& key) {
  // Adds the plain table movement keys to the extras. Any other key is reported as not handled, so
  // the caller can go on with it.
  if (auto r = resultNavKeyExtras(key); r.second) return r;
  const std::string name = key.String();
  static constexpr std::string_view kTableKeys[] = {"up", "down", "home", "end", "pgup", "pgdown"};
  if (validView(active) && std::find(std::begin(kTableKeys), std::end(kTableKeys), name) != std::end(kTableKeys)) {
    return {views[active].table.Update(key), true};
  }
  return {nullptr, false};
}

tea::Cmd App::updatePalette(const tea::KeyMsg& key) {
  const std::string name = key.String();
  if (name == "enter") {
    focus = focusNormal;
    palette.Blur();
    // Focus returns to normal and the palette is blurred before the trimmed command runs.
    return runPaletteCommand(std::string(rt::TrimSpace(palette.Value())));
  }
  if (name == "esc") {
    focus = focusNormal;
    palette.Blur();
    return nullptr;
  }
  return palette.Update(key);
}

tea::Cmd App::runPaletteCommand(const std::string& text) {
  // Commands and view names match without case; a context or theme name
  // keeps the case it was typed in.
  const std::string cmd = lower(text);
  if (cmd.empty()) return nullptr;
  if (cmd == "c" || cmd == "cluster") return openDialog(dialogCluster);
  if (cmd == "t" || cmd == "tenant") return openDialog(dialogTenant);
  if (cmd == "q" || cmd == "quit") {
    quitting = true;
    return tea::QuitCmd();
  }
  if (cmd == "ctx" || cmd == "context") return openDialog(dialogContext);
  if (cmd == "theme") return openDialog(dialogTheme);
  // The argument is cut from the typed text, not the lowercased copy, so "ctx Prod" requests
  // "Prod". 6, 4 and 8 are the lengths of "theme ", "ctx " and "context ".
  if (cmd.starts_with("theme ")) return requestTheme(std::string(rt::TrimSpace(text.substr(6))));
  if (cmd.starts_with("ctx ")) return requestContext(std::string(rt::TrimSpace(text.substr(4))));
  if (cmd.starts_with("context ")) return requestContext(std::string(rt::TrimSpace(text.substr(8))));
  // Views are tried in order, and a key equal to the text or a name starting with it both match.
  // "to" therefore picks Topics before a later view whose key is "to".
  for (int i = 0; i < static_cast<int>(resources.size()); ++i) {
    if (lower(resources[i].Key) == cmd || lower(resources[i].Name).starts_with(cmd)) return switchTo(i);
  }
  return nullptr;
}

// Scrolls whatever has focus by delta lines, negative meaning up; other focus kinds ignore the
// wheel.
void App::wheel(int delta) {
  if (!validView(active)) return;
  const int steps = std::abs(delta);
  const int dir = delta < 0 ? -1 : 1;
  viewState& v = views[active];
  switch (focus) {
    case focusNormal:
    case focusForm:
      if (isTree(active)) {
        const int lines = treeHeight();
        // Trees move one line per step and stop early once treeMove reports it could not move.
        for (int i = 0; i < steps && treeMove(active, dir, lines); ++i) {
        }
      } else if (isSummary(active)) {
        v.viewport.ScrollDown(delta);
      } else {
        v.table.MoveDown(delta);
      }
      return;
    case focusDetail:
      if (detail.tabbed && detail.activeTab >= 0 && detail.activeTab < static_cast<int>(detail.tables.size())) {
        detail.tables[static_cast<std::size_t>(detail.activeTab)].MoveDown(delta);
      } else {
        detail.viewport.ScrollDown(delta);
      }
      return;
    case focusGraph:
      // Any wheel movement on the graph turns off following.
      graphOffY += delta;
      graphFollow = false;
      return;
    default: return;
  }
}

}  // namespace shell
