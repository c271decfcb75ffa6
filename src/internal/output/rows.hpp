// Row options: keep, order and cut the rows of a table by --filter,
// --sort-by and --limit, naming columns as the table shows them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rt/error.hpp"

namespace output {

/// Keep rows whose cell text in Column equals Value byte for byte.
struct Filter {
  std::string Column;  // normalised column name
  std::string Value;
};

struct RowOptions {
  int Limit = 0;        // 0: all rows
  std::string SortBy;   // normalised column name; empty: no sorting
  bool SortDesc = false;
  std::vector<Filter> Filters;  // all must hold

  /// No limit, no sort column and no filter (SortDesc alone does not count).
  bool IsZero() const { return Limit == 0 && SortBy.empty() && Filters.empty(); }
};

/// Parses --limit, --sort-by ("column[:asc|desc]") and the --filter values
/// ("column=value"). Errors: "--limit must be 0 or greater", "--sort-by %q:
/// direction must be asc or desc", "--sort-by %q: missing column",
/// "--filter %q: expected column=value".
rt::Result<RowOptions> ParseRowOptions(int limit, std::string_view sortBy, const std::vector<std::string>& filters);

/// A column name as typed, made comparable with row keys: trimmed, spaces
/// become "_", lower-cased ("Topic Name" gives "topic_name").
std::string normalizeColumn(std::string_view name);

}  // namespace output
