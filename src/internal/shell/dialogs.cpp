// The chooser dialogs (cluster, tenant, theme, context) and what choosing
// does: a cluster or tenant switch inside the running application, or a
// context or theme request that ends the run for Run or its caller.

#include "internal/shell/app.hpp"
#include "internal/tui/dialog_fit.hpp"
#include "internal/tui/styles.hpp"
#include "internal/tui/theme.hpp"
#include "rt/strconv.hpp"
#include "style/layout.hpp"
#include "style/width.hpp"

namespace shell {

std::string App::dialogView() {
  // Builds a loading note, a wrapped error, an empty note, or the title, a window of options and
  // the key hint, and centers the boxed lines in the inner area.
  const int w = innerWidth();
  const int h = innerHeight();
  const int textW = tui::dialogTextWidth(w);
  std::vector<std::string> lines;
  bool padded = true;
  if (dialog.loading) {
    lines.emplace_back("loading…");
  } else if (dialog.err) {
    tui::appendWrapped(lines, tui::errorStyle.Padding(0), dialog.err->Text(), textW);
  } else if (dialog.options.empty()) {
    lines.emplace_back("(none available)");
  } else {
    std::vector<std::string> head;
    tui::appendWrapped(head, tui::titleStyle, dialog.title, textW);
    std::vector<std::string> hint;
    tui::appendWrapped(hint, tui::mutedStyle, "↑/↓ move · enter select · esc cancel", textW);
    const int n = static_cast<int>(dialog.options.size());
    // fitDialog gets the fixed title and hint line counts, two optional blanks and the option
    // count, and answers with how many options fit in the height and whether the box keeps its
    // padding.
    const tui::DialogFit fit =
        tui::fitDialog({.fixed = static_cast<int>(head.size() + hint.size()), .blanks = 2, .rows = n}, h);
    padded = fit.padded;
    // A window of options around the cursor.
    const int rows = std::max(fit.window, 1);
    // The cursor is clamped into 0..n-1 before windowTop picks the first shown option, so the
    // window is placed around an existing option.
    const int first = tui::windowTop(0, std::clamp(dialog.cursor, 0, n - 1), rows, n);
    // Labels are padded by display cells, so wide characters line up too.
    int longest = 0;
    for (const auto& o : dialog.options) longest = std::max(longest, style::StringWidth(o.Label));
    // Index 0 marks the blank before the key hint and index 1 the blank after the title; each is
    // kept only when the fit leaves room.
    const auto keep = tui::keptBlanks(fit, {1, 1});  // before the key hint, after the title
    lines = std::move(head);
    if (keep[1]) lines.emplace_back();
    for (int i = first; i < std::min(n, first + rows); ++i) {
      std::string label = dialog.options[i].Label;
      if (dialog.kind == dialogTheme) {
        // Only theme options get this padding and a swatch built from the theme's name; the other
        // dialogs show labels as they are.
        label.append(static_cast<std::size_t>(longest - style::StringWidth(label)), ' ');
        label += "  " + tui::themeSwatch(dialog.options[i].Label);
      }
      // The cursor row gets a styled bar and the others two spaces, so every label starts in the
      // same column.
      lines.push_back(i == dialog.cursor ? tui::selectStyle.Render("▌ ") + label : "  " + label);
    }
    if (keep[0]) lines.emplace_back();
    lines.insert(lines.end(), hint.begin(), hint.end());
  }
  return style::Place(w, h, style::Position::Center, style::Position::Center, tui::dialogBox(lines, w, padded));
}

std::string App::multiPopupView() {
  if (popup == nullptr) return "";
  std::string label = popup->Label;
  // tolower works byte by byte, so only single-byte letters change in the heading's label.
  std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return std::tolower(c); });
  const int w = innerWidth();
  const int h = innerHeight();
  return style::Place(w, h, style::Position::Center, style::Position::Center, popup->popupBox("Select " + label, w, h));
}

