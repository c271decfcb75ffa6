#pragma once
// The dialog in front of every change the UI makes on a cluster: a few input
// lines, an optional typed confirmation word, and a submit that runs in the
// background while the dialog shows that it is working.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/error.hpp"
#include "internal/tui/work_progress.hpp"
#include "tea/msg.hpp"

namespace tui {

/// One input line; the form edits Value in place.
struct ActionField {
  std::string Label;
  std::string Value;
  std::string Hint;
  /// Accepts digits, "." and a leading "-" only.
  bool Numeric = false;
  /// When not empty, Value is chosen among these with left and right.
  std::vector<std::string> Options;
};

/// Ends a submit; delivered to the shell's loop.
struct actionDoneMsg {
  std::int64_t epoch = 0;
  /// The submission number of the form that ran it (ActionForm::seq).
  std::int64_t seq = 0;
  std::string result;
  std::optional<rt::Error> err;
};

/// What a key did to an action form.
struct ActionUpdate {
  bool close = false;
  /// The background submit, present only when one starts.
  tea::Cmd cmd;
};

struct ActionForm {
  std::string Title;
  std::string Hint;
  std::vector<ActionField> Fields;
  /// The word the user must type before the submit runs.
  std::string Confirm;
  /// Draws the title in the error style.
  bool Danger = false;
  /// The change itself, given the trimmed field values; runs on another
  /// thread and touches nothing of the form.
  std::function<rt::Result<std::string>(const std::vector<std::string>&)> Submit;
  /// Optional: the progress of a long submit, drawn while busy; a submit
  /// holding its handle learns that the dialog closed (the form, and with it
  /// this pointer, is dropped on close).
  std::shared_ptr<workProgress> Progress;

  /// Set by the shell when it opens the form; carried by the result, so a
  /// late result of a closed form never reaches a newer one.
  std::int64_t seq = 0;

  int cursor = 0;
  std::string confirm;
  std::string notice;
  bool busy = false;

  /// The space the dialog is drawn in, border included, as Fit set it
  /// (0: no limit).
  int maxWidth = 0;
  int maxHeight = 0;
  /// Fits the drawing into width x height cells: texts wrapped, lines cut
  /// with "…", and when it is too low the blank lines and then the
  /// description give way to the inputs, the notice and the key hint.
  void Fit(int width, int height) {
    maxWidth = width;
    maxHeight = height;
  }

  /// One key press; `epoch` is the shell's epoch, carried by the result.
  ActionUpdate update(const tea::KeyMsg& key, std::int64_t epoch);
  /// Each field's Value with surrounding white space removed.
  std::vector<std::string> values() const;
  std::string view() const;

  /// Fields, plus the confirmation line when Confirm is set.
  int positions() const { return static_cast<int>(Fields.size()) + (Confirm.empty() ? 0 : 1); }
};

}  // namespace tui
