// The screen: header (context block and view tabs), the filter bar while it
// is open, the main panel with the body of the current focus, and the footer,
// all painted on the theme's background. Nothing a view returns can make the
// frame wider or taller than the window: lines are cut and the body is held
// to the panel.

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "internal/shell/app.hpp"
#include "internal/tui/styles.hpp"
#include "style/color.hpp"
#include "style/layout.hpp"
#include "style/width.hpp"

namespace shell {

namespace {

// Twelve lines of block letters; the loading screen shows them when they fit.
constexpr std::array<std::string_view, 12> kBanner = {
    "████████ ██████  ███████ ██    ██ ██ ███████ ██   ██",
    "████████ ██████  ███████ ██    ██ ██ ███████ ██   ██",
    "   ██    ██   ██ ██      ██    ██ ██ ██      ██  ██ ",
    "   ██    ██   ██ ██      ██    ██ ██ ██      ██  ██ ",
    "   ██    ██████  █████   ██    ██ ██ ███████ █████  ",
    "   ██    ██████  █████   ██    ██ ██ ███████ █████  ",
    "   ██    ██   ██ ██       ██  ██  ██      ██ ██  ██ ",
    "   ██    ██   ██ ██       ██  ██  ██      ██ ██  ██ ",
    "   ██    ██   ██ ███████   ████   ██ ███████ ██   ██",
    "   ██    ██   ██ ███████   ████   ██ ███████ ██   ██",
    "",
    "",
};

// Concatenates `s` n times, so a count of zero or less gives an empty string; with "─" each copy
// is one cell but several bytes.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// At most `lines` lines, each cut to `w` cells (escape sequences kept); a
// word or number cut in two ends in "…", so what the cut leaves never reads
// as another value.
std::string clip(std::string_view block, int w, int lines) {
  std::string out;
  int n = 0;
  for (std::string_view line : style::SplitLines(block)) {
    // A `lines` of 0 gives an empty result. View passes 0 when the footer alone fills the window.
    if (n == lines) break;
    // The newline goes before every line but the first, so the result has no trailing line break.
    if (n++) out += '\n';
    style::AppendTruncatedMarked(out, line, w);
  }
  return out;
}

// Measured in display cells rather than bytes, because each block character takes several bytes
// but one cell.
int bannerWidth() {
  int w = 0;
  for (auto l : kBanner) w = std::max(w, style::StringWidth(l));
  return w;
}

// Pads `block` into a w×h box with the block in the middle both ways.
std::string centred(int w, int h, const std::string& block) {
  return style::Place(w, h, style::Position::Center, style::Position::Center, block);
}

// From this window size on, a status gives way to the rows under it.
constexpr int kFitWidth = 80;
constexpr int kFitHeight = 20;
// The rows a table or tree keeps under a status, besides its header.
constexpr int kRowsUnderStatus = 2;

// The first `n` lines of a block, and with `keepLast` its last line in
// place of the n-th (a tree's column header closes its status).
std::string firstLines(std::string_view block, int n, bool keepLast) {
  const auto lines = style::SplitLines(block);
  // A block that already has no more than `n` lines comes back unchanged.
  if (n >= static_cast<int>(lines.size())) return std::string(block);
  std::vector<std::string> kept;
  for (int i = 0; i < n; ++i) kept.emplace_back(lines[static_cast<std::size_t>(i)]);
  if (keepLast && n > 0) kept.back() = std::string(lines.back());
  return style::JoinLines(kept);
}

}  // namespace

std::string App::View() {
  FrameScope frame(*this);
  // The order matters: once quitting, nothing is drawn, and a width of 0 shows only a short text
  // instead of a laid-out frame.
  if (quitting) return "";
  if (width == 0) return "loading…";
  std::vector<std::string> parts{headerView()};
  if (focus == focusFilter) parts.push_back(searchView());
  parts.push_back(panel(panelTitle(), bodyView()));
  const std::string footer = footerView();
  std::string screen = style::JoinVertical(style::Position::Left, parts);
  // The footer always shows: a window too low for the rest loses body lines.
  const int room = std::max(0, height - style::Height(footer));
  // For example, a height of 24 with a 1-line footer leaves room for 23 lines of header, filter
  // and panel. The footer is clipped to the full height, so it shows even when room is 0.
  std::string cut = clip(screen, width, room) + "\n" + clip(footer, width, height);
  std::string painted = paintBackground(cut, width);
  // The views' own colours too are written the way the terminal shows them.
  if (tui::ColorProfile() != style::Profile::TrueColor) return style::ReduceSGR(painted, tui::ColorProfile());
  return painted;
}

// When the theme gives a prefix, each line starts with it and gets it again after every reset, so
// the background never drops to the terminal's own. Short lines are padded with spaces to `width`
// and closed with a reset. For example, "a\x1b[1mb\x1b[0mc" at width 6 becomes prefix, the text
// with the prefix after the reset, three spaces, and a reset.
std::string paintBackground(const std::string& text, int width) {
  const std::string prefix = tui::framePrefix();
  std::string out;
  out.reserve(text.size() + 64);
  bool first = true;
  for (std::string_view line : style::SplitLines(text)) {
    if (!first) out += '\n';
    first = false;
    if (!prefix.empty()) {
      out += prefix;
      std::size_t at = 0;
      while (at < line.size()) {
        const auto esc = line.find('\x1b', at);
        if (esc == std::string_view::npos) {
          out.append(line.substr(at));
          break;
        }
        out.append(line.substr(at, esc - at));
        // The length is held to at least 1, so an escape that style::EscapeLength cannot measure
        // still moves the scan forward and cannot loop.
        const std::size_t n = std::max<std::size_t>(1, style::EscapeLength(line.substr(esc)));
        const std::string_view seq = line.substr(esc, n);
        out.append(seq);
        // Both spellings of the full reset are matched, since either one clears the background.
        if (seq == "\x1b[0m" || seq == "\x1b[m") out += prefix;
        at = esc + n;
      }
    } else {
      out.append(line);
    }
    const int w = style::StringWidth(line);
    // Only shorter lines are padded; a line already at or over the width is left as it is.
    if (w < width) out.append(static_cast<std::size_t>(width - w), ' ');
    if (!prefix.empty()) out += "\x1b[0m";
  }
  return out;
}

int App::bodyHeight() {
  // Within a frame, the height is worked out once and then read back from frame_ on later calls.
  if (inFrame_ && frame_.bodyHeight) return *frame_.bodyHeight;
  // Header and footer lines beyond their first are taken off the window height. With no filter, 3
  // more lines go to the panel's rules. For example, height 24 with a 2-line header and a 1-line
  // footer gives 24-1-0-3 = 20. The result is never below 3.
  int h = height - (style::Height(headerView()) - 1) - (style::Height(footerView()) - 1);
  if (focus == focusFilter) {
    h -= (style::Height(searchView()) - 1) + 4;
  } else {
    h -= 3;
  }
  h = std::max(3, h);
  if (inFrame_) frame_.bodyHeight = h;
  return h;
}

std::string App::headerView() {
  // Tabs are numbered from 1. The active one is highlighted, a ready one is plain, and one not yet
  // ready is dimmed with a "○" mark.
  std::vector<std::string> tabs;
  for (int i = 0; i < static_cast<int>(resources.size()); ++i) {
    const std::string text = fmt::format("{} {}", i + 1, resources[i].Name);
    if (i == active) {
      tabs.push_back(tui::tabActiveStyle.Render(text));
    } else if (viewReady(i)) {
      tabs.push_back(tui::tabStyle.Render(text));
    } else {
      tabs.push_back(tui::tabDimStyle.Render(text + " ○"));
    }
  }
  return style::JoinVertical(style::Position::Left,
                             {contextBlock(), style::JoinHorizontal(style::Position::Top, tabs)});
}

std::string App::contextBlock() {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [label, value] : {std::pair{"Context:", &meta.Context}, std::pair{"Cluster:", &meta.ClusterID},
                                     std::pair{"Tenant:", &meta.TenantID}, std::pair{"User:", &meta.User}}) {
    // Only fields with a value get a line, so the label column is as wide as the widest label
    // shown.
    if (!value->empty()) pairs.emplace_back(label, *value);
  }
  int labelW = 0;
  for (const auto& p : pairs) labelW = std::max(labelW, style::StringWidth(p.first));
  std::vector<std::string> lines;
  int colW = 0;
  for (const auto& [label, value] : pairs) {
    std::string padded = label;
    padded.append(static_cast<std::size_t>(labelW - style::StringWidth(label)), ' ');
    lines.push_back(tui::labelStyle.Render(padded + " ") + tui::valueStyle.Render(value));
    colW = std::max(colW, style::StringWidth(lines.back()));
  }
  // Puts a label and text on line n to the right of the first column: spaces out to the widest
  // line, colW, plus 4. It adds empty lines first when there are fewer than n lines, so
  // "Internal:" alone gives an empty first line and a second line that starts with four spaces.
  auto addTo = [&](std::size_t n, const std::string& label, const std::string& text) {
    while (lines.size() < n) lines.emplace_back();
    std::string& line = lines[n - 1];
    const int w = style::StringWidth(line);
    line.append(static_cast<std::size_t>(std::max(0, colW - w) + 4), ' ');
    line += tui::labelStyle.Render(label + " ") + tui::valueStyle.Render(text);
  };
  if (const std::string pin = pinLabelText(); !pin.empty()) addTo(1, "Focus:", pin);
  if (const std::string internal = internalLabelText(); !internal.empty()) addTo(2, "Internal:", internal);
  // At least one line is kept, so the header always has a context row above the tabs, even with no
  // metadata.
  if (lines.empty()) lines.emplace_back();
  if (const std::string c = connText(); !c.empty()) {
    // The feed line is always added after the others, below both columns.
    lines.push_back(tui::labelStyle.Render("Feed: ") + tui::alertStyle.Render(c));
  }
  return style::JoinLines(lines);
}

