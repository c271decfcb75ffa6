#pragma once
// Sizing a dialog to the panel it is drawn in. A dialog is made of lines that
// always show (title, inputs, notice, key hint), blank lines that part them,
// and at most one list that may show only a window of its rows. When the
// panel is too low the list first shrinks to a few rows, then the box loses
// its blank padding, then the blank lines go one by one, and last the list
// shrinks to one row: the border, the inputs, the notice and the key hint
// stay.

#include <string>
#include <string_view>
#include <vector>

#include "style/style.hpp"

namespace tui {

struct DialogFit {
  /// Rows of the list to show.
  int window = 0;
  /// The box keeps its blank line above and below the text.
  bool padded = true;
  /// The blank lines between the parts stay, all of them; else `blanks` of
  /// them do (see keptBlanks).
  bool spaced = true;
  int blanks = 0;
};

struct DialogParts {
  /// Lines that always show, outside the list.
  int fixed = 0;
  /// Blank lines between the parts.
  int blanks = 0;
  /// Rows of the list, and at most how many of them show at once.
  int rows = 0;
  int cap = 1 << 20;
  /// Lines the list adds once it shows only a window ("↑ more", "↓ more").
  int more = 0;
  /// Rows the list keeps before the padding and the blank lines go, and
  /// the fewest it keeps at all.
  int comfort = 3;
  int least = 1;
};

/// How the parts fit into `height` lines, border included (0: no limit).
DialogFit fitDialog(const DialogParts& parts, int height);

/// Which groups of blank lines stay, given their sizes in the order they
/// are kept: each while the lines kept are enough for it.
std::vector<bool> keptBlanks(const DialogFit& fit, const std::vector<int>& groups);

/// The lines the parts take drawn as `fit` says, border included.
int dialogHeight(const DialogParts& parts, const DialogFit& fit);

/// Columns a dialog of at most `width` columns has for its text (0: no limit).
int dialogTextWidth(int width);

/// `text` wrapped to `width` cells (0: as it is), one entry per line.
std::vector<std::string> wrapText(std::string_view text, int width);
/// wrapText's lines, each rendered through `st`, appended to `out`.
void appendWrapped(std::vector<std::string>& out, const style::Style& st, std::string_view text, int width);

/// The lines in the dialog box (an entry may hold several), each cut to the
/// text width with "…".
std::string dialogBox(const std::vector<std::string>& lines, int width, bool padded);

/// The first row of a window of `window` rows that holds `cursor`, moved as
/// little as possible from `top`.
int windowTop(int top, int cursor, int window, int rows);

}  // namespace tui
