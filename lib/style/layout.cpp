/*
 * Arranges blocks of terminal text: splitting and joining lines, word wrapping, joining blocks
 * side by side or stacked, and placing a block in a larger area. Every width comes from
 * StringWidth or Width, which leave out escape sequences. Lines come through blockLines, which
 * trims a cut-off escape so the padding after it stays plain text. splitGap turns spare room into
 * the amounts before and after a block. LineWrapper keeps the SGR state in force so a wrapped line
 * can close it and the next can reopen it.
 */
#include "style/layout.hpp"

#include <algorithm>

#include "style/escape_internal.hpp"
#include "style/layout_internal.hpp"
#include "style/width.hpp"

namespace style {

// Zero or negative room gives {0,0}, so callers can pass raw differences. Centre puts the odd cell
// after: 5 gives {2,3}. Positions matched by no case fall to {0, gap}.
std::pair<int, int> splitGap(int gap, Position pos) {
  if (gap <= 0) return {0, 0};
  switch (pos) {
    case Position::Left: return {0, gap};
    case Position::Center: return {gap / 2, gap - gap / 2};
    case Position::Right: return {gap, 0};
  }
  return {0, gap};
}

// Every "\n" ends a line, so "" gives one empty line and "a\n" gives "a" and "". The views point
// into s, so s must outlive them.
void SplitLines(std::string_view s, std::vector<std::string_view>& out) {
  while (true) {
    auto nl = s.find('\n');
    out.push_back(s.substr(0, nl));
    if (nl == std::string_view::npos) return;
    s.remove_prefix(nl + 1);
  }
}

std::vector<std::string_view> SplitLines(std::string_view s) {
  std::vector<std::string_view> out;
  SplitLines(s, out);
  return out;
}

// No trailing newline is added, and an empty vector gives "".
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

namespace {

// Lines of a block; a cut-off escape sequence at a line's end is dropped so
// the padding put after it stays text.
std::vector<std::string_view> blockLines(std::string_view s) {
  auto out = SplitLines(s);
  for (auto& line : out) line = TrimIncompleteEscape(line);
  return out;
}

// A negative count gives no blanks, so callers can pass an unchecked shortfall.
std::string spaces(int n) { return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string(); }

// Greedy word wrap of one line. Words are runs of non-blank characters; the
// blanks at a break are dropped. SGR sequences in force at a break are closed
// at the end of the line and opened again on the next.
class LineWrapper {
 public:
  // Appends to the caller's string through out_, so the wrapper must not outlive it. Wrap makes a
  // new one for each input line, so styling never carries across an input newline.
  LineWrapper(int limit, std::string& out) : limit_(limit), out_(out) {}

  // Only ' ' counts as a blank; other white space is part of a word. Blanks are counted, not
  // copied, until the next word decides whether they fit or fall at a break.
  void Run(std::string_view line) {
    std::size_t i = 0;
    int pendingSpaces = 0;
    while (i < line.size()) {
      if (line[i] == ' ') {
        ++pendingSpaces;
        ++i;
        continue;
      }
      // Collect one word: everything up to the next blank.
      std::size_t start = i;
      int w = 0;
      while (i < line.size() && line[i] != ' ') {
        if (line[i] == '\x1b') {
          i += EscapeLength(line.substr(i));
        } else {
          char32_t cp;
          i += DecodeRune(line.substr(i), cp);
          w += RuneWidth(cp);
        }
      }
      placeWord(line.substr(start, i - start), w, pendingSpaces);
    }
    // Trailing blanks are kept up to the room left on the line. When no room is left, none are
    // added.
    if (pendingSpaces > 0) cur_ += spaces(std::min(pendingSpaces, limit_ - curW_));
    out_ += cur_;
  }

 private:
  void placeWord(std::string_view word, int w, int& pendingSpaces) {
    // Leaving pendingSpaces untouched lets the blanks before an escape-only word go in front of
    // the next visible word.
    if (w == 0) {  // escape sequences only: they take no room, the blanks wait for the next word
      emit(word);
      return;
    }
    // Blanks at a break are dropped. On an empty line, leading blanks are kept only when they fit
    // together with the word. For "  indented text" at width 10: 2 + 8 = 10 fits, then "text"
    // needs 10 + 1 + 4, which breaks.
    if (curW_ > 0 && curW_ + pendingSpaces + w > limit_) {
      breakLine();
    } else if (curW_ + pendingSpaces + w <= limit_ || curW_ > 0) {
      cur_ += spaces(pendingSpaces);
      curW_ += pendingSpaces;
    }
    pendingSpaces = 0;
    emit(word);
  }

  // Appends a word, breaking it where it is longer than the room left.
  void emit(std::string_view word) {
    std::size_t i = 0;
    while (i < word.size()) {
      if (word[i] == '\x1b') {
        auto n = EscapeLength(word.substr(i));
        auto seq = word.substr(i, n);
        cur_ += seq;
        // A reset forgets the styling. Other SGR sequences pile up in order so breakLine can
        // replay them. Non-SGR escapes are copied but never replayed.
        if (isReset(seq)) {
          active_.clear();
        } else if (isSGR(seq)) {
          active_ += seq;
        }
        i += n;
        continue;
      }
      char32_t cp;
      auto n = DecodeRune(word.substr(i), cp);
      int w = RuneWidth(cp);
      if (curW_ > 0 && curW_ + w > limit_) breakLine();
      cur_ += word.substr(i, n);
      curW_ += w;
      i += n;
    }
  }

