/*
 * Lays out rows of cells as a table drawn with box characters, and draws it. Layout's constructor
 * does all the measuring first: it cleans the cells only when some need it, copying them into a
 * Grid arena, formats and wraps the header titles, and records each column's width, each row's
 * height and the byte size of the output, without building any text. Draw then walks the same cell
 * text again, cutting over-wide lines into pieces marked "↩" through forEachPiece, just as the
 * measuring did. It writes rules and padded cells either into one string reserved up front or in
 * chunks of about 64 KiB handed to a sink. Unless the cells were cleaned, the Layout keeps only a
 * pointer to the caller's Cells, so those must outlive it.
 */
#include "table/table.hpp"

#include <algorithm>

#include <utf8proc.h>

#include "style/layout.hpp"
#include "style/width.hpp"

namespace table {
namespace {

// Mark after a cut piece; it takes one column but three bytes, which the byte count in Layout's
// constructor accounts for.
constexpr std::string_view kContinued = "↩";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Printable ASCII and line breaks need no cleaning; anything else goes
// through style::Sanitize.
bool isPlain(std::string_view s) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    // A tab or carriage return inside the text is not plain, so Clean turns it into its control
    // picture; every byte of 0x80 or above, and so all non-ASCII UTF-8, also takes the Sanitize
    // path.
    if ((c < 0x20 && c != '\n') || c >= 0x7f) return false;
  }
  return true;
}

bool isASCII(std::string_view s) {
  for (char ch : s) {
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  }
  return true;
}

enum class CharClass { Lower, Upper, Digit, Other };

// Sorts a code point for HeaderTitle's word split: ASCII by ranges, others by Unicode general
// category (Ll, Lu, Nd); letters of any other category, such as titlecase, count as Other.
CharClass classOf(char32_t cp) {
  if (cp < 0x80) {
    if (cp >= 'a' && cp <= 'z') return CharClass::Lower;
    if (cp >= 'A' && cp <= 'Z') return CharClass::Upper;
    if (cp >= '0' && cp <= '9') return CharClass::Digit;
    return CharClass::Other;
  }
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LL: return CharClass::Lower;
    case UTF8PROC_CATEGORY_LU: return CharClass::Upper;
    case UTF8PROC_CATEGORY_ND: return CharClass::Digit;
    default: return CharClass::Other;
  }
}

// utf8proc_encode_char writes one to four bytes and returns how many, and only that many are
// appended.
void appendRune(std::string& out, char32_t cp) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// Where the first piece of a line that is too wide for `width` columns
// ends, given `room` columns for its text; the line's display width drops by
// `used`.
std::size_t cutPoint(std::string_view line, int room, int& used) {
  std::size_t i = 0;
  used = 0;
  while (i < line.size()) {
    char32_t cp;
    std::size_t n = style::DecodeRune(line.substr(i), cp);
    // ASCII counts one column per byte without a width lookup.
    int w = cp < 0x80 ? 1 : style::RuneWidth(cp);
    // At least one character is always taken, so the line shrinks even when one wide character
    // exceeds room: with room 3, "日本語" stops after 日 with used 2.
    if (used + w > room && used > 0) break;
    used += w;
    i += n;
    // Zero-width code points after the last kept character join this piece, so a combining accent
    // never starts the next one.
    if (used >= room) {
      // Keep zero-width marks that belong to the last character.
      while (i < line.size()) {
        std::size_t m = style::DecodeRune(line.substr(i), cp);
        if (cp < 0x80 || style::RuneWidth(cp) != 0) break;
        i += m;
      }
      break;
    }
  }
  return i;
}

// Calls fn(text, marked, width) for each piece of one line as a column with
// content cap `cap` (0: none) draws it: pieces of cap − 1 columns each
// followed by "↩", the last unmarked. No text is copied.
template <class F>
void forEachPiece(std::string_view line, int cap, F&& fn) {
  int width = LineWidth(line);
  if (cap <= 0 || width <= cap) {
    fn(line, false, width);
    return;
  }
  bool ascii = isASCII(line);
  // With room for a mark, pieces leave its column free.
  int room = cap >= 2 ? cap - 1 : cap;
  bool mark = cap >= 2;
  while (width > cap) {
    int used = 0;
    std::size_t i = cutPoint(line, room, used);
    fn(line.substr(0, i), mark, used + (mark ? 1 : 0));
    line.remove_prefix(i);
    // For ASCII the remaining width is found by subtraction rather than by scanning the rest of
    // the line again.
    width = ascii ? width - used : LineWidth(line);
  }
  fn(line, false, width);
}

