#pragma once
// The ACL table of the Brokers, Topics and Groups views: access control
// entries of the current cluster's kafka/acl-config as a sortable list. Each
// view picks the records, whether the Resource column shows, the row-key
// prefix and the sort slot; this draws them.

#include <string>
#include <string_view>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "internal/views/list_sort.hpp"
#include "transit/value.hpp"

namespace views {

/// One ACL entry: its position in the entry's list (every element counted,
/// maps or not), so its row key names the same record after any re-sort.
struct aclRow {
  int n = 0;
  transit::Value m;
};

/// [Resource,] Principal, Access, Operation, Pattern, Type, Host: the texts of
/// :resource, :principal, :permission, :operation, :pattern, :pattern-type,
/// :host.
std::vector<sortCol<aclRow>> aclSortCols(bool withResource);

/// The column widths for a pane `width` wide; Pattern takes the rest (at
/// least 12).
std::vector<int> aclWidths(int width, bool withResource);

/// The column header, sorted-column arrow included.
std::string aclHeaderLine(int width, bool withResource, const shell::SortState& state);

/// The rows, sorted in place by the state (first column ascending when none
/// is chosen): key "<prefix>|<n>" entered in `index` with the record.
std::vector<shell::TreeItem> aclItems(std::vector<aclRow>& rows, int width, bool withResource,
                                      std::string_view prefix, live::rowIndex& index,
                                      const shell::SortState& state);

/// Whether an ACL pattern covers a resource name: "*" covers every name;
/// type PREFIXED (any case) covers names that begin with the pattern; any
/// other type only the identical name.
bool aclMatchesName(std::string_view pattern, std::string_view patternType, std::string_view name);

}  // namespace views
