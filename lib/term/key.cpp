/*
 * Converts between key and mouse messages and their canonical text names, and does the UTF-8
 * encoding and decoding those names need. One table pairs each named KeyType with its text.
 * KeyTypeName and KeyMsg::String read it from type to text, and KeyFromString reads it from text
 * to type, so a row added there works both ways. Text that matches no row becomes a Runes key
 * decoded from UTF-8, and runes are written back out through AppendUTF8.
 */
#include "term/key.hpp"

#include <array>
#include <utility>

namespace term {

namespace {

// One table row. Lookups scan the rows in order and stop at the first match, so a type or name
// listed twice would only ever resolve to its first row.
struct KeyName {
  KeyType type;
  std::string_view name;
};

// Every named key with its canonical text. Runes has no fixed name.
constexpr std::array kKeyNames{
    KeyName{KeyType::Space, "space"},
    KeyName{KeyType::Enter, "enter"},
    KeyName{KeyType::Tab, "tab"},
    KeyName{KeyType::ShiftTab, "shift+tab"},
    KeyName{KeyType::Backspace, "backspace"},
    KeyName{KeyType::Delete, "delete"},
    KeyName{KeyType::Insert, "insert"},
    KeyName{KeyType::Esc, "esc"},
    KeyName{KeyType::Up, "up"},
    KeyName{KeyType::Down, "down"},
    KeyName{KeyType::Left, "left"},
    KeyName{KeyType::Right, "right"},
    KeyName{KeyType::ShiftUp, "shift+up"},
    KeyName{KeyType::ShiftDown, "shift+down"},
    KeyName{KeyType::ShiftLeft, "shift+left"},
    KeyName{KeyType::ShiftRight, "shift+right"},
    KeyName{KeyType::CtrlUp, "ctrl+up"},
    KeyName{KeyType::CtrlDown, "ctrl+down"},
    KeyName{KeyType::CtrlLeft, "ctrl+left"},
    KeyName{KeyType::CtrlRight, "ctrl+right"},
    KeyName{KeyType::CtrlShiftUp, "ctrl+shift+up"},
    KeyName{KeyType::CtrlShiftDown, "ctrl+shift+down"},
    KeyName{KeyType::CtrlShiftLeft, "ctrl+shift+left"},
    KeyName{KeyType::CtrlShiftRight, "ctrl+shift+right"},
    KeyName{KeyType::Home, "home"},
    KeyName{KeyType::End, "end"},
    KeyName{KeyType::ShiftHome, "shift+home"},
    KeyName{KeyType::ShiftEnd, "shift+end"},
    KeyName{KeyType::CtrlHome, "ctrl+home"},
    KeyName{KeyType::CtrlEnd, "ctrl+end"},
    KeyName{KeyType::CtrlShiftHome, "ctrl+shift+home"},
    KeyName{KeyType::CtrlShiftEnd, "ctrl+shift+end"},
    KeyName{KeyType::PgUp, "pgup"},
    KeyName{KeyType::PgDown, "pgdown"},
    KeyName{KeyType::CtrlPgUp, "ctrl+pgup"},
    KeyName{KeyType::CtrlPgDown, "ctrl+pgdown"},
    KeyName{KeyType::F1, "f1"},
    KeyName{KeyType::F2, "f2"},
    KeyName{KeyType::F3, "f3"},
    KeyName{KeyType::F4, "f4"},
    KeyName{KeyType::F5, "f5"},
    KeyName{KeyType::F6, "f6"},
    KeyName{KeyType::F7, "f7"},
    KeyName{KeyType::F8, "f8"},
    KeyName{KeyType::F9, "f9"},
    KeyName{KeyType::F10, "f10"},
    KeyName{KeyType::F11, "f11"},
    KeyName{KeyType::F12, "f12"},
    KeyName{KeyType::F13, "f13"},
    KeyName{KeyType::F14, "f14"},
    KeyName{KeyType::F15, "f15"},
    KeyName{KeyType::F16, "f16"},
    KeyName{KeyType::F17, "f17"},
    KeyName{KeyType::F18, "f18"},
    KeyName{KeyType::F19, "f19"},
    KeyName{KeyType::F20, "f20"},
    KeyName{KeyType::CtrlAt, "ctrl+@"},
    KeyName{KeyType::CtrlA, "ctrl+a"},
    KeyName{KeyType::CtrlB, "ctrl+b"},
    KeyName{KeyType::CtrlC, "ctrl+c"},
    KeyName{KeyType::CtrlD, "ctrl+d"},
    KeyName{KeyType::CtrlE, "ctrl+e"},
    KeyName{KeyType::CtrlF, "ctrl+f"},
    KeyName{KeyType::CtrlG, "ctrl+g"},
    KeyName{KeyType::CtrlJ, "ctrl+j"},
    KeyName{KeyType::CtrlK, "ctrl+k"},
    KeyName{KeyType::CtrlL, "ctrl+l"},
    KeyName{KeyType::CtrlN, "ctrl+n"},
    KeyName{KeyType::CtrlO, "ctrl+o"},
    KeyName{KeyType::CtrlP, "ctrl+p"},
    KeyName{KeyType::CtrlQ, "ctrl+q"},
    KeyName{KeyType::CtrlR, "ctrl+r"},
    KeyName{KeyType::CtrlS, "ctrl+s"},
    KeyName{KeyType::CtrlT, "ctrl+t"},
    KeyName{KeyType::CtrlU, "ctrl+u"},
    KeyName{KeyType::CtrlV, "ctrl+v"},
    KeyName{KeyType::CtrlW, "ctrl+w"},
    KeyName{KeyType::CtrlX, "ctrl+x"},
    KeyName{KeyType::CtrlY, "ctrl+y"},
    KeyName{KeyType::CtrlZ, "ctrl+z"},
    KeyName{KeyType::CtrlBackslash, "ctrl+\\"},
    KeyName{KeyType::CtrlCloseBracket, "ctrl+]"},
    KeyName{KeyType::CtrlCaret, "ctrl+^"},
    KeyName{KeyType::CtrlUnderscore, "ctrl+_"},
};

// Encodes each code point in turn with AppendUTF8; empty runes give empty text.
std::string runesText(const std::u32string& runes) {
  std::string s;
  for (char32_t r : runes) AppendUTF8(s, r);
  return s;
}

// Decodes UTF-8 into code points, one per well-formed lead byte; for "é" (0xC3 0xA9) it yields
// U+00E9.
std::u32string decodeAll(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The sequence length comes from the lead byte's top bits: 0xxxxxxx is 1, 110xxxxx is 2,
    // 1110xxxx is 3 and 11110xxx is 4. A lone continuation byte (10xxxxxx) or any other lead gives
    // 0.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A bad lead byte, or a sequence cut short by the end of the text, becomes one U+FFFD and
    // decoding resumes at the very next byte, so the loop always moves forward.
    if (n == 0 || i + n > s.size()) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // Keeps the lead byte's payload bits, then shifts in the low six bits of each following byte:
    // for 0xC3 0xA9, 0x03 becomes (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

}  // namespace

// Picks the form by range: below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise
// four. U+20AC becomes 0xE2 0x82 0xAC.
void AppendUTF8(std::string& out, char32_t cp) {
  // Values past U+10FFFF and UTF-16 surrogate halves have no UTF-8 form, so they are written as
  // U+FFFD instead.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string_view KeyTypeName(KeyType t) {
  for (const auto& k : kKeyNames) {
    if (k.type == t) return k.name;
  }
  // Runes has no table row and always ends here, as would any type left out of the table.
  return "runes";
}

std::string KeyMsg::Text() const { return runesText(runes); }

// Alt is spelled as a prefix on every form: alt with Enter gives "alt+enter", and alt with the
// rune x gives "alt+x".
std::string KeyMsg::String() const {
  std::string s = alt ? "alt+" : "";
  // Named keys print only their table name, so the blank that a Space key holds in runes never
  // shows.
  if (type != KeyType::Runes) {
    s += KeyTypeName(type);
    return s;
  }
  // A paste of "hi" reads "[hi]", while typed runes are printed bare.
  if (paste) {
    s += "[" + runesText(runes) + "]";
    return s;
  }
  s += runesText(runes);
  return s;
}

// Reverses KeyMsg::String for named keys and plain text: "alt+pgdown" gives PgDown with alt set.
KeyMsg KeyFromString(std::string_view name) {
  KeyMsg k;
  // "alt+" is a prefix only when something follows it; "alt+" alone would be
  // the runes themselves.
  if (name.size() > 4 && name.starts_with("alt+")) {
    k.alt = true;
    name.remove_prefix(4);
  }
  // Matching is exact and case-sensitive, so "Enter" is not a name and falls through to runes.
  for (const auto& e : kKeyNames) {
    if (e.name == name) {
      k.type = e.type;
      // Space gets the same single blank in runes that the KeyMsg comment describes, so it
      // compares equal to Space keys built that way.
      if (e.type == KeyType::Space) k.runes.assign(1, U' ');
      return k;
    }
  }
  // Unknown text, including "alt+" alone, becomes runes. paste stays false, so "[text]" is decoded
  // as plain runes, not as a paste.
  k.type = KeyType::Runes;
  k.runes = decodeAll(name);
  return k;
}

// Writes the modifiers in a fixed order (ctrl, alt, shift), then the button name, then the action
// unless the button is a wheel: ctrl with a WheelUp press gives "ctrl+wheel up", and Left with
// Release gives "left release".
std::string MouseMsg::String() const {
  std::string s;
  if (ctrl) s += "ctrl+";
  if (alt) s += "alt+";
  if (shift) s += "shift+";
  // Indexed by the MouseButton value, so its order must follow the enum's twelve values one to
  // one.
  static constexpr std::array<std::string_view, 12> kButtons{
      "none",       "left",     "middle",  "right",    "wheel up",  "wheel down",
      "wheel left", "wheel right", "backward", "forward", "button 10", "button 11"};
  bool wheel = IsWheel();
  // Motion with no button has no button word to print, so it reads just "motion" after any
  // modifiers.
  if (action == MouseAction::Motion && button == MouseButton::None) return s + "motion";
  s += kButtons[static_cast<std::size_t>(button)];
  if (wheel) return s;
  switch (action) {
    case MouseAction::Press: return s + " press";
    case MouseAction::Release: return s + " release";
    case MouseAction::Motion: return s + " motion";
  }
  // Reached only for an action value outside the three enumerators.
  return s;
}

}  // namespace term
