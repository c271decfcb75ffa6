#pragma once
// The last cleaning of text on its way to a terminal: what is drawn may hold
// text from outside (server data, user files), and only the colours the
// program put in may act on the terminal. Everything else that a terminal
// would act on is removed here, so one pass where frames become terminal
// bytes covers every view, however the text got into it.

#include <string>
#include <string_view>

namespace style {

/// Whether `s` can be written to a terminal as it is: valid UTF-8 whose only
/// escape sequences are complete SGR ones (ESC [ digits ; : m) and with no
/// other control character (C0, DEL, C1 U+0080–U+009F); "\n" only with
/// `keepNewlines`.
bool IsTerminalSafe(std::string_view s, bool keepNewlines = false);

/// Appends `s` to `out` made safe to write to a terminal: SGR sequences stay;
/// every other escape sequence (cursor moves, screen clears, OSC titles and
/// clipboard writes, DCS, a lone or cut-off ESC) is dropped whole; C0
/// controls, NUL, DEL and C1 controls are dropped ("\n" kept with
/// `keepNewlines`); a byte that is not UTF-8 becomes U+FFFD. A tab is dropped
/// too: widths (StringWidth) count it as no cell, so the text keeps the width
/// its layout was made for. Safe text is appended unchanged.
void AppendTerminalSafe(std::string& out, std::string_view s, bool keepNewlines = false);

/// AppendTerminalSafe into a new string.
std::string TerminalSafe(std::string_view s, bool keepNewlines = false);

}  // namespace style
