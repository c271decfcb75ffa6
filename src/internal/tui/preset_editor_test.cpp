/*
 * Exercises PresetEditor through its public members: key presses are built with K, values are read
 * back from Rows, and views are flattened by plainLines and inner into unstyled lines inside the
 * border. offsets builds the three-partition editor that most tests start from. The tests cover
 * preset cycling, digit editing, submit and cancel with notices, the drawn layout, scrolling
 * through a window of twelve rows, and fitting into a 78 by 16 panel.
 */
#include "internal/tui/preset_editor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/tui/screen_test_internal.hpp"
#include "internal/tui/styles.hpp"
#include "style/width.hpp"

namespace tui {
namespace {

using ::testing::ElementsAre;

// The dialog's inside: the side borders and trailing blanks removed.
std::vector<std::string> inner(const std::string& view) {
  std::vector<std::string> out;
  for (auto l : plainLines(view)) {
    // Only lines that begin with the side border are kept, so the top and bottom border lines drop
    // out. The substr then cuts one "│" from each end.
    if (l.rfind("│", 0) != 0) continue;
    l = l.substr(std::string("│").size(), l.size() - 2 * std::string("│").size());
    while (!l.empty() && l.back() == ' ') l.pop_back();
    out.push_back(l);
  }
  return out;
}

// Every row starts on preset 0, so each Value equals its row's first preset value.
PresetEditor offsets() {
  return {.Title = "Reset offsets",
          .Hint = "group billing",
          .Presets = {"earliest", "current", "latest"},
          .Rows = {{.Label = "orders-0", .Key = "0", .Presets = {0, 40, 90}, .Value = "0"},
                   {.Label = "orders-10", .Key = "10", .Presets = {5, 7, 9}, .Value = "5"},
                   // Only the first preset is known for this row.
                   {.Label = "orders-2", .Key = "2", .Presets = {3}, .Value = "3"}}};
}

std::vector<std::string> values(const PresetEditor& e) {
  std::vector<std::string> out;
  for (const auto& r : e.Rows) out.push_back(r.Value);
  return out;
}

TEST(PresetEditor, PresetsFillTheRows) {
  auto e = offsets();
  struct Step {
    const char* key;
    int preset;
    std::vector<std::string> values;
  };
  // right and l step forward, while left and h step back. x does nothing, and orders-2 keeps 3
  // throughout because it has no value past preset 0.
  std::vector<Step> steps = {
      {"right", 1, {"40", "7", "3"}},  // the short row keeps its value
      {"l", 2, {"90", "9", "3"}},
      {"l", 0, {"0", "5", "3"}},  // wraps to the first
      {"h", 2, {"90", "9", "3"}},
      {"left", 1, {"40", "7", "3"}},
      {"x", 1, {"40", "7", "3"}},
  };
  for (const auto& s : steps) {
    EXPECT_FALSE(e.update(K(s.key))) << s.key;
    EXPECT_EQ(e.Preset, s.preset) << s.key;
    EXPECT_EQ(values(e), s.values) << s.key;
  }
}

TEST(PresetEditor, TypingOnARow) {
  auto e = offsets();
  struct Step {
    tea::KeyMsg key;
    std::string value;
  };
  // The first down puts the cursor on orders-0. Backspace empties "0" and does nothing on an empty
  // value. Letters, "-" and space add nothing, and the pasted runes keep only their digits, 1 and
  // 2.
  std::vector<Step> steps = {
      {K("down"), "0"},      {K("backspace"), ""},  {K("backspace"), ""}, {K("a"), ""},
      {K("-"), ""},          {K("space"), ""},      {K("4"), "4"},        {K("2"), "42"},
      {tea::KeyMsg{.type = tea::KeyType::Runes, .runes = U"1x-2", .paste = true}, "4212"},
      {K("left"), "4212"},  // presets change only on the preset line
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_FALSE(e.update(steps[i].key)) << i;
    EXPECT_EQ(e.Rows[0].Value, steps[i].value) << i;
  }
  // Typed values survive moving; a preset change overwrites them.
  e.update(K("down"));
  // Together with the down above, these moves take the cursor 1 → 2 → 1 → 0, back to the preset
  // line.
  e.update(K("up"));
  e.update(K("up"));
  EXPECT_EQ(e.Rows[0].Value, "4212");
  e.update(K("up"));  // not above the preset line
  EXPECT_EQ(e.cursor, 0);
  e.update(K("right"));
  EXPECT_EQ(e.Rows[0].Value, "40");
}

TEST(PresetEditor, EnterAndEsc) {
  struct Case {
    const char* name;
    std::function<std::string(const std::vector<PresetEditorRow>&)> submit;
    const char* key;
    bool close;
    std::string notice;
  };
  // esc closes without calling OnSubmit, so its "never" notice is never stored.
  std::vector<Case> cases = {
      {"done", [](const auto&) { return std::string(); }, "enter", true, ""},
      {"notice keeps it open", [](const auto&) { return std::string("offset 99 is past the end"); }, "enter",
       false, "offset 99 is past the end"},
      {"no submit", nullptr, "enter", true, ""},
      {"esc", [](const auto&) { return std::string("never"); }, "esc", true, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = offsets();
    e.OnSubmit = c.submit;
    EXPECT_EQ(e.update(K(c.key)), c.close);
    EXPECT_EQ(e.notice, c.notice);
  }
  auto e = offsets();
  std::vector<std::string> seen;
  e.OnSubmit = [&](const std::vector<PresetEditorRow>& rows) {
    for (const auto& r : rows) seen.push_back(r.Key + "=" + r.Value);
    return std::string("bad");
  };
  e.update(K("enter"));
  // OnSubmit receives every row in order, with the Key it was given and its current Value.
  EXPECT_THAT(seen, ElementsAre("0=0", "10=5", "2=3"));
  auto lines = inner(e.view());
  ASSERT_GE(lines.size(), 5u);
  // From the bottom: an empty line, the key hint, the blank before it, the notice, and the blank
  // before the notice.
  EXPECT_EQ(lines[lines.size() - 5], "");
  EXPECT_EQ(lines[lines.size() - 4], "   bad");  // statusStyle pads it by one
  EXPECT_EQ(lines[lines.size() - 3], "");

  // Work left running by a submit reports through Notice, read on each draw;
  // while it has nothing to say the submit's own notice shows.
  std::string later;
  e.Notice = [&] { return later; };
  lines = inner(e.view());
  // The callback's empty answer falls back to the stored "bad"; once it has text, that text
  // replaces it.
  EXPECT_EQ(lines[lines.size() - 4], "   bad");
  later = "applied";
  lines = inner(e.view());
  EXPECT_EQ(lines[lines.size() - 4], "   applied");
}

TEST(PresetEditor, View) {
  auto e = offsets();
  e.Preset = 1;
  e.applyPreset();
  // Fit is never called, so maxWidth and maxHeight stay 0: nothing is wrapped or dropped, and
  // every blank line stays.
  EXPECT_THAT(inner(e.view()), ElementsAre(  //
                                   "",  //
                                   "  Reset offsets",
                                   "  group billing",
                                   "",
                                   "  ▌ Preset:  earliest   current   latest",
                                   "",
                                   "    orders-0   40",
                                   "    orders-10  7",
                                   "    orders-2   3",
                                   "",
                                   "  ↑/↓ move · ←/→ preset · type to edit · enter apply · esc cancel",
                                   ""));
  EXPECT_NE(e.view().find(tabActiveStyle.Render("current")), std::string::npos);
  EXPECT_NE(e.view().find(tabDimStyle.Render(" latest ")), std::string::npos);
  e.update(K("down"));
  e.update(K("down"));
  auto lines = inner(e.view());
  EXPECT_EQ(lines[4], "    Preset:  earliest   current   latest");
  EXPECT_EQ(lines[7], "  ▌ orders-10  7_");
}

TEST(PresetEditor, WindowOfTwelveRows) {
  PresetEditor e{.Title = "T", .Presets = {"p"}};
  for (int i = 0; i < 30; ++i) e.Rows.push_back({.Label = "r" + std::to_string(i), .Value = "0"});
  auto rowLines = [&] {
    std::vector<std::string> out;
    for (const auto& l : inner(e.view())) {
      if (l.find(" r") != std::string::npos || l.find("more") != std::string::npos) out.push_back(l);
    }
    return out;
  };
  // Fit is never called, so the window stays at kWindow rows.
  EXPECT_EQ(rowLines().size(), 13u);  // 12 rows and "↓ more"
  for (int i = 0; i < 13; ++i) e.update(K("down"));
  EXPECT_EQ(e.cursor, 13);
  // Cursor 13 is row 12, one past the bottom of rows 0–11, so top = 12 − 11 = 1.
  EXPECT_EQ(e.top, 1);
  auto shown = rowLines();
  ASSERT_EQ(shown.size(), 14u);
  EXPECT_EQ(shown.front(), "    ↑ more");
  EXPECT_EQ(shown[1], "    r1   0");
  EXPECT_EQ(shown[12], "  ▌ r12  0_");
  EXPECT_EQ(shown.back(), "    ↓ more");
  for (int i = 0; i < 40; ++i) e.update(K("down"));
  EXPECT_EQ(e.cursor, 30);
  // Down stops at cursor 30 (row 29), and top settles at 29 − 11 = 18.
  EXPECT_EQ(e.top, 18);
  EXPECT_EQ(rowLines().back(), "  ▌ r29  0_");
  for (int i = 0; i < 12; ++i) e.update(K("up"));
  // Twelve ups leave row 17 just above top 18, so the window moves up by one.
  EXPECT_EQ(e.top, 17);
  for (int i = 0; i < 30; ++i) e.update(K("up"));
  EXPECT_EQ(e.cursor, 0);
  EXPECT_EQ(e.top, 0);
}

// On an 80x24 terminal the panel is 78 by 16 cells: the editor of all
// partitions must fit there, with the cursor's row, the notice and the key
// hint in sight, instead of being cut at the panel's edges.
TEST(PresetEditor, FitsASmallPanel) {
  PresetEditor e{.Title = "Reset offsets — analytics",
                 .Hint = "all 12 partitions of clickstream · stages until the group is empty (no active members)",
                 .Presets = {"Earliest", "Current", "Latest"}};
  for (int i = 0; i < 12; ++i) e.Rows.push_back({.Label = "clickstream / P" + std::to_string(i), .Value = "0"});
  e.OnSubmit = [](const std::vector<PresetEditorRow>&) { return std::string("✓ reset sent for 12 partition(s)"); };
  // Each check fits the editor to the panel again, as the shell does on every draw. It then
  // asserts at most 16 lines of at most 78 cells, with the key hint and the wanted text in sight.
  auto check = [&](const std::string& want) {
    e.Fit(78, 16);
    const auto lines = plainLines(e.view());
    EXPECT_LE(lines.size(), 16u);
    for (const auto& l : lines) EXPECT_LE(style::StringWidth(l), 78) << l;
    const std::string all = style::StripANSI(e.view());
    EXPECT_NE(all.find("enter apply"), std::string::npos) << all;
    EXPECT_NE(all.find(want), std::string::npos) << all;
  };
  check("Preset:");
  // Twelve downs reach the last partition, P11, which the shrunken window must follow.
  for (int i = 0; i < 12; ++i) e.update(K("down"));
  check("▌ clickstream / P11");
  // The submit's notice adds lines and a blank, leaving even less room for rows.
  e.update(K("enter"));
  check("✓ reset sent");
  for (int i = 0; i < 11; ++i) e.update(K("up"));
  check("▌ clickstream / P0");
}

}  // namespace
}  // namespace tui
