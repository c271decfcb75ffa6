#pragma once
// Key and mouse messages as the input decoder produces them. Keys carry the
// canonical names that key bindings compare ("ctrl+c", "shift+right",
// "pgdown", "a", "alt+x", "space"), plus a type so code can also test by kind.

#include <cstdint>
#include <string>
#include <string_view>

namespace term {

/// The kind of a key. Runes is a typed (or pasted) character; every other
/// value is a named key. Tab, enter and backspace arrive as Tab, Enter and
/// Backspace, never as the ctrl+i, ctrl+m and ctrl+h they share bytes with.
enum class KeyType : std::uint8_t {
  Runes,
  Space,
  Enter,
  Tab,
  ShiftTab,
  Backspace,
  Delete,
  Insert,
  Esc,
  Up, Down, Left, Right,
  ShiftUp, ShiftDown, ShiftLeft, ShiftRight,
  CtrlUp, CtrlDown, CtrlLeft, CtrlRight,
  CtrlShiftUp, CtrlShiftDown, CtrlShiftLeft, CtrlShiftRight,
  Home, End, ShiftHome, ShiftEnd, CtrlHome, CtrlEnd, CtrlShiftHome, CtrlShiftEnd,
  PgUp, PgDown, CtrlPgUp, CtrlPgDown,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  F13, F14, F15, F16, F17, F18, F19, F20,
  CtrlAt,  // NUL, sent by ctrl+space and ctrl+@
  CtrlA, CtrlB, CtrlC, CtrlD, CtrlE, CtrlF, CtrlG,
  CtrlJ, CtrlK, CtrlL, CtrlN, CtrlO, CtrlP, CtrlQ, CtrlR, CtrlS, CtrlT,
  CtrlU, CtrlV, CtrlW, CtrlX, CtrlY, CtrlZ,
  CtrlBackslash, CtrlCloseBracket, CtrlCaret, CtrlUnderscore,
};

/// One key press. For Runes, `runes` holds the character (several for a
/// paste); Space carries a single blank in `runes` too, so text fields can
/// insert it, but it is its own type so that bindings on typed characters
/// never see it.
struct KeyMsg {
  KeyType type = KeyType::Runes;
  std::u32string runes;
  bool alt = false;    // sent with ESC in front (the terminal's meta key)
  bool paste = false;  // the whole text of one bracketed paste

  /// The canonical name: "a", "A", "ctrl+c", "shift+tab", "space", "alt+x",
  /// "alt+enter". A paste reads "[text]" so that it never equals a binding.
  std::string String() const;
  /// The runes as UTF-8 text ("" for named keys other than Space).
  std::string Text() const;

  friend bool operator==(const KeyMsg&, const KeyMsg&) = default;
};

/// Whether the key is the space bar (with or without alt).
inline bool IsSpace(const KeyMsg& k) { return k.type == KeyType::Space; }

/// The name of a key type as String() spells it ("pgdown", "ctrl+c");
/// "runes" for Runes.
std::string_view KeyTypeName(KeyType t);

/// The key a canonical name stands for: "ctrl+c", "alt+x", "space", "é",
/// "shift+right". Unknown names give a Runes key holding the name's text.
/// Meant for tests and for code that synthesises keys.
KeyMsg KeyFromString(std::string_view name);

enum class MouseButton : std::uint8_t {
  None,
  Left,
  Middle,
  Right,
  WheelUp,
  WheelDown,
  WheelLeft,
  WheelRight,
  Backward,
  Forward,
  Button10,
  Button11,
};

enum class MouseAction : std::uint8_t { Press, Release, Motion };

/// One mouse report. x and y are 0-based cells from the top-left corner.
/// Motion with no button held arrives with button None (all-motion mode).
struct MouseMsg {
  int x = 0;
  int y = 0;
  MouseButton button = MouseButton::None;
  MouseAction action = MouseAction::Press;
  bool shift = false;
  bool alt = false;
  bool ctrl = false;

  bool IsWheel() const {
    return button == MouseButton::WheelUp || button == MouseButton::WheelDown ||
           button == MouseButton::WheelLeft || button == MouseButton::WheelRight;
  }
  /// "left press", "ctrl+wheel up", "motion", "right release".
  std::string String() const;

  friend bool operator==(const MouseMsg&, const MouseMsg&) = default;
};

/// Bytes the decoder could not make sense of, kept for troubleshooting.
struct UnknownInputMsg {
  std::string bytes;
  friend bool operator==(const UnknownInputMsg&, const UnknownInputMsg&) = default;
};

/// Appends the UTF-8 form of one code point.
void AppendUTF8(std::string& out, char32_t cp);

}  // namespace term
