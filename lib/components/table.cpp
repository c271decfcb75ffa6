#include "components/table.hpp"

#include <algorithm>

#include "components/window_internal.hpp"
#include "style/width.hpp"

namespace components {

namespace {

// A cell is one line: line breaks and tabs would break the grid.
std::string oneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return out;
}

// The text cut to `width` cells with "…" and padded with blanks to it.
std::string fitCell(std::string_view text, int width) {
  if (width <= 0) return "";
  std::string s = style::TruncateWithTail(oneLine(text), width);
  int w = style::StringWidth(s);
  if (w < width) s.append(static_cast<std::size_t>(width - w), ' ');
  return s;
}

}  // namespace

Table::Styles Table::DefaultStyles() {
  return Styles{
      .Header = style::Style().Bold().Padding(0, 1),
      .Cell = style::Style().Padding(0, 1),
      .Selected = style::Style().Bold(),
  };
}

Table::Table() : styles_(DefaultStyles()) {}

void Table::SetColumns(std::vector<Column> cols) { cols_ = std::move(cols); }

void Table::SetRows(std::vector<Row> rows) {
  bool had_rows = !rows_.empty();
  rows_ = std::move(rows);
  const int last = static_cast<int>(rows_.size()) - 1;
  if (cursor_ > last) cursor_ = last;
  // After an empty table (a filter that matched nothing, say) the first row
  // is selected again, so the selection never hides while rows are shown.
  if (cursor_ < 0 && last >= 0 && !had_rows) cursor_ = 0;
  UpdateViewport();
}

void Table::SetCursor(int n) {
  cursor_ = std::clamp(n, rows_.empty() ? -1 : 0, static_cast<int>(rows_.size()) - 1);
  UpdateViewport();
}

const Row* Table::SelectedRow() const {
  if (cursor_ < 0 || cursor_ >= static_cast<int>(rows_.size())) return nullptr;
  return &rows_[static_cast<std::size_t>(cursor_)];
}

void Table::SetHeight(int h) {
  height_ = std::max(0, h);
  UpdateViewport();
}

void Table::MoveUp(int n) { SetCursor(cursor_ - n); }

void Table::MoveDown(int n) { SetCursor(cursor_ + n); }

void Table::GotoTop() { SetCursor(0); }

void Table::GotoBottom() { SetCursor(static_cast<int>(rows_.size()) - 1); }

void Table::UpdateViewport() {
  const int visible = ViewportHeight();
  const int n = static_cast<int>(rows_.size());
  if (cursor_ >= 0) {
    if (cursor_ < start_) start_ = cursor_;
    if (visible > 0 && cursor_ >= start_ + visible) start_ = cursor_ - visible + 1;
  }
  // No empty space below the last row while there are rows above the window.
  start_ = std::max(0, std::min(start_, n - visible));
}

tea::Cmd Table::Update(const tea::Msg& msg) {
  if (!focused_) return nullptr;
  const auto* k = tea::MsgAs<tea::KeyMsg>(msg);
  if (k == nullptr) return nullptr;
  const PagingKeys paging{Keys.LineUp, Keys.LineDown, Keys.PageUp, Keys.PageDown, Keys.HalfPageUp, Keys.HalfPageDown};
  if (const int step = pagingStep(*k, paging, ViewportHeight()); step != 0) {
    MoveDown(step);
  } else if (Matches(*k, Keys.GotoTop)) {
    GotoTop();
  } else if (Matches(*k, Keys.GotoBottom)) {
    GotoBottom();
  }
  return nullptr;
}

std::string Table::renderHeader() const {
  std::string line;
  for (const auto& c : cols_) {
    if (c.Width <= 0) continue;
    line += styles_.Header.Render(fitCell(c.Title, c.Width));
  }
  return line;
}

std::string Table::renderRow(const Row& row, bool selected) const {
  std::string line;
  for (std::size_t i = 0; i < cols_.size(); ++i) {
    if (cols_[i].Width <= 0) continue;
    // Rows shorter than the columns get empty cells; extra cells are ignored.
    std::string_view text = i < row.size() ? std::string_view(row[i]) : std::string_view();
    line += styles_.Cell.Render(fitCell(text, cols_[i].Width));
  }
  return selected ? styles_.Selected.Render(line) : line;
}

std::string Table::View() const {
  std::string out;
  auto add = [&](std::string_view line) {
    if (width_ > 0) {
      appendFitted(out, line, width_);
    } else {
      out += line;
    }
  };
  add(renderHeader());
  const int visible = ViewportHeight();
  for (int i = 0; i < visible; ++i) {
    out += "\n";
    int r = start_ + i;
    add(r < static_cast<int>(rows_.size()) ? renderRow(rows_[static_cast<std::size_t>(r)], r == cursor_) : std::string());
  }
  return out;
}

}  // namespace components
