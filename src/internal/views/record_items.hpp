#pragma once
// A record shown as it is: one label/value line per key, the detail that a
// row opens when the view has nothing more particular to say about it.

#include <string_view>
#include <vector>

#include "internal/shell/view.hpp"
#include "transit/value.hpp"

namespace views {

struct recordItemsOptions {
  /// A record whose :sensitive? is true shows its "value" as "••••••" (a
  /// configuration entry holding a secret).
  bool mask = false;
  /// Put before every label (a section's lines indented under its title).
  std::string_view indent;
};

/// One line per key of the map `rec`, in the order of the keys' names
/// (live::sortedKeyNames): the name, and live::display of the first value
/// under that name; both through the sanitiser. None for anything else.
std::vector<shell::SummaryItem> recordItems(const transit::Value& rec, recordItemsOptions opt = {});

}  // namespace views
