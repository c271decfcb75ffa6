/*
 * Decodes terminal input bytes into key, mouse and unknown-input messages. DetectOne reads one
 * message from the front of a buffer. It picks a path by the first bytes (CSI, SS3, doubled ESC,
 * ESC before another key, control byte or UTF-8 rune) and looks finished sequences up in a table
 * that buildTable fills once from fixed rows plus generated ctrl+letter and xterm-modifier rows.
 * InputDecoder keeps unread bytes in buf_ and calls DetectOne until it consumes nothing; a started
 * sequence then waits for the next Feed, or for Idle to rerun decode with more=false. Between the
 * paste markers, takePaste moves bytes into paste_ and emitPaste turns them into paste KeyMsgs.
 */
#include "term/input_decoder.hpp"

#include <string>
#include <unordered_map>
#include <utility>

namespace term {

namespace {

constexpr char kEsc = '\x1b';
// lookup turns these exact six bytes into paste_start rather than a key, since they have no table
// row; takePaste searches buf_ for kPasteEnd.
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";
// A CSI longer than this is garbage; no key or mouse report comes near it.
constexpr std::size_t kMaxCSI = 64;

// xterm's modifier parameter is 1 + (shift 1 | alt 2 | ctrl 4).
struct ModKeys {
  // A field equal to plain (or ctrlShift equal to ctrl) means that combination has no key type of
  // its own, and buildTable generates no row for it.
  KeyType plain, shift, ctrl, ctrlShift;
};

// Row order matters only for duplicate byte strings: index() keeps the first row for each, and
// none of the rows built here repeat.
std::vector<SequenceEntry> buildTable() {
  std::vector<SequenceEntry> t = {
      // Control bytes. 0x08 is ctrl+h on some terminals and backspace on
      // others (the Linux console and some xterm settings): backspace wins.
      {"\x7f", KeyType::Backspace, false, "DEL: backspace on xterm, tmux, the Linux console"},
      {"\x08", KeyType::Backspace, false, "BS: backspace where the terminal sends ^H"},
      {"\r", KeyType::Enter, false, "CR: enter in raw mode"},
      {"\t", KeyType::Tab, false, "HT: tab"},
      {"\n", KeyType::CtrlJ, false, "LF: ctrl+j (enter sends CR in raw mode)"},
      {std::string(1, '\0'), KeyType::CtrlAt, false, "NUL: ctrl+space, ctrl+@"},
      {"\x1c", KeyType::CtrlBackslash, false, "FS"},
      {"\x1d", KeyType::CtrlCloseBracket, false, "GS"},
      {"\x1e", KeyType::CtrlCaret, false, "RS"},
      {"\x1f", KeyType::CtrlUnderscore, false, "US"},
      {" ", KeyType::Space, false, "the space bar"},
      {"\x1b", KeyType::Esc, false, "a lone ESC, after the wait"},

      // Cursor keys.
      {"\x1b[A", KeyType::Up, false, "xterm, tmux, Linux console (normal cursor mode)"},
      {"\x1b[B", KeyType::Down, false, "xterm, tmux, Linux console"},
      {"\x1b[C", KeyType::Right, false, "xterm, tmux, Linux console"},
      {"\x1b[D", KeyType::Left, false, "xterm, tmux, Linux console"},
      {"\x1bOA", KeyType::Up, false, "xterm, tmux in application cursor mode (DECCKM)"},
      {"\x1bOB", KeyType::Down, false, "application cursor mode"},
      {"\x1bOC", KeyType::Right, false, "application cursor mode"},
      {"\x1bOD", KeyType::Left, false, "application cursor mode"},
      {"\x1b[a", KeyType::ShiftUp, false, "rxvt"},
      {"\x1b[b", KeyType::ShiftDown, false, "rxvt"},
      {"\x1b[c", KeyType::ShiftRight, false, "rxvt"},
      {"\x1b[d", KeyType::ShiftLeft, false, "rxvt"},
      {"\x1bOa", KeyType::CtrlUp, false, "rxvt"},
      {"\x1bOb", KeyType::CtrlDown, false, "rxvt"},
      {"\x1bOc", KeyType::CtrlRight, false, "rxvt"},
      {"\x1bOd", KeyType::CtrlLeft, false, "rxvt"},
      {"\x1b[Z", KeyType::ShiftTab, false, "xterm, tmux, Linux console (back-tab)"},

      // Editing block.
      {"\x1b[H", KeyType::Home, false, "xterm, tmux"},
      {"\x1b[F", KeyType::End, false, "xterm, tmux"},
      {"\x1bOH", KeyType::Home, false, "xterm in application cursor mode"},
      {"\x1bOF", KeyType::End, false, "xterm in application cursor mode"},
      {"\x1b[1~", KeyType::Home, false, "Linux console, tmux, vt220"},
      {"\x1b[4~", KeyType::End, false, "Linux console, tmux, vt220"},
      {"\x1b[7~", KeyType::Home, false, "rxvt"},
      {"\x1b[8~", KeyType::End, false, "rxvt"},
      {"\x1b[2~", KeyType::Insert, false, "vt220 and everything after"},
      {"\x1b[3~", KeyType::Delete, false, "vt220 and everything after"},
      {"\x1b[5~", KeyType::PgUp, false, "vt220 and everything after"},
      {"\x1b[6~", KeyType::PgDown, false, "vt220 and everything after"},

      // Function keys.
      {"\x1bOP", KeyType::F1, false, "xterm, tmux"},
      {"\x1bOQ", KeyType::F2, false, "xterm, tmux"},
      {"\x1bOR", KeyType::F3, false, "xterm, tmux"},
      {"\x1bOS", KeyType::F4, false, "xterm, tmux"},
      {"\x1b[11~", KeyType::F1, false, "vt220, rxvt, PuTTY"},
      {"\x1b[12~", KeyType::F2, false, "vt220, rxvt, PuTTY"},
      {"\x1b[13~", KeyType::F3, false, "vt220, rxvt, PuTTY"},
      {"\x1b[14~", KeyType::F4, false, "vt220, rxvt, PuTTY"},
      {"\x1b[[A", KeyType::F1, false, "Linux console"},
      {"\x1b[[B", KeyType::F2, false, "Linux console"},
      {"\x1b[[C", KeyType::F3, false, "Linux console"},
      {"\x1b[[D", KeyType::F4, false, "Linux console"},
      {"\x1b[[E", KeyType::F5, false, "Linux console"},
      {"\x1b[15~", KeyType::F5, false, "xterm, tmux"},
      {"\x1b[17~", KeyType::F6, false, "xterm, tmux, Linux console"},
      {"\x1b[18~", KeyType::F7, false, "xterm, tmux, Linux console"},
      {"\x1b[19~", KeyType::F8, false, "xterm, tmux, Linux console"},
      {"\x1b[20~", KeyType::F9, false, "xterm, tmux, Linux console"},
      {"\x1b[21~", KeyType::F10, false, "xterm, tmux, Linux console"},
      {"\x1b[23~", KeyType::F11, false, "xterm, tmux, Linux console"},
      {"\x1b[24~", KeyType::F12, false, "xterm, tmux, Linux console"},
      {"\x1b[25~", KeyType::F13, false, "vt220"},
      {"\x1b[26~", KeyType::F14, false, "vt220"},
      {"\x1b[28~", KeyType::F15, false, "vt220"},
      {"\x1b[29~", KeyType::F16, false, "vt220"},
      {"\x1b[31~", KeyType::F17, false, "vt220"},
      {"\x1b[32~", KeyType::F18, false, "vt220"},
      {"\x1b[33~", KeyType::F19, false, "vt220"},
      {"\x1b[34~", KeyType::F20, false, "vt220"},
  };

  // ctrl+a .. ctrl+z, except the bytes that are tab, LF, enter and backspace.
  for (char c = 'a'; c <= 'z'; ++c) {
    // These letters give bytes 0x08, 0x09, 0x0A and 0x0D, which already have rows above as
    // backspace, tab, ctrl+j and enter.
    if (c == 'h' || c == 'i' || c == 'j' || c == 'm') continue;
    int off = c - 'a';
    // The enum skips h, i and m; j is listed above.
    KeyType type;
    // The arithmetic needs CtrlA..CtrlG, CtrlJ..CtrlL and CtrlN..CtrlZ to be contiguous in
    // KeyType; for example 'l' gives CtrlJ + 2 and 'p' gives CtrlN + 2.
    if (c < 'h') {
      type = static_cast<KeyType>(static_cast<int>(KeyType::CtrlA) + off);
    } else if (c < 'm') {
      type = static_cast<KeyType>(static_cast<int>(KeyType::CtrlJ) + (c - 'j'));
    } else {
      type = static_cast<KeyType>(static_cast<int>(KeyType::CtrlN) + (c - 'n'));
    }
    // The control byte is the letter's position plus one, so 'c' becomes 0x03 and 'z' becomes
    // 0x1A.
    t.push_back({std::string(1, static_cast<char>(c - 'a' + 1)), type, false, "C0 control: ctrl+letter"});
  }

  // xterm's modified keys, also sent by tmux: CSI 1 ; m <final> for the cursor
  // keys and home/end, CSI n ; m ~ for the tilde keys. Only combinations
  // with a key type of their own are listed; alt becomes the alt flag.
  struct Mod {
    int param;
    bool shift, alt, ctrl;
  };
  // Each param is 1 plus the flags set, for example 7 = 1 + alt 2 + ctrl 4.
  const Mod mods[] = {{2, true, false, false}, {3, false, true, false}, {4, true, true, false},
                      {5, false, false, true}, {6, true, false, true}, {7, false, true, true},
                      {8, true, true, true}};
  struct Base {
    std::string prefix, suffix;
    ModKeys keys;
  };
  // Each prefix already holds ESC [, the key's number and ';', so the modifier param goes between
  // it and the final byte: "\x1b[1;" + "5" + "C" is ctrl+right.
  const Base bases[] = {
      {"\x1b[1;", "A", {KeyType::Up, KeyType::ShiftUp, KeyType::CtrlUp, KeyType::CtrlShiftUp}},
      {"\x1b[1;", "B", {KeyType::Down, KeyType::ShiftDown, KeyType::CtrlDown, KeyType::CtrlShiftDown}},
      {"\x1b[1;", "C", {KeyType::Right, KeyType::ShiftRight, KeyType::CtrlRight, KeyType::CtrlShiftRight}},
      {"\x1b[1;", "D", {KeyType::Left, KeyType::ShiftLeft, KeyType::CtrlLeft, KeyType::CtrlShiftLeft}},
      {"\x1b[1;", "H", {KeyType::Home, KeyType::ShiftHome, KeyType::CtrlHome, KeyType::CtrlShiftHome}},
      {"\x1b[1;", "F", {KeyType::End, KeyType::ShiftEnd, KeyType::CtrlEnd, KeyType::CtrlShiftEnd}},
      {"\x1b[5;", "~", {KeyType::PgUp, KeyType::PgUp, KeyType::CtrlPgUp, KeyType::CtrlPgUp}},
      {"\x1b[6;", "~", {KeyType::PgDown, KeyType::PgDown, KeyType::CtrlPgDown, KeyType::CtrlPgDown}},
      {"\x1b[3;", "~", {KeyType::Delete, KeyType::Delete, KeyType::Delete, KeyType::Delete}},
      {"\x1b[2;", "~", {KeyType::Insert, KeyType::Insert, KeyType::Insert, KeyType::Insert}},
  };
  for (const auto& b : bases) {
    for (const auto& m : mods) {
      // Because Delete and Insert repeat plain in all four fields, only their alt form (param 3)
      // survives. PgUp keeps params 3, 5 and 7, because every combination with shift is dropped.
      if ((m.shift && b.keys.shift == b.keys.plain) || (m.ctrl && b.keys.ctrl == b.keys.plain) ||
          (m.shift && m.ctrl && b.keys.ctrlShift == b.keys.ctrl)) {
        continue;  // no key type for this combination (shift+pgup, say)
      }
      KeyType type = m.ctrl ? (m.shift ? b.keys.ctrlShift : b.keys.ctrl) : (m.shift ? b.keys.shift : b.keys.plain);
      t.push_back({b.prefix + std::to_string(m.param) + b.suffix, type, m.alt, "xterm, tmux: modified key"});
    }
  }
  return t;
}

// The table is built on first use by a thread-safe static initializer and is never modified
// afterwards. index() needs that, because it keeps views of its strings and pointers to its rows.
const std::vector<SequenceEntry>& table() {
  static const std::vector<SequenceEntry> t = buildTable();
  return t;
}

const std::unordered_map<std::string_view, const SequenceEntry*>& index() {
  static const auto m = [] {
    std::unordered_map<std::string_view, const SequenceEntry*> out;
    // Keys view the table's own strings; emplace keeps the first row if two rows share bytes.
    for (const auto& e : table()) out.emplace(e.bytes, &e);
    return out;
  }();
  return m;
}

KeyMsg keyOf(const SequenceEntry& e) {
  KeyMsg k;
  k.type = e.type;
  k.alt = e.alt;
  // Only space carries runes among table keys, so it also reads as the character " ".
  if (e.type == KeyType::Space) k.runes = U" ";
  return k;
}

Detected unknown(std::string_view buf, std::size_t n) {
  // Consumes n bytes and keeps a copy of them, so the bytes after them are read as the next
  // message.
  return {n, UnknownInputMsg{std::string(buf.substr(0, n))}, false};
}

Detected lookup(std::string_view buf, std::size_t n) {
  auto seq = buf.substr(0, n);
  // The check comes before the index, which has no row for the paste start; any complete but
  // unlisted sequence becomes unknown, so "\x1b[99zq" gives an unknown and then q.
  if (seq == kPasteStart) return {n, std::nullopt, true};
  auto it = index().find(seq);
  if (it == index().end()) return unknown(buf, n);
  return {n, keyOf(*it->second), false};
}

// Length of the UTF-8 sequence a lead byte starts; 0 for a byte that cannot
// start one.
int utf8Length(unsigned char c) {
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  // Continuation bytes 0x80-0xBF, 0xC0 and 0xC1 (which can only start overlong two-byte forms) and
  // 0xF5-0xFF land here.
  return 0;
}

// A rune at the front of buf (whose first byte is not ESC, not a control).
Detected detectRune(std::string_view buf, bool more) {
  // Precondition: buf is non-empty.
  auto c = static_cast<unsigned char>(buf[0]);
  int n = utf8Length(c);
  if (n == 0) return unknown(buf, 1);
  if (static_cast<int>(buf.size()) < n) {
    // Bytes so far must all be continuation bytes to be worth waiting for.
    for (std::size_t i = 1; i < buf.size(); ++i) {
      // Only the bytes before the breaking one are consumed, so that byte is read again as the
      // start of the next message.
      if ((static_cast<unsigned char>(buf[i]) & 0xC0) != 0x80) return unknown(buf, i);
    }
    return more ? Detected{} : unknown(buf, buf.size());
  }
  // Keeps the lead byte's payload bits and then shifts in six bits per continuation byte:
  // "\xc3\xa9" gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (int i = 1; i < n; ++i) {
    auto b = static_cast<unsigned char>(buf[i]);
    if ((b & 0xC0) != 0x80) return unknown(buf, i);
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not runes.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
    // Two-byte overlongs never get here, because utf8Length rejects 0xC0 and 0xC1; "\xe0\x80\x80"
    // decodes to 0 < 0x800 and is consumed whole as unknown.
    return unknown(buf, n);
  }
  KeyMsg k;
  k.type = KeyType::Runes;
  k.runes = std::u32string(1, cp);
  return {static_cast<std::size_t>(n), k, false};
}

std::optional<int> parseNum(std::string_view s) {
  // At most six digits keeps v at or below 999999, well inside int; an empty field, as between
  // ";;", is not a number.
  if (s.empty() || s.size() > 6) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Terminal coordinates start at 1 and become 0-based here, with 0 clamped to 0. Bits 4, 8 and 16
// are shift, alt and ctrl; 32 marks motion; 64 and 128 pick the wheel and extra-button groups; and
// the low two bits select within a group. For example 35 = 32 + 3 is motion with no button.
MouseMsg mouseFrom(int cb, int x, int y, bool release) {
  MouseMsg m;
  m.x = x > 0 ? x - 1 : 0;
  m.y = y > 0 ? y - 1 : 0;
  m.shift = (cb & 4) != 0;
  m.alt = (cb & 8) != 0;
  m.ctrl = (cb & 16) != 0;
  bool motion = (cb & 32) != 0;
  int low = cb & 3;
  if (cb & 128) {
    // Relies on the buttons of each group being contiguous in MouseButton, so 65 gives WheelUp +
    // 1, which is WheelDown.
    m.button = static_cast<MouseButton>(static_cast<int>(MouseButton::Backward) + low);
  } else if (cb & 64) {
    m.button = static_cast<MouseButton>(static_cast<int>(MouseButton::WheelUp) + low);
  } else {
    constexpr MouseButton plain[] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right, MouseButton::None};
    m.button = plain[low];
  }
  if (motion) {
    m.action = MouseAction::Motion;
  } else if (release || (m.button == MouseButton::None)) {
    m.action = MouseAction::Release;
  } else {
    m.action = MouseAction::Press;
  }
  return m;
}

// ESC [ < Cb ; Cx ; Cy M|m (SGR, mode 1006).
Detected detectSGRMouse(std::string_view buf, bool more) {
  // Index 3 is the first byte after ESC [ <; only digits and ';' may follow until the final M or
  // m.
  std::size_t i = 3;
  while (i < buf.size() && i < kMaxCSI) {
    char c = buf[i];
    if (c == 'M' || c == 'm') {
      auto body = buf.substr(3, i - 3);
      auto p1 = body.find(';');
      auto p2 = p1 == std::string_view::npos ? p1 : body.find(';', p1 + 1);
      // The body splits at its first two semicolons, so a fourth field stays inside y and fails
      // parseNum: "0;1;1;1" is unknown.
      if (p2 == std::string_view::npos) return unknown(buf, i + 1);
      auto cb = parseNum(body.substr(0, p1));
      auto x = parseNum(body.substr(p1 + 1, p2 - p1 - 1));
      auto y = parseNum(body.substr(p2 + 1));
      // Anything that is not three numbers, or a button code above 255, consumes the whole report
      // as unknown.
      if (!cb || !x || !y || *cb > 255) return unknown(buf, i + 1);
      return {i + 1, mouseFrom(*cb, *x, *y, c == 'm'), false};
    }
    if ((c < '0' || c > '9') && c != ';') return unknown(buf, i);
    ++i;
  }
  // After kMaxCSI bytes with no final, those 64 bytes become unknown and the remaining bytes are
  // read as new input.
  if (i >= kMaxCSI) return unknown(buf, i);
  return more ? Detected{} : unknown(buf, buf.size());
}

// ESC [ M Cb Cx Cy with each value offset by 32 (X10/normal encoding, when a
// terminal ignores the SGR request).
Detected detectX10Mouse(std::string_view buf, bool more) {
  // The three value bytes are raw, so the report is always exactly six bytes and has no terminator
  // to scan for.
  if (buf.size() < 6) return more ? Detected{} : unknown(buf, buf.size());
  int cb = static_cast<unsigned char>(buf[3]) - 32;
  int x = static_cast<unsigned char>(buf[4]) - 32;
  int y = static_cast<unsigned char>(buf[5]) - 32;
  // A byte below 32 cannot be a button code; negative x or y need no check because mouseFrom
  // clamps them to 0.
  if (cb < 0) return unknown(buf, 6);
  return {6, mouseFrom(cb, x, y, false), false};
}

Detected detectCSI(std::string_view buf, bool more) {
  // ESC [ with nothing after it waits while more may follow, and otherwise it is read as alt+[.
  if (buf.size() == 2) {
    if (more) return {};
    KeyMsg k;  // ESC [ on its own: alt+[
    k.runes = U"[";
    k.alt = true;
    return {2, k, false};
  }
  if (buf[2] == '<') return detectSGRMouse(buf, more);
  if (buf[2] == 'M') return detectX10Mouse(buf, more);
  if (buf[2] == '[') {  // Linux console function keys: ESC [ [ A..E
    if (buf.size() < 4) return more ? Detected{} : unknown(buf, buf.size());
    // Exactly four bytes are looked up; any other letter after ESC [ [ gives a four-byte unknown.
    return lookup(buf, 4);
  }
  // Parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, one final 0x40-0x7E.
  std::size_t i = 2;
  while (i < buf.size() && i < kMaxCSI) {
    auto c = static_cast<unsigned char>(buf[i]);
    // For example, "\x1b[1;2C" passes '1', ';' and '2' as parameters and stops at 'C', so six
    // bytes are looked up.
    if (c >= 0x40 && c <= 0x7E) return lookup(buf, i + 1);
    if (c < 0x20 || c > 0x3F) return unknown(buf, i);  // broken off by a control or non-ASCII byte
    ++i;
  }
  if (i >= kMaxCSI) return unknown(buf, i);
  return more ? Detected{} : unknown(buf, buf.size());
}

// SS3 keys are always three bytes long; one that is not in the table is a three-byte unknown.
Detected detectSS3(std::string_view buf, bool more) {
  if (buf.size() == 2) {
    if (more) return {};
    KeyMsg k;  // ESC O on its own: alt+O
    k.runes = U"O";
    k.alt = true;
    return {2, k, false};
  }
  return lookup(buf, 3);
}

// inner was read after the leading ESC, so that ESC is added back: consumed grows by one, a key
// gets alt, and an unknown gets ESC in front of its bytes so they match the input. A result that
// consumed nothing passes through, so the caller still waits.
Detected withAlt(Detected d) {
  if (d.consumed == 0) return d;
  d.consumed += 1;
  if (d.msg) {
    if (auto* k = std::get_if<KeyMsg>(&*d.msg)) {
      k->alt = true;
    } else if (auto* u = std::get_if<UnknownInputMsg>(&*d.msg)) {
      u->bytes.insert(u->bytes.begin(), kEsc);
    }
  }
  return d;
}

}  // namespace

