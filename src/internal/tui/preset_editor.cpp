/*
 * Drives the preset editor dialog. update turns key presses into cursor moves, digit edits, preset
 * switches, and submit or cancel. layout wraps the texts and sizes the dialog to maxWidth and
 * maxHeight. Fit stores that size and settles the row window and its first row, and view draws
 * from the same layout. cursor, top, window, Preset and notice are the state they share, so Fit
 * must run before view whenever the size or the notice changes.
 */
#include "internal/tui/preset_editor.hpp"

#include <algorithm>

#include "internal/tui/keys.hpp"
#include "internal/tui/styles.hpp"
#include "style/width.hpp"

namespace tui {

void PresetEditor::applyPreset() {
  if (Preset < 0) return;
  for (auto& r : Rows) {
    if (static_cast<int>(r.Presets.size()) > Preset) r.Value = std::to_string(r.Presets[Preset]);
  }
}

bool PresetEditor::update(const tea::KeyMsg& key) {
  static const PresetEditorKeys keys;
  const int nrows = static_cast<int>(Rows.size());
  if (components::Matches(key, keys.Apply)) {
    // With no OnSubmit, apply just closes; otherwise a non-empty notice keeps the editor open and
    // is stored for layout to show.
    if (!OnSubmit) return true;
    notice = OnSubmit(Rows);
    return notice.empty();
  }
  if (components::Matches(key, keys.Cancel)) return true;
  if (components::MatchesAny(key, keys.Up, keys.Down)) {
    // cursor runs from 0 (the preset line) to nrows, so up on the preset line or down on the last
    // row changes nothing. The window then scrolls just enough to hold row cursor − 1: with window
    // 12 and cursor 13, r is 12 ≥ 0 + 12, so top becomes 12 − 11 = 1.
    cursor = std::clamp(cursor + (components::Matches(key, keys.Down) ? 1 : -1), 0, nrows);
    if (cursor == 0) {
      top = 0;
    } else {
      const int r = cursor - 1;
      if (r < top) top = r;
      if (r >= top + window) top = r - (window - 1);
    }
    return false;
  }
  if (cursor >= 1 && cursor <= nrows) {
    std::string& v = Rows[cursor - 1].Value;
    if (key.type == tea::KeyType::Runes) {
      for (char32_t r : key.runes) {
        if (r >= U'0' && r <= U'9') v += static_cast<char>(r);
      }
    } else if (key.type == tea::KeyType::Backspace) {
      // The builder may have put any text there: drop one whole character.
      std::size_t i = v.size();
      while (i > 0 && (static_cast<unsigned char>(v[i - 1]) & 0xc0) == 0x80) --i;
      // i steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, and the erase
      // starts there. "42" becomes "4", and a two-byte "é" is cut at index 0, leaving "". On an
      // empty value i is 0, and erase(0) leaves it empty.
      v.erase(i > 0 ? i - 1 : 0);
    }
    return false;
  }
  if (cursor == 0 && !Presets.empty()) {
    const int n = static_cast<int>(Presets.size());
    int step = 0;
    if (components::Matches(key, keys.PresetPrev)) step = -1;
    if (components::Matches(key, keys.PresetNext)) step = 1;
    if (step != 0) {
      // The preset index wraps both ways, and adding n keeps the remainder non-negative: with 3
      // presets, 0 − 1 gives ((−1 % 3) + 3) % 3 = 2, and 2 + 1 gives 0.
      Preset = ((Preset + step) % n + n) % n;
      applyPreset();
    }
  }
  return false;
}

PresetEditor::drawn PresetEditor::layout() const {
  const int textW = dialogTextWidth(maxWidth);
  drawn d;
  appendWrapped(d.title, titleStyle, Title, textW);
  if (!Hint.empty()) appendWrapped(d.about, mutedStyle, Hint, textW);
  std::string shown = Notice ? Notice() : std::string();
  if (shown.empty()) shown = notice;
  if (!shown.empty()) {
    const int noticeW = textW > 0 ? std::max(1, textW - statusStyle.GetHorizontalFrameSize()) : 0;
    appendWrapped(d.closing, statusStyle, shown, noticeW);
  }
  d.notices = static_cast<int>(d.closing.size());
  appendWrapped(d.closing, mutedStyle, keyHints(PresetEditorKeys().Hints()), textW);
  // The title, the description, the preset line, the notice and the key
  // hint; a blank line after the description and the preset line, and before
  // the notice and the key hint.
  // Where even one row does not fit, the description gives way.
  const std::size_t aboutLines = d.about.size();
  for (;;) {
    // fixed counts the title, the description, the one preset line and the closing lines, and a
    // notice adds a fourth blank. Each pass drops the description's last line until the dialog
    // fits, the description is gone, or there is no height limit.
    d.parts = DialogParts{.fixed = static_cast<int>(d.title.size() + d.about.size() + 1 + d.closing.size()),
                          .blanks = 3 + (d.notices > 0 ? 1 : 0),
                          .rows = static_cast<int>(Rows.size()),
                          .cap = kWindow,
                          .more = 2};
    d.fit = fitDialog(d.parts, maxHeight);
    if (d.about.empty() || maxHeight <= 0 || dialogHeight(d.parts, d.fit) <= maxHeight) break;
    d.about.pop_back();
  }
  if (!d.about.empty() && d.about.size() < aboutLines) d.about.back() += mutedStyle.Render(" …");
  return d;
}

void PresetEditor::Fit(int width, int height) {
  maxWidth = width;
  maxHeight = height;
  const drawn d = layout();
  const int nrows = static_cast<int>(Rows.size());
  window = std::max(d.fit.window, 1);
  const int row = cursor >= 1 ? cursor - 1 : 0;
  if (cursor >= 1) top = windowTop(top, row, window, nrows);
  // Room was kept for both "more" lines; at either end of the list only one
  // shows, and its line holds a row.
  if (maxHeight > 0 && window < std::min(nrows, kWindow)) {
    const int wider = window + 1;
    const int at = cursor >= 1 ? windowTop(top, row, wider, nrows) : 0;
    // Counts the "more" lines the wider window would really need. For 12 rows with at 0 and wider
    // 11, only "↓ more" shows, so markers is 1. The wider window is kept only when its exact
    // height plus those markers fits.
    const int markers = (at > 0 ? 1 : 0) + (at + wider < nrows ? 1 : 0);
    DialogParts exact = d.parts;
    exact.more = 0;
    DialogFit f = d.fit;
    f.window = wider;
    if (dialogHeight(exact, f) + markers <= maxHeight) {
      window = wider;
      top = at;
    }
  }
}

std::string PresetEditor::view() const {
  const drawn d = layout();
  // Kept first: the blank line before the key hint, after the preset line,
  // before the notice, after the description.
  const auto keep = keptBlanks(d.fit, {1, 1, d.notices > 0 ? 1 : 0, 1});
  std::vector<std::string> lines = d.title;
  lines.insert(lines.end(), d.about.begin(), d.about.end());
  if (keep[3]) lines.emplace_back();
  std::string presetLine = cursor == 0 ? activeStyle.Render("▌ Preset:") : std::string("  Preset:");
  presetLine += " ";
  for (int i = 0; i < static_cast<int>(Presets.size()); ++i) {
    if (i) presetLine += " ";
    // tabActiveStyle pads the chosen name by one cell on each side, and the others get literal
    // spaces, so every name takes the same width whichever preset is chosen.
    presetLine += i == Preset ? tabActiveStyle.Render(Presets[i]) : tabDimStyle.Render(" " + Presets[i] + " ");
  }
  lines.push_back(std::move(presetLine));
  if (keep[1]) lines.emplace_back();

  const int nrows = static_cast<int>(Rows.size());
  const int first = std::clamp(top, 0, std::max(nrows - 1, 0));
  const int last = std::min(nrows, first + window);
  int labelW = 0;
  for (const auto& r : Rows) labelW = std::max(labelW, style::StringWidth(r.Label));
  if (first > 0) lines.push_back(mutedStyle.Render("  ↑ more"));
  for (int i = first; i < last; ++i) {
    const auto& r = Rows[i];
    const bool current = cursor == i + 1;
    std::string label = r.Label;
    label.append(labelW - style::StringWidth(r.Label), ' ');
    lines.push_back((current ? activeStyle.Render("▌ ") : std::string("  ")) + labelStyle.Render(label) + "  " +
                    valueStyle.Render(current ? r.Value + "_" : r.Value));
  }
  if (last < nrows) lines.push_back(mutedStyle.Render("  ↓ more"));
  // d.notices is the index of the first key-hint line. With no notice it is 0, so the first branch
  // gives the key hint its blank and the notice branch never fires.
  for (int i = 0; i < static_cast<int>(d.closing.size()); ++i) {
    // A blank line before the notice and before the key hint.
    if (i == d.notices ? keep[0] : (i == 0 && keep[2])) lines.emplace_back();
    lines.push_back(d.closing[i]);
  }
  return dialogBox(lines, maxWidth, d.fit.padded);
}

}  // namespace tui
