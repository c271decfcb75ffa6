// The help overlay: the keys that work where the user is (the active view,
// with entries for the callbacks it fills in; a detail or text pane; a
// graph), rebuilt on every draw so it follows the view.

#include <fmt/format.h>

#include "internal/shell/app.hpp"
#include "internal/tui/graph.hpp"
#include "internal/tui/styles.hpp"
#include "style/width.hpp"

namespace shell {

// The quit key exits from the overlay too. The closing keys hand focus back to helpReturn, where
// help was opened from. The scroll checks below still run after a close, but none of them match a
// closing key.
tea::Cmd App::updateHelp(const tea::KeyMsg& key) {
  if (components::Matches(key, keys.Quit)) {
    quitting = true;
    return tea::QuitCmd();
  }
  const std::string name = key.String();
  if (name == "?" || name == "q" || name == "esc" || name == "enter") focus = helpReturn;
  // Scrolling, for an overlay taller than the panel (helpView clamps).
  const int page = std::max(1, innerHeight() - 6);
  // Each scroll key only moves helpTop, which may go negative or past the end here. helpView
  // clamps it on the next draw, so no range check is needed in this method.
  if (name == "down" || name == "j") helpTop += 1;
  if (name == "up" || name == "k") helpTop -= 1;
  if (name == "pgdown" || name == " " || name == "f") helpTop += page;
  if (name == "pgup" || name == "b") helpTop -= page;
  if (name == "home" || name == "g") helpTop = 0;
  // Any value past the end works: helpView clamps helpTop to total minus window, which shows the
  // last full window.
  if (name == "end" || name == "G") helpTop = 1 << 20;
  return nullptr;
}

// The first section depends on helpReturn: a detail pane with text, a table detail, a graph, or
// otherwise the active view. "Everywhere" is always appended last. With no valid view and no
// detail or graph to return to, that section is all there is.
std::vector<helpSection> App::helpSections() {
  std::vector<helpSection> out;
  const bool hasView = validView(active);
  // A pane showing text gets scroll, filter and refetch keys. A detail without text gets table
  // switching and row stepping instead.
  if (helpReturn == focusDetail && detail.text) {
    out.push_back({detail.title,
                   {{"↑ ↓ / pgup pgdn", "scroll"},
                    {"/", "filter lines; esc clears it"},
                    {"r", "fetch again"},
                    {"esc / q", "back to the list"}}});
  } else if (helpReturn == focusDetail) {
    // Without a valid view the title is just " details", with an empty name in front.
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
    // Enter opens a row when the view has a key field and a keyed detail callback, or has any
    // row-level callback.
    const bool keyed = !r.KeyField.empty() && (r.Detail || r.DetailText || r.DetailTabs);
    if (keyed || r.RowDetail || r.RowDetailText || r.RowGraph || r.OnToggleRow) add("enter", "open the selected row");
    if (r.Form) {
      add("esc", "leave the query for the results");
      add("tab", "from the results, back to the query");
    }
    if (r.OnCycleTab) add("[ / ]", "previous / next tab");
    if (r.Dynamic) add("← / →", "scroll columns");
    // Sort keys are listed only when more than one column sorts. With a form, < and > are left
    // out, and the hint warns that capitals type into a text field.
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
    // Disabled bindings from actions and views are left out of the list.
    auto addBinding = [&](const components::Binding& b) {
      if (b.enabled) add(b.helpKey, b.helpDesc);
    };
    for (const auto& a : r.Actions) addBinding(a.binding());
    for (const auto& v : r.Views) addBinding(v.binding());
    if (r.DetailEdit) add("o / a", "edit this row / all rows");
    if (r.OnContinue) add("c", "fetch the next batch");
    if (r.OnCancel) add("x", "stop the stream");
    out.push_back(std::move(s));
    // Moving keys are listed only for views with neither a Summary nor a Body.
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

// Keys are padded to the widest key across all sections so the descriptions line up. For example,
// key widths of 5 and 9 give keyW 9, and the 5-wide key gets 4 blanks before the two-blank gap.
std::string App::helpView() {
  const auto sections = helpSections();
  int keyW = 0;
  for (const auto& s : sections) {
    for (const auto& e : s.entries) keyW = std::max(keyW, style::StringWidth(e.keys));
  }
  const auto& hs = tui::helpStyles;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const auto& s = sections[i];
    if (s.entries.empty()) continue;
    if (i) lines.emplace_back();
    lines.push_back(tui::titleStyle.Render(s.title));
    for (const auto& e : s.entries) {
      const int pad = keyW - style::StringWidth(e.keys);
      lines.push_back("  " + hs.ShortKey.Render(e.keys) + std::string(static_cast<std::size_t>(std::max(0, pad)), ' ') +
                      "  " + hs.ShortDesc.Render(e.desc));
    }
  }
  // The box (border and padding take 6 columns and 4 lines) stays inside the
  // panel: lines are cut to its width, and a list taller than the panel shows
  // a window that the arrow keys move, with the closing hint kept in sight.
  const int maxW = std::max(innerWidth() - 6, 10);
  // For example, innerHeight 20 gives maxLines 16 and a window of 14. A list of 30 lines then lets
  // helpTop range from 0 to 16.
  const int maxLines = std::max(innerHeight() - 4, 3);
  std::string hint = "? or esc to close";
  const int total = static_cast<int>(lines.size());
  int widest = 0;  // of all lines, so the box keeps its width while it scrolls
  for (const auto& l : lines) widest = std::max(widest, std::min(style::StringWidth(l), maxW));
  // The 2 covers the blank line and the hint row below the list. When everything fits, helpTop
  // resets so a later, longer list starts at its top.
  if (total + 2 > maxLines) {
    const int window = maxLines - 2;
    helpTop = std::clamp(helpTop, 0, total - window);
    lines = std::vector<std::string>(lines.begin() + helpTop, lines.begin() + helpTop + window);
    hint = "↑/↓ scroll · " + hint;
  } else {
    helpTop = 0;
  }
  std::string text;
  // Lines wider than the box are cut to maxW here, after the window has been taken.
  for (const auto& l : lines) text += tui::fit(l, maxW) + "\n";
  hint = tui::fit(hint, maxW);
  // The hint is padded to the widest line, so the box width does not change as the window scrolls
  // past shorter lines.
  hint += std::string(static_cast<std::size_t>(std::max(0, widest - style::StringWidth(hint))), ' ');
  text += "\n" + tui::mutedStyle.Render(hint);
  return tui::dialogStyle.Render(text);
}

}  // namespace shell
