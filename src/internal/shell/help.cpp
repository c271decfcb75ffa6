// The help overlay: the keys that work where the user is (the active view,
// with entries for the callbacks it fills in; a detail or text pane; a
// graph), rebuilt on every draw so it follows the view.

#include <fmt/format.h>

#include "internal/shell/app.hpp"
#include "internal/tui/styles.hpp"
#include "style/width.hpp"

namespace shell {

tea::Cmd App::updateHelp(const tea::KeyMsg& key) {
  if (components::Matches(key, keys.Quit)) {
    quitting = true;
    return tea::QuitCmd();
  }
  const std::string name = key.String();
  if (name == "?" || name == "q" || name == "esc" || name == "enter") focus = helpReturn;
  return nullptr;
}

std::vector<helpSection> App::helpSections() {
  std::vector<helpSection> out;
  const bool hasView = validView(active);
  if (helpReturn == focusDetail && detail.text) {
    out.push_back({detail.title,
                   {{"↑ ↓ / pgup pgdn", "scroll"},
                    {"/", "filter lines; esc clears it"},
                    {"r", "fetch again"},
                    {"esc / q", "back to the list"}}});
  } else if (helpReturn == focusDetail) {
    helpSection s{(hasView ? resources[active].Name : "") + " details",
                  {{"tab / ⇧tab", "switch table"}, {"← / →", "previous / next row"}}};
    if (hasView && resources[active].DetailEdit) s.entries.push_back({"o / a", "edit this row / all rows"});
    s.entries.push_back({"esc / q", "back to the list"});
    out.push_back(std::move(s));
  } else if (helpReturn == focusGraph) {
    out.push_back({"Graph",
                   {{"h j k l / tab", "select a node"}, {"H J K L", "pan"}, {"0", "recentre"}, {"esc / q", "back"}}});
  } else if (hasView) {
    const Resource& r = resources[active];
    helpSection s{r.Name, {}};
    auto add = [&](std::string k, std::string d) { s.entries.push_back({std::move(k), std::move(d)}); };
    const bool keyed = !r.KeyField.empty() && (r.Detail || r.DetailText || r.DetailTabs);
    if (keyed || r.RowDetail || r.RowDetailText || r.RowGraph || r.OnToggleRow) add("enter", "open the selected row");
    if (r.Form) {
      add("esc", "leave the query for the results");
      add("tab", "from the results, back to the query");
    }
    if (r.OnCycleTab) add("[ / ]", "previous / next tab");
    if (r.Dynamic) add("← / →", "scroll columns");
    if (sortColumns(active).size() > 1) {
      if (r.Form) {
        add("⇧ + marked letter", "sort by that column; again flips it (not while typing in a text field)");
      } else {
        add("⇧ + marked letter", "sort by that column; again flips it");
        add("< / >", "sort by the previous / next column");
      }
    }
    if (r.OnPin) add("p", "pin the selected row; other views narrow to it");
    if (clearPins) add("P", "clear the pin");
    if (r.Inspect) add("i", "inspect data for the selected row");
    for (const auto& a : r.Actions) add(a.Key, a.Help);
    for (const auto& v : r.Views) add(v.Key, v.Help);
    if (r.DetailEdit) add("o / a", "edit this row / all rows");
    if (r.OnContinue) add("c", "fetch the next batch");
    if (r.OnCancel) add("x", "stop the stream");
    out.push_back(std::move(s));
    if (!r.Summary && !r.Body) {
      out.push_back({"Moving",
                     {{"↑ ↓ / j k", "move"}, {"g / G", "top / bottom"}, {"pgup / pgdn", "page"},
                      {"⇧↑ / ⇧↓", "half page"}}});
    }
  }
  out.push_back({"Everywhere",
                 {{"1–9, ⇧← / ⇧→", "switch view"},
                  {":", "command: a view name, ctx, cluster, tenant, theme, quit"},
                  {"/", "filter"},
                  {"_", "hide / show internal topics and groups (this session only)"},
                  {"esc", "back"},
                  {"?", "this help"},
                  {"ctrl+c", "quit"}}});
  return out;
}

std::string App::helpView() {
  const auto sections = helpSections();
  int keyW = 0;
  for (const auto& s : sections) {
    for (const auto& e : s.entries) keyW = std::max(keyW, style::StringWidth(e.keys));
  }
  const auto& hs = tui::helpStyles;
  std::string text;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const auto& s = sections[i];
    if (s.entries.empty()) continue;
    if (i) text += '\n';
    text += tui::titleStyle.Render(s.title) + "\n";
    for (const auto& e : s.entries) {
      const int pad = keyW - style::StringWidth(e.keys);
      text += "  " + hs.ShortKey.Render(e.keys) + std::string(static_cast<std::size_t>(std::max(0, pad)), ' ') + "  " +
              hs.ShortDesc.Render(e.desc) + "\n";
    }
  }
  text += "\n" + tui::mutedStyle.Render("? or esc to close");
  return tui::dialogStyle.Render(text);
}

}  // namespace shell
