/*
 * Turns a record map into one sanitised label/value line per key name, in sorted name order,
 * masking the value line when both the option and the record's :sensitive? ask for it.
 */
#include "internal/views/record_items.hpp"

#include <string>

#include "internal/live/values.hpp"
#include "style/width.hpp"

namespace views {

std::vector<shell::SummaryItem> recordItems(const transit::Value& rec, recordItemsOptions opt) {
  std::vector<shell::SummaryItem> out;
  const bool masked = opt.mask && live::boolOf(live::kw(rec, "sensitive?"));
  for (const auto& name : live::sortedKeyNames(rec)) {
    std::string label(opt.indent);
    label += style::Sanitize(name);
    out.push_back({std::move(label), masked && name == "value"
                                         ? std::string("••••••")
                                         : style::Sanitize(live::display(live::valueByName(rec, name)))});
  }
  return out;
}

}  // namespace views
