#pragma once
// A table with a cursor and a scrolling window: a header line, then as many
// rows as fit below it. The window follows the cursor so the selected row is
// always in view.

#include <string>
#include <vector>

#include "components/key.hpp"
#include "style/style.hpp"
#include "tea/msg.hpp"

namespace components {

struct Column {
  std::string Title;
  int Width = 0;
};

using Row = std::vector<std::string>;

class Table {
 public:
  struct Styles {
    style::Style Header;
    style::Style Cell;
    style::Style Selected;
  };
  /// Header and cells padded one cell on each side, the selected row bold.
  static Styles DefaultStyles();

  struct KeyMap {
    Binding LineUp{{"up", "k"}, "↑/k", "up"};
    Binding LineDown{{"down", "j"}, "↓/j", "down"};
    Binding PageUp{{"b", "pgup"}, "b/pgup", "page up"};
    Binding PageDown{{"f", "pgdown", "space"}, "f/pgdn", "page down"};
    Binding HalfPageUp{{"u", "ctrl+u"}, "u", "½ page up"};
    Binding HalfPageDown{{"d", "ctrl+d"}, "d", "½ page down"};
    Binding GotoTop{{"home", "g"}, "g/home", "go to start"};
    Binding GotoBottom{{"end", "G"}, "G/end", "go to end"};
  };
  KeyMap Keys;

  Table();

  void SetColumns(std::vector<Column> cols);
  const std::vector<Column>& Columns() const { return cols_; }
  /// Replaces the rows. A cursor beyond the last row moves to it (-1 when
  /// there are no rows); a table that had no rows selects the first.
  void SetRows(std::vector<Row> rows);
  const std::vector<Row>& Rows() const { return rows_; }

  /// The selected row's index, -1 for none.
  int Cursor() const { return cursor_; }
  void SetCursor(int n);
  /// The selected row, or nullptr when the cursor is on no row.
  const Row* SelectedRow() const;

  /// Lines of the whole table, header included.
  void SetHeight(int h);
  int Height() const { return height_; }
  /// Rows shown at once (the height less the header line).
  int ViewportHeight() const { return height_ > 1 ? height_ - 1 : 0; }
  /// The first row shown.
  int Offset() const { return start_; }
  /// Lines are cut to this many cells; 0: no limit.
  void SetWidth(int w) { width_ = w; }
  int Width() const { return width_; }

  void SetStyles(Styles s) { styles_ = std::move(s); }
  const Styles& GetStyles() const { return styles_; }

  void Focus() { focused_ = true; }
  void Blur() { focused_ = false; }
  bool Focused() const { return focused_; }

  void MoveUp(int n);
  void MoveDown(int n);
  void GotoTop();
  void GotoBottom();
  /// Brings the window in line with the cursor, rows and height.
  void UpdateViewport();

  /// Moves the cursor on the keys of Keys while focused.
  tea::Cmd Update(const tea::Msg& msg);

  /// The header line and ViewportHeight() row lines.
  std::string View() const;

 private:
  std::string renderRow(const Row& row, bool selected) const;
  std::string renderHeader() const;

  std::vector<Column> cols_;
  std::vector<Row> rows_;
  int cursor_ = 0;
  int start_ = 0;
  int height_ = 20;
  int width_ = 0;
  bool focused_ = false;
  Styles styles_;
};

}  // namespace components
