#pragma once
// The offset-reset editor of the Groups view: from an Assignments row, the
// committed offsets of the row's group on that partition (or on every
// partition of the row's topic that the group reads) are set to the
// earliest, current or latest offset, or to typed values, and sent as one
// mutation through the store's mutation service.
//
// The send runs on a task of the store, never on the UI loop: the editor
// shows "resetting N partition(s) for G…" at once, then the outcome the
// deployment gave (applied, staged, scheduled, or the failure). While one
// reset is in flight a further submit of the same editor sends nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "internal/tui/preset_editor.hpp"

namespace views {

/// One partition offered by the editor, with its three preset offsets.
struct offsetPreset {
  std::string topic;
  std::int64_t partition = 0;
  std::int64_t earliest = 0;  ///< the partition's first offset (:start)
  std::int64_t current = 0;   ///< the group's committed offset (:offset)
  std::int64_t latest = 0;    ///< the log end (:end)
  friend bool operator==(const offsetPreset&, const offsetPreset&) = default;
};

/// One offset chosen in the editor.
struct offsetChoice {
  std::string topic;
  std::int64_t partition = 0;
  std::int64_t offset = 0;
  friend bool operator==(const offsetChoice&, const offsetChoice&) = default;
};

/// The assignment records of the current cluster's group summary of
/// `group`, on `topic` ("" for every topic) and `partition` (negative for
/// every partition), by topic then partition. Hidden internal names are not
/// left out. Empty when the store stays busy for 250 ms.
std::vector<offsetPreset> groupOffsetPresets(live::wsStore& s, std::string_view group, std::string_view topic,
                                             std::int64_t partition);

/// The choices of the editor's rows, in order: a row whose key (topic, NUL,
/// decimal partition) or value (a signed decimal 64-bit number, blanks
/// around it allowed) does not read is left out.
std::vector<offsetChoice> offsetChoices(const std::vector<tui::PresetEditorRow>& rows);

/// The notice after the last reset of the applied kind.
std::string resetAppliedText(std::size_t partitions);

/// Sends "mutation/set-group-offsets" for `group` through the mutation
/// service and waits for the outcome (up to the mutation time limit): the
/// applied text, the staged or scheduled notice, or "offset reset failed: …".
/// An applied reset is written into the store's copy of the group summary.
/// Notes the send in the event log; the caller signals the one reload.
/// Blocks: call it off the UI loop. Empty choices send nothing and give "".
std::string resetGroupOffsets(live::wsStore& s, std::string_view group, const std::vector<offsetChoice>& choices);

/// Writes applied offsets into the cached group summary (copy on write):
/// each chosen partition's :offset, and its :lag against :end. True when
/// something changed; signals nothing.
bool applyGroupOffsets(live::wsStore& s, std::string_view group, const std::vector<offsetChoice>& choices);

/// The editor for the Assignments row `row` (its key first): one partition,
/// or with `all` every partition of the row's topic the group reads. Null
/// for any other row or tab, a row not in the index, or nothing to offer.
std::shared_ptr<tui::PresetEditor> offsetResetEditor(const std::shared_ptr<live::wsStore>& s,
                                                     const shell::Row& row, bool all);

}  // namespace views
