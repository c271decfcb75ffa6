#pragma once
// Pins and the internal-name toggle. The user can pin one topic (Topics view)
// and one group (Groups view); the Kafka views then narrow what they show to
// the pins, and the header shows them on its "Focus:" line. Internal names
// (first byte "_") can be hidden for the rest of the session; the header's
// "Internal:" line then counts them. Pins and the toggle live in the store,
// so they survive tenant and cluster switches.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "transit/value.hpp"

namespace views {

/// (pinned topic, pinned group), "" for none; read under the store lock.
std::pair<std::string, std::string> pins(live::wsStore& s);

/// The groups whose assignment records read `topic` (none for "").
std::set<std::string> groupsForTopic(live::wsStore& s, std::string_view topic);
/// The topics group `group` reads (none for "").
std::set<std::string> topicsForGroup(live::wsStore& s, std::string_view group);
/// The groups that read the pinned topic; none while no topic is pinned.
std::optional<std::set<std::string>> pinnedGroups(live::wsStore& s);
/// The assignment records of `group` (all for ""), only those of the pinned
/// topic while one is pinned, in the order of groupAssignmentRecords.
std::vector<transit::Value> assignmentsForPins(live::wsStore& s, std::string_view group);

/// The subject of a narrowed list's empty message: "<name> on <topic>" when
/// both differ, else the name, else the pinned topic.
std::string pinSubject(live::wsStore& s, std::string_view name);

/// The Topics view's pin key: pins the topic of a "t|" row, or unpins it when
/// it is pinned already. False (nothing changes) for any other row. Tries
/// the store lock once: when busy, the pin is written by whoever takes it next.
bool pinTopicRow(live::wsStore& s, const shell::Row& row);

/// The header's "Focus:" text: "topic T, group G", "topic T", "group G" or "".
/// Waits for the store lock: the loop uses loopFocusHeader.
std::string pinLabel(live::wsStore& s);
/// Removes both pins; tries the store lock once (tryEdit).
void clearPins(live::wsStore& s);

/// The header's "Internal:" text: "" while internal names are shown, else
/// "hidden (%d)" with the internal topic and group names of the summaries.
std::string internalLabel(live::wsStore& s);
/// The header's entries for the loop, which never wait: `pinLabel` makes the
/// frame's one try of the store lock (a busy store shows the last frame's
/// pins) and reads the summaries that `internalLabel` counts (the count is
/// kept until a summary is replaced); `clearPins` is written when the store
/// is free, else by whoever takes the lock next.
struct focusHeader {
  std::function<std::string()> pinLabel;
  std::function<void()> clearPins;
  std::function<std::string()> internalLabel;
};
focusHeader loopFocusHeader(const std::shared_ptr<live::wsStore>& s);
/// Flips the hide-internal flag and sends the refresh signal.
void toggleInternal(live::wsStore& s);

/// The Groups view's Enter on a row: true (the row is handled, no detail
/// opens) for its assignment rows ("ga|...") and ACL rows ("gacl|...").
bool groupRowToggle(const shell::Row& row);

/// The one muted row of a list narrowed to nothing by a pin:
/// "no <what> for <focus>"; no key, not selectable.
std::vector<shell::TreeItem> emptyForFocus(std::string_view what, std::string_view focus);
/// One muted row "<text>" with the plain text "none"; no key, not selectable.
std::vector<shell::TreeItem> emptyRow(std::string_view text);

}  // namespace views