// Calls fn(text, marked, width) for each line of a laid-out cell.
template <class F>
void forEachCellLine(std::string_view cell, int cap, F&& fn) {
  // Text after the last '\n' is still a line, so "a\n" gives two lines, the second empty.
  while (true) {
    std::size_t nl = cell.find('\n');
    forEachPiece(cell.substr(0, nl), cap, fn);
    if (nl == std::string_view::npos) return;
    cell.remove_prefix(nl + 1);
  }
}

// One laid-out cell while a row is drawn: its pieces, as views.
struct Piece {
  // A view into the cell text, valid only while the Cells or the cleaned Grid behind it live.
  std::string_view text;
  bool marked;
  int width;
};

// Each column's rule spans its content width plus the two padding spaces, so a width of 3 draws
// five "─".
void appendRule(std::string& out, const std::vector<int>& widths, std::string_view left, std::string_view mid,
                std::string_view right) {
  out += left;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    if (c != 0) out += mid;
    for (int k = 0; k < widths[c] + 2; ++k) out += "─";
  }
  out += right;
  out += '\n';
}

}  // namespace

// Copies the cell into large chunks so each stored view stays valid: chunks are only added, never
// resized. A new chunk of at least 1 MiB, or exactly the cell's size when bigger, starts when the
// current one lacks room, and the rest of the old one is left unused. An empty cell stores an
// empty view and copies nothing.
void Grid::Add(std::string_view cell) {
  if (cell.empty()) {
    cells_.emplace_back();
    return;
  }
  if (capacity_ - used_ < cell.size()) {
    std::size_t size = std::max<std::size_t>(cell.size(), 1 << 20);
    chunks_.push_back(std::make_unique<char[]>(size));
    used_ = 0;
    capacity_ = size;
  }
  char* at = chunks_.back().get() + used_;
  std::copy(cell.begin(), cell.end(), at);
  used_ += cell.size();
  cells_.emplace_back(at, cell.size());
}

// ASCII fast path: one cell per printable byte, none for controls and DEL; other text goes to
// style::StringWidth.
int LineWidth(std::string_view line) {
  if (isASCII(line)) {
    int w = 0;
    for (char c : line) w += static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
    return w;
  }
  return style::StringWidth(line);
}

// Trims blanks at both ends, then keeps printable ASCII as it is and sends anything else through
// Sanitize with newlines kept, so a cell may still span lines.
std::string Clean(std::string_view cell) {
  std::string_view t = trim(cell);
  if (isPlain(t)) return std::string(t);
  return style::Sanitize(t, true);
}

// Same text as Clean, appended to out; plain text is copied straight in without a temporary
// string.
void AppendClean(std::string& out, std::string_view cell) {
  std::string_view t = trim(cell);
  if (isPlain(t)) {
    out += t;
  } else {
    out += style::Sanitize(t, true);
  }
}

// A width below 1 is taken as 1. Marked pieces get "↩" appended, and an empty line still gives one
// empty piece.
std::vector<std::string> CutLine(std::string_view line, int width) {
  std::vector<std::string> pieces;
  forEachPiece(line, std::max(width, 1), [&](std::string_view text, bool marked, int) {
    pieces.emplace_back(text);
    if (marked) pieces.back() += kContinued;
  });
  return pieces;
}

