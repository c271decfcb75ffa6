/*
 * Tests for TextInput that drive a focused input with named keys and pastes, then check the text,
 * the cursor position and the drawn view. Editing cases mark the cursor with "|" in the expected
 * text, and other tests check that pastes are cleaned, that only a focused input edits, that
 * CharLimit holds, how the cursor and placeholder are drawn, and how Width scrolls. Each case
 * builds a new input, so no state passes between cases.
 */
#include "components/textinput.hpp"

#include <gtest/gtest.h>

#include "style/width.hpp"

namespace components {
namespace {

using tea::KeyFromString;

// A paste arrives as one key message that carries all its runes with the paste flag set, so Update
// inserts the whole text in one step.
tea::KeyMsg paste(std::u32string text) {
  tea::KeyMsg k;
  k.runes = std::move(text);
  k.paste = true;
  return k;
}

// Keys typed into a focused input, by name; "|" in `want` marks the cursor.
TEST(TextInput, Editing) {
  struct Case {
    std::vector<std::string> keys;
    std::string want;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, "abc|"},
      {{"a", "space", "b"}, "a b|"},
      {{"a", "b", "left", "X"}, "aX|b"},
      {{"a", "b", "backspace", "backspace", "backspace"}, "|"},
      {{"a", "b", "home", "delete"}, "|b"},
      {{"a", "b", "c", "ctrl+a", "right", "ctrl+k"}, "a|"},
      {{"a", "b", "c", "left", "ctrl+u"}, "|c"},
      {{"a", "b", "ctrl+a", "ctrl+e", "Z"}, "abZ|"},
      {{"o", "n", "e", "space", "t", "w", "o", "ctrl+w"}, "one |"},
      {{"o", "n", "e", "space", "t", "w", "o", "alt+backspace"}, "one |"},
      {{"a", "alt+x"}, "ax|"},  // alt is ignored in text
      {{"a", "ctrl+c", "esc", "tab", "enter", "up"}, "a|"},
      {{"left", "left", "backspace", "right", "right"}, "|"},
      {{"\xc3\xa9", "\xe4\xb8\xad", "left", "backspace"}, "|\xe4\xb8\xad"},
  };
  // Each case starts from an empty, focused input. Moving left or deleting at position 0 does
  // nothing, which is why the left/left/backspace case ends as "|".
  for (const auto& c : cases) {
    TextInput in;
    in.Focus();
    for (const auto& k : c.keys) in.Update(KeyFromString(k));
    std::string got = in.Value();
    // Position counts characters but Value is UTF-8, so one rune is decoded per character to find
    // the byte offset; "|" then lands between whole sequences, never inside one.
    std::size_t byte = 0;
    for (int i = 0; i < in.Position(); ++i) {
      char32_t cp;
      byte += style::DecodeRune(std::string_view(got).substr(byte), cp);
    }
    got.insert(byte, "|");
    EXPECT_EQ(got, c.want) << ::testing::PrintToString(c.keys);
  }
}

TEST(TextInput, PasteInsertsTheWholeTextOnOneLine) {
  TextInput in;
  in.Focus();
  in.SetValue("[]");
  in.SetCursor(1);
  // The cursor sits between the brackets. The newline and the tab become blanks, and the escape
  // control character is dropped, which leaves "[31m" as plain text. The cursor ends after the 17
  // inserted characters: 1 + 17 = 18.
  in.Update(paste(U"two\nlines\tand\x1b[31m"));
  EXPECT_EQ(in.Value(), "[two lines and[31m]");
  EXPECT_EQ(in.Position(), 18);
}

TEST(TextInput, OnlyAFocusedInputEdits) {
  TextInput in;
  // An input that has not been focused ignores the key, and after Blur the "b" is ignored too.
  in.Update(KeyFromString("a"));
  EXPECT_EQ(in.Value(), "");
  in.Focus();
  in.Update(KeyFromString("a"));
  in.Blur();
  in.Update(KeyFromString("b"));
  EXPECT_EQ(in.Value(), "a");
}

TEST(TextInput, CharLimit) {
  TextInput in;
  in.CharLimit = 3;
  in.Focus();
  // Only "abc" of the six pasted characters fits the limit of 3, and the typed "x" is dropped
  // because the text is already full. SetValue is cut to the limit as well.
  in.Update(paste(U"abcdef"));
  in.Update(KeyFromString("x"));
  EXPECT_EQ(in.Value(), "abc");
  in.SetValue("123456");
  EXPECT_EQ(in.Value(), "123");
}

const std::string kRev = "\x1b[7m";
const std::string kEnd = "\x1b[0m";

TEST(TextInput, View) {
  TextInput in;
  in.Prompt = "/";
  in.Placeholder = "filter";
  // While unfocused, the placeholder is drawn plainly after the prompt, with no cursor cell.
  EXPECT_EQ(in.View(), "/filter");
  in.Focus();
  // While focused and empty, the first placeholder cell is the cursor cell.
  EXPECT_EQ(in.View(), "/" + kRev + "f" + kEnd + "ilter");
  in.SetValue("abc");
  // With the cursor at the end, the cursor cell is an extra blank after the text.
  EXPECT_EQ(in.View(), "/abc" + kRev + " " + kEnd);
  in.SetCursor(1);
  EXPECT_EQ(in.View(), "/a" + kRev + "b" + kEnd + "c");
  in.Blur();
  EXPECT_EQ(in.View(), "/abc");
}

// With a width, a long text scrolls so the cursor cell stays in view.
TEST(TextInput, WidthKeepsTheCursorInView) {
  struct Case {
    int pos;
    std::string want;
  };
  // Ten characters in five cells. At position 10 the cursor cell lies past the end, so the last
  // four characters show and a blank follows them. Positions 0 and 3 fit in the first five cells.
  // At position 7 the window starts at 3, which puts the cursor in its last cell.
  const Case cases[] = {
      {10, "ghij "},
      {0, "abcde"},
      {3, "abcde"},
      {7, "defgh"},
  };
  for (const auto& c : cases) {
    TextInput in;
    in.Prompt = "";
    in.Width = 5;
    in.Focus();
    in.SetValue("abcdefghij");
    in.SetCursor(c.pos);
    EXPECT_EQ(style::StripANSI(in.View()), c.want) << c.pos;
    // The drawn view, markers included, must take at most Width cells.
    EXPECT_LE(style::StringWidth(in.View()), 5);
  }
}

}  // namespace
}  // namespace components
