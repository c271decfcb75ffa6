/*
 * Checks dialogs against panel sizes. A small table of real dialogs (action forms, an offset
 * editor, a multi-select popup) is drawn into each panel of kDialogPanels. expectDialogFits
 * confirms that each drawing stays within the panel, keeps its four corners and shows each needle
 * text. Further tests follow the offset editor's row window through changes of size and notice,
 * and step fitDialog down through falling heights to show the order in which parts give way.
 */
#include "internal/tui/dialog_fit.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "internal/tui/action_form.hpp"
#include "internal/tui/form.hpp"
#include "internal/tui/preset_editor.hpp"
#include "internal/tui/screen_test_internal.hpp"
#include "style/width.hpp"

namespace tui {
namespace {

// A dialog drawn into w x h cells keeps its four corners, no line is wider
// than w, and each needle (input, notice, key hint, the cursor's row) shows.
void expectDialogFits(const std::string& drawn, int w, int h, const std::vector<std::string>& needles) {
  const std::string plain = style::StripANSI(drawn);
  auto lines = plainLines(drawn);
  EXPECT_LE(static_cast<int>(lines.size()), h) << plain;
  for (const auto& l : lines) EXPECT_LE(style::StringWidth(l), w) << l;
  ASSERT_GE(lines.size(), 2u);
  // The corner check ignores trailing blanks after the right corner.
  auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  EXPECT_TRUE(lines.front().starts_with("╭") && trimmed(lines.front()).ends_with("╮")) << plain;
  EXPECT_TRUE(lines.back().starts_with("╰") && trimmed(lines.back()).ends_with("╯")) << plain;
  for (const auto& n : needles) EXPECT_NE(plain.find(n), std::string::npos) << n << "\n" << plain;
}

// The long title and confirmation word do not fit the narrower panels on one line.
ActionForm deleteDialog() {
  return {.Title = "Delete clickstream-enriched-events-by-region",
          .Hint = "deletes the topic and every message in it; this cannot be undone",
          .Confirm = "clickstream-enriched-events-by-region",
          .Danger = true,
          .Submit = [](const std::vector<std::string>&) -> rt::Result<std::string> { return "done"; }};
}

PresetEditor offsetEditor(int rows) {
  PresetEditor e{.Title = "Reset offsets — analytics",
                 .Hint = "all partitions of clickstream · stages until the group is empty (no active members)",
                 .Presets = {"Earliest", "Current", "Latest"}};
  for (int i = 0; i < rows; ++i) e.Rows.push_back({.Label = "clickstream / P" + std::to_string(i), .Value = "0"});
  // The submit always answers with this notice, so enter leaves the editor open with the notice
  // shown.
  e.OnSubmit = [](const std::vector<PresetEditorRow>&) { return std::string("no valid offsets entered"); };
  return e;
}

// Panels of 80x24, 80x20, 80x16 and 60x20 windows.
struct panelSize {
  int w, h;
};
// Each panel is two columns narrower and eight lines lower than its window.
constexpr panelSize kDialogPanels[] = {{78, 16}, {78, 12}, {78, 8}, {58, 12}};

TEST(DialogFit, FormsKeepInputNoticeAndHintInThePanel) {
  const std::string confirmNotice = "Type clickstream-enriched-events-by-region to confirm.";
  struct dialogCase {
    std::string name;
    std::function<std::string(int w, int h)> draw;
    std::vector<std::string> needles;
  };
  const std::vector<dialogCase> cases = {
      {"delete, after enter without the word",
       [](int w, int h) {
         ActionForm f = deleteDialog();
         // Enter without the word raises the notice before the form is fitted.
         f.update(K("enter"), 1);
         f.Fit(w, h);
         return f.view();
       },
       {"confirm.", "▌ █", "esc"}},
      {"new topic, three inputs",
       [](int w, int h) {
         ActionForm f{.Title = "New topic",
                      .Hint = "on cluster prod-eu-west-1",
                      .Fields = {{.Label = "Name"},
                                 {.Label = "Partitions", .Value = "6", .Numeric = true},
                                 {.Label = "Replication factor", .Value = "3", .Numeric = true}}};
         f.notice = "topic names use letters, digits, '.', '_' and '-' (at most 249)";
         f.Fit(w, h);
         return f.view();
       },
       {"Name", "Partitions", "Replication factor", "(at most 249)", "esc"}},
      {"config editor with a long field hint and a long typed value",
       [](int w, int h) {
         ActionForm f{.Title = "Edit retention.ms on orders",
                      .Hint = "was 86400000",
                      .Fields = {{.Label = "retention.ms",
                                  .Value = "1234567890123456789012345678901234567890123456789012345",
                                  .Hint = "at least -1 · ms · -1 to keep forever · now 14288d 23h 31m 30s",
                                  .Numeric = true}}};
         f.Fit(w, h);
         return f.view();
       },
       {"retention.ms", "2345█", "esc"}},
      {"offset editor with its notice, cursor on the last row",
       [](int w, int h) {
         PresetEditor e = offsetEditor(12);
         e.Fit(w, h);
         // Twelve presses from the first row end on the last, P11, as the needle expects.
         for (int i = 0; i < 12; ++i) e.update(K("down"));
         e.update(K("enter"));
         // Fitted again because the notice takes lines that the row window must give up.
         e.Fit(w, h);
         return e.view();
       },
       {"no valid offsets entered", "▌ clickstream / P11", "enter"}},
      {"multi-select popup, highlight on the last option",
       [](int w, int h) {
         Field f{.Label = "Topics", .Kind = FieldKind::FieldMultiSelect};
         for (int i = 0; i < 30; ++i) f.Options.push_back("topic-" + std::to_string(i));
         // The highlight starts on the last of 30 options, which the popup must scroll into view.
         f.sel = 29;
         return f.popupBox("Select topics", w, h);
       },
       {"Select topics", "🔎", "topic-29", "enter"}},
  };
  for (const auto& c : cases) {
    for (const auto [w, h] : kDialogPanels) {
      SCOPED_TRACE(c.name + " at " + std::to_string(w) + "x" + std::to_string(h));
      expectDialogFits(c.draw(w, h), w, h, c.needles);
    }
  }
  // The confirmation word is wrapped, not cut, where the panel is wide enough.
  ActionForm f = deleteDialog();
  f.update(K("enter"), 1);
  f.Fit(78, 16);
  EXPECT_NE(style::StripANSI(f.view()).find(confirmNotice), std::string::npos) << style::StripANSI(f.view());
}

// The row window follows every change of size and of notice: it shrinks
// when the notice appears and grows back with the window.
TEST(DialogFit, OffsetEditorWindowFollowsSizeAndNotice) {
  PresetEditor e = offsetEditor(12);
  e.Fit(78, 16);
  const int roomy = e.window;
  e.Fit(78, 8);
  EXPECT_LE(e.window, 2);
  EXPECT_LE(plainLines(e.view()).size(), 8u);
  e.update(K("down"));
  e.update(K("enter"));  // the notice takes lines
  e.Fit(78, 12);
  const int withNotice = e.window;
  e.notice.clear();
  e.Fit(78, 12);
  EXPECT_LT(withNotice, e.window);
  e.notice = "no valid offsets entered";
  e.Fit(78, 16);
  EXPECT_GT(e.window, withNotice);
  EXPECT_GE(roomy, 3);
  // Fit(0, 0) removes the limit, so the window returns to the editor's usual size.
  e.Fit(0, 0);  // no limit: the usual window of twelve
  EXPECT_EQ(e.window, PresetEditor::kWindow);
}

TEST(DialogFit, FitDialogGivesWayInOrder) {
  // The same parts as the worked numbers in fitDialog: 4 fixed lines, 3 blank lines, 20 rows
  // capped at 12, and 2 "more" lines.
  const DialogParts parts{.fixed = 4, .blanks = 3, .rows = 20, .cap = 12, .more = 2};
  struct fitCase {
    int height;
    DialogFit want;
  };
  const fitCase cases[] = {
      {0, {.window = 12, .blanks = 3}},                                    // no limit
      {40, {.window = 12, .blanks = 3}},                                   // all of the cap
      {20, {.window = 7, .blanks = 3}},                                    // a smaller window
      {14, {.window = 3, .padded = false, .blanks = 3}},                   // the padding goes first
      {12, {.window = 3, .padded = false, .spaced = false, .blanks = 1}},  // then blank lines, one by one
      {10, {.window = 2, .padded = false, .spaced = false, .blanks = 0}},  // then rows of the list
      {6, {.window = 1, .padded = false, .spaced = false, .blanks = 0}},   // one row, the box cut below
  };
  for (const auto& c : cases) {
    const DialogFit got = fitDialog(parts, c.height);
    EXPECT_EQ(got.window, c.want.window) << c.height;
    EXPECT_EQ(got.padded, c.want.padded) << c.height;
    EXPECT_EQ(got.spaced, c.want.spaced) << c.height;
    EXPECT_EQ(got.blanks, c.want.blanks) << c.height;
  }
}

}  // namespace
}  // namespace tui
