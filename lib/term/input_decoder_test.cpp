/*
 * Tests the decoder against its own table, the names of real terminal input, the ESC and paste
 * timeouts, split reads, mouse reports, long pastes and endless garbage. decodeAll feeds the bytes
 * and then idles long enough to flush anything pending, and names renders the messages as one
 * string that each case compares.
 */
#include "term/input_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace term {
namespace {

using namespace std::chrono_literals;

std::string visible(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20 || c == 0x7f) {
      // The value is written in decimal, so 0x03 shows as "\x3" and DEL as "\x127".
      out += "\\x" + std::to_string(c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Decodes bytes that are complete as they stand (nothing pending afterwards).
std::vector<InputMsg> decodeAll(std::string_view bytes) {
  InputDecoder d;
  auto out = d.Feed(bytes);
  // An hour idle is past both the ESC and the paste timeouts, so nothing stays pending.
  auto rest = d.Idle(1h);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Keys show by their String name, mouse reports in angle brackets and unknown bytes after '?',
// with names separated by single spaces.
std::string names(const std::vector<InputMsg>& msgs) {
  std::string s;
  for (const auto& m : msgs) {
    if (!s.empty()) s += " ";
    if (auto* k = std::get_if<KeyMsg>(&m)) {
      s += k->String();
    } else if (auto* mm = std::get_if<MouseMsg>(&m)) {
      s += "<" + mm->String() + ">";
    } else {
      s += "?" + visible(std::get<UnknownInputMsg>(m).bytes);
    }
  }
  return s;
}

// Every row of the decoder's own table, alone and behind ESC (alt), is read
// whole as its key.
TEST(InputDecoder, EveryTableRowAndItsAltForm) {
  for (const auto& e : KnownSequences()) {
    SCOPED_TRACE(visible(e.bytes));
    bool lone_esc = e.bytes == "\x1b";
    // Only the lone ESC row needs more=false to be read at all; every other row must be read whole
    // even while more may follow.
    Detected d = DetectOne(e.bytes, !lone_esc);
    ASSERT_EQ(d.consumed, e.bytes.size());
    ASSERT_TRUE(d.msg.has_value());
    auto* k = std::get_if<KeyMsg>(&*d.msg);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->type, e.type);
    EXPECT_EQ(k->alt, e.alt);
    // The name reads back as the same key.
    EXPECT_EQ(KeyFromString(k->String()), *k) << k->String();

    // Rows that already carry alt are skipped, because ESC before them is read as a separate esc
    // key.
    if (e.alt) continue;
    // For the lone ESC row this gives "\x1b\x1b", which is read as alt+esc.
    std::string alt = "\x1b" + e.bytes;
    Detected da = DetectOne(alt, !lone_esc);
    ASSERT_EQ(da.consumed, alt.size());
    auto* ka = std::get_if<KeyMsg>(&*da.msg);
    ASSERT_NE(ka, nullptr);
    EXPECT_EQ(ka->type, e.type);
    EXPECT_TRUE(ka->alt);
    EXPECT_EQ(ka->String(), "alt+" + k->String());
  }
}

// The names key bindings compare, for what real terminals send.
TEST(InputDecoder, NamesOfTerminalInput) {
  struct Case {
    std::string bytes, want;
  };
  const Case cases[] = {
      {"\x03", "ctrl+c"},
      {"\x04\x15", "ctrl+d ctrl+u"},
      {"\x1b[1;2C\x1b[1;2D", "shift+right shift+left"},
      {"\x1b[1;2A\x1b[1;2B", "shift+up shift+down"},
      {"\x1b[5~\x1b[6~", "pgup pgdown"},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1bOH\x1bOF", "home end home end home end home end"},
      {"\r\t\x1b[Z", "enter tab shift+tab"},
      {"\x7f\x08", "backspace backspace"},
      {" ", "space"},
      {"aZ9?/:<>[]_", "a Z 9 ? / : < > [ ] _"},
      {"\x1bx\x1b\r\x1b ", "alt+x alt+enter alt+space"},
      {"\x1b\x1b[A", "alt+up"},
      {"\x1b[1;3D", "alt+left"},
      {"\x1b[1;5C\x1b[1;6A", "ctrl+right ctrl+shift+up"},
      {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x94\x8e", "\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x94\x8e"},
      {"\x1b[[A\x1b[17~", "f1 f6"},
      {"\x1b[3~", "delete"},
      // Unknown sequences are kept, and what follows is still read.
      {"\x1b[99zq", "?\\e[99z q"},
      {"\x1b[I", "?\\e[I"},
      // Bytes that cannot start a character.
      {"\xff" "a", "?\xff a"},
      {"\xc3(", "?\xc3 ("},
      {"\xe0\x80\x80", "?\xe0\x80\x80"},  // overlong NUL
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(decodeAll(c.bytes)), c.want) << visible(c.bytes);
  }
}

TEST(InputDecoder, LoneEscWaitsForItsTimeout) {
  InputDecoder d;
  EXPECT_TRUE(d.Feed("\x1b").empty());
  ASSERT_TRUE(d.Timeout().has_value());
  EXPECT_EQ(*d.Timeout(), 50ms);
  // 49ms is just under the default 50ms esc_timeout, so the ESC stays pending.
  EXPECT_TRUE(d.Idle(49ms).empty());
  EXPECT_EQ(names(d.Idle(50ms)), "esc");
  EXPECT_FALSE(d.Pending());
  EXPECT_FALSE(d.Timeout().has_value());
}

TEST(InputDecoder, PrefixesAtTheTimeout) {
  struct Case {
    std::string bytes, want;
  };
  const Case cases[] = {
      {"\x1b[", "alt+["},
      {"\x1bO", "alt+O"},
      {"\x1b\x1b", "alt+esc"},
      {"\x1b[1;", "?\\e[1;"},
      {"\x1b[<0;3", "?\\e[<0;3"},
      {"\xe4\xb8", "?\xe4\xb8"},
  };
  for (const auto& c : cases) {
    InputDecoder d;
    EXPECT_TRUE(d.Feed(c.bytes).empty()) << visible(c.bytes);
    EXPECT_EQ(names(d.Idle(50ms)), c.want) << visible(c.bytes);
  }
}

// A sequence split across reads is one key, however it is split.
TEST(InputDecoder, SplitInputGivesTheSameMessages) {
  // The input mixes a letter, a modified key, a three-byte rune, an SGR motion report, a paste
  // with a CR, alt+x and pgdown, so cutting at every byte also splits each paste marker.
  const std::string input =
      "a\x1b[1;2C\xe4\xb8\xad\x1b[<35;7;3M\x1b[200~p\xc3\xa9\r\x1b[201~\x1bx\x1b[6~";
  const std::string whole = names(decodeAll(input));
  // The CR inside the paste comes out as a newline, and a paste's name is its text in square
  // brackets.
  EXPECT_EQ(whole, "a shift+right \xe4\xb8\xad <motion> [p\xc3\xa9\n] alt+x pgdown");
  for (std::size_t cut = 1; cut < input.size(); ++cut) {
    InputDecoder d;
    auto out = d.Feed(input.substr(0, cut));
    auto more = d.Feed(input.substr(cut));
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_EQ(names(out), whole) << "cut at " << cut;
  }
}

TEST(InputDecoder, MouseReports) {
  struct Case {
    std::string bytes;
    MouseMsg want;
  };
  const Case cases[] = {
      {"\x1b[<0;10;5M", {.x = 9, .y = 4, .button = MouseButton::Left, .action = MouseAction::Press}},
      {"\x1b[<0;10;5m", {.x = 9, .y = 4, .button = MouseButton::Left, .action = MouseAction::Release}},
      {"\x1b[<2;1;1M", {.x = 0, .y = 0, .button = MouseButton::Right, .action = MouseAction::Press}},
      {"\x1b[<35;80;24M", {.x = 79, .y = 23, .button = MouseButton::None, .action = MouseAction::Motion}},
      {"\x1b[<32;2;3M", {.x = 1, .y = 2, .button = MouseButton::Left, .action = MouseAction::Motion}},
      {"\x1b[<64;3;4M", {.x = 2, .y = 3, .button = MouseButton::WheelUp, .action = MouseAction::Press}},
      {"\x1b[<65;3;4M", {.x = 2, .y = 3, .button = MouseButton::WheelDown, .action = MouseAction::Press}},
      {"\x1b[<20;1;1M",
       {.button = MouseButton::Left, .action = MouseAction::Press, .shift = true, .ctrl = true}},
      {"\x1b[<8;300;200M", {.x = 299, .y = 199, .button = MouseButton::Left, .alt = true}},
      {"\x1b[<128;1;1M", {.button = MouseButton::Backward}},
      // X10 encoding, for terminals that ignore the SGR request.
      {"\x1b[M !!", {.x = 0, .y = 0, .button = MouseButton::Left, .action = MouseAction::Press}},
      {"\x1b[M#!!", {.x = 0, .y = 0, .button = MouseButton::None, .action = MouseAction::Release}},
  };
  for (const auto& c : cases) {
    auto out = decodeAll(c.bytes);
    ASSERT_EQ(out.size(), 1u) << visible(c.bytes);
    auto* m = std::get_if<MouseMsg>(&out[0]);
    ASSERT_NE(m, nullptr) << visible(c.bytes);
    EXPECT_EQ(*m, c.want) << visible(c.bytes) << " gave " << m->String();
  }
  // In order: a missing field, a non-digit, a button code above 255 and an extra field.
  for (std::string bad : {"\x1b[<0;1M", "\x1b[<x;1;1M", "\x1b[<999;1;1M", "\x1b[<0;1;1;1M"}) {
    auto out = decodeAll(bad);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(std::holds_alternative<UnknownInputMsg>(out[0])) << visible(bad);
  }
}

TEST(InputDecoder, PasteIsOneMessage) {
  InputDecoder d;
  // ESC [ A and ctrl+c inside a paste stay as text instead of becoming keys.
  EXPECT_TRUE(d.Feed("\x1b[200~one\r\ntwo\rthree \x1b[A\x03").empty());
  // The end marker split across reads.
  EXPECT_TRUE(d.Feed("\xc3").empty());
  EXPECT_TRUE(d.Feed("\xa9\x1b[20").empty());
  auto out = d.Feed("1~q");
  ASSERT_EQ(out.size(), 2u);
  auto& k = std::get<KeyMsg>(out[0]);
  EXPECT_TRUE(k.paste);
  EXPECT_EQ(k.type, KeyType::Runes);
  EXPECT_EQ(k.Text(), "one\ntwo\nthree \x1b[A\x03\xc3\xa9");
  EXPECT_EQ(k.String(), "[" + k.Text() + "]");
  EXPECT_EQ(names({out[1]}), "q");
  // Markers with nothing between them emit nothing.
  EXPECT_TRUE(decodeAll("\x1b[200~\x1b[201~").empty());
}

// A paste whose end marker never comes must not swallow the keyboard.
TEST(InputDecoder, PasteWithoutEndIsFlushedAfterItsTimeout) {
  InputDecoder d;
  EXPECT_TRUE(d.Feed("\x1b[200~abc").empty());
  EXPECT_EQ(*d.Timeout(), 2000ms);
  EXPECT_TRUE(d.Idle(1999ms).empty());
  auto out = d.Idle(2000ms);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::get<KeyMsg>(out[0]).Text(), "abc");
  // Once the paste is flushed, the next byte reads as a key again.
  EXPECT_EQ(names(d.Feed("\x03")), "ctrl+c");
}

TEST(InputDecoder, LongPasteComesInPiecesWithoutSplittingCharacters) {
  InputDecoder d({.max_paste = 3});
  // Only a paste still waiting for its end is cut; a complete one is whole.
  auto out = d.Feed("\x1b[200~ab\xc3\xa9" "cdefghij");
  auto rest = d.Feed("e\x1b[201~");
  out.insert(out.end(), rest.begin(), rest.end());
  std::string joined;
  for (auto& m : out) {
    auto& k = std::get<KeyMsg>(m);
    EXPECT_TRUE(k.paste);
    // No piece starts with U+FFFD, which shows the two-byte é was never split across pieces.
    EXPECT_NE(k.Text().find("\xef\xbf\xbd"), 0u);
    joined += k.Text();
  }
  EXPECT_GE(out.size(), 2u);
  EXPECT_EQ(joined, "ab\xc3\xa9" "cdefghije");
}

TEST(InputDecoder, GarbageIsBounded) {
  // An endless CSI is given up after a bounded length rather than buffered.
  InputDecoder d;
  auto out = d.Feed("\x1b[" + std::string(500, '1'));
  ASSERT_FALSE(out.empty());
  EXPECT_TRUE(std::holds_alternative<UnknownInputMsg>(out[0]));
  // The CSI is given up at 64 bytes, and the remaining digits are read as characters.
  EXPECT_LT(std::get<UnknownInputMsg>(out[0]).bytes.size(), 100u);
}

TEST(KeyNames, FromString) {
  EXPECT_EQ(KeyFromString("ctrl+c").type, KeyType::CtrlC);
  EXPECT_EQ(KeyFromString("space").runes, U" ");
  EXPECT_TRUE(IsSpace(KeyFromString("alt+space")));
  EXPECT_TRUE(KeyFromString("alt+space").alt);
  EXPECT_EQ(KeyFromString("x").String(), "x");
  EXPECT_EQ(KeyFromString("alt+").String(), "alt+");
  EXPECT_EQ(KeyFromString("shift+right").type, KeyType::ShiftRight);
}

}  // namespace
}  // namespace term
