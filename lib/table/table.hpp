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
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace table {

/// The cells a table is drawn from.
class Cells {
 public:
  virtual ~Cells() = default;
  virtual std::size_t Columns() const = 0;
  virtual std::size_t Rows() const = 0;
  virtual std::string_view Cell(std::size_t row, std::size_t col) const = 0;
};

/// Row-major cell texts. Add copies a cell into storage the grid owns;
/// AddView only refers to text that the caller keeps alive as long as the
/// grid (a table of a hundred thousand rows would otherwise cost a string
/// object, or a second copy, per cell).
class Grid : public Cells {
 public:
  explicit Grid(std::size_t columns) : columns_(columns) {}

  /// Appends the next cell; rows fill left to right.
  void Add(std::string_view cell);
  void AddView(std::string_view cell) { cells_.push_back(cell); }
  void Reserve(std::size_t cells) { cells_.reserve(cells); }

  std::size_t Columns() const override { return columns_; }
  /// Complete rows (a partly filled last row is not counted).
  std::size_t Rows() const override { return columns_ == 0 ? 0 : cells_.size() / columns_; }
  std::string_view Cell(std::size_t row, std::size_t col) const override { return cells_[row * columns_ + col]; }

 private:
  std::size_t columns_;
  std::vector<std::string_view> cells_;
  // Owned text in chunks that never move once filled.
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t used_ = 0, capacity_ = 0;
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
  /// The cells already went through Clean (saves a pass over them).
  bool cells_clean = false;
};

/// Receives drawn text in pieces of about 64 KiB.
using Sink = std::function<void(std::string_view)>;

/// A table measured for drawing: column widths, header lines and the height
/// of every row are known before any text is built, so the number of lines
/// (what a pager decides on) costs no text, and drawing streams the text in
/// pieces through one reused buffer. The cells must outlive the layout.
class Layout {
 public:
  Layout(const std::vector<std::string>& header, const Cells& cells, const Options& opts = {});
  ~Layout();
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  /// Lines of the drawn table, borders included.
  std::size_t Lines() const { return lines_; }
  void Draw(const Sink& sink) const;
  /// Appends the drawn table to `out` (reserved once).
  void Draw(std::string& out) const;

 private:
  template <class Flush>
  void draw(std::string& buf, std::size_t flushAt, Flush&& flush) const;

  const Cells* cells_;
  std::unique_ptr<Cells> cleaned_;  // the cells made safe to draw, when some needed it
  std::size_t cols_ = 0, rows_ = 0;
  std::vector<int> caps_, widths_;
  std::vector<std::vector<std::string>> head_;
  std::size_t headHeight_ = 1;
  std::vector<std::uint32_t> heights_;
  std::size_t lines_ = 0;
  std::size_t bytes_ = 0;  // of the drawn table when its text is ASCII
};

/// Draws the table and appends it to `out`, each line ending in "\n".
void Render(std::string& out, const std::vector<std::string>& header, const Cells& cells, const Options& opts = {});
std::string Render(const std::vector<std::string>& header, const Cells& cells, const Options& opts = {});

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
/// Appends Clean(cell) to `out` without a temporary.
void AppendClean(std::string& out, std::string_view cell);

/// Display width of one line (wide characters count two).
int LineWidth(std::string_view line);

/// Pieces of a line cut to `width` columns as a capped column draws it:
/// pieces of width − 1 columns followed by "↩", the last unmarked.
std::vector<std::string> CutLine(std::string_view line, int width);

/// Lines of `text` wrapped at spaces to at most `width` columns; a word
/// wider than that is cut.
std::vector<std::string> WrapWords(std::string_view text, int width);

}  // namespace table