std::span<const SequenceEntry> KnownSequences() { return table(); }

Detected DetectOne(std::string_view buf, bool more) {
  // An empty buffer consumes nothing, the same result as "need more bytes".
  if (buf.empty()) return {};
  auto c = static_cast<unsigned char>(buf[0]);
  if (c == kEsc) {
    // A lone ESC waits while more may follow; otherwise it is the table's esc row.
    if (buf.size() == 1) return more ? Detected{} : lookup(buf, 1);
    char n = buf[1];
    if (n == '[') return detectCSI(buf, more);
    if (n == 'O') return detectSS3(buf, more);
    if (n == kEsc) {
      // ESC ESC [ A and the like: some terminals send alt+<key> so.
      if (buf.size() == 2) {
        if (more) return {};
        return withAlt(lookup(buf.substr(1), 1));
      }
      if (buf[2] == '[' || buf[2] == 'O') {
        Detected inner = DetectOne(buf.substr(1), more);
        if (inner.consumed == 0) return inner;
        auto* k = inner.msg ? std::get_if<KeyMsg>(&*inner.msg) : nullptr;
        // Only a key without alt of its own can take the first ESC as alt. A mouse report, an
        // unknown, a paste start or an already-alt key is left whole for the next call, and this
        // call returns just the esc key.
        if (k != nullptr && !k->alt) return withAlt(inner);
        return lookup(buf, 1);  // a plain esc; the sequence after it is read on its own
      }
      return withAlt(lookup(buf.substr(1), 1));  // alt+esc
    }
    // ESC + a control byte or a character: alt+that key.
    Detected inner = DetectOne(buf.substr(1), more);
    if (inner.consumed == 0) return inner;
    // For example, "\x1bx" reads x (one byte) and returns alt+x having consumed two.
    return withAlt(inner);
  }
  // Every byte 0x00-0x1F other than ESC, plus DEL and space, has a one-byte table row.
  if (c < 0x20 || c == 0x7f || c == ' ') return lookup(buf, 1);
  return detectRune(buf, more);
}

