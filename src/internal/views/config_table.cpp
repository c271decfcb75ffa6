/*
 * Lays out and draws the configuration table. configColumns splits a pane's width into the
 * variable columns. configHeaderLine draws the sortable titles at those widths. configRow turns
 * one configuration record into a styled line plus plain filter text. Rows only line up under the
 * header when the caller passes configRow the widths that configColumns gave for the same pane.
 */
#include "internal/views/config_table.hpp"

#include <algorithm>

#include "internal/live/values.hpp"
#include "internal/views/display.hpp"
#include "internal/views/sort_columns.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/text.hpp"
#include "rt/strconv.hpp"
#include "style/width.hpp"

namespace views {

configWidths configColumns(int width, int wantFirst) {
  // 28: the Default and Editable columns, the blanks between the six columns
  // and the two-blank indent of the rows.
  int rest = std::max(width - 28, 20);
  configWidths w;
  // The first column is capped at a third of what is left. For example, width 120 with wantFirst
  // 32 gives rest 92 and a first column of 30; the remaining 62 then splits into 27, 17 and 18.
  w.first = std::min(wantFirst, rest / 3);
  rest -= w.first;
  w.config = rest * 45 / 100;
  w.value = rest * 28 / 100;
  // Source takes the remainder, so the three shares add up to rest before the floors apply.
  w.source = rest - w.config - w.value;
  // The floors apply after the split, so a narrow pane can get columns wider than itself. Width 0
  // leaves rest 20 and first 6, and the shares 6, 3 and 5 become 8, 6 and 6.
  w.config = std::max(w.config, 8);
  w.value = std::max(w.value, 6);
  w.source = std::max(w.source, 6);
  return w;
}

std::string configHeaderLine(int width, std::string_view firstTitle, int wantFirst, const shell::SortState& state) {
  auto w = configColumns(width, wantFirst);
  // Default and Editable keep the fixed widths 9 and 10 that the 28 reserved columns allow for.
  return sortedHeader(upperNames(sortNames(configSortCols(firstTitle))), {w.first, w.config, w.value, 9, 10, w.source},
                      state);
}

shell::TreeItem configRow(std::string rowKey, std::string_view firstCell, const transit::Value& record, int configWidth,
                          int valueWidth, int sourceWidth) {
  using live::boolOf;
  using live::kw;
  using live::strOf;
  // Texts from the deployment are drawn made safe: an escape sequence in a
  // value must not act on the terminal.
  const std::string name = style::Sanitize(strOf(kw(record, "config")));
  // A sensitive value is swapped for bullets before anything else sees it, so the raw text reaches
  // neither the line nor the filter text.
  const std::string value = boolOf(kw(record, "sensitive?")) ? "••••••" : style::Sanitize(strOf(kw(record, "value")));
  const std::string source = style::Sanitize(strOf(kw(record, "source")));
  const bool isDefault = boolOf(kw(record, "default?"));
  const bool readOnly = boolOf(kw(record, "read-only?"));
  const std::string defaultWord = isDefault ? "default" : "modified";
  const std::string editWord = readOnly ? "read-only" : "editable";

  // The first cell is copied as given; the caller has already padded it to the first column's
  // width.
  std::string line(firstCell);
  line += ' ' + padCell(name, configWidth);
  line += ' ' + padCell(value, valueWidth);
  const auto st = viewStyles();
  // Each word is padded before it is styled, so the style codes do not count toward the cell's
  // width.
  line += ' ' + (isDefault ? st->ok : st->warn).Render(padCell(defaultWord, 9));
  line += ' ' + (readOnly ? st->muted : st->ok).Render(padCell(editWord, 10));
  // Source is the last cell, so it is only cut to its width with an ellipsis.
  line += ' ' + st->muted.Render(fit(source, sourceWidth));

  // The filter text drops the first cell's padding and puts the source before the two status
  // words, which differs from the drawn order.
  std::string plain = std::string(rt::TrimSpace(firstCell));
  for (const auto* part : {&name, &value, &source, &defaultWord, &editWord}) plain += ' ' + *part;
  return shell::TreeItem{
      .Line = std::move(line), .Plain = std::move(plain), .Key = std::move(rowKey), .Selectable = true};
}

}  // namespace views
