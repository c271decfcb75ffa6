// A text table drawn with light box-drawing lines:
//
//   ┌───────┬──────┐
//   │ NAME  │ SIZE │
//   ├───────┼──────┤
//   │ alpha │ 1    │
//   │ beta  │ 22   │
//   └───────┴──────┘
//
// Headers are centred, cells left-aligned with one space of padding on each
// side, no rules between rows; a cell with several lines makes its row that
// many lines high. Text from outside is cleaned first: surrounding white
// space is dropped and control characters other than the line break are
// shown as visible symbols, so a cell can never move the cursor or change
// the terminal's state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace table {

/// Row-major cell texts kept in one buffer (a table of a hundred thousand
/// rows would otherwise cost a string object per cell).
class Grid {
 public:
  explicit Grid(std::size_t columns) : columns_(columns) {}

  /// Appends the next cell; rows fill left to right.
  void Add(std::string_view cell) {
    text_.append(cell);
    ends_.push_back(text_.size());
  }
  void Reserve(std::size_t cells, std::size_t bytes) {
    ends_.reserve(cells);
    text_.reserve(bytes);
  }

  std::size_t Columns() const { return columns_; }
  /// Complete rows (a partly filled last row is not counted).
  std::size_t Rows() const { return columns_ == 0 ? 0 : ends_.size() / columns_; }
  std::string_view Cell(std::size_t row, std::size_t col) const {
    std::size_t k = row * columns_ + col;
    std::size_t begin = k == 0 ? 0 : ends_[k - 1];
    return std::string_view(text_).substr(begin, ends_[k] - begin);
  }

 private:
  std::size_t columns_;
  std::string text_;
  std::vector<std::size_t> ends_;
};

struct Options {
  /// Per-column widths including the one-space padding on each side; 0 (or
  /// a missing entry) leaves the column at its natural width. In a column
  /// with a width, header text wraps at spaces, and a cell line wider than
  /// the width less padding is cut into pieces one column narrower, each
  /// followed by "↩", the last piece unmarked.
  std::vector<int> widths;
  /// Turn header keys into titles with HeaderTitle.
  bool format_headers = true;
};

/// Draws the table and appends it to `out`, each line ending in "\n".
void Render(std::string& out, const std::vector<std::string>& header, const Grid& cells, const Options& opts = {});
std::string Render(const std::vector<std::string>& header, const Grid& cells, const Options& opts = {});

/// A column key as a title: cut into words at each change between
/// lower-case letters, upper-case letters, digits and other characters (a
/// capital followed by lower-case letters starts a word), single "_" words
/// dropped, joined by spaces, remaining "_" as spaces, upper-cased:
/// topic_name → TOPIC NAME, replicationFactor → REPLICATION FACTOR,
/// p99Latency → P 99 LATENCY.
std::string HeaderTitle(std::string_view key);

/// A cell as drawn: surrounding white space removed, control characters
/// (all but "\n") replaced by visible symbols, invalid UTF-8 by U+FFFD.
std::string Clean(std::string_view cell);

/// Display width of one line (wide characters count two).
int LineWidth(std::string_view line);

/// Pieces of a line cut to `width` columns as a capped column draws it:
/// pieces of width − 1 columns followed by "↩", the last unmarked.
std::vector<std::string> CutLine(std::string_view line, int width);

/// Lines of `text` wrapped at spaces to at most `width` columns; a word
/// wider than that is cut.
std::vector<std::string> WrapWords(std::string_view text, int width);

}  // namespace table
