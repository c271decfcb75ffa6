/*
 * Holds the state and behaviour of input forms and of the popup that edits a multi-select field.
 * Form::update changes the active field in place on each key and returns whether to leave or
 * submit; Form::view and the helpers below draw the fields in one or two columns.
 * Field::editMulti, popupView and popupBox run the popup: a typed filter narrows the options and
 * the space key toggles the highlighted one in `checked`. FormValues reads a form's fields by key,
 * and Run hands those values to OnSubmit. All text positions are counted in characters (code
 * points), not bytes, so multi-byte input edits whole characters.
 */
#include "internal/tui/form.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <utf8proc.h>

#include "internal/tui/dialog_fit.hpp"
#include "internal/tui/keys.hpp"
#include "internal/tui/styles.hpp"
#include "style/layout.hpp"
#include "style/width.hpp"

namespace tui {

namespace {

// Byte offset of the n-th character of s (s.size() past the last).
std::size_t byteOffset(std::string_view s, int n) {
  // DecodeRune's return value is added as a byte advance, so each loop turn skips one whole
  // character; for "日本é" and n = 1 the result is 3, the UTF-8 length of 日. If n exceeds the
  // character count the loop stops at s.size().
  std::size_t i = 0;
  char32_t cp;
  while (n > 0 && i < s.size()) {
    i += style::DecodeRune(s.substr(i), cp);
    --n;
  }
  return i;
}

// Counts code points, not bytes or cells: "日本é" is 8 bytes but gives 3.
int charCount(std::string_view s) {
  int n = 0;
  char32_t cp;
  for (std::size_t i = 0; i < s.size(); ++n) i += style::DecodeRune(s.substr(i), cp);
  return n;
}

// Lowercases one code point at a time through utf8proc, so the filter match in visibleOptions
// ignores case for non-ASCII letters too.
std::string lower(std::string_view s) {
  std::string out;
  char32_t cp;
  for (std::size_t i = 0; i < s.size();) {
    i += style::DecodeRune(s.substr(i), cp);
    term::AppendUTF8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
  }
  return out;
}

// The label padded with blanks to `width` display cells.
std::string padTo(std::string_view s, int width) {
  // Width is measured in display cells, so a double-width character counts two; a label already at
  // or past `width` is returned unchanged, never cut.
  std::string out(s);
  int w = style::StringWidth(s);
  if (w < width) out.append(width - w, ' ');
  return out;
}

// Only checks on current options count; a `checked` entry whose option is gone is ignored.
int countChecked(const Field& f) {
  int n = 0;
  for (const auto& o : f.Options) {
    auto it = f.checked.find(o);
    if (it != f.checked.end() && it->second) ++n;
  }
  return n;
}

}  // namespace

// ---- fields and the popup ----

void Field::openPopup() {
  // The checks in `checked` are kept; only the filter and the highlight reset.
  filter.clear();
  sel = 0;
}

// Substring match of the lowered filter in each lowered option, in option order; filter "oR" keeps
// "orders" and "Order-Audit" but drops "payments".
std::vector<std::string> Field::visibleOptions() const {
  if (filter.empty()) return Options;
  const std::string f = lower(filter);
  std::vector<std::string> out;
  for (const auto& o : Options) {
    if (lower(o).find(f) != std::string::npos) out.push_back(o);
  }
  return out;
}

bool Field::editMulti(const tea::KeyMsg& key) {
  static const PopupKeys keys;
  // The done keys come first, so they finish the popup even while a filter is typed.
  if (components::Matches(key, keys.Done)) return true;
  // The space key is handled before Runes, so it toggles a check and is never added to the filter.
  // `sel` indexes the visible list, and an out-of-range `sel` (no matches) toggles nothing.
  if (tea::IsSpace(key)) {
    auto vis = visibleOptions();
    if (sel >= 0 && sel < static_cast<int>(vis.size())) checked[vis[sel]] = !checked[vis[sel]];
    return false;
  }
  if (key.type == tea::KeyType::Backspace) {
    // Removes the last character, whatever its byte length. The highlight goes back to the top
    // because the visible list changes.
    if (!filter.empty()) filter.erase(byteOffset(filter, charCount(filter) - 1));
    sel = 0;
    return false;
  }
  if (key.type == tea::KeyType::Runes) {
    filter += key.Text();
    sel = 0;
    return false;
  }
  // Up and Down stop at the ends of the visible list rather than wrapping; any other key does
  // nothing and keeps the popup open.
  if (components::Matches(key, keys.Down)) {
    const int n = static_cast<int>(visibleOptions().size());
    if (sel < n - 1) ++sel;
  } else if (components::Matches(key, keys.Up)) {
    if (sel > 0) --sel;
  }
  return false;
}

namespace {

// The popup's option lines from `start`, at most `rows` of them.
void popupRows(const Field& f, const std::vector<std::string>& vis, int start, int rows,
               std::vector<std::string>& lines) {
  // Row i is highlighted when it equals `sel`, which is an index into `vis` and not into Options.
  for (int i = start; i < static_cast<int>(vis.size()) && i < start + rows; ++i) {
    auto it = f.checked.find(vis[i]);
    const bool on = it != f.checked.end() && it->second;
    std::string line = std::string(" ") + (on ? "[✓]" : "[ ]") + " " + vis[i];
    lines.push_back(i == f.sel ? activeStyle.Render(line) : line);
  }
  // The placeholder keeps one row in the popup when the filter matches nothing.
  if (vis.empty()) lines.push_back(mutedStyle.Render(" (no matches)"));
}

// Filter with a bar cursor, then the number of checked options that are still options.
std::string popupFilter(const Field& f) {
  return searchStyle.Render("🔎 " + f.filter + "▏") + mutedStyle.Render(fmt::format("  {} selected", countChecked(f)));
}

}  // namespace

std::string Field::popupView(int rows) const {
  std::vector<std::string> lines;
  lines.push_back(popupFilter(*this));
  lines.emplace_back();
  auto vis = visibleOptions();
  // The window starts at the top until the highlight passes the last row, then scrolls so the
  // highlight is the bottom row; with sel = 20 and rows = 16 the window starts at 5 and shows opt5
  // through opt20.
  const int start = sel < rows ? 0 : sel - rows + 1;
  popupRows(*this, vis, start, rows, lines);
  lines.emplace_back();
  lines.push_back(mutedStyle.Render(" " + keyHints(PopupKeys().Hints())));
  return style::JoinLines(lines);
}

std::string Field::popupBox(std::string_view title, int width, int height) const {
  const int textW = dialogTextWidth(width);
  std::vector<std::string> head;
  appendWrapped(head, titleStyle, title, textW);
  std::vector<std::string> hint;
  appendWrapped(hint, mutedStyle, " " + keyHints(PopupKeys().Hints()), textW);
  const auto vis = visibleOptions();
  const int n = std::max(static_cast<int>(vis.size()), 1);  // "(no matches)" takes a row
  const std::string filterBox = popupFilter(*this);
  const int fixed = static_cast<int>(head.size() + hint.size()) + style::Height(filterBox);
  const DialogFit fit = fitDialog({.fixed = fixed, .blanks = 3, .rows = n, .cap = kPopupRows}, height);
  // At least one option row stays, even when the fit leaves none.
  const int rows = std::max(fit.window, 1);
  // Kept first: the blank line before the key hint, after the filter, after the title.
  const auto keep = keptBlanks(fit, {1, 1, 1});
  std::vector<std::string> lines = std::move(head);
  if (keep[2]) lines.emplace_back();
  lines.push_back(filterBox);
  if (keep[1]) lines.emplace_back();
  popupRows(*this, vis, windowTop(0, std::max(sel, 0), rows, static_cast<int>(vis.size())), rows, lines);
  if (keep[0]) lines.emplace_back();
  lines.insert(lines.end(), hint.begin(), hint.end());
  return dialogBox(lines, width, fit.padded);
}

// ---- values ----

const Field* FormValues::find(std::string_view key) const {
  // Returns the first field with that key; the Form setters instead change every field that has
  // it.
  for (const auto& f : *fields_) {
    if (f.Key == key) return &f;
  }
  return nullptr;
}

std::string FormValues::Text(std::string_view key) const {
  const Field* f = find(key);
  if (!f) return "";
  if (f->Kind == FieldKind::FieldSelect && !f->Options.empty()) {
    // The clamp keeps a stale `sel` inside Options. A select field with no options falls through
    // to its text.
    return f->Options[std::clamp(f->sel, 0, static_cast<int>(f->Options.size()) - 1)];
  }
  return f->text;
}

bool FormValues::Bool(std::string_view key) const {
  const Field* f = find(key);
  // A missing key reads as false.
  return f && f->boolVal;
}

std::vector<std::string> FormValues::Multi(std::string_view key) const {
  std::vector<std::string> out;
  const Field* f = find(key);
  if (!f) return out;
  // Results follow Options order, not the alphabetical order of the `checked` map, and checks on
  // options no longer listed are left out.
  for (const auto& o : f->Options) {
    auto it = f->checked.find(o);
    if (it != f->checked.end() && it->second) out.push_back(o);
  }
  return out;
}

// ---- form operations ----

void Form::SetText(std::string_view key, std::string_view text) {
  for (auto& f : Fields) {
    if (f.Key != key) continue;
    f.text = std::string(text);
    // The cursor goes to the end of the new text, counted in characters.
    f.textCurs = charCount(f.text);
  }
}

void Form::SetBool(std::string_view key, bool value) {
  for (auto& f : Fields) {
    if (f.Key == key) f.boolVal = value;
  }
}

bool Form::Bool(std::string_view key) const { return values().Bool(key); }

void Form::SetSelect(std::string_view key, std::string_view option) {
  for (auto& f : Fields) {
    if (f.Key != key) continue;
    for (int i = 0; i < static_cast<int>(f.Options.size()); ++i) {
      // The loop does not stop at a match, so with duplicate options the last equal one wins; an
      // unknown option leaves `sel` as it was.
      if (f.Options[i] == option) f.sel = i;
    }
  }
}

void Form::SetOptions(std::string_view key, const std::vector<std::string>& options) {
  for (auto& f : Fields) {
    if (f.Key != key) continue;
    std::vector<std::string> next = options;
    // Checked options not in the new list are appended in the map's key order, so a refresh never
    // drops a check; unchecked ones that are missing go.
    for (const auto& [opt, on] : f.checked) {
      if (on && std::find(options.begin(), options.end(), opt) == options.end()) next.push_back(opt);
    }
    f.Options = std::move(next);
    // A `sel` that is still in range is kept even though the option at that index may now differ.
    if (f.sel < 0 || f.sel >= static_cast<int>(f.Options.size())) f.sel = 0;
  }
}

void Form::Check(std::string_view key, std::string_view option, bool on) {
  for (auto& f : Fields) {
    if (f.Key != key) continue;
    // An option that is not listed yet is appended, so a check always has a matching option;
    // unchecking leaves the option in place.
    f.checked[std::string(option)] = on;
    if (std::find(f.Options.begin(), f.Options.end(), option) == f.Options.end()) {
      f.Options.emplace_back(option);
    }
  }
}

Field* Form::ActiveField() {
  if (active < 0 || active >= static_cast<int>(Fields.size())) return nullptr;
  return &Fields[active];
}

// Reuses the non-const lookup so both overloads keep the same range check.
const Field* Form::ActiveField() const { return const_cast<Form*>(this)->ActiveField(); }

void Form::Run() {
  // Does nothing when no OnSubmit is set. update never calls it; a submit key only sets `submit`
  // in the result.
  if (OnSubmit) OnSubmit(values());
}

void Form::init() {
  // A std::map is never absent, so every multi-select field already has its
  // (possibly empty) checked map; kept so the shell's set-up reads the same
  // for every widget.
}

// ---- keys ----

FormResult Form::update(const tea::KeyMsg& key, const std::vector<std::string>& backKeys) {
  // A form with no fields gives the keys back at once.
  if (Fields.empty()) return {.leave = true};
  const std::string name = key.String();
  // The back keys are tested before Submit and before any field sees the key, so a back key is
  // never typed into a text field.
  if (std::find(backKeys.begin(), backKeys.end(), name) != backKeys.end()) return {.leave = true};
  static const FormKeys keys;
  if (components::Matches(key, keys.Submit)) return {.submit = true};
  const int n = static_cast<int>(Fields.size());
  if (components::MatchesAny(key, keys.NextField, keys.PrevField)) {
    const int step = components::Matches(key, keys.NextField) ? 1 : -1;
    for (int k = 1; k <= n; ++k) {
      // The double modulo wraps negative steps: active 0, step -1, n 3 gives 2. At k = n the
      // search reaches the current field, so when no field is enabled `active` does not change.
      int i = ((active + step * k) % n + n) % n;
      if (Fields[i].enabled()) {
        active = i;
        break;
      }
    }
    return {};
  }
  Field* f = ActiveField();
  if (!f) return {};
  switch (f->Kind) {
    case FieldKind::FieldText: {
      // Clamped first because `text` or `textCurs` may have been set directly out of step with
      // each other.
      f->textCurs = std::clamp(f->textCurs, 0, charCount(f->text));
      if (key.type == tea::KeyType::Backspace) {
        if (f->textCurs > 0) {
          // The erased range is the bytes of the single character just before the cursor.
          auto from = byteOffset(f->text, f->textCurs - 1);
          auto to = byteOffset(f->text, f->textCurs);
          f->text.erase(from, to - from);
          --f->textCurs;
        }
      } else if (key.type == tea::KeyType::Runes || tea::IsSpace(key)) {
        // Typed or pasted text, alt or not; the space key inserts one blank.
        std::string ins = tea::IsSpace(key) ? std::string(" ") : key.Text();
        // Pasted text goes in whole at the cursor, and the cursor then moves past all of its
        // characters.
        f->text.insert(byteOffset(f->text, f->textCurs), ins);
        f->textCurs += charCount(ins);
      } else if (components::Matches(key, keys.CursorLeft)) {
        if (f->textCurs > 0) --f->textCurs;
      } else if (components::Matches(key, keys.CursorRight)) {
        if (f->textCurs < charCount(f->text)) ++f->textCurs;
      }
      break;
    }
    case FieldKind::FieldSelect: {
      const int m = static_cast<int>(f->Options.size());
      // With no options nothing can be chosen, and the modulo below would divide by zero.
      if (m == 0) break;
      // The option keys wrap at both ends: from the first option OptionPrev goes to the last.
      if (components::Matches(key, keys.OptionPrev)) f->sel = ((f->sel - 1) % m + m) % m;
      if (components::Matches(key, keys.OptionNext)) f->sel = ((f->sel + 1) % m + m) % m;
      break;
    }
    case FieldKind::FieldBool:
      if (tea::IsSpace(key)) f->boolVal = !f->boolVal;
      break;
    case FieldKind::FieldMultiSelect:
      // Keys do not change a multi-select field here; its checks change only through editMulti in
      // the popup.
      break;
  }
  return {};
}

// ---- drawing ----

namespace {

std::string plainValue(const Field& f, bool marked) {
  switch (f.Kind) {
    case FieldKind::FieldText: {
      // The cursor mark is an underscore at the end of the text and a thin bar before the
      // character under it elsewhere, so "日本" with the cursor at 1 draws "日▏本".
      if (!marked) return f.text;
      const int n = charCount(f.text);
      const int c = std::clamp(f.textCurs, 0, n);
      if (c >= n) return f.text + "_";
      auto at = byteOffset(f.text, c);
      return f.text.substr(0, at) + "▏" + f.text.substr(at);
    }
    case FieldKind::FieldSelect: {
      std::string opt;
      if (!f.Options.empty()) opt = f.Options[std::clamp(f.sel, 0, static_cast<int>(f.Options.size()) - 1)];
      return "‹ " + opt + " ›";
    }
    case FieldKind::FieldBool:
      return f.boolVal ? "[✓]" : "[ ]";
    case FieldKind::FieldMultiSelect:
      return "";
  }
  return "";
}

std::string multiSummary(const Field& f, bool marked) {
  std::vector<std::string> on;
  for (const auto& o : f.Options) {
    auto it = f.checked.find(o);
    if (it != f.checked.end() && it->second) on.push_back(o);
  }
  // With nothing checked, the active field also hints how to open the popup.
  if (on.empty()) return mutedStyle.Render(marked ? "(none — enter to choose)" : "(none)");
  std::string joined;
  // Checked options are joined in option order with ", ".
  for (std::size_t i = 0; i < on.size(); ++i) joined += (i ? ", " : "") + on[i];
  std::string out = valueStyle.Render(joined);
  if (marked) out += mutedStyle.Render("   (enter to edit)");
  return out;
}

}  // namespace

std::string Form::view(bool focused) const {
  int widths[2] = {0, 0};
  for (const auto& f : Fields) {
    // Any Column other than 1 goes left; label widths are measured per column, so each column
    // aligns on its own.
    int& w = widths[f.Column == 1 ? 1 : 0];
    w = std::max(w, style::StringWidth(f.Label));
  }
  std::vector<std::string> cols[2];
  for (int i = 0; i < static_cast<int>(Fields.size()); ++i) {
    const Field& f = Fields[i];
    const int c = f.Column == 1 ? 1 : 0;
    const std::string label = padTo(f.Label, widths[c]);
    std::string line;
    // A disabled field is muted, has no cursor mark, and a disabled multi-select shows no value at
    // all.
    if (!f.enabled()) {
      line = "  " + mutedStyle.Render(label) + "  ";
      if (f.Kind != FieldKind::FieldMultiSelect) line += mutedStyle.Render(plainValue(f, false));
    } else {
      // Only the active field of a focused form gets the marker and the cursor mark.
      const bool marked = focused && i == active;
      line = (marked ? activeStyle.Render("▌ ") : std::string("  ")) + labelStyle.Render(label) + "  ";
      if (f.Kind == FieldKind::FieldMultiSelect) {
        line += multiSummary(f, marked);
      } else {
        line += valueStyle.Render(plainValue(f, marked));
      }
    }
    cols[c].push_back(std::move(line));
  }
  // Without right-column fields the form is one column and RightOffset has no effect.
  if (cols[1].empty()) return style::JoinLines(cols[0]);
  // A negative RightOffset counts as zero; these blank lines push the right column down.
  std::vector<std::string> right(std::max(RightOffset, 0));
  right.insert(right.end(), cols[1].begin(), cols[1].end());
  return style::JoinHorizontal(style::Position::Top, {style::JoinLines(cols[0]), "     ", style::JoinLines(right)});
}

}  // namespace tui