std::string App::searchView() { return tui::searchStyle.Width(width - 2).Render(search.input.View()); }

std::string App::panelTitle() {
  // A graph's own title is used only while the graph has focus and one exists. Otherwise the title
  // falls through to the view's title below.
  if (focus == focusGraph && graph) return tui::panelTitleStyle.Render(graph->Title);
  if (focus == focusDetail) {
    std::string t = detail.title;
    if (detail.text) {
      // While the filter is being typed, it shows after "/" with a block cursor. Once set, it
      // shows in angle brackets.
      if (detail.text->editing) {
        t += " /" + detail.text->filter + "█";
      } else if (!detail.text->filter.empty()) {
        t += " <" + detail.text->filter + ">";
      }
    }
    return tui::panelTitleStyle.Render(t);
  }
  if (!validView(active)) return "";
  const Resource& r = resources[active];
  if (isSummary(active)) return tui::panelTitleStyle.Render(r.Name);
  const viewState& v = views[active];
  // A tree counts its visible items and a table counts its rows.
  const std::size_t count = isTree(active) ? v.treeVis.size() : v.table.Rows().size();
  std::string t = tui::panelTitleStyle.Render(r.Name) + " " + tui::countStyle.Render(fmt::format("[{}]", count));
  if (!search.query.empty()) t += " " + tui::titleMetaStyle.Render("<" + search.query + ">");
  if (const std::string label = sortLabel(active); !label.empty()) t += " " + tui::titleMetaStyle.Render(label);
  return t;
}