InputDecoder::InputDecoder(DecoderOptions opts) : opts_(opts) {}

std::vector<InputMsg> InputDecoder::Feed(std::string_view bytes) {
  // decode runs with more=true, so a sequence cut off at the end of bytes stays in buf_.
  buf_.append(bytes);
  std::vector<InputMsg> out;
  decode(true, out);
  return out;
}

std::vector<InputMsg> InputDecoder::Idle(std::chrono::nanoseconds idle) {
  std::vector<InputMsg> out;
  if (in_paste_) {
    if (idle >= opts_.paste_timeout) takePaste(out, true);
    // Whatever followed the lost end marker is read as keys.
    if (!in_paste_ && !buf_.empty() && idle >= opts_.esc_timeout) decode(false, out);
    return out;
  }
  // Input idle for less than esc_timeout stays pending: 49ms leaves a lone ESC unread, while 50ms
  // reads it as esc.
  if (!buf_.empty() && idle >= opts_.esc_timeout) decode(false, out);
  return out;
}

std::optional<std::chrono::milliseconds> InputDecoder::Timeout() const {
  // While a paste is open, only the paste timeout applies, even if bytes are pending.
  if (in_paste_) return opts_.paste_timeout;
  if (!buf_.empty()) return opts_.esc_timeout;
  return std::nullopt;
}

