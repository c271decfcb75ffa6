#include "internal/tui/preset_editor.hpp"

#include <algorithm>

#include "internal/tui/graph.hpp"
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
    if (!OnSubmit) return true;
    notice = OnSubmit(Rows);
    return notice.empty();
  }
  if (components::Matches(key, keys.Cancel)) return true;
  if (components::MatchesAny(key, keys.Up, keys.Down)) {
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
      Preset = ((Preset + step) % n + n) % n;
      applyPreset();
    }
  }
  return false;
}

void PresetEditor::Fit(int width, int height) {
  // Border and padding take 6 columns and 4 lines; then the title, the hint,
  // the preset line between two empty lines, the notice with its empty line,
  // the key hint with its empty line, and the two "more" lines.
  maxWidth = std::max(width - 6, 10);
  const int nrows = static_cast<int>(Rows.size());
  std::string shown = Notice ? Notice() : std::string();
  int fixed = 4 + 1 + (Hint.empty() ? 0 : 1) + 3 + 2 + (shown.empty() && notice.empty() ? 0 : 2);
  int room = height - fixed;
  if (nrows > room) room -= 2;
  window = std::clamp(room, 1, kWindow);
  if (cursor >= 1) {
    const int r = cursor - 1;
    if (r < top) top = r;
    if (r >= top + window) top = r - (window - 1);
  }
}

std::string PresetEditor::view() const {
  std::vector<std::string> lines;
  lines.push_back(titleStyle.Render(Title));
  if (!Hint.empty()) lines.push_back(mutedStyle.Render(Hint));
  lines.emplace_back();
  std::string presetLine = cursor == 0 ? activeStyle.Render("▌ Preset:") : std::string("  Preset:");
  presetLine += " ";
  for (int i = 0; i < static_cast<int>(Presets.size()); ++i) {
    if (i) presetLine += " ";
    presetLine += i == Preset ? tabActiveStyle.Render(Presets[i]) : tabDimStyle.Render(" " + Presets[i] + " ");
  }
  lines.push_back(std::move(presetLine));
  lines.emplace_back();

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
  std::string shown = Notice ? Notice() : std::string();
  if (shown.empty()) shown = notice;
  if (!shown.empty()) {
    lines.emplace_back();
    lines.push_back(statusStyle.Render(shown));
  }
  lines.emplace_back();
  lines.push_back(mutedStyle.Render(keyHints(PresetEditorKeys().Hints())));
  std::string body;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) body += '\n';
    body += maxWidth > 0 ? fit(lines[i], maxWidth) : lines[i];
  }
  return dialogStyle.Render(body);
}

}  // namespace tui
