// The parts that open from a row or from the palette, in their first, small
// form: the detail pane and text panes close again, dialogs open nowhere yet
// (switches, context and theme requests are carried out), the graph view
// shows its title, and the help overlay lists the key map. Forms, their popup
// and the preset editor route keys fully.

#include "internal/shell/app.hpp"
#include "rt/strconv.hpp"
#include "internal/tui/styles.hpp"
#include "style/layout.hpp"

namespace shell {

// Opens nothing and leaves focus unchanged.
tea::Cmd App::openDetail() { return nullptr; }

// Detail-pane keys: quit, close, or else scroll the viewport.
tea::Cmd App::updateDetail(const tea::KeyMsg& key) {
  if (components::Matches(key, keys.Quit)) {
    quitting = true;
    return tea::QuitCmd();
  }
  // esc or q closes the pane and drops its text; a live view is reloaded on the way back.
  if (components::Matches(key, keys.Back) || key.String() == "q") {
    focus = focusNormal;
    detail.text.reset();
    if (validView(active) && resources[active].Live) return loadCmd(active, true);
    return nullptr;
  }
  return detail.viewport.Update(key);
}

tea::Cmd App::inspectRow() { return nullptr; }

tea::Cmd App::openRowView(const RowView&) { return nullptr; }

tea::Cmd App::textLoaded(const textLoadedMsg&) { return nullptr; }

// Starts a tenant/cluster switch. Bumping epoch makes results started before this call stale;
// every view is then marked loading and not loaded, and the filter is cleared. Binding runs in the
// returned command, which carries the epoch it was made with.
tea::Cmd App::applySwitch(const std::string& tenant, const std::string& cluster) {
  ++epoch;
  meta.TenantID = tenant;
  meta.ClusterID = cluster;
  focus = focusNormal;
  dialog = {};
  for (auto& v : views) {
    v.loaded = false;
    v.err.reset();
    v.loading = true;
  }
  search.query.clear();
  search.input.Reset();
  search.input.Blur();
  if (!switcher) return nullptr;
  // Switcher and epoch are captured by value, so the command uses this call's epoch whenever it
  // runs.
  return [sw = switcher, ep = epoch, tenant, cluster]() -> tea::Msg {
    return resourcesBoundMsg{.epoch = ep, .tenant = tenant, .cluster = cluster, .resources = sw->Bind(tenant, cluster)};
  };
}

tea::Cmd App::applyBound(const resourcesBoundMsg& m) {
  // A result whose epoch no longer matches belongs to an older switch and is dropped.
  if (m.epoch != epoch) return nullptr;
  meta.TenantID = m.tenant;
  meta.ClusterID = m.cluster;
  setResources(m.resources);
  // Bumped again after the resources are set, so any message still carrying the earlier epoch no
  // longer matches.
  ++epoch;
  resizeTables();
  return loadVisible(active);
}

// Empty or current names, or no context source, are ignored. A name among the options sets
// contextRequest and quits; an unknown one becomes an error on the active view.
tea::Cmd App::requestContext(const std::string& name) {
  if (name.empty() || name == meta.Context || !contexts) return nullptr;
  const Contexts cs = contexts();
  for (const auto& o : cs.Options) {
    if (o.Value == name) {
      contextRequest = name;
      quitting = true;
      return tea::QuitCmd();
    }
  }
  if (validView(active)) views[active].err = rt::Errorf("no context {}; run `qv config context list`", rt::Quote(name));
  return nullptr;
}

tea::Cmd App::requestTheme(const std::string& name) {
  // The same rule as for contexts: a theme name that ThemeByName rejects shows its error on the
  // active view, and a valid one sets themeRequest and quits.
  if (name.empty() || name == tui::CurrentTheme.Name) return nullptr;
  auto th = tui::ThemeByName(name);
  if (!th) {
    if (validView(active)) views[active].err = th.error();
    return nullptr;
  }
  themeRequest = name;
  quitting = true;
  return tea::QuitCmd();
}

tea::Cmd App::openDialog(dialogKind) { return nullptr; }

// Only quit and back do anything in a dialog; every other key is swallowed.
tea::Cmd App::updateDialog(const tea::KeyMsg& key) {
  if (components::Matches(key, keys.Quit)) {
    quitting = true;
    return tea::QuitCmd();
  }
  if (components::Matches(key, keys.Back)) {
    focus = focusNormal;
    dialog = {};
  }
  return nullptr;
}

// Quit and view switching come first. A multi-select field opens its popup on enter or space, and
// sort hot keys apply except while a text field is active, so capitals can be typed there. Table
// keys go next, and the form itself decides the rest.
tea::Cmd App::updateForm(const tea::KeyMsg& key) {
  if (components::Matches(key, keys.Quit)) {
    quitting = true;
    return tea::QuitCmd();
  }
  // Focus falls back to normal if the view has no form.
  if (!validView(active) || !resources[active].Form) {
    focus = focusNormal;
    return nullptr;
  }
  const int n = static_cast<int>(views.size());
  if (components::Matches(key, keys.Next)) return switchTo((active + 1) % n);
  if (components::Matches(key, keys.Prev)) return switchTo((active + n - 1) % n);
  tui::Form& form = *resources[active].Form;
  tui::Field* field = form.ActiveField();
  const std::string name = key.String();
  if (field && field->Kind == tui::FieldKind::FieldMultiSelect && (name == "enter" || tea::IsSpace(key))) {
    field->openPopup();
    popup = field;
    focus = focusMultiSelect;
    return nullptr;
  }
  if (!field || field->Kind != tui::FieldKind::FieldText) {
    if (auto [cmd, taken] = capitalSort(key); taken) return cmd;
  }
  if (auto [cmd, handled] = resultNavKey(key); handled) return cmd;
  const tui::FormResult res = form.update(key, keys.Back.keys);
  if (res.leave) {
    focus = focusNormal;
    return nullptr;
  }
  if (res.submit) {
    if (form.OnSubmit) form.OnSubmit(form.values());
    // A submit passes the form values to OnSubmit when one is set, and reloads the view either
    // way.
    return loadCmd(active, true);
  }
  return nullptr;
}

// When editMulti reports the edit done, focus returns to the form. The form is then submitted and
// reloaded as a submit from the form would be.
tea::Cmd App::updateMultiPopup(const tea::KeyMsg& key) {
  if (components::Matches(key, keys.Quit)) {
    quitting = true;
    return tea::QuitCmd();
  }
  if (popup == nullptr) {
    focus = focusForm;
    return nullptr;
  }
  if (popup->editMulti(key)) {
    popup = nullptr;
    focus = focusForm;
    if (validView(active) && resources[active].Form) {
      tui::Form& form = *resources[active].Form;
      if (form.OnSubmit) form.OnSubmit(form.values());
    }
    return loadCmd(active, true);
  }
  return nullptr;
}

tea::Cmd App::updatePresetEditor(const tea::KeyMsg& key) {
  // Only ctrl+c, checked by key type, is handled here; every other key, esc included, goes to the
  // editor.
  if (key.type == tea::KeyType::CtrlC) {
    quitting = true;
    return tea::QuitCmd();
  }
  // The editor is dropped when missing or when its update returns true, and focus then returns to
  // the detail pane.
  if (!presetEditor || presetEditor->update(key)) {
    presetEditor.reset();
    focus = focusDetail;
  }
  return nullptr;
}

// Returns whether the key was taken. esc and q call OnClose when set, drop the graph and its row,
// and return to normal focus.
bool App::updateGraph(const tea::KeyMsg& key) {
  const std::string name = key.String();
  if (name == "esc" || name == "q") {
    if (graph && graph->OnClose) graph->OnClose();
    graph.reset();
    graphRow.clear();
    focus = focusNormal;
    return true;
  }
  return false;
}

std::string App::graphView() {
  if (!graph || graph->Nodes.empty()) return tui::bodyStyle.Render("(no graph)");
  return tui::bodyStyle.Render(graph->Title);
}

void App::refreshGraph() {}

// The four closing keys restore helpReturn; any other key leaves the overlay open.
tea::Cmd App::updateHelp(const tea::KeyMsg& key) {
  const std::string name = key.String();
  if (components::Matches(key, keys.Quit)) {
    quitting = true;
    return tea::QuitCmd();
  }
  if (name == "?" || name == "q" || name == "esc" || name == "enter") focus = helpReturn;
  return nullptr;
}

// Works on a copy of the footer help with ShowAll on, so the footer keeps its short form.
std::string App::helpView() {
  components::Help full = help;
  full.ShowAll = true;
  return tui::dialogStyle.Padding(0, 2, 0, 2).Render(full.View(keys) + "\n\n" +
                                                     tui::mutedStyle.Render("? or esc to close"));
}

}  // namespace shell
