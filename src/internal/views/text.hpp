#pragma once
// Small text functions the Kafka and integration views draw their status
// blocks and rows with. Texts may hold colour sequences (ESC "[" ... "m").

#include <string>
#include <string_view>
#include <vector>

namespace views {

/// A bar `width` cells wide: value × width / maximum cells "█" in the OK
/// style (at least one for a positive value, at most the width), the rest
/// "░" in the muted style. "" when the maximum or the width is 0 or less.
std::string textBar(long long value, long long maximum, int width);

/// "tabs ([ ]): " (muted) and the tab names joined by a blank: the active one
/// as "[name]" in the key style, the others as " name " in the accent style.
std::string subTabStrip(const std::vector<std::string>& tabs, int active);

/// Two blocks side by side: every left line padded with blanks to the widest
/// left line (colour sequences not counted), then the right line. No gap.
std::string joinH(std::string_view left, std::string_view right);

/// The text without colour sequences: ESC up to and including the next "m"
/// (the rest of the text when none follows). Invalid UTF-8 becomes U+FFFD.
std::string stripANSI(std::string_view s);

/// The text cut by fit and padded with blanks to exactly `width` display
/// cells (fewer only when nothing fits); pad plain text and style the cell
/// afterwards.
std::string padCell(std::string_view s, int width);

}  // namespace views