// Splits only on spaces, a run of them counting as one, and joins words with one space. With width
// 5, "ab cd efghijkl" gives "ab cd", "efghi", "jkl", and the last piece "jkl" stays open for the
// words after it.
std::vector<std::string> WrapWords(std::string_view text, int width) {
  std::vector<std::string> lines;
  if (width < 1) width = 1;
  std::string cur;
  int curWidth = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    // Only trailing spaces lead here.
    if (i == start) break;
    std::string_view word = text.substr(start, i - start);
    int w = LineWidth(word);
    if (!cur.empty() && curWidth + 1 + w <= width) {
      cur += ' ';
      cur += word;
      curWidth += 1 + w;
      continue;
    }
    if (!cur.empty()) {
      lines.push_back(std::move(cur));
      cur.clear();
      curWidth = 0;
    }
    if (w <= width) {
      cur = word;
      curWidth = w;
      continue;
    }
    // A word wider than the column is cut into pieces of the column's
    // width, without a mark; the last piece may take more words.
    std::size_t k = 0;
    while (k < word.size()) {
      std::string piece;
      int used = 0;
      while (k < word.size()) {
        char32_t cp;
        std::size_t n = style::DecodeRune(word.substr(k), cp);
        int cw = cp < 0x80 ? 1 : style::RuneWidth(cp);
        if (used + cw > width && used > 0) break;
        piece.append(word.substr(k, n));
        used += cw;
        k += n;
      }
      if (k < word.size()) {
        lines.push_back(std::move(piece));
      } else {
        cur = std::move(piece);
        curWidth = used;
      }
    }
  }
  // At least one line is returned, an empty one for blank text.
  if (!cur.empty() || lines.empty()) lines.push_back(std::move(cur));
  return lines;
}

// Turns a key into a title: it splits runs of lower-case letters, capitals, digits and other
// characters, joins them with spaces and upper-cases the result, so "ipv4Addr" gives "IPV 4 ADDR"
// and "max_size" gives "MAX SIZE".
std::string HeaderTitle(std::string_view key) {
  // Runs of one class, as code point ranges.
  std::vector<std::string> runs;
  std::vector<CharClass> classes;
  std::size_t i = 0;
  while (i < key.size()) {
    char32_t cp;
    std::size_t n = style::DecodeRune(key.substr(i), cp);
    CharClass k = classOf(cp);
    if (!classes.empty() && classes.back() == k) {
      runs.back().append(key.substr(i, n));
    } else {
      runs.emplace_back(key.substr(i, n));
      classes.push_back(k);
    }
    i += n;
  }
  // "HTTPServer" is HTTP + Server: the last capital of a run before
  // lower-case letters starts the next word.
  for (std::size_t r = 0; r + 1 < runs.size(); ++r) {
    if (classes[r] == CharClass::Upper && classes[r + 1] == CharClass::Lower) {
      std::string& up = runs[r];
      std::size_t last = up.size() - 1;
      while (last > 0 && (static_cast<unsigned char>(up[last]) & 0xC0) == 0x80) --last;
      runs[r + 1].insert(0, up.substr(last));
      up.erase(last);
    }
  }
  std::string joined;
  for (const std::string& w : runs) {
    // A run left empty by the move, or a lone "_", adds no word; longer runs of "_" stay and
    // become spaces below.
    if (w.empty() || w == "_") continue;
    if (!joined.empty()) joined += ' ';
    joined += w;
  }
  std::string out;
  out.reserve(joined.size());
  i = 0;
  while (i < joined.size()) {
    char32_t cp;
    std::size_t n = style::DecodeRune(std::string_view(joined).substr(i), cp);
    // Each code point is re-encoded from what DecodeRune returns, so an invalid byte comes out as
    // U+FFFD.
    if (cp == '_') {
      out += ' ';
    } else if (cp < 0x80) {
      out += static_cast<char>(cp >= 'a' && cp <= 'z' ? cp - 32 : cp);
    } else {
      appendRune(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp))));
    }
    i += n;
  }
  return out;
}

