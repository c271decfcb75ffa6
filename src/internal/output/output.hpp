// Turning a deployment's JSON reply into what the user reads: pretty JSON,
// YAML, or a box-drawn text table.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/output/rows.hpp"
#include "jsonv/value.hpp"
#include "jsonv/write.hpp"
#include "rt/error.hpp"

namespace output {

/// Shown in place of a hidden cell.
inline constexpr std::string_view kMasked = "••••";
/// The whole table when no row is left.
inline constexpr std::string_view kNoResults = "(no results)";

/// Hides the cell of `Column` in every row whose `When` field is the boolean
/// true.
struct Mask {
  std::string Column;
  std::string When;
};

/// A command's table settings.
struct RenderOptions {
  /// The key of the reply object that holds the rows; empty: the reply's
  /// first list-valued key other than "metadata", in byte order.
  std::string EnvelopeKey;
  /// With EnvelopeKey: the key holds an object whose entries become rows
  /// ("name" plus the entry's fields, or "name" and "value").
  bool MapToRows = false;
  /// The columns to show, in order; empty: every key of the rows, sorted.
  std::vector<std::string> Columns;
  /// The whole reply object is the one row (wins over EnvelopeKey).
  bool SingleRow = false;
  /// Row fields holding objects whose entries are lifted into the row.
  std::vector<std::string> FlattenFields;
  /// The user's --filter, --sort-by and --limit; set by the command
  /// environment, never by a command.
  std::optional<RowOptions> Rows;
  /// The width the table must fit, in columns; 0 or less: no fitting. Set by
  /// the command environment.
  int MaxWidth = 0;
  std::optional<output::Mask> Mask;
};

/// The canonical lower-case format name ("table", "json" or "yaml"), or
/// "unknown output format %q: must be one of table, json, yaml".
rt::Result<std::string> ParseFormat(std::string_view name);

/// Renders the reply `body` in `format` (a canonical name from ParseFormat)
/// to `out`. "json" and "yaml" show the whole reply with its numbers kept
/// exact and ignore `opts`; any other name renders a table with `opts` (null
/// counts as empty options). Nothing is written when an error is returned,
/// except for an error of `out` itself.
rt::Status Render(std::ostream& out, std::string_view body, std::string_view format,
                  const RenderOptions* opts = nullptr);

/// The same, writing to a C stream (standard output).
rt::Status Render(std::FILE* out, std::string_view body, std::string_view format,
                  const RenderOptions* opts = nullptr);

/// The same, appending to a string (the table goes to a buffer first so the
/// pager can count its lines).
rt::Status Render(std::string& out, std::string_view body, std::string_view format,
                  const RenderOptions* opts = nullptr);

/// A table rendered from a reply but not yet drawn: its rows, columns and
/// layout are settled, so its line count (what a pager decides on) is known
/// before any text is built; writing then streams the text.
class Table {
 public:
  Table();
  Table(Table&&) noexcept;
  Table& operator=(Table&&) noexcept;
  ~Table();

  /// Lines of the drawn table ("(no results)" is one).
  std::size_t Lines() const;
  /// Draws the table to `sink` in pieces of about 64 KiB.
  void Write(const jsonv::Sink& sink) const;
  /// Appends the drawn table to `out`.
  void Write(std::string& out) const;

  struct Impl;

 private:
  friend rt::Result<Table> PrepareTable(std::string_view body, const RenderOptions& opts);
  std::unique_ptr<Impl> impl_;
};

/// The table of a reply with `opts` (errors as Render gives them for a
/// table).
rt::Result<Table> PrepareTable(std::string_view body, const RenderOptions& opts);

/// A request body: compact JSON with object keys in byte order and numbers in
/// their shortest form (50 stays 50, 1.50 becomes 1.5). A number text that is
/// not a finite JSON number (NaN, infinity, beyond double range) is refused:
/// "encode request body: unsupported number %q".
rt::Result<std::string> EncodeBody(const jsonv::Value& body);

}  // namespace output