std::string App::panel(const std::string& title, const std::string& body) {
  const int w = innerWidth();
  const int h = innerHeight();
  // The title takes two more cells for the spaces around it.
  const int t = style::StringWidth(title) + 2;
  // A title at least as wide as the panel leaves fill at 0, so no dashes are drawn beside it.
  // Otherwise, for example, a width of 58 with "Overview" gives t = 10, fill = 48, and 24 dashes
  // on each side.
  const int fill = w - std::min(w, t);
  const int left = fill / 2;
  const int right = fill - left;
  const std::string top = tui::ruleStyle.Render("┌" + repeat("─", left)) + tui::ruleStyle.Render(" ") + title +
                          tui::ruleStyle.Render(" ") + tui::ruleStyle.Render(repeat("─", right) + "┐");
  // The body is cut to w×h before the panel style sizes it, so no view can make the panel grow.
  const std::string framed = tui::panelStyle.Width(w).Height(h).Render(clip(body, w, h));
  return top + "\n" + framed;
}

std::string App::fittedStatus() {
  std::string s = activeStatus();
  // Small windows, summary views and invalid views get the status whole, and the body's own clip
  // bounds it there.
  if (s.empty() || width < kFitWidth || height < kFitHeight || !validView(active) || isSummary(active)) return s;
  // The lines the status may take: the panel less the rule under it and the
  // rows (a table's header is its own line; a tree's is the status's last).
  int room = innerHeight() - 1 - kRowsUnderStatus;
  if (resources[active].Form) {
    room -= style::Height(resources[active].Form->view(focus == focusForm)) + 1;
  }
  // A table's header takes a line of its own. A tree's header is the status's last line, so it
  // takes none.
  if (!isTree(active)) --room;
  if (room < 1) return "";
  if (style::Height(s) <= room) return s;
  // The view's own shorter form is tried before cutting. For example, at 80x20 a plain table has a
  // room of 10, so StatusFit is called with 10.
  if (const auto& fit = resources[active].StatusFit) {
    s = fit(room);
    if (style::Height(s) <= room) return s;
  }
  return firstLines(s, room, isTree(active));
}

