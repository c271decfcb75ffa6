// Whether long table output goes through a pager program, and running it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rt/error.hpp"

namespace pager {

inline constexpr std::string_view kDefaultCommand = "less -FRX";

/// Looks up an environment variable: its value, or nullopt when unset.
using LookupEnv = std::function<std::optional<std::string>(std::string_view)>;

/// Text made in pieces: hands each piece, in order, to the sink it is given.
using Producer = std::function<void(const std::function<void(std::string_view)>& sink)>;

struct Config {
  bool Disabled = false;
  std::string Command;  // the pager command line, split at white space

  /// Writes `text` to `fd` (standard output), through the pager when
  /// shouldPage holds: the pager reads the text on its standard input and
  /// writes to `fd`; the call waits for it to end. A pager that cannot be
  /// started leaves the text to be written directly; a pager that fails
  /// later is not reported. Returns the error of a direct write.
  rt::Status Write(int fd, std::string_view text) const;
  rt::Status Write(std::FILE* out, std::string_view text) const;
  /// The same for text of `lines` lines (as lineCount counts them) made by
  /// `produce`: deciding to page needs only the count, so the text is never
  /// held whole. A write error ends the writing but not the producing.
  rt::Status Write(int fd, std::size_t lines, const Producer& produce) const;
  rt::Status Write(std::FILE* out, std::size_t lines, const Producer& produce) const;

  /// Paging is on, `fd` is a terminal whose height can be read, and the
  /// text has more lines than the terminal is high.
  bool shouldPage(int fd, std::string_view text) const;
  /// The same decision with the terminal facts given.
  bool shouldPage(bool isTerminal, int height, std::string_view text) const;
  /// The same decisions for a text of `lines` lines.
  bool shouldPageLines(int fd, std::size_t lines) const;
  bool shouldPageLines(bool isTerminal, int height, std::size_t lines) const;
};

/// --no-pager, else QV_PAGER (a blank value turns paging off), else PAGER
/// when not blank, else "less -FRX". The command is kept as found.
Config Resolve(bool noPager, const LookupEnv& lookupEnv);

/// The number of "\n" in the text, plus one when it is non-empty and does
/// not end with one.
std::size_t lineCount(std::string_view text);

/// A LookupEnv over the process environment.
std::optional<std::string> ProcessEnv(std::string_view name);

}  // namespace pager
