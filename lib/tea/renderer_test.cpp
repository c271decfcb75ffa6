/*
 * Checks StandardRenderer by capturing the bytes it writes. Simple cases are compared against
 * exact escape sequences. Otherwise a small Screen emulator applies the output, and its visible
 * text is compared with expected(), which cuts each line to the width and the frame to the height
 * and drops colours. A seeded random test mixes frame shapes, sizes and both screen modes.
 */
#include "tea/renderer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "style/width.hpp"

namespace tea {
namespace {

struct CapturingWriter : term::Writer {
  std::string data;
  void Write(std::string_view b) override { data.append(b); }
};

// A small terminal: enough of the escape sequences the renderer uses to see
// what ends up on the screen. Colours are ignored.
class Screen {
 public:
  Screen(int w, int h) : w_(w), h_(h), cells_(h, std::vector<std::string>(w, " ")) {}

  // Handles CSI sequences up to their final byte in 0x40 to 0x7e, carriage return, and line feed,
  // which scrolls at the bottom row. Everything else is decoded as a rune and placed in cells. A
  // wide rune leaves empty strings in the cells it covers, so Text still gives one visible column
  // per cell.
  void Apply(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      if (c == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
        std::string params(s.substr(i + 2, j - i - 2));
        csi(params, s[j]);
        i = j + 1;
      } else if (c == '\r') {
        x_ = 0;
        ++i;
      } else if (c == '\n') {
        if (y_ == h_ - 1) {
          cells_.erase(cells_.begin());
          cells_.emplace_back(w_, " ");
        } else {
          ++y_;
        }
        ++i;
      } else {
        char32_t cp;
        std::size_t n = style::DecodeRune(s.substr(i), cp);
        int rw = style::RuneWidth(cp);
        // The renderer promises never to let the terminal wrap, so any write past the last column
        // fails the test.
        ASSERT_LE(x_ + rw, w_) << "text would wrap at row " << y_;
        cells_[y_][x_] = std::string(s.substr(i, n));
        for (int k = 1; k < rw; ++k) cells_[y_][x_ + k] = "";
        x_ += rw;
        i += n;
      }
    }
  }