std::string App::bodyView() {
  const int w = innerWidth();
  const int h = innerHeight();
  // Overlays such as dialogs, help and detail take over the whole panel. A missing graph, action
  // form or preset editor falls through to the active view.
  switch (focus) {
    case focusGraph:
      if (graph) return graphView();
      break;
    case focusDialog: return dialogView();
    case focusMultiSelect: return multiPopupView();
    case focusActionForm:
      if (actionForm) {
        actionForm->Fit(w, h);
        return centred(w, h, actionForm->view());
      }
      break;
    case focusPresetEditor:
      if (presetEditor) {
        presetEditor->Fit(w, h);
        return centred(w, h, presetEditor->view());
      }
      break;
    case focusDetail: return detailView();
    case focusHelp: return centred(w, h, helpView());
    default: break;
  }
  if (!validView(active)) return "";
  if (!viewReady(active)) return progressView();
  if (resources[active].Form) return formBodyView();
  viewState& v = views[active];
  std::string s = fittedStatus();
  // A status never takes the whole panel: the rule and one body line stay.
  // It is cut once, inside its own padding, so the panel's edge cuts nothing
  // more off it.
  if (!s.empty()) s = clip(s, w - tui::statusStyle.GetHorizontalFrameSize(), std::max(1, h - 2));
  const std::string status = s.empty() ? "" : tui::statusStyle.Render(s);
  const int statusLines = s.empty() ? 0 : style::Height(status);
  std::string b;
  if (v.loading) {
    b = tui::bodyStyle.Render("loading…");
  } else if (v.err) {
    b = tui::errorStyle.Render("error: " + v.err->Text());
  } else if (isSummary(active)) {
    b = v.viewport.View();
  } else if (isTree(active)) {
    // The tree gets the panel less the status and its rule, and at least one line.
    b = treeView(std::max(1, h - (s.empty() ? 0 : statusLines + 1)));
  } else {
    if (!s.empty()) {
      // A table keeps at least 3 lines, so the status can push it past the panel. The body clip in
      // panel cuts any excess.
      v.table.SetHeight(std::max(3, h - statusLines - 1));
    } else {
      v.table.SetHeight(h);
    }
    b = withScrollbar(sortedTableHeader(active, v.table), v.table);
  }
  if (s.empty()) return b;
  // Stacks the status, a rule the full inner width, and then the body.
  return style::JoinVertical(style::Position::Left, {status, tui::ruleStyle.Render(repeat("─", w)), b});
}

std::string App::formBodyView() {
  const int w = innerWidth();
  viewState& v = views[active];
  // A form view stacks the form, a rule, the optional status, and then a table that takes whatever
  // height is left.
  std::vector<std::string> parts{resources[active].Form->view(focus == focusForm),
                                 tui::ruleStyle.Render(repeat("─", w))};
  if (const std::string s = fittedStatus(); !s.empty()) parts.push_back(tui::statusStyle.Render(s));
  int used = 0;
  for (const auto& p : parts) used += style::Height(p);
  if (v.loading) {
    parts.push_back(tui::bodyStyle.Render("loading…"));
  } else if (v.err) {
    parts.push_back(tui::errorStyle.Render("error: " + v.err->Text()));
  } else {
    // `used` counts every line above the table. The table still keeps 3 lines at least.
    v.table.SetHeight(std::max(3, innerHeight() - used));
    parts.push_back(withScrollbar(sortedTableHeader(active, v.table), v.table));
  }
  return style::JoinVertical(style::Position::Left, parts);
}

