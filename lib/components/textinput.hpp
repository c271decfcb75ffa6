#pragma once
// A one-line text input: a prompt, the text with a cursor cell drawn in
// reverse video while focused, or a placeholder while the text is empty.
// Only a focused input takes keys.

#include <string>
#include <string_view>

#include "style/style.hpp"
#include "tea/msg.hpp"

namespace components {

class TextInput {
 public:
  std::string Prompt = "> ";
  std::string Placeholder;
  style::Style PromptStyle;
  style::Style TextStyle;
  style::Style PlaceholderStyle;
  /// Added to the reverse-video cursor cell.
  style::Style CursorStyle;
  /// Cells for the text; a longer text scrolls to keep the cursor in view.
  /// 0: as wide as the text.
  int Width = 0;
  /// Most characters the text may hold; 0: no limit.
  int CharLimit = 0;

  std::string Value() const;
  /// Replaces the text (control characters dropped, line breaks and tabs
  /// become blanks) and puts the cursor at its end.
  void SetValue(std::string_view text);
  /// Empties the text.
  void Reset();

  /// The cursor as a character index, 0 .. length.
  int Position() const { return pos_; }
  void SetCursor(int pos);
  void CursorStart() { SetCursor(0); }
  void CursorEnd();

  /// Gives the input the keys. The cursor is static, so there is no blink
  /// command to return.
  tea::Cmd Focus();
  void Blur() { focused_ = false; }
  bool Focused() const { return focused_; }

  /// Edits the text on a key while focused: typed and pasted characters and
  /// space insert (alt is ignored), backspace and delete, left and right,
  /// home/end (ctrl+a/ctrl+e), ctrl+k and ctrl+u cut to the end and to the
  /// start, ctrl+w and alt+backspace delete a word back. Other keys (ctrl+c
  /// among them) do nothing.
  tea::Cmd Update(const tea::Msg& msg);

  std::string View() const;

 private:
  void insert(std::u32string_view runes);

  std::u32string value_;
  int pos_ = 0;
  bool focused_ = false;
};

}  // namespace components
