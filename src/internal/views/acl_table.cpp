/*
 * Turns ACL records into sortable, fixed-width tree rows. aclSortCols defines the columns and how
 * each one sorts, and aclWidths gives their widths. Both aclHeaderLine and aclItems build on these
 * two, so the header lines up with the rows. aclItems sorts the rows in place, enters each record
 * in the index under a key built from its list position, and draws the cells with muted and error
 * styles.
 */
#include "internal/views/acl_table.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "internal/live/values.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/text.hpp"
#include "rt/strconv.hpp"
#include "style/width.hpp"

namespace views {

namespace {

// A record's text field, made safe to draw: texts come from the deployment.
std::string field(const transit::Value& m, std::string_view key) {
  return style::Sanitize(live::strOf(live::kw(m, key)));
}

sortCol<aclRow> textCol(std::string name, std::string key) {
  // Sorts on the raw text through sortValue, while the drawn cell uses the sanitised text.
  return {std::move(name), [key = std::move(key)](const aclRow& r) { return sortValue(live::strOf(live::kw(r.m, key))); }};
}

}  // namespace

std::vector<sortCol<aclRow>> aclSortCols(bool withResource) {
  std::vector<sortCol<aclRow>> cols;
  if (withResource) cols.push_back(textCol("Resource", "resource"));
  cols.push_back(textCol("Principal", "principal"));
  cols.push_back(textCol("Access", "permission"));
  cols.push_back(textCol("Operation", "operation"));
  cols.push_back(textCol("Pattern", "pattern"));
  cols.push_back(textCol("Type", "pattern-type"));
  cols.push_back(textCol("Host", "host"));
  return cols;
}

std::vector<int> aclWidths(int width, bool withResource) {
  // The fixed columns take 74 cells, or 84 with Resource. For example, at width 120 Pattern gets
  // 120-94=26 with Resource or 120-83=37 without. At width 100 with Resource, 6 is raised to the
  // floor of 12.
  const int pattern = std::max(width - (withResource ? 94 : 83), 12);
  std::vector<int> w;
  if (withResource) w.push_back(10);
  for (int x : {28, 6, 16, pattern, 9, 15}) w.push_back(x);
  return w;
}

std::string aclHeaderLine(int width, bool withResource, const shell::SortState& state) {
  return sortedHeader(upperNames(sortNames(aclSortCols(withResource))), aclWidths(width, withResource), state);
}

std::vector<shell::TreeItem> aclItems(std::vector<aclRow>& rows, int width, bool withResource,
                                      std::string_view prefix, live::rowIndex& index,
                                      const shell::SortState& state) {
  sortByState(rows, aclSortCols(withResource), state);
  const auto w = aclWidths(width, withResource);
  // o shifts each index past the optional Resource width, so w[o] is always Principal.
  const std::size_t o = withResource ? 1 : 0;
  const auto st = viewStyles();
  std::vector<shell::TreeItem> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    std::string key = fmt::format("{}|{}", prefix, r.n);
    // The key comes from n, not from the sorted position, so it names the same record after a
    // re-sort. A repeated n overwrites the earlier index entry.
    index[key] = r.m;
    const std::string resource = field(r.m, "resource"), principal = field(r.m, "principal"),
                      permission = field(r.m, "permission"), operation = field(r.m, "operation"),
                      pattern = field(r.m, "pattern");
    std::string line;
    if (withResource) line = st->muted.Render(padCell(resource, w[0])) + " ";
    line += boldStyle().Render(padCell(principal, w[o]));
    const std::string access = padCell(permission, w[o + 1]);
    // Only the exact text "DENY" is drawn in the error style, so "deny" stays plain.
    line += ' ' + (permission == "DENY" ? st->err.Render(access) : access);
    line += ' ' + padCell(operation, w[o + 2]);
    line += ' ' + padCell(pattern, w[o + 3]);
    line += ' ' + st->muted.Render(padCell(field(r.m, "pattern-type"), w[o + 4]));
    line += ' ' + st->muted.Render(padCell(field(r.m, "host"), w[o + 5]));
    out.push_back(shell::TreeItem{
        .Line = std::move(line),
        .Plain = fmt::format("{} {} {} {} {}", principal, permission, operation, pattern, resource),
        .Key = std::move(key),
        .Selectable = true});
  }
  return out;
}

bool aclMatchesName(std::string_view pattern, std::string_view patternType, std::string_view name) {
  // "*" matches before the type is looked at. Only the type is compared ignoring case; the name
  // comparison stays case-sensitive.
  if (pattern == "*") return true;
  if (rt::ToLower(patternType) == "prefixed") return name.starts_with(pattern);
  return name == pattern;
}

}  // namespace views
