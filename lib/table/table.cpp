#include "table/table.hpp"

#include <algorithm>

#include <utf8proc.h>

#include "style/layout.hpp"
#include "style/width.hpp"

namespace table {
namespace {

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

void appendRune(std::string& out, char32_t cp) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// One laid-out cell: its lines, already cut or wrapped.
struct Lines {
  std::vector<std::string_view> views;  // into the cell or into owned
  std::vector<std::string> owned;
};

// Lays out a cell for a column with content cap `cap` (0: none).
void layoutCell(std::string_view cell, int cap, Lines& lines) {
  lines.views.clear();
  lines.owned.clear();
  style::SplitLines(cell, lines.views);
  if (cap <= 0) return;
  bool needsCut = false;
  for (std::string_view v : lines.views) {
    if (LineWidth(v) > cap) {
      needsCut = true;
      break;
    }
  }
  if (!needsCut) return;
  std::vector<std::string_view> src = std::move(lines.views);
  lines.views.clear();
  for (std::string_view v : src) {
    if (LineWidth(v) <= cap) {
      lines.owned.emplace_back(v);
      continue;
    }
    for (std::string& piece : CutLine(v, cap)) lines.owned.push_back(std::move(piece));
  }
  for (const std::string& s : lines.owned) lines.views.push_back(s);
}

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

int LineWidth(std::string_view line) {
  if (isASCII(line)) {
    int w = 0;
    for (char c : line) w += static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
    return w;
  }
  return style::StringWidth(line);
}

std::string Clean(std::string_view cell) {
  std::string_view t = trim(cell);
  if (isPlain(t)) return std::string(t);
  return style::Sanitize(t, true);
}

void AppendClean(std::string& out, std::string_view cell) {
  std::string_view t = trim(cell);
  if (isPlain(t)) {
    out += t;
  } else {
    out += style::Sanitize(t, true);
  }
}

std::vector<std::string> CutLine(std::string_view line, int width) {
  std::vector<std::string> pieces;
  if (width < 1) width = 1;
  // With room for a mark, pieces leave its column free.
  int room = width >= 2 ? width - 1 : width;
  std::string_view marker = width >= 2 ? kContinued : std::string_view();
  while (LineWidth(line) > width) {
    std::size_t i = 0;
    int used = 0;
    while (i < line.size()) {
      char32_t cp;
      std::size_t n = style::DecodeRune(line.substr(i), cp);
      int w = cp < 0x80 ? 1 : style::RuneWidth(cp);
      if (used + w > room && used > 0) break;
      used += w;
      i += n;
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
    pieces.emplace_back(std::string(line.substr(0, i)) + std::string(marker));
    line.remove_prefix(i);
  }
  pieces.emplace_back(line);
  return pieces;
}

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
  if (!cur.empty() || lines.empty()) lines.push_back(std::move(cur));
  return lines;
}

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

void Render(std::string& out, const std::vector<std::string>& header, const Cells& cells, const Options& opts) {
  std::size_t cols = header.size();
  if (cols == 0) return;
  std::size_t rows = cells.Columns() == cols ? cells.Rows() : 0;

  std::vector<int> caps(cols, 0);
  for (std::size_t c = 0; c < cols && c < opts.widths.size(); ++c) {
    if (opts.widths[c] > 0) caps[c] = std::max(1, opts.widths[c] - 2);
  }

  // Clean the cells only when some need it; most replies are plain text.
  const Cells* grid = &cells;
  Grid cleaned(cols);
  bool dirty = false;
  for (std::size_t r = 0; r < rows && !dirty && !opts.cells_clean; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      std::string_view v = cells.Cell(r, c);
      if (!isPlain(v) || (!v.empty() && (isSpace(v.front()) || isSpace(v.back())))) {
        dirty = true;
        break;
      }
    }
  }
  if (dirty) {
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t c = 0; c < cols; ++c) cleaned.Add(Clean(cells.Cell(r, c)));
    }
    grid = &cleaned;
  }

  // Header lines.
  std::vector<std::vector<std::string>> head(cols);
  std::size_t headHeight = 1;
  for (std::size_t c = 0; c < cols; ++c) {
    std::string title = Clean(opts.format_headers ? HeaderTitle(header[c]) : header[c]);
    if (caps[c] > 0 && LineWidth(title) > caps[c]) {
      head[c] = WrapWords(title, caps[c]);
    } else {
      std::vector<std::string_view> parts;
      style::SplitLines(title, parts);
      for (std::string_view p : parts) head[c].emplace_back(p);
    }
    headHeight = std::max(headHeight, head[c].size());
  }

  // Column widths from the laid-out text.
  std::vector<int> widths(cols, 0);
  for (std::size_t c = 0; c < cols; ++c) {
    for (const std::string& h : head[c]) widths[c] = std::max(widths[c], LineWidth(h));
  }
  Lines lines;
  std::size_t totalLines = headHeight + 4;
  for (std::size_t r = 0; r < rows; ++r) {
    std::size_t height = 1;
    for (std::size_t c = 0; c < cols; ++c) {
      std::string_view v = grid->Cell(r, c);
      if (v.find('\n') == std::string_view::npos) {
        int w = LineWidth(v);
        if (caps[c] <= 0 || w <= caps[c]) {
          widths[c] = std::max(widths[c], w);
          continue;
        }
      }
      layoutCell(v, caps[c], lines);
      height = std::max(height, lines.views.size());
      for (std::string_view l : lines.views) widths[c] = std::max(widths[c], LineWidth(l));
    }
    totalLines += height;
  }
  // One allocation for the whole table (exact for ASCII text): growing a
  // string of tens of megabytes by doubling costs more than drawing it.
  std::size_t lineBytes = 4;
  for (std::size_t c = 0; c < cols; ++c) {
    lineBytes += static_cast<std::size_t>(widths[c]) + 2 + 3;
    if (caps[c] > 0) lineBytes += 2;  // "↩" takes three bytes for its one column
  }
  out.reserve(out.size() + totalLines * lineBytes + totalLines / 8);

  auto appendCell = [&](std::string_view text, int width, bool centre) {
    int pad = width - LineWidth(text);
    int left = centre ? pad / 2 : 0;
    out += ' ';
    out.append(static_cast<std::size_t>(std::max(left, 0)), ' ');
    out += text;
    out.append(static_cast<std::size_t>(std::max(pad - left, 0)), ' ');
    out += " │";
  };

  appendRule(out, widths, "┌", "┬", "┐");
  for (std::size_t line = 0; line < headHeight; ++line) {
    out += "│";
    for (std::size_t c = 0; c < cols; ++c) {
      appendCell(line < head[c].size() ? std::string_view(head[c][line]) : std::string_view(), widths[c], true);
    }
    out += '\n';
  }
  appendRule(out, widths, "├", "┼", "┤");

  std::vector<Lines> rowLines(cols);
  for (std::size_t r = 0; r < rows; ++r) {
    std::size_t height = 1;
    bool simple = true;
    for (std::size_t c = 0; c < cols; ++c) {
      std::string_view v = grid->Cell(r, c);
      if (v.find('\n') != std::string_view::npos || (caps[c] > 0 && LineWidth(v) > caps[c])) {
        simple = false;
        break;
      }
    }
    if (simple) {
      out += "│";
      for (std::size_t c = 0; c < cols; ++c) appendCell(grid->Cell(r, c), widths[c], false);
      out += '\n';
      continue;
    }
    for (std::size_t c = 0; c < cols; ++c) {
      layoutCell(grid->Cell(r, c), caps[c], rowLines[c]);
      height = std::max(height, rowLines[c].views.size());
    }
    for (std::size_t line = 0; line < height; ++line) {
      out += "│";
      for (std::size_t c = 0; c < cols; ++c) {
        const auto& v = rowLines[c].views;
        appendCell(line < v.size() ? v[line] : std::string_view(), widths[c], false);
      }
      out += '\n';
    }
  }
  appendRule(out, widths, "└", "┴", "┘");
}

std::string Render(const std::vector<std::string>& header, const Cells& cells, const Options& opts) {
  std::string out;
  Render(out, header, cells, opts);
  return out;
}

}  // namespace table