std::string App::detailView() {
  if (detail.loading) {
    // While loading, the step text from the progress holder is shown when there is one, and a
    // generic "loading…" otherwise.
    const std::string step = detail.text && detail.text->progress ? detail.text->progress->text() : "";
    return tui::bodyStyle.Render(step.empty() ? "loading…" : step);
  }
  if (detail.err) return tui::errorStyle.Render("error: " + detail.err->Text());
  if (detail.tabbed) return detailTabsView();
  return detail.viewport.View();
}

std::string App::detailTabsView() {
  if (detail.tables.empty()) return tui::bodyStyle.Render("(no data)");
  std::vector<std::string> parts;
  // detail.tabs must have at least as many entries as detail.tables, since it is read at the same
  // index. A blank line separates each table from the one before.
  for (std::size_t i = 0; i < detail.tables.size(); ++i) {
    if (i) parts.emplace_back();
    const auto& tab = detail.tabs[i];
    const std::string heading = fmt::format("{} [{}]", tab.Title, tab.Rows.size());
    parts.push_back(static_cast<int>(i) == detail.activeTab ? tui::tabActiveStyle.Render(heading)
                                                            : tui::tabStyle.Render(heading));
    parts.push_back(tui::tableView(detail.tables[i]));
  }
  std::string hint = "tab switch active · ↑/↓ move · esc back";
  // The edit keys are offered only when the active resource has DetailEdit set.
  if (validView(active) && resources[active].DetailEdit) hint += " · o edit row · a edit all";
  parts.push_back(tui::mutedStyle.Render(hint));
  return style::JoinVertical(style::Position::Left, parts);
}

std::pair<int, int> App::loadProgress() {
  int ready = 0, total = 0;
  for (int i = 0; i < static_cast<int>(resources.size()); ++i) {
    // Only resources with Ready set count toward the total. For example, one not ready and one
    // ready show 1/2 and 50%.
    if (!resources[i].Ready) continue;
    ++total;
    if (viewReady(i)) ++ready;
  }
  return {ready, total};
}

std::string App::progressView() {
  std::string text = loadStatusText();
  if (text.empty()) {
    const auto [ready, total] = loadProgress();
    // The percentage uses integer division, and a total of 0 gives 0 instead of dividing by zero.
    text = fmt::format("Loading live data … {}/{} views  {}%", ready, total, total == 0 ? 0 : ready * 100 / total);
  }
  std::string block = tui::progressStyle.Render(text);
  const int w = innerWidth();
  const int h = innerHeight();
  // The banner needs 4 spare cells across and 4 spare lines down. Its 12 lines need a panel at
  // least 16 high, so at 80x18 only the text shows.
  if (w >= bannerWidth() + 4 && h >= static_cast<int>(kBanner.size()) + 4) {
    std::vector<std::string> art(kBanner.begin(), kBanner.end());
    block = style::JoinVertical(style::Position::Center, {tui::bannerStyle.Render(style::JoinLines(art)), "", block});
  }
  return centred(w, h, block);
}

std::string App::footerView() {
  // Priority runs from the open palette, to a flash message (red when it is an error), to the key
  // help.
  if (focus == focusPalette) return palette.View();
  if (!flash.empty()) return flashErr ? tui::errorStyle.Render(flash) : tui::mutedStyle.Render(flash);
  return help.View(keys);
}

std::string renderSummary(const std::vector<SummaryItem>& items) {
  // Labels are padded by display cells, so wide characters line up too.
  int longest = 0;
  for (const auto& it : items) longest = std::max(longest, style::StringWidth(it.Label));
  std::vector<std::string> lines;
  lines.reserve(items.size());
  for (const auto& it : items) {
    std::string label = it.Label;
    label.append(static_cast<std::size_t>(longest - style::StringWidth(it.Label)), ' ');
    // For example, "主题", "Topic" and "é" pad to 5, 5 and 5 cells, and then three spaces lead into
    // each value.
    lines.push_back(tui::labelStyle.Render(label) + "   " + tui::valueStyle.Render(it.Value));
  }
  return style::JoinLines(lines);
}

