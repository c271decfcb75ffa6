/*
 * Table-driven tests for forms and the multi-select popup. They cover tab order across disabled
 * fields, the leave and submit results, character-based text editing, select and yes/no keys, the
 * set-up operations, and the drawn lines in one and two columns. Keys are built with K from the
 * shared screen test helpers, plus Paste for pasted text. Rendered output is compared after
 * plainLines, which drops the styles, except where a style is itself under test.
 */
#include "internal/tui/form.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/tui/screen_test_internal.hpp"
#include "internal/tui/styles.hpp"
#include "style/width.hpp"

namespace tui {
namespace {

using ::testing::ElementsAre;

// A Runes key with the paste flag set, so the whole text arrives in one message.
tea::KeyMsg Paste(std::u32string text) {
  return tea::KeyMsg{.type = tea::KeyType::Runes, .runes = std::move(text), .paste = true};
}

// A text field whose label defaults to its key.
Field text(std::string key, std::string label = "") { return {.Key = key, .Label = label.empty() ? key : label}; }
Field disabled(std::string key) {
  // EnabledWhen always returns false, so the field is muted and skipped by tab.
  return {.Key = key, .Label = key, .EnabledWhen = [] { return false; }};
}

TEST(Form, TabSkipsDisabledFields) {
  struct Case {
    const char* name;
    std::vector<Field> fields;
    int start;
    std::vector<const char*> keys;
    int want;
  };
  // Each case starts at `start`, applies the keys in order and expects the final `active` index;
  // tab is NextField and shift+tab is PrevField.
  std::vector<Case> cases = {
      {"tab", {text("a"), text("b"), text("c")}, 0, {"tab"}, 1},
      {"tab wraps", {text("a"), text("b"), text("c")}, 2, {"tab"}, 0},
      {"shift+tab wraps", {text("a"), text("b"), text("c")}, 0, {"shift+tab"}, 2},
      {"tab skips disabled", {text("a"), disabled("b"), text("c")}, 0, {"tab"}, 2},
      {"shift+tab skips disabled", {text("a"), disabled("b"), text("c")}, 2, {"shift+tab"}, 0},
      {"all others disabled", {text("a"), disabled("b"), disabled("c")}, 0, {"tab", "shift+tab"}, 0},
      // The cursor may start on a disabled field; tab still finds the next one.
      {"start on disabled", {disabled("a"), disabled("b"), text("c")}, 0, {"tab"}, 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Form f{.Fields = c.fields, .active = c.start};
    for (auto k : c.keys) f.update(K(k));
    EXPECT_EQ(f.active, c.want);
  }
}

TEST(Form, LeaveAndSubmit) {
  // One text field, so a key that neither leaves nor submits types into it.
  Form f{.Fields = {text("a")}};
  struct Case {
    const char* key;
    bool leave, submit;
  };
  // The same form takes all three keys in turn, so "x" must be the only key that changed the text.
  for (auto c : std::vector<Case>{{"esc", true, false}, {"enter", false, true}, {"x", false, false}}) {
    auto r = f.update(K(c.key));
    EXPECT_EQ(r.leave, c.leave) << c.key;
    EXPECT_EQ(r.submit, c.submit) << c.key;
  }
  EXPECT_EQ(f.Fields[0].text, "x");  // enter and esc changed nothing
  Form empty;
  // A form with no fields leaves on any key.
  EXPECT_TRUE(empty.update(K("x")).leave);
  // The back binding is the shell's; a different one replaces esc.
  EXPECT_TRUE(f.update(K("q"), {"q"}).leave);
  // With a back binding of "q", esc is no longer a back key.
  EXPECT_FALSE(f.update(K("esc"), {"q"}).leave);
}

TEST(Form, TextEditing) {
  struct Case {
    const char* name;
    std::string initial;
    std::vector<tea::KeyMsg> keys;
    std::string want;
    int curs;
  };
  // Each case starts with the cursor at the end of `initial` (SetText puts it there). In the
  // multi-byte case the cursor starts at 3; left gives 2, backspace removes 本 to leave "日é" at 1,
  // and ü goes in at 1 to give "日üé" at 2.
  std::vector<Case> cases = {
      {"insert at cursor", "", {K("a"), K("b"), K("left"), K("x")}, "axb", 2},
      {"backspace at 0", "ab", {K("left"), K("left"), K("backspace"), K("left")}, "ab", 0},
      {"backspace in middle", "abc", {K("left"), K("backspace")}, "ac", 1},
      {"right stops at end", "ab", {K("right"), K("right")}, "ab", 2},
      {"space and alt", "", {K("a"), K("space"), K("alt+b")}, "a b", 3},
      {"paste inserts whole text", "ad", {K("left"), Paste(U"bc")}, "abcd", 3},
      {"multi-byte characters", "日本é", {K("left"), K("backspace"), K("ü")}, "日üé", 2},
      {"other keys do nothing", "a", {K("up"), K("ctrl+d"), K("h")}, "ah", 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Form f{.Fields = {text("t")}};
    f.SetText("t", c.initial);
    for (const auto& k : c.keys) f.update(k);
    EXPECT_EQ(f.Fields[0].text, c.want);
    EXPECT_EQ(f.Fields[0].textCurs, c.curs);
  }
}

TEST(Form, SelectAndBool) {
  Form f{.Fields = {{.Key = "s", .Kind = FieldKind::FieldSelect, .Options = {"a", "b", "c"}},
                    {.Key = "b", .Kind = FieldKind::FieldBool},
                    {.Key = "none", .Kind = FieldKind::FieldSelect}}};
  struct Step {
    const char* key;
    std::string want;
  };
  // Steps the first field through its options: a, b, c, then a again when l wraps past the end, c
  // when h wraps back past the start, b, and "x" changes nothing.
  for (auto s : std::vector<Step>{{"l", "b"}, {"right", "c"}, {"l", "a"}, {"h", "c"}, {"left", "b"}, {"x", "b"}}) {
    f.update(K(s.key));
    EXPECT_EQ(f.values().Text("s"), s.want) << s.key;
  }
  f.active = 1;
  f.update(K("space"));
  EXPECT_TRUE(f.Bool("b"));
  // Enter reports a submit and "x" is not a yes/no key, so neither changes the value.
  f.update(K("enter"));
  f.update(K("x"));
  EXPECT_TRUE(f.values().Bool("b"));
  f.update(K("space"));
  EXPECT_FALSE(f.Bool("b"));
  f.active = 2;
  // With no options the select keys are ignored and `sel` stays 0.
  f.update(K("l"));  // no options: nothing to choose
  EXPECT_EQ(f.Fields[2].sel, 0);
}

TEST(Form, Operations) {
  // Field "s" lists "x" twice, to show which duplicate SetSelect picks.
  Form f{.Fields = {{.Key = "m", .Kind = FieldKind::FieldMultiSelect, .Options = {"a", "b", "c"}},
                    {.Key = "s", .Kind = FieldKind::FieldSelect, .Options = {"x", "y", "x"}},
                    {.Key = "e", .Kind = FieldKind::FieldSelect}}};
  f.init();
  f.Check("m", "b", true);
  f.Check("m", "c", true);
  f.Check("m", "new", true);  // unknown: appended
  EXPECT_THAT(f.Fields[0].Options, ElementsAre("a", "b", "c", "new"));
  f.Check("m", "new", false);
  // A refresh without c keeps it (checked) at the end; unchecked "new" goes.
  f.Fields[0].sel = 3;
  // Options are a, b, c, new with b and c checked and "new" unchecked. The refresh gives a, b, d,
  // then the checked c; "new" is dropped because it is unchecked.
  f.SetOptions("m", {"a", "b", "d"});
  EXPECT_THAT(f.Fields[0].Options, ElementsAre("a", "b", "d", "c"));
  EXPECT_EQ(f.Fields[0].sel, 3);
  // Only b is listed, so the checked c is appended again, and `sel` = 3 is now out of range and
  // resets to 0.
  f.SetOptions("m", {"b"});
  EXPECT_EQ(f.Fields[0].sel, 0);
  EXPECT_THAT(f.values().Multi("m"), ElementsAre("b", "c"));

  f.SetSelect("s", "x");  // the last equal option
  EXPECT_EQ(f.Fields[1].sel, 2);
  f.SetSelect("s", "zzz");
  EXPECT_EQ(f.Fields[1].sel, 2);
  EXPECT_EQ(f.values().Text("s"), "x");
  f.SetText("e", "typed");
  EXPECT_EQ(f.values().Text("e"), "typed");  // a select field without options reads its text
  EXPECT_EQ(f.values().Text("missing"), "");
  EXPECT_TRUE(f.values().Multi("missing").empty());

  int calls = 0;
  std::string seen;
  // Run passes the live values, so the callback sees the text set just before it.
  f.OnSubmit = [&](const FormValues& v) {
    ++calls;
    seen = v.Text("e");
  };
  f.Run();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, "typed");
  // An out-of-range `active` gives no field rather than touching Fields.
  f.active = 7;
  EXPECT_EQ(f.ActiveField(), nullptr);
}

TEST(Form, ViewOneColumn) {
  // "Partitions" is the widest label, 10 cells, so every label pads to 10. RightOffset has no
  // effect because no field is in the right column.
  Form f{.Fields = {{.Key = "topic", .Label = "Topic"},
                    {.Key = "mode", .Label = "Mode", .Kind = FieldKind::FieldSelect, .Options = {"latest"}},
                    {.Key = "keys", .Label = "Partitions", .Kind = FieldKind::FieldMultiSelect,
                     .Options = {"0", "1", "2"}},
                    {.Key = "live", .Label = "Live", .Kind = FieldKind::FieldBool, .boolVal = true},
                    {.Key = "off", .Label = "Off", .EnabledWhen = [] { return false; }},
                    {.Key = "offm", .Label = "Offm", .Kind = FieldKind::FieldMultiSelect,
                     .EnabledWhen = [] { return false; }}},
         .RightOffset = 3};
  f.SetText("topic", "orders");
  f.SetText("off", "x");
  // The focused first field shows the marker and the end-of-text cursor "_". The disabled text
  // field shows its value muted, and the disabled multi-select shows none.
  EXPECT_THAT(plainLines(f.view(true)), ElementsAre(  //
                                            "▌ Topic       orders_",
                                            "  Mode        ‹ latest ›",
                                            "  Partitions  (none)",
                                            "  Live        [✓]",
                                            "  Off         x",
                                            "  Offm        "));
  f.Check("keys", "2", true);
  f.Check("keys", "0", true);
  f.active = 2;
  auto lines = plainLines(f.view(true));
  EXPECT_EQ(lines[0], "  Topic       orders");
  EXPECT_EQ(lines[2], "▌ Partitions  0, 2   (enter to edit)");
  f.Check("keys", "0", false);
  f.Check("keys", "2", false);
  // With nothing checked, the active multi-select hints at the popup.
  EXPECT_EQ(plainLines(f.view(true))[2], "▌ Partitions  (none — enter to choose)");
  // Unfocused: no marks at all.
  EXPECT_EQ(plainLines(f.view(false))[2], "  Partitions  (none)");
  // The marker and the disabled label carry their styles.
  EXPECT_NE(f.view(true).find(activeStyle.Render("▌ ")), std::string::npos);
  // The disabled label is muted together with its padding to 10 cells.
  EXPECT_NE(f.view(true).find(mutedStyle.Render("Off       ")), std::string::npos);
}

TEST(Form, ViewCursorInsideText) {
  Form f{.Fields = {{.Key = "t", .Label = "T"}}};
  f.SetText("t", "日本");
  f.update(K("left"));
  // One left moves the cursor from 2 to 1, so the bar is drawn between the two characters.
  EXPECT_EQ(plainLines(f.view(true))[0], "▌ T  日▏本");
}

TEST(Form, ViewTwoColumns) {
  Form f{.Fields = {{.Key = "a", .Label = "Alpha"},
                    {.Key = "r", .Label = "Right", .Column = 1},
                    {.Key = "b", .Label = "Bé"}},
         .RightOffset = 2};
  // Left labels pad to 5 cells, so the first line is 2 + 5 + 2 + 15 = 24 cells wide, and shorter
  // left lines pad to 24. After the 5-blank gap, the right column's line "  Right  " is 9 cells
  // wide; its first two lines are blank because of RightOffset.
  f.SetText("a", "long value here");
  // Left column padded to its widest line, then five blanks; the right column
  // starts two lines lower. Labels pad by display width.
  EXPECT_THAT(plainLines(f.view(false)), ElementsAre(  //
                                             "  Alpha  long value here" + std::string(5 + 9, ' '),
                                             "  Bé" + std::string(20 + 5 + 9, ' '),
                                             std::string(24 + 5, ' ') + "  Right  "));
}

TEST(FormPopup, Keys) {
  Field f{.Key = "p", .Label = "Partitions", .Kind = FieldKind::FieldMultiSelect,
          .Options = {"orders", "Order-Audit", "payments"}};
  f.openPopup();
  struct Step {
    tea::KeyMsg key;
    bool done;
    std::string filter;
    int sel;
  };
  // Down stops at the last option, index 2. Space checks "payments" without filtering. Then "oR"
  // matches "orders" and "Order-Audit", and down then space check the second of these. Backspace
  // leaves "o" and resets the highlight. The paste makes "ozz", which matches nothing, so space
  // toggles nothing. Left does nothing, and esc finishes.
  std::vector<Step> steps = {
      {K("down"), false, "", 1},   {K("down"), false, "", 2},  {K("down"), false, "", 2},
      {K("space"), false, "", 2},  // checks payments, never reaches the filter
      {K("o"), false, "o", 0},     {K("R"), false, "oR", 0},   {K("down"), false, "oR", 1},
      {K("space"), false, "oR", 1},  // checks Order-Audit (second visible)
      {K("backspace"), false, "o", 0}, {K("up"), false, "o", 0},
      {Paste(U"zz"), false, "ozz", 0}, {K("space"), false, "ozz", 0},  // nothing visible
      {K("left"), false, "ozz", 0},    {K("esc"), true, "ozz", 0},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f.editMulti(steps[i].key), steps[i].done);
    EXPECT_EQ(f.filter, steps[i].filter);
    EXPECT_EQ(f.sel, steps[i].sel);
  }
  EXPECT_TRUE(f.checked["payments"]);
  EXPECT_TRUE(f.checked["Order-Audit"]);
  EXPECT_FALSE(f.checked["orders"]);
  EXPECT_TRUE(f.editMulti(K("enter")));
  f.openPopup();
  EXPECT_EQ(f.filter, "");
}

TEST(FormPopup, ViewWithoutMatches) {
  // Filter "zz" matches neither option, so only the placeholder row is drawn.
  Field f{.Key = "p", .Kind = FieldKind::FieldMultiSelect, .Options = {"a", "b"}, .filter = "zz"};
  f.checked["b"] = true;
  f.checked["gone"] = true;  // not an option: not counted
  // The bordered filter takes three lines and the count follows it. Only "b" counts, since "gone"
  // is not an option.
  EXPECT_THAT(plainLines(f.popupView(5)), ElementsAre(  //
                                              "┌────────┐",
                                              "│ 🔎 zz▏ │",
                                              "└────────┘  1 selected",
                                              "",
                                              " (no matches)",
                                              "",
                                              " ↑/↓ move · space toggle · type to search · enter done"));
}

TEST(FormPopup, WindowFollowsTheHighlight) {
  Field f{.Kind = FieldKind::FieldMultiSelect};
  for (int i = 0; i < 30; ++i) f.Options.push_back("opt" + std::to_string(i));
  f.checked["opt5"] = true;
  f.sel = 20;
  auto lines = plainLines(f.popupView(16));
  // Three filter lines, one blank, 16 option rows, one blank and the hint line.
  ASSERT_EQ(lines.size(), 3u + 1 + 16 + 2);
  // With sel = 20 and 16 rows the window starts at 5, so the first option row after the four
  // header lines is opt5, and the highlight opt20 is the last row.
  EXPECT_EQ(lines[4], " [✓] opt5");
  EXPECT_EQ(lines[19], " [ ] opt20");
  EXPECT_NE(f.popupView(16).find(activeStyle.Render(" [ ] opt20")), std::string::npos);
  f.sel = 3;
  // With sel = 3 the highlight fits in the first window, which starts at opt0.
  EXPECT_EQ(plainLines(f.popupView(16))[4], " [ ] opt0");
}

}  // namespace
}  // namespace tui
