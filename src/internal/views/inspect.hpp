// The Inspect view: a query form over the record table of the data-inspect
// sampler. The form's submit and the hand-over from the Topics view start
// a sample; the table, status line and record detail show the selected
// request (inspect_results); "[" and "]" move between result tabs, "c"
// continues a request with more to read and "x" stops a stream.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"

namespace views {

/// The view, bound to the store. Each call makes a new form.
shell::Resource inspectResource(const std::shared_ptr<live::wsStore>& s);

/// The topic names the form offers: the current cluster's topic summary,
/// internal names left out while they are hidden, in byte order.
std::vector<std::string> topicNames(live::wsStore& s);

/// The sort column names last published by a table build; the fixed names
/// when none are.
std::vector<std::string> inspectSortColumns(live::wsStore& s);

/// Publishes the table's sort column names; an empty list publishes none.
void setInspectNames(live::wsStore& s, std::vector<std::string> names);

}  // namespace views
