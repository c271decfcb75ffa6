#pragma once
// A dialog for a column of whole numbers, one per row: a line of named
// presets fills every row at once, and single rows can then be typed over.
// Used for consumer offsets (earliest, current, latest per partition).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "internal/tui/dialog_fit.hpp"

#include "tea/msg.hpp"

namespace tui {

struct PresetEditorRow {
  std::string Label;
  /// The row's identity for OnSubmit; not shown.
  std::string Key;
  /// The row's value under each preset; may be shorter than the preset list.
  std::vector<std::int64_t> Presets;
  /// Decimal text, edited in place.
  std::string Value;
};

struct PresetEditor {
  std::string Title;
  std::string Hint;
  std::vector<std::string> Presets;
  std::vector<PresetEditorRow> Rows;
  /// Applies the values; returns a notice, empty when done.
  std::function<std::string(const std::vector<PresetEditorRow>&)> OnSubmit;
  /// Optional, called on every draw (keep it cheap): the notice of work a
  /// submit left running in the background, shown instead of the submit's
  /// own notice when not empty.
  std::function<std::string()> Notice;

  /// 0 for the preset line, k for row k − 1.
  int cursor = 0;
  /// The preset in force.
  int Preset = 0;
  /// The first row shown.
  int top = 0;
  std::string notice;

  /// Rows shown at once, at most.
  static constexpr int kWindow = 12;
  /// Rows shown at once, and the space the editor is drawn in, border
  /// included, as Fit set them (0: no limit).
  int window = kWindow;
  int maxWidth = 0;
  int maxHeight = 0;

  /// Fits the drawing into width x height cells, border included: texts
  /// wrapped, lines cut with "…", fewer rows in the window (the cursor's row
  /// kept in it) and, when it is low, no blank lines, so the preset line,
  /// the notice and the key hint show. Call it again on every change of size
  /// or notice (the shell does, on every draw).
  void Fit(int width, int height);

  /// One key press; true asks the shell to close the editor.
  bool update(const tea::KeyMsg& key);
  /// Sets every row that has a value under the current preset to it.
  void applyPreset();
  std::string view() const;

 private:
  struct drawn {
    std::vector<std::string> title, about, closing;
    /// Lines of `closing` that hold the notice; the key hint follows.
    int notices = 0;
    DialogParts parts;
    DialogFit fit;
  };
  drawn layout() const;
};

}  // namespace tui