  // Closing with a reset keeps the styling off the end of the line. The next line starts with
  // every SGR sequence in force. In the test, "bold words" at width 5 becomes "ESC[1mboldESC[0m"
  // then "ESC[1mwords".
  void breakLine() {
    if (!active_.empty()) cur_ += "\x1b[0m";
    out_ += cur_;
    out_ += '\n';
    cur_ = active_;
    curW_ = 0;
  }

  int limit_;
  std::string& out_;
  // cur_ is the unfinished output line and curW_ its width in cells. active_ holds the SGR
  // sequences since the last reset, concatenated.
  std::string cur_;
  int curW_ = 0;
  std::string active_;
};

}  // namespace

// A width of zero or less returns the text unchanged, without even trimming escapes. Lines that
// already fit are copied as they are, trailing blanks included.
std::string Wrap(std::string_view text, int width) {
  if (width <= 0) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  bool first = true;
  for (auto line : blockLines(text)) {
    if (!first) out.push_back('\n');
    first = false;
    if (StringWidth(line) <= width) {
      out += line;
    } else {
      LineWrapper(width, out).Run(line);
    }
  }
  return out;
}

std::string JoinHorizontal(Position pos, const std::vector<std::string>& blocks) {
  if (blocks.empty()) return "";
  // One block comes back untouched: its dangling escapes are not trimmed and it is not padded.
  if (blocks.size() == 1) return blocks[0];
  std::vector<std::vector<std::string_view>> lines;
  std::vector<int> widths;
  std::size_t tallest = 0;
  for (const auto& b : blocks) {
    lines.push_back(blockLines(b));
    widths.push_back(Width(b));
    tallest = std::max(tallest, lines.back().size());
  }
  std::vector<std::string> rows(tallest);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    // Only the number of blank rows above the block is needed; the rows below follow from the loop
    // bound. For Top with {"a\nbb\nc", "X", "yy\nz"}, row 0 is "a " + "X" + "yy".
    auto [above, below] = splitGap(static_cast<int>(tallest - lines[k].size()), pos);
    (void)below;
    for (std::size_t r = 0; r < tallest; ++r) {
      // Signed arithmetic so that rows above the block give a negative idx and fall to padding.
      auto idx = static_cast<long>(r) - above;
      if (idx >= 0 && idx < static_cast<long>(lines[k].size())) {
        auto l = lines[k][static_cast<std::size_t>(idx)];
        rows[r] += l;
        rows[r] += spaces(widths[k] - StringWidth(l));
      } else {
        rows[r] += spaces(widths[k]);
      }
    }
  }
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out.push_back('\n');
    out += rows[r];
  }
  return out;
}

// All lines are padded to the widest line across all blocks, each by its own shortfall. For centre
// with {"abcd", "e"}, the gap of 3 splits into {1,2}, giving " e  ".
std::string JoinVertical(Position pos, const std::vector<std::string>& blocks) {
  if (blocks.empty()) return "";
  if (blocks.size() == 1) return blocks[0];
  int widest = 0;
  for (const auto& b : blocks) widest = std::max(widest, Width(b));
  std::string out;
  bool first = true;
  for (const auto& b : blocks) {
    for (auto l : blockLines(b)) {
      if (!first) out.push_back('\n');
      first = false;
      auto [before, after] = splitGap(widest - StringWidth(l), pos);
      out += spaces(before);
      out += l;
      out += spaces(after);
    }
  }
  return out;
}

// Every line shifts by the same offset and is first padded to the block's width, so the block
// keeps its shape. For width 5, centre, "ab\nc": the gap of 3 gives {1,2}, so the lines are " ab
// " and " c   ".
std::string PlaceHorizontal(int width, Position pos, std::string_view block) {
  int bw = Width(block);
  if (bw >= width) return std::string(block);
  std::string out;
  bool first = true;
  for (auto l : blockLines(block)) {
    if (!first) out.push_back('\n');
    first = false;
    // The block keeps its shape: it is moved as a whole, then filled out.
    auto [before, after] = splitGap(width - bw, pos);
    out += spaces(before);
    out += l;
    out += spaces(bw - StringWidth(l) + after);
  }
  return out;
}

std::string PlaceVertical(int height, Position pos, std::string_view block) {
  int bh = Height(block);
  if (bh >= height) return std::string(block);
  auto [above, below] = splitGap(height - bh, pos);
  // Blank lines match the width of the block, which is left untrimmed in between.
  std::string blank = spaces(Width(block));
  std::string out;
  for (int i = 0; i < above; ++i) out += blank + "\n";
  out += block;
  for (int i = 0; i < below; ++i) out += "\n" + blank;
  return out;
}

std::string Place(int width, int height, Position hpos, Position vpos, std::string_view block) {
  // Horizontal placement comes first so the blank lines added by PlaceVertical take the widened
  // width.
  return PlaceVertical(height, vpos, PlaceHorizontal(width, hpos, block));
}

}  // namespace style