tea::Cmd App::openDialog(dialogKind kind) {
  // Theme and context dialogs fill at once with the cursor on the current value; cluster and
  // tenant dialogs open in loading state and return a command whose dialogLoadedMsg fills them
  // later.
  switch (kind) {
    case dialogTheme: {
      dialog = {.kind = dialogTheme, .title = "Select theme"};
      for (const auto& name : tui::ThemeNames()) dialog.options.push_back({name, name});
      for (int i = 0; i < static_cast<int>(dialog.options.size()); ++i) {
        // The loop does not stop at a match, so the last matching option gets the cursor; with no
        // match the cursor keeps its default.
        if (dialog.options[static_cast<std::size_t>(i)].Value == tui::CurrentTheme.Name) dialog.cursor = i;
      }
      focus = focusDialog;
      return nullptr;
    }
    case dialogContext: {
      // Without a contexts source, or with no options, no dialog opens and focus stays where it
      // was.
      if (!contexts) return nullptr;
      Contexts cs = contexts();
      if (cs.Options.empty()) return nullptr;
      dialog = {.kind = dialogContext, .title = "Select context", .options = std::move(cs.Options)};
      for (int i = 0; i < static_cast<int>(dialog.options.size()); ++i) {
        if (dialog.options[static_cast<std::size_t>(i)].Value == cs.Current) dialog.cursor = i;
      }
      focus = focusDialog;
      return nullptr;
    }
    case dialogCluster:
    case dialogTenant: {
      if (!switcher) return nullptr;
      const bool cluster = kind == dialogCluster;
      dialog = {.kind = kind, .title = cluster ? "Select cluster" : "Select tenant", .loading = true};
      focus = focusDialog;
      if (cluster) {
        // The tenant current when the dialog opens is captured by value, and the clusters listed
        // are that tenant's.
        return [sw = switcher, tenant = meta.TenantID]() -> tea::Msg {
          dialogLoadedMsg m{.kind = dialogCluster};
          if (auto got = sw->Clusters(tenant)) {
            m.options = std::move(*got);
          } else {
            m.err = got.error();
          }
          return m;
        };
      }
      return [sw = switcher]() -> tea::Msg {
        dialogLoadedMsg m{.kind = dialogTenant};
        if (auto got = sw->Tenants()) {
          // Tenant names serve as both label and value.
          for (auto& name : *got) m.options.push_back({name, name});
        } else {
          m.err = got.error();
        }
        return m;
      };
    }
    case dialogNone: break;
  }
  return nullptr;
}

void App::dialogLoaded(const dialogLoadedMsg& m) {
  // A dialog closed or replaced meanwhile has another kind.
  if (m.kind != dialog.kind || m.kind == dialogNone) return;
  dialog.loading = false;
  dialog.err = m.err;
  dialog.options = m.options;
  // Each load puts the cursor back on the first option.
  dialog.cursor = 0;
}

tea::Cmd App::updateDialog(const tea::KeyMsg& key) {
  const std::string name = key.String();
  if (components::Matches(key, keys.Quit)) {
    quitting = true;
    return tea::QuitCmd();
  }
  if (components::Matches(key, keys.Back)) {
    focus = focusNormal;
    // Resetting the dialog makes its kind dialogNone, so a load still running for it is ignored by
    // dialogLoaded.
    dialog = {};
    return nullptr;
  }
  if (name == "enter") return selectDialog();
  if (name == "up" || name == "k") {
    dialog.cursor = std::max(0, dialog.cursor - 1);
  } else if (name == "down" || name == "j") {
    // The outer max keeps the cursor at 0 with no options, where the min alone would give -1.
    dialog.cursor = std::max(0, std::min(dialog.cursor + 1, static_cast<int>(dialog.options.size()) - 1));
  }
  return nullptr;
}

tea::Cmd App::selectDialog() {
  if (dialog.loading || dialog.options.empty()) return nullptr;
  // The clamp keeps a cursor outside the list from indexing past its ends.
  const int at = std::clamp(dialog.cursor, 0, static_cast<int>(dialog.options.size()) - 1);
  const std::string value = dialog.options[static_cast<std::size_t>(at)].Value;
  switch (dialog.kind) {
    // A cluster choice switches at once within the current tenant.
    case dialogCluster: return applySwitch(meta.TenantID, value);
    case dialogTenant:
      // The dialog stays open, loading, until the tenant's clusters arrive.
      dialog.loading = true;
      if (!switcher) return nullptr;
      // The answer comes back as switchClustersMsg, which switchClusters uses to pick a cluster
      // and apply the switch.
      return [sw = switcher, value]() -> tea::Msg {
        switchClustersMsg m{.tenant = value};
        if (auto got = sw->Clusters(value)) {
          m.options = std::move(*got);
        } else {
          m.err = got.error();
        }
        return m;
      };
    case dialogTheme:
      dialog = {};
      focus = focusNormal;
      return requestTheme(value);
    case dialogContext:
      dialog = {};
      focus = focusNormal;
      return requestContext(value);
    case dialogNone: break;
  }
  return nullptr;
}

