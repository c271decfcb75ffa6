/*
 * Parses the --limit, --sort-by and --filter values into RowOptions and applies them to decoded
 * rows. Each named column is first checked against the keys of all rows. Rows are then filtered,
 * stably sorted and cut to the limit, in that order.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "internal/output/output_internal.hpp"
#include "rt/strconv.hpp"

namespace output {

std::string normalizeColumn(std::string_view name) {
  std::string out(rt::TrimSpace(name));
  for (char& c : out) {
    if (c == ' ') c = '_';
  }
  return rt::ToLower(out);
}

rt::Result<RowOptions> ParseRowOptions(int limit, std::string_view sortBy, const std::vector<std::string>& filters) {
  RowOptions opts;
  if (limit < 0) return rt::Fail("--limit must be 0 or greater");
  opts.Limit = limit;
  if (!sortBy.empty()) {
    std::size_t colon = sortBy.find(':');
    std::string_view column = sortBy.substr(0, colon);
    // Lower-cased but not trimmed, so "lag:DESC" is accepted and "lag: desc" is rejected.
    std::string dir = colon == std::string_view::npos ? "" : rt::ToLower(sortBy.substr(colon + 1));
    if (dir == "desc") {
      opts.SortDesc = true;
    } else if (!dir.empty() && dir != "asc") {
      return rt::Fail(rt::Errorf("--sort-by {}: direction must be asc or desc", rt::Quote(sortBy)));
    }
    if (rt::TrimSpace(column).empty()) return rt::Fail(rt::Errorf("--sort-by {}: missing column", rt::Quote(sortBy)));
    opts.SortBy = normalizeColumn(column);
  }
  for (const std::string& f : filters) {
    // Split at the first "=", so "a=b=c" filters column a for the value "b=c".
    std::size_t eq = f.find('=');
    if (eq == std::string::npos || rt::TrimSpace(std::string_view(f).substr(0, eq)).empty()) {
      return rt::Fail(rt::Errorf("--filter {}: expected column=value", rt::Quote(f)));
    }
    opts.Filters.push_back(Filter{normalizeColumn(std::string_view(f).substr(0, eq)), f.substr(eq + 1)});
  }
  return opts;
}

rt::Error unknownColumn(std::string_view name, const std::set<std::string, std::less<>>& keys) {
  return rt::Errorf("unknown column {} (available: {})", rt::Quote(name), fmt::join(keys, ", "));
}

// Missing and null cells tie and sort first, and two numbers compare by value. Any other pair
// compares as cellString text, so 9 against "10" gives 1.
int compareCells(const jsonv::Value* a, const jsonv::Value* b) {
  bool aEmpty = a == nullptr || a->IsNull();
  bool bEmpty = b == nullptr || b->IsNull();
  if (aEmpty && bEmpty) return 0;
  if (aEmpty) return -1;
  if (bEmpty) return 1;
  if (a->IsNumber() && b->IsNumber()) {
    double x = a->AsDouble().value_or(0), y = b->AsDouble().value_or(0);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  std::string sa = cellString(a), sb = cellString(b);
  int c = sa.compare(sb);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

rt::Status applyRowOptions(std::vector<Row>& rows, const RowOptions* opts) {
  // With no rows nothing is checked, so unknown columns pass silently on an empty reply.
  if (opts == nullptr || opts->IsZero() || rows.empty()) return {};
  // Keys are gathered before filtering, so a column known only to rows a filter drops still
  // counts.
  std::set<std::string, std::less<>> keys;
  for (const Row& r : rows) {
    for (const jsonv::Member& m : r.Members()) {
      if (!keys.contains(m.key)) keys.insert(m.key);
    }
  }
  for (const Filter& f : opts->Filters) {
    if (!keys.contains(f.Column)) return rt::Fail(unknownColumn(f.Column, keys));
  }
  if (!opts->SortBy.empty() && !keys.contains(opts->SortBy)) return rt::Fail(unknownColumn(opts->SortBy, keys));

  if (!opts->Filters.empty()) {
    std::erase_if(rows, [&](const Row& r) {
      for (const Filter& f : opts->Filters) {
        if (cellString(r.Find(f.Column)) != f.Value) return true;
      }
      return false;
    });
  }
  if (!opts->SortBy.empty()) {
    const std::string& col = opts->SortBy;
    bool desc = opts->SortDesc;
    // Stable in both directions, since descending only flips the test, so equal cells keep their
    // input order.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& x, const Row& y) {
      int c = compareCells(x.Find(col), y.Find(col));
      return desc ? c > 0 : c < 0;
    });
  }
  // Applied last, so the limit keeps the first rows left after filtering and sorting.
  if (opts->Limit > 0 && static_cast<std::size_t>(opts->Limit) < rows.size()) {
    rows.resize(static_cast<std::size_t>(opts->Limit));
  }
  return {};
}

}  // namespace output