void InputDecoder::decode(bool more, std::vector<InputMsg>& out) {
  // pos counts bytes read so far; buf_ is trimmed once at the end so the loop does not shift the
  // buffer for every message.
  std::size_t pos = 0;
  while (true) {
    if (in_paste_) {
      // takePaste works from the start of buf_, so the bytes already read must be dropped first.
      buf_.erase(0, pos);
      pos = 0;
      takePaste(out, false);
      // While the end marker is still missing, buf_ holds at most a tail that could begin it, and
      // nothing more can be decoded.
      if (in_paste_) return;
    }
    if (pos >= buf_.size()) break;
    Detected d = DetectOne(std::string_view(buf_).substr(pos), more);
    // With more=false DetectOne always consumes something from a non-empty buffer, so only a
    // waiting sequence stops the loop early.
    if (d.consumed == 0) break;
    pos += d.consumed;
    if (d.paste_start) {
      in_paste_ = true;
      paste_.clear();
      continue;
    }
    if (d.msg) out.push_back(std::move(*d.msg));
  }
  buf_.erase(0, pos);
}

void InputDecoder::takePaste(std::vector<InputMsg>& out, bool flush) {
  // buf_ still holds any tail kept from the last call, so a marker split across reads ("\x1b[20"
  // then "1~") is found whole.
  auto end = buf_.find(kPasteEnd);
  if (end != std::string::npos) {
    paste_.append(buf_, 0, end);
    buf_.erase(0, end + kPasteEnd.size());
    in_paste_ = false;
    emitPaste(paste_, out);
    paste_.clear();
    return;
  }
  if (flush) {
    paste_ += buf_;
    buf_.clear();
    in_paste_ = false;
    emitPaste(paste_, out);
    paste_.clear();
    return;
  }
  // Keep a tail that may be the start of the end marker.
  std::size_t keep = std::min(buf_.size(), kPasteEnd.size() - 1);
  paste_.append(buf_, 0, buf_.size() - keep);
  buf_.erase(0, buf_.size() - keep);
  while (paste_.size() >= opts_.max_paste) {
    // Cut at a character boundary so no rune is split across pieces.
    std::size_t cut = opts_.max_paste;
    // If the cut lands on a continuation byte, it moves back up to three bytes, so the rune
    // starting before it goes whole into the next piece. With max_paste 3 and "ab\xc3\xa9", the
    // cut moves from 3 to 2 and "ab" is emitted.
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(paste_[cut]) & 0xC0) == 0x80; ++back) --cut;
    emitPaste(std::string_view(paste_).substr(0, cut), out);
    paste_.erase(0, cut);
  }
}