tea::Cmd App::switchClusters(const switchClustersMsg& m) {
  // Applied whenever it arrives: leaving the tenant dialog does not cancel
  // the switch it started.
  if (m.err) {
    dialog.loading = false;
    dialog.err = m.err;
    return nullptr;
  }
  // The first listed cluster is taken unless the current ClusterID is also offered for the new
  // tenant, in which case it is kept; with no clusters the cluster is "".
  std::string cluster = m.options.empty() ? "" : m.options.front().Value;
  for (const auto& o : m.options) {
    if (o.Value == meta.ClusterID) cluster = o.Value;
  }
  return applySwitch(m.tenant, cluster);
}

tea::Cmd App::applySwitch(const std::string& tenant, const std::string& cluster) {
  // Bumping epoch makes detail fetches and any earlier bind still running be dropped when they
  // land, since each compares the epoch it carries.
  ++epoch;
  meta.TenantID = tenant;
  meta.ClusterID = cluster;
  // A tenant's cluster list may arrive after its dialog was left and
  // something else opened: whatever has the keys is closed properly, not
  // left behind the list (a graph gets its OnClose).
  if (graph) closeGraph();
  presetEditor.reset();
  actionForm.reset();
  detail.text.reset();
  detail.seq = 0;
  popup = nullptr;  // the new views bring forms of their own
  focus = focusNormal;
  dialog = {};
  for (auto& v : views) {
    // Every view is marked unloaded and loading, so the old lists are not shown as current while
    // the new resources bind.
    v.loaded = false;
    v.err.reset();
    v.loading = true;
  }
  // The filter is cleared and the search input loses focus, since the query belonged to the old
  // views.
  search.query.clear();
  search.input.Reset();
  search.input.Blur();
  if (!switcher) return nullptr;
  // Bind runs inside the command, and its result carries this epoch so applyBound can tell whether
  // a later switch started meanwhile.
  return [sw = switcher, ep = epoch, tenant, cluster]() -> tea::Msg {
    return resourcesBoundMsg{.epoch = ep, .tenant = tenant, .cluster = cluster, .resources = sw->Bind(tenant, cluster)};
  };
}

tea::Cmd App::applyBound(const resourcesBoundMsg& m) {
  if (m.epoch != epoch) return nullptr;  // a later switch has started
  meta.TenantID = m.tenant;
  meta.ClusterID = m.cluster;
  setResources(m.resources);
  // Bumping epoch again after the new resources are set also drops messages stamped with the epoch
  // in force during the bind.
  ++epoch;
  resizeTables();
  return loadVisible(active);
}

tea::Cmd App::requestContext(const std::string& name) {
  // An empty name, the current context, or no contexts source does nothing.
  if (name.empty() || name == meta.Context || !contexts) return nullptr;
  const Contexts cs = contexts();
  // The name must be one of the offered contexts; only then is it stored in contextRequest before
  // quitting.
  for (const auto& o : cs.Options) {
    if (o.Value == name) {
      contextRequest = name;
      quitting = true;
      return tea::QuitCmd();
    }
  }
  // An unknown context name becomes the active view's error and the run continues.
  if (validView(active)) views[active].err = rt::Errorf("no context {}; run `qv config context list`", rt::Quote(name));
  return nullptr;
}

tea::Cmd App::requestTheme(const std::string& name) {
  if (name.empty() || name == tui::CurrentTheme.Name) return nullptr;
  // ThemeByName checks the name first; an unknown theme becomes the active view's error and the
  // run continues instead of quitting.
  auto th = tui::ThemeByName(name);
  if (!th) {
    if (validView(active)) views[active].err = th.error();
    return nullptr;
  }
  themeRequest = name;
  quitting = true;
  return tea::QuitCmd();
}

}  // namespace shell
