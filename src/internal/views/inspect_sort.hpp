// Columns and order of the Inspect view's record table: five fixed columns,
// then one column per field of the record values that are maps, and a single
// Value column for values that are not.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "internal/shell/view.hpp"
#include "transit/value.hpp"

namespace views {

/// The fixed columns, in table order.
inline const std::vector<std::string> kInspectFixedNames = {"Offset", "P", "Age", "Timestamp", "Key"};

/// One value column: the key of the record value's map, as text, and its
/// title, unique among all column names of the table (ignoring case).
struct inspectValueCol {
  std::string field;
  std::string title;
  transit::Value key;  ///< the key as first met, for direct lookups
};

/// The value of column `c` in a record value's map (nil when absent).
const transit::Value& valueOf(const transit::Value& valueMap, const inspectValueCol& c);

/// The Timestamp cell: local "YYYY-MM-DD hh:mm:ss"; "" for 0 or less.
std::string recordTime(std::int64_t ms);

/// The value columns sorted by field, and whether the table needs the plain
/// Value column (some record's :value is present and not a map, or there is
/// no value column at all). A nil :value counts as absent.
std::pair<std::vector<inspectValueCol>, bool> inspectValueCols(std::span<const transit::Value> records);

/// Field → title of every value column.
std::map<std::string, std::string> inspectValueTitles(std::span<const transit::Value> records);

/// Every sortable column name in table order.
std::vector<std::string> inspectSortNames(std::span<const transit::Value> records);

/// A new list of the same records in display order for `st` (its Name and
/// Desc); a Name that no column bears sorts by Offset ascending. Ties are
/// broken by every column in table order, ascending; the sort is stable.
std::vector<transit::Value> sortedRecords(std::span<const transit::Value> records, const shell::SortState& st);

/// sortedRecords as positions into `records`, for value columns already worked out.
std::vector<std::size_t> inspectOrder(std::span<const transit::Value> records, const std::vector<inspectValueCol>& cols,
                                      bool plain, const shell::SortState& st);

}  // namespace views
