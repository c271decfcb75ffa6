// What the Inspect view shows of the selected sampling request: the record
// table with a column per value field, the status line with the result tabs,
// and the detail of one record. Every function here reads the sample state
// under its lock and keeps nothing of its own.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "internal/live/sample.hpp"
#include "internal/shell/view.hpp"
#include "rt/error.hpp"
#include "transit/value.hpp"

namespace views {

/// What a table build hands back besides the table.
struct inspectBuild {
  /// The sort column names to publish; empty when there is no request (the
  /// fixed names apply). Untouched (`publish` false) for a failed request.
  std::vector<std::string> names;
  bool publish = false;
  std::size_t records = 0;
};

/// The table of the shown request (selected, else latest), sorted by `st`.
/// Each row carries one cell more than the columns: the record's topic, which
/// identifies the record together with its partition and offset. A failed
/// request gives an empty table (its error is on the status line), so the
/// records of another request never stand under its tab.
shell::DynamicData inspectTable(const live::sampleState& s, const shell::SortState& st,
                                std::chrono::system_clock::time_point now, inspectBuild& out);

/// The status text: the result tabs (two or more requests) and one line on
/// the shown request's state.
std::string inspectStatus(const live::sampleState& s);

/// The detail of the record a table row shows; "record" / "(not found)"
/// when it is gone.
std::vector<shell::SummaryItem> inspectDetail(const live::sampleState& s, const shell::Row& row);

/// A record's keys in byte order; map values unfolded one level.
std::vector<shell::SummaryItem> recordSummary(const transit::Value& rec);

/// The identity of a row: topic, partition and offset.
std::string inspectRowID(const shell::Row& row);

}  // namespace views