void InputDecoder::emitPaste(std::string_view text, std::vector<InputMsg>& out) {
  // An empty paste, such as the markers with nothing between them, emits no message.
  if (text.empty()) return;
  KeyMsg k;
  k.type = KeyType::Runes;
  k.paste = true;
  std::size_t i = 0;
  while (i < text.size()) {
    // Terminals send line breaks in a paste as CR; CR LF and CR become LF.
    if (text[i] == '\r') {
      k.runes.push_back(U'\n');
      i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    // ASCII, control bytes included, comes back from detectRune as one-byte runes, so ESC [ A
    // inside a paste stays as three characters.
    Detected d = detectRune(text.substr(i), false);
    if (d.msg && std::holds_alternative<KeyMsg>(*d.msg)) {
      k.runes += std::get<KeyMsg>(*d.msg).runes;
    } else if (static_cast<unsigned char>(text[i]) < 0x80) {
      k.runes.push_back(static_cast<char32_t>(text[i]));  // control bytes stay as they are
      d.consumed = 1;
    } else {
      // A byte of 0x80 or above that starts no valid rune becomes U+FFFD; detectRune consumes only
      // the bytes before the break, so "\xc3(" gives U+FFFD and then '('.
      k.runes.push_back(U'\uFFFD');
    }
    i += d.consumed == 0 ? 1 : d.consumed;
  }
  out.push_back(std::move(k));
}

}  // namespace term
