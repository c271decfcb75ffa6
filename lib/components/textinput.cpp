/*
 * A one-line text input that stores its value as code points with a cursor index into them, so
 * edits and CharLimit count characters, not bytes. SetValue and typed text pass through the same
 * cleaning to a single line, and Update applies editing and movement keys only while focused. View
 * draws the prompt, then either the placeholder or a window of the value that keeps the cursor
 * cell in view, with that cell in reverse video.
 */
#include "components/textinput.hpp"

#include <algorithm>

#include "style/width.hpp"

namespace components {

namespace {

std::string utf8(std::u32string_view runes) {
  std::string s;
  for (char32_t r : runes) term::AppendUTF8(s, r);
  return s;
}

// Text fit for one line: tabs and line breaks become blanks, other control
// characters (which would move the terminal's cursor) are dropped.
std::u32string clean(std::u32string_view in) {
  std::u32string out;
  for (char32_t r : in) {
    if (r == U'\t' || r == U'\n' || r == U'\r') {
      out.push_back(U' ');
    } else if (r < 0x20 || r == 0x7f || (r >= 0x80 && r < 0xa0)) {
      continue;
    } else {
      out.push_back(r);
    }
  }
  return out;
}

std::u32string decode(std::string_view s) {
  std::u32string out;
  while (!s.empty()) {
    char32_t cp;
    std::size_t n = style::DecodeRune(s, cp);
    out.push_back(cp);
    s.remove_prefix(n);
  }
  return out;
}

// Only a blank separates words, so punctuation counts as part of a word for the word moves and
// deletes.
bool isWordRune(char32_t r) { return r != U' '; }

std::string reverseCell(const style::Style& cursor, std::string_view cell) {
  // Reverse video is set before the cursor style's prefix, and the reset at the end clears both.
  return "\x1b[7m" + cursor.Prefix() + std::string(cell) + "\x1b[0m";
}

std::string styled(const style::Style& s, std::string_view text) {
  return text.empty() ? std::string() : s.Render(text);
}

}  // namespace

std::string TextInput::Value() const { return utf8(value_); }

void TextInput::SetValue(std::string_view text) {
  value_ = clean(decode(text));
  // CharLimit cuts the value in code points; the cursor then goes to the end.
  if (CharLimit > 0 && static_cast<int>(value_.size()) > CharLimit) value_.resize(static_cast<std::size_t>(CharLimit));
  CursorEnd();
}

void TextInput::Reset() {
  value_.clear();
  pos_ = 0;
}

void TextInput::SetCursor(int pos) { pos_ = std::clamp(pos, 0, static_cast<int>(value_.size())); }

void TextInput::CursorEnd() { pos_ = static_cast<int>(value_.size()); }

tea::Cmd TextInput::Focus() {
  focused_ = true;
  return nullptr;
}

void TextInput::insert(std::u32string_view runes) {
  std::u32string add = clean(runes);
  if (CharLimit > 0) {
    int room = CharLimit - static_cast<int>(value_.size());
    // With the limit reached the insert is dropped; otherwise it is cut to the room left. Example:
    // limit 5, value "abc", pasting "xyz" inserts "xy".
    if (room <= 0) return;
    if (static_cast<int>(add.size()) > room) add.resize(static_cast<std::size_t>(room));
  }
  value_.insert(static_cast<std::size_t>(pos_), add);
  pos_ += static_cast<int>(add.size());
}

tea::Cmd TextInput::Update(const tea::Msg& msg) {
  if (!focused_) return nullptr;
  const auto* k = tea::MsgAs<tea::KeyMsg>(msg);
  if (k == nullptr) return nullptr;
  auto erase = [&](int from, int to) {
    value_.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    pos_ = from;
  };
  // Skips blanks before the cursor, then the word before them: in "foo bar  " with the cursor at 9
  // this returns 4, so ctrl+w or alt+backspace deletes "bar  ".
  auto wordStart = [&] {
    int p = pos_;
    while (p > 0 && !isWordRune(value_[static_cast<std::size_t>(p - 1)])) --p;
    while (p > 0 && isWordRune(value_[static_cast<std::size_t>(p - 1)])) --p;
    return p;
  };
  auto wordEnd = [&] {
    int p = pos_, n = static_cast<int>(value_.size());
    while (p < n && !isWordRune(value_[static_cast<std::size_t>(p)])) ++p;
    while (p < n && isWordRune(value_[static_cast<std::size_t>(p)])) ++p;
    return p;
  };
  // Taken once: each case below that uses it changes nothing before reading it.
  const int n = static_cast<int>(value_.size());
  using tea::KeyType;
  switch (k->type) {
    case KeyType::Runes: insert(k->runes); break;
    case KeyType::Space: insert(U" "); break;
    case KeyType::Backspace:
      if (k->alt) {
        erase(wordStart(), pos_);
      } else if (pos_ > 0) {
        erase(pos_ - 1, pos_);
      }
      break;
    case KeyType::CtrlW: erase(wordStart(), pos_); break;
    case KeyType::Delete:
    case KeyType::CtrlD:
      if (pos_ < n) erase(pos_, pos_ + 1);
      break;
    case KeyType::Left:
    case KeyType::CtrlB: SetCursor(pos_ - 1); break;
    case KeyType::Right:
    case KeyType::CtrlF: SetCursor(pos_ + 1); break;
    case KeyType::CtrlLeft: pos_ = wordStart(); break;
    case KeyType::CtrlRight: pos_ = wordEnd(); break;
    case KeyType::Home:
    case KeyType::CtrlA: pos_ = 0; break;
    case KeyType::End:
    case KeyType::CtrlE: pos_ = n; break;
    case KeyType::CtrlK: erase(pos_, n); break;
    case KeyType::CtrlU: erase(0, pos_); break;
    default: break;
  }
  return nullptr;
}

std::string TextInput::View() const {
  std::string out = styled(PromptStyle, Prompt);
  if (value_.empty() && !Placeholder.empty()) {
    std::string ph = Width > 0 ? style::Truncate(Placeholder, Width) : Placeholder;
    if (!focused_) return out + styled(PlaceholderStyle, ph);
    // The cursor sits on the placeholder's first character.
    char32_t first;
    std::size_t len = style::DecodeRune(ph, first);
    return out + reverseCell(CursorStyle, std::string_view(ph).substr(0, len)) +
           styled(PlaceholderStyle, std::string_view(ph).substr(len));
  }

  // The window of text shown: all of it without a width; with one, the
  // cursor cell is kept in view with as much text before it as fits.
  std::size_t from = 0, to = value_.size();
  if (Width > 0) {
    auto width = [&](std::size_t a, std::size_t b) {
      int w = 0;
      for (std::size_t i = a; i < b; ++i) w += style::RuneWidth(value_[i]);
      return w;
    };
    const auto p = static_cast<std::size_t>(pos_);
    // Unfocused, no cursor cell is drawn; focused, the cell takes the width of the character under
    // it (at least 1), or one blank at the end.
    const int cursor_w = !focused_ ? 0 : p < value_.size() ? std::max(1, style::RuneWidth(value_[p])) : 1;
    while (from < p && width(from, p) + cursor_w > Width) ++from;
    int used = width(from, p) + cursor_w;
    // Then as many characters after the cursor cell are added as still fit.
    to = focused_ && p < value_.size() ? p + 1 : p;
    while (to < value_.size() && used + style::RuneWidth(value_[to]) <= Width) used += style::RuneWidth(value_[to++]);
  }

  if (!focused_) return out + styled(TextStyle, utf8(std::u32string_view(value_).substr(from, to - from)));
  const auto p = static_cast<std::size_t>(pos_);
  out += styled(TextStyle, utf8(std::u32string_view(value_).substr(from, p - from)));
  if (p < value_.size()) {
    out += reverseCell(CursorStyle, utf8(std::u32string_view(value_).substr(p, 1)));
    if (to > p + 1) out += styled(TextStyle, utf8(std::u32string_view(value_).substr(p + 1, to - p - 1)));
  } else {
    // At the end of the value the cursor is a reversed blank.
    out += reverseCell(CursorStyle, " ");
  }
  return out;
}

}  // namespace components