std::string withScrollbar(const std::string& header, const components::Table& table) {
  std::string text = tui::tableView(table);
  // The table's first line is replaced by the given header, padded or cut to that line's width so
  // the columns stay aligned.
  if (!header.empty()) {
    const auto nl = text.find('\n');
    const int w = style::StringWidth(std::string_view(text).substr(0, nl));
    std::string h = header;
    const int hw = style::StringWidth(h);
    if (hw < w) h.append(static_cast<std::size_t>(w - hw), ' ');
    if (hw > w) h = style::TruncateMarked(h, w);
    text = h + (nl == std::string::npos ? "" : text.substr(nl));
  }
  const std::string bar =
      scrollbarColumn(static_cast<int>(table.Rows().size()), table.ViewportHeight(), table.Cursor(), true);
  if (bar.empty()) return text;
  // The space and the bar take two cells, which is why resizeTables makes tables 2 narrower than
  // the panel.
  return style::JoinHorizontal(style::Position::Top, {text, " ", bar});
}

std::string scrollbarColumn(int total, int visible, int position, bool headerLine) {
  // No bar is drawn when every row fits or there is no visible row.
  if (visible < 1 || visible >= total) return "";
  // The thumb's share of the track equals visible/total, and it is at least one cell. For example,
  // total 8, visible 4 and position 4 give thumb 2 and top 4*2/7 = 1, so cells 1–2.
  const int thumb = std::max(1, visible * visible / total);
  int top = total > 1 ? position * (visible - thumb) / (total - 1) : 0;
  // The clamp keeps the thumb inside the track when the cursor lies past the last row.
  top = std::clamp(top, 0, visible - thumb);
  std::vector<std::string> lines;
  if (headerLine) lines.emplace_back(" ");
  const std::string thumbCell = tui::scrollThumbStyle.Render("█");
  const std::string trackCell = tui::scrollTrackStyle.Render("│");
  for (int i = 0; i < visible; ++i) lines.push_back(i >= top && i < top + thumb ? thumbCell : trackCell);
  return style::JoinLines(lines);
}

void App::resizeTables() {
  if (width == 0) return;
  const int w = innerWidth();
  const int h = innerHeight();
  for (int i = 0; i < static_cast<int>(views.size()); ++i) {
    viewState& v = views[i];
    // Width is taken off for the scrollbar's space and bar column; the viewports get the full
    // width.
    v.table.SetWidth(w - 2);
    v.table.SetHeight(h);
    v.viewport.SetWidth(w);
    v.viewport.SetHeight(h);
    // Dynamic views with columns are rebuilt, so their columns are recomputed for the new width.
    if (isDynamic(i) && !v.dynCols.empty()) rebuildDynamic(i);
  }
  detail.viewport.SetWidth(w);
  detail.viewport.SetHeight(h);
  sizeDetailTables(w, h);
}

void App::sizeDetailTables(int w, int h) {
  const int n = static_cast<int>(detail.tables.size());
  if (n == 0) return;
  // Each table also takes a heading and a blank line, so about 2n lines go to those. Those lines
  // come off the height, but m is never less than 2n.
  const int m = std::max(h - 2 * n, 2 * n);
  // The first table gets up to half of m, or its rows plus the header if that is fewer, and never
  // less than 2. For example, h of 20 with 2 tables gives m = 16, and a first table with 5 rows
  // gets 6 lines.
  const int first = std::max(2, std::min(m / 2, static_cast<int>(detail.tabs[0].Rows.size()) + 1));
  for (int i = 0; i < n; ++i) {
    // The other tables share what is left equally, each at least 2. In the example, the second
    // gets 10.
    detail.tables[i].SetHeight(i == 0 ? first : std::max(2, (m - first) / std::max(1, n - 1)));
    detail.tables[i].SetWidth(w);
  }
}

std::vector<components::Column> tableColumns(const std::vector<Column>& columns) {
  std::vector<components::Column> out;
  out.reserve(columns.size());
  for (const auto& c : columns) {
    std::string t = c.Title;
    // Titles are upper-cased byte by byte with std::toupper, and each width is carried over as
    // given.
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char ch) { return std::toupper(ch); });
    out.push_back({t, c.Width});
  }
  return out;
}

}  // namespace shell