  // Trailing spaces on each row and trailing empty rows are trimmed, the same way expected()
  // trims, so the two strings compare directly.
  std::string Text() const {
    std::string out;
    for (int y = 0; y < h_; ++y) {
      std::string line;
      for (const auto& c : cells_[y]) line += c;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line;
      if (y + 1 < h_) out += "\n";
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

 private:
  void csi(const std::string& p, char f) {
    // A missing parameter counts as 1, as in a terminal.
    int n = p.empty() ? 1 : std::stoi(p);
    switch (f) {
      case 'A': y_ = std::max(0, y_ - n); break;
      case 'B': y_ = std::min(h_ - 1, y_ + n); break;
      case 'H': x_ = y_ = 0; break;
      case 'K':
        // After a full-width write x_ equals w_. The clamp then makes EL erase the last cell, so a
        // stray erase after a full-width line would show up as a lost character.
        for (int x = std::min(x_, w_ - 1); x < w_; ++x) cells_[y_][x] = " ";
        break;
      case 'J':
        // A parameter of 2 clears the whole screen; any other value clears from the cursor to the
        // end.
        if (p == "2") {
          for (auto& row : cells_) std::fill(row.begin(), row.end(), " ");
        } else {
          for (int x = x_; x < w_; ++x) cells_[y_][x] = " ";
          for (int y = y_ + 1; y < h_; ++y) std::fill(cells_[y].begin(), cells_[y].end(), " ");
        }
        break;
      default: break;  // colours and modes
    }
  }

  int w_, h_;
  int x_ = 0, y_ = 0;
  std::vector<std::vector<std::string>> cells_;
};

// What the screen must show for a frame: each line cut to the width, the
// frame cut to the height, colours gone.
std::string expected(const std::string& frame, int w, int h) {
  std::string out;
  std::size_t start = 0;
  for (int y = 0; y < h; ++y) {
    std::size_t nl = frame.find('\n', start);
    std::string line = style::StripANSI(style::Truncate(frame.substr(start, nl - start), w));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(StandardRenderer, RewritesOnlyChangedLines) {
  CapturingWriter out;
  StandardRenderer r(out, true);
  r.Start({20, 5});
  r.Write("one\ntwo\nthree");
  r.Flush();
  // On the alternate screen the first paint homes and clears. Every line here is shorter than 20
  // columns, so each gets an erase-to-end, and lines are joined by CRLF.
  EXPECT_EQ(out.data, "\x1b[H\x1b[2Jone\x1b[K\r\ntwo\x1b[K\r\nthree\x1b[K");

  out.data.clear();
  r.Write("one\ntwo\nthree");
  r.Flush();
  EXPECT_EQ(out.data, "") << "an unchanged frame writes nothing";

  r.Write("one\nTWO\nthree");
  r.Flush();
  // Up two to the frame's first line, then down one over the unchanged line to rewrite TWO. A
  // final step down over the unchanged last line leaves the cursor on the frame's last line for
  // the next paint.
  EXPECT_EQ(out.data, "\x1b[2A\r\x1b[BTWO\x1b[K\x1b[B");
}

TEST(StandardRenderer, CutsWideLinesAndTallFrames) {
  CapturingWriter out;
  StandardRenderer r(out, true);
  r.Start({6, 2});
  // A full-width line gets no erase: the cursor sits on its last cell.
  r.Write("\x1b[1mabcdefgh\x1b[0m\n\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\nthird");
  r.Flush();
  // The third line is dropped because the height is 2. The bold line is cut to six columns but
  // keeps its colour codes, and the second line keeps three of its four wide characters. Both
  // lines fill the width, so neither gets an erase.
  EXPECT_EQ(out.data, "\x1b[H\x1b[2J\x1b[1mabcdef\x1b[0m\r\n\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad");
}

// Whatever the sequence of frames, sizes and modes, the screen shows the
// latest frame exactly.
TEST(StandardRenderer, ScreenAlwaysShowsTheLatestFrame) {
  // A fixed seed makes any failure reproducible.
  std::mt19937 rng(7);
  const std::vector<std::string> pieces = {"a", "bb", "\x1b[31mred\x1b[0m", "\xe4\xb8\xad", " ", "xyz", "\xe2\x97\x8f"};
  for (bool alt : {true, false}) {
    for (int round = 0; round < 30; ++round) {
      int w = 5 + static_cast<int>(rng() % 10), h = 3 + static_cast<int>(rng() % 6);
      CapturingWriter out;
      StandardRenderer r(out, alt);
      r.Start({w, h});
      Screen screen(w, h);
      for (int step = 0; step < 12; ++step) {
        std::string frame;
        // Up to h+2 lines, so some frames are taller than the window.
        int lines = 1 + static_cast<int>(rng() % (h + 3));
        for (int l = 0; l < lines; ++l) {
          if (l > 0) frame += "\n";
          for (int k = static_cast<int>(rng() % 6); k > 0; --k) frame += pieces[rng() % pieces.size()];
        }
        r.Write(frame);
        r.Flush();
        screen.Apply(out.data);
        out.data.clear();
        ASSERT_EQ(screen.Text(), expected(frame, w, h)) << "alt=" << alt << " round " << round << " step " << step;
        // An assertion failure inside Screen::Apply only leaves that helper, so this check stops
        // the test at the first failure.
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Text from a server inside a frame can neither move the cursor, clear the
// screen, set the title nor write the clipboard: the only escapes written are
// the renderer's own and the frame's colours.
TEST(StandardRenderer, TextInAFrameCannotActOnTheTerminal) {
  CapturingWriter out;
  StandardRenderer r(out, false);
  r.Start({20, 4});
  Screen screen(20, 4);
  using namespace std::string_literals;
  r.Write("top\n\x1b[31mA\x1b[0m\x1b[1;1HX\x1b]0;t\x07\x1b]52;c;eA==\x1b\\\xc2\x9b" "2J\x1b" "cB\x07\x00\x7f\n\tend"s);
  r.Flush();
  screen.Apply(out.data);
  // The tab is dropped along with the other control characters.
  EXPECT_EQ(screen.Text(), "top\nAX2JB\nend");
  // Inline mode returns to column 0 and clears below instead of homing and clearing the whole
  // screen. The frame's own colours are the only escapes kept from it.
  EXPECT_EQ(out.data, "\r\x1b[Jtop\x1b[K\r\n\x1b[31mA\x1b[0mX2JB\x1b[K\r\nend\x1b[K");
}

TEST(StandardRenderer, ResizeRepaintsEverything) {
  CapturingWriter out;
  StandardRenderer r(out, true);
  r.Start({10, 3});
  r.Write("abc\ndef");
  r.Flush();
  out.data.clear();
  r.Resize({2, 3});
  r.Flush();
  // A resize forces a full repaint. At width 2 both lines are cut to full width, so no erase
  // follows them.
  EXPECT_EQ(out.data, "\x1b[H\x1b[2Jab\r\nde");
}

}  // namespace
}  // namespace tea