Layout::Layout(const std::vector<std::string>& header, const Cells& cells, const Options& opts) : cells_(&cells) {
  cols_ = header.size();
  if (cols_ == 0) return;
  // Cells whose column count differs from the header's give a table with a header and no rows.
  rows_ = cells.Columns() == cols_ ? cells.Rows() : 0;

  caps_.assign(cols_, 0);
  for (std::size_t c = 0; c < cols_ && c < opts.widths.size(); ++c) {
    // opts.widths counts the two padding spaces, so a width of 10 caps content at 8 columns; 0 or
    // less leaves the column uncapped.
    if (opts.widths[c] > 0) caps_[c] = std::max(1, opts.widths[c] - 2);
  }

  // Clean the cells only when some need it; most replies are plain text.
  bool dirty = false;
  // The scan stops at the first cell with a control, a non-ASCII byte or a blank at either end,
  // and is skipped when opts.cells_clean is set. When it finds one, every cell is cleaned into a
  // Grid the Layout owns, and cells_ points there instead.
  for (std::size_t r = 0; r < rows_ && !dirty && !opts.cells_clean; ++r) {
    for (std::size_t c = 0; c < cols_; ++c) {
      std::string_view v = cells.Cell(r, c);
      if (!isPlain(v) || (!v.empty() && (isSpace(v.front()) || isSpace(v.back())))) {
        dirty = true;
        break;
      }
    }
  }
  if (dirty) {
    auto cleaned = std::make_unique<Grid>(cols_);
    for (std::size_t r = 0; r < rows_; ++r) {
      for (std::size_t c = 0; c < cols_; ++c) cleaned->Add(Clean(cells.Cell(r, c)));
    }
    cleaned_ = std::move(cleaned);
    cells_ = cleaned_.get();
  }

  // Header lines.
  head_.resize(cols_);
  for (std::size_t c = 0; c < cols_; ++c) {
    // Titles are cleaned after HeaderTitle. A title wider than its cap wraps at spaces instead of
    // being cut with marks.
    std::string title = Clean(opts.format_headers ? HeaderTitle(header[c]) : header[c]);
    if (caps_[c] > 0 && LineWidth(title) > caps_[c]) {
      head_[c] = WrapWords(title, caps_[c]);
    } else {
      std::vector<std::string_view> parts;
      style::SplitLines(title, parts);
      for (std::string_view p : parts) head_[c].emplace_back(p);
    }
    headHeight_ = std::max(headHeight_, head_[c].size());
  }

  // Column widths and row heights from the laid-out text, none of it built.
  widths_.assign(cols_, 0);
  for (std::size_t c = 0; c < cols_; ++c) {
    for (const std::string& h : head_[c]) widths_[c] = std::max(widths_[c], LineWidth(h));
  }
  heights_.assign(rows_, 1);
  std::size_t bodyLines = 0, marks = 0;
  for (std::size_t r = 0; r < rows_; ++r) {
    std::uint32_t height = 1;
    for (std::size_t c = 0; c < cols_; ++c) {
      std::string_view v = cells_->Cell(r, c);
      // A single line that fits its cap only widens the column. Any other cell is measured piece
      // by piece, exactly as draw will cut it, and its marks are counted for the byte total.
      if (v.find('\n') == std::string_view::npos) {
        int w = LineWidth(v);
        if (caps_[c] <= 0 || w <= caps_[c]) {
          widths_[c] = std::max(widths_[c], w);
          continue;
        }
      }
      std::uint32_t n = 0;
      int& width = widths_[c];
      forEachCellLine(v, caps_[c], [&](std::string_view, bool marked, int w) {
        ++n;
        marks += marked;
        width = std::max(width, w);
      });
      height = std::max(height, n);
    }
    heights_[r] = height;
    bodyLines += height;
  }
  // The three extra lines are the top rule, the rule under the header and the bottom rule.
  lines_ = headHeight_ + bodyLines + 3;

  // The exact size of the text: every line is as wide as the table, plus the
  // two extra bytes of each "↩" (three bytes for one column).
  std::size_t lineBytes = 3 + 1;  // "│" and "\n"
  // For one column of width 3, a line "│ abc │\n" takes 3+1+(3+2+3) = 12 bytes and a rule
  // "┌─────┐\n" takes 3·2+1+3·5 = 22; the text is counted as one byte per column.
  for (std::size_t c = 0; c < cols_; ++c) lineBytes += static_cast<std::size_t>(widths_[c]) + 2 + 3;
  std::size_t ruleBytes = 3 * (1 + cols_) + 1;
  for (std::size_t c = 0; c < cols_; ++c) ruleBytes += 3 * (static_cast<std::size_t>(widths_[c]) + 2);
  bytes_ = 3 * ruleBytes + (headHeight_ + bodyLines) * lineBytes + 2 * marks;
}

Layout::~Layout() = default;

