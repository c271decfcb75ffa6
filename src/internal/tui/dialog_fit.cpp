/*
 * Decides how a dialog fits a panel and draws its box. fitDialog reads a DialogParts count of
 * lines and returns a DialogFit: how many list rows show, whether the padding lines stay, and how
 * many blank lines stay. dialogHeight recounts the lines for that DialogFit, and keptBlanks shares
 * the remaining blank lines out among groups. dialogBox, wrapText and windowTop do the
 * drawing-side work: text width, wrapping and the scroll position of the list window.
 */
#include "internal/tui/dialog_fit.hpp"

#include <algorithm>

#include "internal/tui/graph.hpp"
#include "internal/tui/styles.hpp"
#include "style/layout.hpp"

namespace tui {

namespace {

// Lines (or columns) of the border, lines of the box's top and bottom padding, and columns of its
// side padding together.
constexpr int kBorder = 2;
constexpr int kPadLines = 2;
constexpr int kPadColumns = 4;

// The most rows of the list that fit beside `used` lines (at least `least`).
int rowsBeside(const DialogParts& p, int used, int height, int least) {
  // The whole window, with "more" lines when it shows only part of the list, if it fits; else
  // whatever is left after `used` and the "more" lines, but never fewer than `least` nor more than
  // the window.
  const int wanted = std::min(p.rows, p.cap);
  if (used + wanted + (wanted < p.rows ? p.more : 0) <= height) return wanted;
  return std::clamp(height - used - p.more, std::min(least, wanted), wanted);
}

}  // namespace

DialogFit fitDialog(const DialogParts& p, int height) {
  const int wanted = std::min(p.rows, p.cap);
  // No limit: the window is as large as the cap allows and every blank line stays.
  if (height <= 0) return {.window = wanted, .blanks = p.blanks};
  const int comfort = std::min(p.comfort, wanted);
  // Lines taken by `used` fixed lines and `n` rows, plus the "more" lines when `n` does not show
  // every row.
  auto need = [&](int used, int n) { return used + n + (n < p.rows ? p.more : 0); };
  const int full = kBorder + kPadLines + p.fixed + p.blanks;
  // With fixed 4, blanks 3, rows 20, cap 12, more 2 and height 20: full is 11, need(11, 3) = 16
  // fits, and the window gets 20 - 11 - 2 = 7 rows.
  if (need(full, comfort) <= height) return {.window = rowsBeside(p, full, height, comfort), .blanks = p.blanks};
  // At height 14 the full layout needs 16, but without the padding lines it needs 14, which fits;
  // the window stays at 3.
  if (need(full - kPadLines, comfort) <= height) {
    return {.window = rowsBeside(p, full - kPadLines, height, comfort), .padded = false, .blanks = p.blanks};
  }
  // As many blank lines as leave the list its few rows.
  const int kept = std::clamp(height - need(kBorder + p.fixed, comfort), 0, p.blanks);
  return {.window = rowsBeside(p, kBorder + p.fixed + kept, height, std::min(p.least, wanted)),
          .padded = false,
          .spaced = false,
          .blanks = kept};
}

// Groups are taken in order while the blank lines left cover them, so a later, smaller group can
// still stay after a larger one did not: groups {2, 1} with 1 blank line give {false, true}.
std::vector<bool> keptBlanks(const DialogFit& fit, const std::vector<int>& groups) {
  std::vector<bool> out;
  int left = fit.blanks;
  for (int g : groups) {
    out.push_back(g <= left);
    if (g <= left) left -= g;
  }
  return out;
}

int dialogHeight(const DialogParts& p, const DialogFit& fit) {
  return kBorder + (fit.padded ? kPadLines : 0) + p.fixed + fit.blanks + fit.window +
         (fit.window < p.rows ? p.more : 0);
}

// 0 means no limit; width 78 leaves 72 columns, and a narrow width still leaves 1.
int dialogTextWidth(int width) {
  if (width <= 0) return 0;
  return std::max(1, width - kBorder - kPadColumns);
}

std::vector<std::string> wrapText(std::string_view text, int width) {
  std::vector<std::string> out;
  const std::string wrapped = width > 0 ? style::Wrap(text, width) : std::string(text);
  for (auto line : style::SplitLines(wrapped)) out.emplace_back(line);
  return out;
}

void appendWrapped(std::vector<std::string>& out, const style::Style& st, std::string_view text, int width) {
  for (const auto& l : wrapText(text, width)) out.push_back(st.Render(l));
}

std::string dialogBox(const std::vector<std::string>& lines, int width, bool padded) {
  const int w = dialogTextWidth(width);
  std::string body;
  bool first = true;
  for (const auto& entry : lines) {
    // Each entry is split first, so every line of a multi-line entry is fitted to the text width
    // on its own.
    for (auto line : style::SplitLines(entry)) {
      if (!first) body += '\n';
      first = false;
      body += w > 0 ? fit(line, w) : std::string(line);
    }
  }
  if (padded) return dialogStyle.Render(body);
  // Without padding only the blank lines above and below go; the side padding stays.
  return dialogStyle.PaddingTop(0).PaddingBottom(0).Render(body);
}

// Clamping `top` first keeps the window inside the list after it grows or the list shrinks. With
// 12 rows, a window of 3, top 0 and cursor 11, the result is 9.
int windowTop(int top, int cursor, int window, int rows) {
  window = std::max(window, 1);
  top = std::clamp(top, 0, std::max(rows - window, 0));
  if (cursor < top) top = cursor;
  if (cursor >= top + window) top = cursor - window + 1;
  return std::max(top, 0);
}

}  // namespace tui
