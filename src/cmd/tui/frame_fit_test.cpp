// Every frame of the full-screen UI, at the usual terminal sizes, keeps what
// the user needs: each view of the registry (with --future and --debug), each
// of its tabs, its detail, and each dialog, popup and form it opens. No line
// is wider than the window, every box keeps its four corners, a dialog shows
// its notice and key hint, a list shows at least two rows, and a card shows
// one line per item. The views come from the registry, so a view added later
// is covered as it is.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/tui/registry.hpp"
#include "cmd/tui/testing_internal.hpp"
#include "internal/shell/testing_internal.hpp"
#include "style/width.hpp"

namespace tuicmd {
namespace {

// One character of a frame and the column it starts at.
struct fitCell {
  char32_t cp = ' ';
  int col = 0;
};

std::vector<std::vector<fitCell>> fitGrid(const std::vector<std::string>& lines) {
  std::vector<std::vector<fitCell>> grid;
  for (const auto& line : lines) {
    std::vector<fitCell> cells;
    int col = 0;
    for (std::size_t i = 0; i < line.size();) {
      char32_t cp = 0;
      i += style::DecodeRune(std::string_view(line).substr(i), cp);
      cells.push_back({cp, col});
      col += std::max(style::RuneWidth(cp), 0);
    }
    grid.push_back(std::move(cells));
  }
  return grid;
}

char32_t fitAt(const std::vector<std::vector<fitCell>>& g, int r, int col) {
  if (r < 0 || r >= static_cast<int>(g.size())) return 0;
  for (const auto& c : g[static_cast<std::size_t>(r)]) {
    if (c.col == col) return c.cp;
  }
  return 0;
}

// The corners of one box style: top-left, top-right, bottom-left, bottom-right.
struct fitCorners {
  char32_t tl, tr, bl, br;
};
constexpr fitCorners kFitBoxes[] = {{U'╭', U'╮', U'╰', U'╯'}, {U'┌', U'┐', U'└', U'┘'}};

bool fitVertical(char32_t c) { return c == U'│' || c == U'┃'; }

// Box corners whose partner is missing. A corner counts as a box's when both
// of its arms are drawn (a rule beside it and a side next to it), which
// leaves out tree branches ("└ name") and the like.
std::vector<std::string> cornerFaults(const std::vector<std::string>& lines) {
  const auto g = fitGrid(lines);
  std::vector<std::string> out;
  auto onLine = [&](int r, int from, int to, char32_t want) {
    for (const auto& c : g[static_cast<std::size_t>(r)]) {
      if (c.col > from && c.col < to && c.cp == want) return true;
    }
    return false;
  };
  // Down (or up) the column to the partner; a side that runs on to the
  // panel's edge is a box scrolled out of the window, which is fine.
  auto inColumn = [&](int col, int from, int to, char32_t want) {
    const int step = from < 0 ? -1 : 1;
    for (int r = step > 0 ? from + 1 : to - 1; r >= 0 && r < static_cast<int>(g.size()); r += step) {
      const char32_t c = fitAt(g, r, col);
      if (c == want) return true;
      if (fitVertical(c)) continue;
      const auto& line = g[static_cast<std::size_t>(r)];
      return !line.empty() && (line.front().cp == U'└' || line.front().cp == U'┌');
    }
    return false;
  };
  const int n = static_cast<int>(g.size());
  for (int r = 0; r < n; ++r) {
    for (const auto& c : g[static_cast<std::size_t>(r)]) {
      for (const auto& b : kFitBoxes) {
        const bool top = c.cp == b.tl || c.cp == b.tr;
        const bool left = c.cp == b.tl || c.cp == b.bl;
        if (!top && !left && c.cp != b.br) continue;
        const char32_t arm = fitAt(g, r, left ? c.col + 1 : c.col - 1);
        const char32_t side = fitAt(g, top ? r + 1 : r - 1, c.col);
        if (arm != U'─' || !fitVertical(side)) continue;
        const char32_t rowMate = top ? (left ? b.tr : b.tl) : (left ? b.br : b.bl);
        const char32_t colMate = left ? (top ? b.bl : b.tl) : (top ? b.br : b.tr);
        const bool lineOk = left ? onLine(r, c.col, 1 << 20, rowMate) : onLine(r, -1, c.col, rowMate);
        const bool colOk = top ? inColumn(c.col, r, n, colMate) : inColumn(c.col, -1, r, colMate);
        if (!lineOk || !colOk) {
          out.push_back("a box corner at line " + std::to_string(r + 1) + ", column " + std::to_string(c.col + 1) +
                        " lacks its partner " + (lineOk ? "in its column" : "on its line"));
        }
      }
    }
  }
  return out;
}

// A terminal size and a few keys after a view is shown.
struct fitCase {
  std::string view;               // registry key
  std::vector<std::string> keys;  // pressed once the view is shown
  std::vector<std::string> shows;  // texts the frame must hold: a dialog's notice and key hint
  int cardLines = 0;               // each card of the first card row: its title and items
  bool pastRows = false;           // the keys scroll the window past the last row (no row count)
};

std::string fitKeys(const std::vector<std::string>& keys) {
  std::string s;
  for (const auto& k : keys) s += (s.empty() ? "" : " ") + k;
  return s.empty() ? "(none)" : s;
}

// The first few characters of a row's text, as a list draws its start.
std::string fitSnippet(std::string_view text) {
  const auto start = text.find_first_not_of(" ▌▾▸");
  if (start == std::string_view::npos) return "";
  std::string out;
  int runes = 0;
  for (std::size_t i = start; i < text.size() && runes < 6; ++runes) {
    char32_t cp = 0;
    const std::size_t n = style::DecodeRune(text.substr(i), cp);
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

// Lines under the list's rule (or the panel's top without one) that show a row.
int rowsShown(const std::vector<std::string>& lines, const std::vector<std::string>& snippets) {
  int first = 0;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    if (lines[i].starts_with("┌")) first = i + 1;
  }
  for (int i = first; i < static_cast<int>(lines.size()); ++i) {
    const std::string inner = style::StripANSI(lines[i]);
    if (inner.find("│───") != std::string::npos || inner.starts_with("├")) {
      first = i + 1;
      break;
    }
  }
  int shown = 0;
  for (int i = first; i < static_cast<int>(lines.size()); ++i) {
    if (lines[i].starts_with("└")) break;
    for (const auto& s : snippets) {
      if (!s.empty() && lines[i].find(s) != std::string::npos) {
        ++shown;
        break;
      }
    }
  }
  return shown;
}

// The rows of the active list view, as snippets; none for a text view.
std::vector<std::string> listSnippets(shell::App& app) {
  std::vector<std::string> out;
  const int i = app.active;
  if (!app.validView(i) || app.isSummary(i)) return out;
  const auto& v = app.views[static_cast<std::size_t>(i)];
  if (app.isTree(i)) {
    for (int idx : v.treeVis) {
      auto& item = app.views[static_cast<std::size_t>(i)].tree[static_cast<std::size_t>(idx)];
      if (item.Selectable) out.push_back(fitSnippet(style::StripANSI(shell::drawnLine(item))));
    }
  } else if (app.isDynamic(i)) {
    for (int r : v.dynVis) {
      const auto& row = v.dynRows[static_cast<std::size_t>(r)];
      if (!row.empty()) out.push_back(fitSnippet(row[0]));
    }
  } else {
    for (const auto& row : v.rows) {
      if (!row.empty()) out.push_back(fitSnippet(row[0]));
    }
  }
  return out;
}

// Cards of the first row of cards whose box is not `lines` tall inside.
std::vector<std::string> cardFaults(const std::vector<std::string>& lines, int want) {
  const auto g = fitGrid(lines);
  for (int r = 0; r < static_cast<int>(g.size()); ++r) {
    std::vector<int> tops;
    for (const auto& c : g[static_cast<std::size_t>(r)]) {
      if (c.cp == U'╭') tops.push_back(c.col);
    }
    if (tops.size() < 2) continue;
    std::vector<std::string> out;
    for (int col : tops) {
      int bottom = r + 1;
      while (bottom < static_cast<int>(g.size()) && fitAt(g, bottom, col) != U'╰') ++bottom;
      if (bottom - r - 1 != want) {
        out.push_back("the card at column " + std::to_string(col + 1) + " has " + std::to_string(bottom - r - 1) +
                      " lines for " + std::to_string(want));
      }
    }
    return out;
  }
  return {"no row of cards"};
}

// What is wrong with the frame on screen.
std::vector<std::string> frameFaults(shell::testing::Harness& h, const fitCase& c, int w, int ht) {
  const auto lines = h.lines();
  std::vector<std::string> out;
  if (static_cast<int>(lines.size()) > ht) out.push_back(std::to_string(lines.size()) + " lines");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const int lw = style::StringWidth(lines[i]); lw > w) {
      out.push_back("line " + std::to_string(i + 1) + " is " + std::to_string(lw) + " wide");
    }
  }
  // A graph's node boxes pass under its info box and out of the window by design.
  if (h.app.focus != shell::focusGraph) {
    for (auto& f : cornerFaults(lines)) out.push_back(std::move(f));
  }
  const std::string screen = h.screen();
  for (const auto& text : c.shows) {
    if (screen.find(text) == std::string::npos) out.push_back("no \"" + text + "\"");
  }
  if (h.app.focus == shell::focusNormal && !c.pastRows) {
    const auto snippets = listSnippets(h.app);
    const int want = std::min<int>(2, static_cast<int>(snippets.size()));
    if (const int got = rowsShown(lines, snippets); got < want) {
      out.push_back("a list of " + std::to_string(snippets.size()) + " rows shows " + std::to_string(got) +
                    " (rows start \"" + snippets.front() + "\")");
    }
  }
  if (c.cardLines > 0) {
    for (auto& f : cardFaults(lines, c.cardLines)) out.push_back(std::move(f));
  }
  return out;
}

// The dialogs, popups, forms and panes the views open, each with the texts
// that must stay on screen.
const std::vector<fitCase>& fitDialogs() {
  static const std::vector<fitCase> cases = {
      {.view = "overview", .keys = {}, .cardLines = 4},
      {.view = "overview", .keys = {":", "t", "h", "e", "m", "e", "enter"}, .shows = {"esc cancel"}},
      {.view = "overview", .keys = {"?"}, .shows = {"esc to close"}},
      {.view = "topics", .keys = {"n"}, .shows = {"esc cancel"}},
      {.view = "topics", .keys = {"+"}, .shows = {"esc cancel"}},
      {.view = "topics", .keys = {"ctrl+d"}, .shows = {"to confirm", "esc cancel"}},
      {.view = "topics", .keys = {"ctrl+d", "enter"}, .shows = {"to confirm", "esc cancel"}},
      {.view = "topics", .keys = {"]", "e"}, .shows = {"esc cancel"}},
      {.view = "groups", .keys = {"]", "]", "o"}, .shows = {"esc cancel"}},
      {.view = "groups", .keys = {"]", "]", "a"}, .shows = {"esc cancel"}},
      {.view = "groups", .keys = {"]", "]", "o", "enter"}, .shows = {"esc cancel"}},
      {.view = "groups", .keys = {"]", "]", "+"}, .shows = {"esc cancel"}},
      {.view = "inspect", .keys = {"tab", "shift+tab", "enter"}, .shows = {"enter done"}},
      {.view = "connect", .keys = {"r"}, .shows = {"esc cancel"}},
      {.view = "connect", .keys = {"z"}, .shows = {"esc cancel"}},
      {.view = "connect", .keys = {"s"}, .shows = {"esc cancel"}},
      {.view = "connect", .keys = {"ctrl+d"}, .shows = {"to confirm", "esc cancel"}},
      {.view = "flink", .keys = {"down", "down", "s"}, .shows = {"esc cancel"}},
      {.view = "flink", .keys = {"down", "down", "ctrl+d"}, .shows = {"esc cancel"}},
      {.view = "flink", .keys = {"down", "down", "c"}, .shows = {"esc cancel"}},
      {.view = "flink", .keys = {"down", "down", "v"}, .shows = {"esc cancel"}},
      {.view = "flink", .keys = {"down", "down", "h"}},
      {.view = "flink", .keys = {"down", "down", "enter"}},
      {.view = "connect", .keys = {"t"}},
      // The end of the Flows tab: the last flow's diagrams, below its row.
      {.view = "mm2", .keys = {"G"}, .pastRows = true},
  };
  return cases;
}

class FrameFit : public testing::StillFeedSuite {};

TEST_F(FrameFit, EveryViewDialogAndTabFitsTheWindow) {
  ASSERT_TRUE(fillThenStop([](live::wsStore& s) {
    const auto names = s.domainNames();
    auto has = [&](std::string_view d) {
      return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.ends_with(d); });
    };
    return has("kafka/connect") && has("flink/jobs-summary") && has("kafka/streams-summary") && has("kafka/signals") &&
           has("platform/flink-clusters");
  }));
  const switcher sw = everyView();
  const auto keysOf = sw.resources();
  ASSERT_GE(keysOf.size(), 12u);

  // Every view as it opens, its detail, and each of its tabs; then the dialogs.
  std::vector<fitCase> cases;
  std::set<std::string> known;
  for (const auto& r : keysOf) {
    known.insert(r.Key);
    cases.push_back({.view = r.Key, .keys = {}});
    cases.push_back({.view = r.Key, .keys = {"enter"}});
    cases.push_back({.view = r.Key, .keys = {"]"}});  // and on through the tabs, below
  }
  for (const auto& c : fitDialogs()) {
    ASSERT_TRUE(known.contains(c.view)) << c.view;
    cases.push_back(c);
  }

  constexpr std::pair<int, int> kSizes[] = {{80, 20}, {80, 24}, {110, 30}, {120, 40}};
  int frames = 0;
  for (const auto& c : cases) {
    for (const auto& [w, ht] : kSizes) {
      auto views = sw.resources();  // views keep their tab and cursor: fresh ones per frame
      const auto at = std::find_if(views.begin(), views.end(), [&](const auto& r) { return r.Key == c.view; });
      shell::testing::Harness h(views, nullptr, shell::Meta{.Context = "dev", .ClusterID = "c1"});
      h.start(w, ht);
      h.run(h.app.switchTo(static_cast<int>(at - views.begin())));
      // A key that edits the store (a tab, a toggle) signals a reload, which
      // the running app's listener turns into a load: here it runs at once.
      auto press = [&](const std::string& k) {
        h.key(k);
        h.run(h.app.loadCmd(h.app.active, true));
      };
      // The store keeps a view's tab: back to the first one.
      for (int tab = 0; tab < 8; ++tab) {
        const std::string before = h.screen();
        press("[");
        if (h.screen() == before) break;
      }
      std::vector<std::string> keys;
      auto check = [&] {
        ++frames;
        const auto faults = frameFaults(h, c, w, ht);
        if (faults.empty()) return;
        std::string what;
        for (const auto& f : faults) what += "\n  " + f;
        ADD_FAILURE() << c.view << " keys " << fitKeys(keys) << " at " << w << "x" << ht << ":" << what << "\n"
                      << h.screen();
      };
      for (const auto& k : c.keys) {
        press(k);
        keys.push_back(k);
      }
      check();
      // "]" goes on through the view's tabs until they come round again.
      if (c.keys == std::vector<std::string>{"]"}) {
        const std::string first = h.screen();
        for (int tab = 0; tab < 8; ++tab) {
          const std::string before = h.screen();
          press("]");
          keys.push_back("]");
          if (h.screen() == before || h.screen() == first) break;
          check();
        }
      }
    }
  }
  EXPECT_GE(frames, static_cast<int>(cases.size() * std::size(kSizes)));
}

}  // namespace
}  // namespace tuicmd
