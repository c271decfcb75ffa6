// The text dump of the views: with QV_TUI_DUMP=1 a session prints every view
// as plain text on standard output instead of opening the full-screen UI, for
// checking the views without a terminal.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/shell/view.hpp"
#include "rt/context.hpp"

namespace tuicmd {

/// What the dump reads and writes besides the views, so tests can replace it.
struct DumpOptions {
  std::FILE* Out = stdout;
  /// The environment (QV_TUI_DUMP_WAIT); nullopt when a variable is unset.
  std::function<std::optional<std::string>(const char* name)> Getenv;
  /// Sleeps; the dump's only way of waiting.
  std::function<void(rt::Duration)> Sleep;
  /// The store's snapshot keys in order of arrival.
  std::function<std::vector<std::string>()> DomainNames;
};

/// Whether QV_TUI_DUMP asks for the dump: exactly "1".
bool dumpWanted(const std::optional<std::string>& value);

/// How many seconds the dump waits and whether it may stop early once data
/// has arrived: QV_TUI_DUMP_WAIT as a decimal signed integer (25 when it does
/// not parse; then no early stop), else up to 25 with an early stop.
struct DumpWait {
  long long Seconds = 25;
  bool EarlyStop = true;
};
DumpWait dumpWait(const std::optional<std::string>& value);

/// Waits for data as dumpWait says, then prints every view (pane 120x40)
/// and the snapshot keys. A tree view's rows are toggled once each, except
/// rows drawn expanded (their line starts with "▾"), so that every collapsed
/// row shows its children; then the first row graph and the first
/// multi-line detail are printed. Never fails: callback errors print nothing.
void dumpViews(const std::vector<shell::Resource>& views, const DumpOptions& opts);

}  // namespace tuicmd
