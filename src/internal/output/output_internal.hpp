// The steps of table rendering, each testable on its own.
#pragma once

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/output/output.hpp"
#include "internal/output/rows.hpp"
#include "jsonv/value.hpp"
#include "rt/error.hpp"

namespace output {

/// A table row: a JSON object, key to value.
using Row = jsonv::Value;

/// The rows of a reply as JSON text, walked one at a time.
struct RowSet {
  std::vector<std::string_view> raw;  // objects, or null for an empty row
  std::deque<std::string> owned;      // text of rows that were decoded first
  std::size_t size() const { return raw.size(); }
  /// Row i, decoded.
  Row take(std::size_t i) const;
};

/// The rows of a reply (its first JSON value, already validated) by
/// SingleRow, EnvelopeKey or the fixed rule.
rt::Result<RowSet> extractRows(std::string_view reply, const RenderOptions& opts);

/// Lifts the object fields named in `fields` into each row.
void flattenRows(std::vector<Row>& rows, const std::vector<std::string>& fields);

/// Filters, sorts and cuts the rows; errors name unknown columns.
rt::Status applyRowOptions(std::vector<Row>& rows, const RowOptions* opts);

/// Orders two cells (null: missing): empty first, numbers numerically,
/// everything else by cell text.
int compareCells(const jsonv::Value* a, const jsonv::Value* b);

/// "unknown column %q (available: %s)".
rt::Error unknownColumn(std::string_view name, const std::set<std::string, std::less<>>& keys);

/// The cell text of a number: integers without a fraction, others in the
/// shortest %g form; a number beyond double range shows as it was written.
std::string numberCell(std::string_view text);

/// The cell text of a raw JSON value (empty text for an absent one), as
/// cellString gives it for the decoded value: a view into the value itself
/// or into `scratch`.
std::string_view rawCell(std::string_view v, std::string& scratch);

/// The text of a cell (null: missing).
std::string cellString(const jsonv::Value* v);

/// Compact JSON with sorted keys, as table cells show objects.
std::string jsonString(const jsonv::Value& v);

/// Display width of the widest line of a cell.
int longestLine(std::string_view cell);

/// Content caps per column (0: none) when the table must shrink to fit
/// `maxWidth`, or nullopt when it fits or no column is wider than 8.
std::optional<std::vector<int>> fitColumns(const std::vector<std::string>& titles,
                                           const std::vector<int>& naturalWidths, int maxWidth);

/// A cell of a capped column broken after each comma when it is one line,
/// holds a comma and is wider than the cap; otherwise unchanged.
std::string breakAtCommas(std::string_view cell, int cap);

}  // namespace output