template <class Flush>
void Layout::draw(std::string& buf, std::size_t flushAt, Flush&& flush) const {
  if (cols_ == 0) return;
  // Padding comes from one run of spaces, not a fill per cell.
  int widest = 0;
  for (int w : widths_) widest = std::max(widest, w);
  // No pad is wider than the widest column, so one string of spaces serves every cell.
  const std::string spaces(static_cast<std::size_t>(widest) + 1, ' ');
  auto pad = [&](int n) {
    if (n > 0) buf.append(spaces.data(), static_cast<std::size_t>(n));
  };
  auto appendCell = [&](std::string_view text, int textWidth, bool marked, int width, bool centre) {
    int gap = width - textWidth;
    // Header cells are centred with the odd space on the right: width 7 and text 4 leave 1 space
    // before and 2 after.
    int left = centre ? gap / 2 : 0;
    buf += ' ';
    pad(left);
    buf += text;
    if (marked) buf += kContinued;
    pad(gap - left);
    buf += " │";
  };
  auto rule = [&](std::string_view left, std::string_view mid, std::string_view right) {
    appendRule(buf, widths_, left, mid, right);
  };

  rule("┌", "┬", "┐");
  for (std::size_t line = 0; line < headHeight_; ++line) {
    buf += "│";
    for (std::size_t c = 0; c < cols_; ++c) {
      // Shorter headers are top-aligned, with empty cells below.
      std::string_view h = line < head_[c].size() ? std::string_view(head_[c][line]) : std::string_view();
      appendCell(h, LineWidth(h), false, widths_[c], true);
    }
    buf += '\n';
  }
  rule("├", "┼", "┤");

  // The piece vectors are reused from row to row, so their storage is kept.
  std::vector<std::vector<Piece>> pieces(cols_);
  for (std::size_t r = 0; r < rows_; ++r) {
    // Height 1 means every cell of the row fits on one line, so each cell's text is drawn whole
    // without cutting.
    if (heights_[r] == 1) {
      buf += "│";
      for (std::size_t c = 0; c < cols_; ++c) {
        std::string_view v = cells_->Cell(r, c);
        appendCell(v, LineWidth(v), false, widths_[c], false);
      }
      buf += '\n';
    } else {
      for (std::size_t c = 0; c < cols_; ++c) {
        auto& ps = pieces[c];
        ps.clear();
        forEachCellLine(cells_->Cell(r, c), caps_[c],
                        [&](std::string_view text, bool marked, int w) { ps.push_back({text, marked, w}); });
      }
      for (std::size_t line = 0; line < heights_[r]; ++line) {
        buf += "│";
        for (std::size_t c = 0; c < cols_; ++c) {
          const auto& ps = pieces[c];
          if (line < ps.size()) {
            appendCell(ps[line].text, ps[line].width, ps[line].marked, widths_[c], false);
          } else {
            appendCell({}, 0, false, widths_[c], false);
          }
        }
        buf += '\n';
      }
    }
    // The check runs only between rows, so a sink never receives part of a row; the last flush
    // sends the bottom rule.
    if (buf.size() >= flushAt) flush();
  }
  rule("└", "┴", "┘");
  flush();
}

void Layout::Draw(const Sink& sink) const {
  constexpr std::size_t kChunk = 64 * 1024;
  std::string buf;
  // Twice the threshold is reserved because one row can push the buffer past it before the check
  // runs.
  buf.reserve(kChunk * 2);
  draw(buf, kChunk, [&] {
    // An empty buffer is not passed on, and each chunk is cleared after the sink returns.
    if (!buf.empty()) sink(buf);
    buf.clear();
  });
}

void Layout::Draw(std::string& out) const {
  // Reserves the size the constructor computed; with npos as the threshold nothing is flushed
  // mid-way, and the final flush does nothing.
  out.reserve(out.size() + bytes_);
  draw(out, std::string::npos, [] {});
}

void Render(std::string& out, const std::vector<std::string>& header, const Cells& cells, const Options& opts) {
  // A temporary Layout serves one drawing; the cells are only read during this call.
  Layout(header, cells, opts).Draw(out);
}

std::string Render(const std::vector<std::string>& header, const Cells& cells, const Options& opts) {
  std::string out;
  Render(out, header, cells, opts);
  return out;
}

}  // namespace table
