/*
 * Tests of the action form, driven only through update with keys built by K: each test reads back
 * cursor, confirm, notice, busy and the returned cmd and close flag. The Submit callbacks are
 * lambdas that record the trimmed values they get, so a test can show that nothing runs until the
 * shell invokes the command, and then inspect the actionDoneMsg it yields. Drawing tests compare
 * ANSI-stripped lines against a whole box, or check for a style's escape sequence in the raw view.
 */
#include "internal/tui/action_form.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/tui/screen_test_internal.hpp"
#include "internal/tui/styles.hpp"
#include "style/width.hpp"

namespace tui {
namespace {

using ::testing::ElementsAre;

// Presses each key in turn; returns the last answer.
ActionUpdate press(ActionForm& f, std::initializer_list<std::string_view> keys, std::int64_t epoch = 1) {
  // With no keys the answer stays default: no close and no command.
  ActionUpdate last;
  for (auto k : keys) last = f.update(K(k), epoch);
  return last;
}

// When `got` is not null it receives the values Submit was called with; the confirmation word is
// "orders" and Danger draws the title in the error style.
ActionForm deleteTopic(std::vector<std::string>* got = nullptr) {
  return {.Title = "Delete topic",
          .Confirm = "orders",
          .Danger = true,
          .Submit = [got](const std::vector<std::string>& v) -> rt::Result<std::string> {
            if (got) *got = v;
            return "deleted";
          }};
}

// A trailing blank after the word still submits, while the same letters in upper case do not, so
// the comparison keeps case.
TEST(ActionForm, TypedConfirmation) {
  struct Case {
    const char* name;
    std::vector<std::string_view> keys;
    bool submits;
  };
  std::vector<Case> cases = {
      {"nothing typed", {"enter"}, false},
      {"trailing blank", {"o", "r", "d", "e", "r", "s", "space", "enter"}, true},
      {"other case", {"O", "R", "D", "E", "R", "S", "enter"}, false},
      {"backspace fixes it", {"o", "r", "d", "e", "r", "s", "x", "backspace", "enter"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ActionForm f = deleteTopic();
    ActionUpdate last;
    for (auto k : c.keys) last = f.update(K(k), 1);
    // A command exists only when the submit starts, and busy is set in the same step; a wrong or
    // missing word keeps the dialog open with the notice instead.
    EXPECT_EQ(static_cast<bool>(last.cmd), c.submits);
    EXPECT_EQ(f.busy, c.submits);
    EXPECT_FALSE(last.close);
    EXPECT_EQ(f.notice, c.submits ? "" : "Type orders to confirm.");
  }
}

// values() trims " 6 " to "6" but keeps the inner blank of "a b".
TEST(ActionForm, SubmitRunsInTheBackgroundWithTrimmedValues) {
  std::vector<std::string> got;
  ActionForm f{.Fields = {{.Label = "Partitions", .Value = " 6 "}, {.Label = "Name", .Value = "a b"}},
               .Submit = [&got](const std::vector<std::string>& v) -> rt::Result<std::string> {
                 got = v;
                 return "done";
               }};
  EXPECT_THAT(f.values(), ElementsAre("6", "a b"));
  // enter walks down the form, then submits on the last position.
  auto first = f.update(K("enter"), 7);
  EXPECT_FALSE(first.cmd);
  EXPECT_EQ(f.cursor, 1);
  // The cursor is now on the last of two positions (no Confirm), so this enter submits instead of
  // moving on.
  auto u = f.update(K("enter"), 7);
  ASSERT_TRUE(u.cmd);
  EXPECT_TRUE(got.empty());  // nothing runs until the shell runs the command
  // Invoking the command runs Submit here, on the test's thread, and its answer must be an
  // actionDoneMsg.
  tea::Msg m = u.cmd();
  const auto* done = tea::MsgAs<actionDoneMsg>(m);
  ASSERT_NE(done, nullptr);
  // The epoch 7 given to update comes back in the message.
  EXPECT_EQ(done->epoch, 7);
  EXPECT_EQ(done->result, "done");
  EXPECT_FALSE(done->err);
  EXPECT_THAT(got, ElementsAre("6", "a b"));

  // An error result from Submit arrives as err on the message, with its text intact.
  ActionForm failing{.Submit = [](const std::vector<std::string>&) -> rt::Result<std::string> {
    return rt::Fail("broker said no");
  }};
  // No fields and no confirmation: the first enter submits.
  auto fu = failing.update(K("enter"), 3);
  ASSERT_TRUE(fu.cmd);
  m = fu.cmd();
  done = tea::MsgAs<actionDoneMsg>(m);
  ASSERT_NE(done, nullptr);
  ASSERT_TRUE(done->err);
  EXPECT_EQ(done->err->Text(), "broker said no");
}

// A long submit's progress shows while it runs; once the form is gone its
// handle reads closed, so the submit sends nothing more.
TEST(ActionForm, ProgressOfALongSubmit) {
  auto progress = std::make_shared<workProgress>();
  auto f = std::make_shared<ActionForm>(ActionForm{
      .Title = "Restart x",
      .Submit = [](const std::vector<std::string>&) -> rt::Result<std::string> { return "ok"; },
      .Progress = progress});
  // The handle is made from the shared progress before the test drops its own reference, so the
  // form's Progress becomes the only owner and dropping the form is what closes the handle.
  progressHandle h(progress);
  progress.reset();
  auto u = f->update(K("enter"), 1);
  ASSERT_TRUE(u.cmd);
  // Set while busy; view draws the progress text.
  f->Progress->set("task 2 of 5…");
  EXPECT_NE(style::StripANSI(f->view()).find("task 2 of 5…"), std::string::npos);
  EXPECT_FALSE(h.closed());
  // esc still closes a busy form.
  EXPECT_TRUE(f->update(K("esc"), 1).close);
  f.reset();  // the shell drops the closed form
  EXPECT_TRUE(h.closed());
  EXPECT_FALSE(progressHandle().closed()) << "a handle without an owner never closes";
}

// With no Submit, enter on the only field closes the dialog and starts nothing.
TEST(ActionForm, WithoutSubmitTheLastEnterCloses) {
  ActionForm f{.Fields = {{.Label = "A"}}};
  auto u = f.update(K("enter"), 1);
  EXPECT_TRUE(u.close);
  EXPECT_FALSE(u.cmd);
}

TEST(ActionForm, Typing) {
  struct Case {
    const char* name;
    ActionField field;
    std::vector<tea::KeyMsg> keys;
    std::string want;
  };
  auto keys = [](std::initializer_list<std::string_view> names) {
    std::vector<tea::KeyMsg> out;
    for (auto n : names) out.push_back(K(n));
    return out;
  };
  // Numeric input keeps a "-" only as the first character, any number of dots, and the digit of
  // "alt+3"; a paste is filtered character by character. In "text", backspace removes the whole
  // "é", not one of its bytes. With Options, an unknown value moves as if from index 0: right
  // gives "b", left wraps to "c". For "a, b, a", the last "a" (index 2) counts, so left gives
  // index 1, "b".
  std::vector<Case> cases = {
      {"numeric", {.Numeric = true}, keys({"-", "1", "2", ".", "5"}), "-12.5"},
      {"minus only first", {.Numeric = true}, keys({"1", "-", "2"}), "12"},
      {"letters and space dropped", {.Numeric = true}, keys({"a", "1", "space", "x", "2", "alt+3"}), "123"},
      {"numeric paste filtered", {.Numeric = true},
       {tea::KeyMsg{.type = tea::KeyType::Runes, .runes = U"-a1.b2-", .paste = true}}, "-1.2"},
      {"several dots accepted", {.Numeric = true}, keys({"1", ".", ".", "2"}), "1..2"},
      {"text", {}, keys({"a", "space", "é", "backspace", "b"}), "a b"},
      {"backspace on empty", {}, keys({"backspace"}), ""},
      {"option: right from unknown value", {.Value = "zz", .Options = {"a", "b", "c"}}, keys({"right"}), "b"},
      {"option: left from unknown value", {.Value = "zz", .Options = {"a", "b", "c"}}, keys({"left"}), "c"},
      {"option: wraps", {.Value = "c", .Options = {"a", "b", "c"}}, keys({"right", "right"}), "b"},
      {"option: last equal counts", {.Value = "a", .Options = {"a", "b", "a"}}, keys({"left"}), "b"},
      {"option: not typed", {.Value = "a", .Options = {"a", "b"}}, keys({"x", "space", "backspace"}), "a"},
      {"left on text does nothing", {.Value = "ab"}, keys({"left", "x"}), "abx"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ActionForm f{.Fields = {c.field}};
    // The answers are ignored; only the field's Value is checked.
    for (const auto& k : c.keys) f.update(k, 1);
    EXPECT_EQ(f.Fields[0].Value, c.want);
  }
}

// Two fields and a confirmation line give three positions, 0 to 2.
TEST(ActionForm, Navigation) {
  ActionForm f{.Fields = {{.Label = "A"}, {.Label = "B"}}, .Confirm = "x"};
  struct Step {
    const char* key;
    int cursor;
  };
  // tab and down go forward, shift+tab and up back, both wrapping (tab from 2 to 0, shift+tab from
  // 0 to 2); enter on position 1 just moves to 2, as it is not the last.
  for (auto s : std::vector<Step>{{"tab", 1}, {"down", 2}, {"tab", 0}, {"shift+tab", 2}, {"up", 1}, {"enter", 2}}) {
    f.update(K(s.key), 1);
    EXPECT_EQ(f.cursor, s.cursor) << s.key;
  }
  // The confirmation line takes every character, also in a form of numbers.
  press(f, {"-", "a"});
  EXPECT_EQ(f.confirm, "-a");
  EXPECT_TRUE(press(f, {"esc"}).close);
  // A form with no positions keeps its cursor at 0 on tab and up.
  ActionForm empty;
  press(empty, {"tab", "up"});
  EXPECT_EQ(empty.cursor, 0);
}

// The one field puts the confirmation line at position 1, so tab moves there before the word is
// typed.
TEST(ActionForm, BusyIgnoresAllButEsc) {
  ActionForm f = deleteTopic();
  f.Fields = {{.Label = "N", .Value = "1"}};
  press(f, {"tab", "o", "r", "d", "e", "r", "s"});
  ASSERT_TRUE(press(f, {"enter"}).cmd);
  ASSERT_TRUE(f.busy);
  // While busy these keys neither close nor start anything, and cursor and confirm stay as they
  // were.
  for (auto k : {"tab", "enter", "x", "backspace", "up"}) {
    auto u = f.update(K(k), 1);
    EXPECT_FALSE(u.close);
    EXPECT_FALSE(u.cmd);
  }
  EXPECT_EQ(f.cursor, 1);
  EXPECT_EQ(f.confirm, "orders");
  EXPECT_TRUE(f.update(K("esc"), 1).close);
}

// The first drawing is 42 columns wide: a border column and two blank columns on each side of the
// text.
TEST(ActionForm, View) {
  ActionForm f{.Title = "Add partitions",
               .Hint = "topic orders",
               .Fields = {{.Label = "Partitions", .Value = "6", .Hint = "now 3", .Numeric = true},
                          {.Label = "Mode", .Value = "fast", .Options = {"fast", "safe"}}},
               .Confirm = "orders",
               .Submit = [](const std::vector<std::string>&) -> rt::Result<std::string> { return ""; }};
  EXPECT_THAT(plainLines(f.view()), ElementsAre(  //
                                        "╭────────────────────────────────────────╮",
                                        "│                                        │",
                                        "│  Add partitions                        │",
                                        "│  topic orders                          │",
                                        "│                                        │",
                                        "│  ▌ Partitions  6█  now 3               │",
                                        "│    Mode        ‹ fast ›                │",
                                        "│                                        │",
                                        "│  Type orders to confirm                │",
                                        "│                                        │",
                                        "│                                        │",
                                        "│  enter submit · tab next · esc cancel  │",
                                        "│                                        │",
                                        "╰────────────────────────────────────────╯"));
  EXPECT_NE(f.view().find(activeStyle.Render("Partitions")), std::string::npos);

  // A wrong word: the notice (with the error style's padding) above the hint.
  press(f, {"tab", "tab", "o", "enter"});
  auto lines = plainLines(f.view());
  // With the cursor on the confirmation line, Partitions is no longer marked or shows its caret.
  EXPECT_EQ(lines[5], "│    Partitions  6  now 3                │");
  EXPECT_EQ(lines[9], "│  ▌ o█                                  │");
  EXPECT_EQ(lines[11], "│                                        │");
  EXPECT_EQ(lines[12], "│   Type orders to confirm.              │");
  EXPECT_EQ(lines[14], "│  enter submit · tab next · esc cancel  │");
  EXPECT_NE(f.view().find(errorStyle.Prefix() + "Type orders to confirm."), std::string::npos);

  // The word is set directly; the next enter submits.
  f.confirm = "orders";
  ASSERT_TRUE(press(f, {"enter"}).cmd);
  lines = plainLines(f.view());
  // Busy: no field is marked and the dialog narrows to its widest line.
  EXPECT_EQ(lines[5], "│    Partitions  6  now 3  │");
  EXPECT_EQ(lines[9], "│    orders                │");
  EXPECT_EQ(lines[11], "│  working… · esc close    │");
  // The busy drawing keeps 14 lines, and its widest line is now the shorter key hint.
  EXPECT_EQ(lines.size(), 14u);
}

// A Danger title is rendered with errorStyle; with Danger false it is rendered with titleStyle.
TEST(ActionForm, DangerTitleUsesTheErrorStyle) {
  ActionForm f = deleteTopic();
  EXPECT_NE(f.view().find(errorStyle.Prefix() + "Delete topic"), std::string::npos);
  f.Danger = false;
  EXPECT_NE(f.view().find(titleStyle.Render("Delete topic")), std::string::npos);
}

}  // namespace
}  // namespace tui
