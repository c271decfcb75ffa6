/*
 * Turns key bindings into help text and skips disabled bindings: either a single line that stops
 * at the width with an ellipsis, or side-by-side columns of keys and descriptions. Matches checks
 * a key press against a binding's key names.
 */
#include "components/help.hpp"

#include "style/layout.hpp"
#include "style/width.hpp"

namespace components {

bool Matches(const tea::KeyMsg& k, const Binding& b) {
  if (!b.enabled) return false;
  const std::string name = k.String();
  // Compares the key's whole name, so "alt+q" does not match a binding listing "q".
  for (const auto& key : b.keys) {
    if (key == name) return true;
  }
  return false;
}

namespace {

// Empty text stays unstyled, so no escape pair is emitted for it.
std::string renderIf(const style::Style& s, const std::string& text) { return text.empty() ? text : s.Render(text); }

}  // namespace

std::string Help::View(const KeyMap& keys) const {
  return ShowAll ? FullHelpView(keys.FullHelp()) : ShortHelpView(keys.ShortHelp());
}

std::string Help::ShortHelpView(const std::vector<Binding>& bindings) const {
  std::string out;
  int total = 0;
  bool first = true;
  for (const auto& b : bindings) {
    if (!b.enabled) continue;
    // The separator goes only before the second and later enabled items.
    std::string item = first ? "" : renderIf(Style.ShortSeparator, ShortSeparator);
    item += renderIf(Style.ShortKey, b.helpKey) + " " + renderIf(Style.ShortDesc, b.helpDesc);
    int w = style::StringWidth(item);
    // The first item that would overflow ends the line, even if a later one is shorter. Example:
    // width 8, "? help" is 6 cells and the next item 11 more, so " …" (2 cells) is added instead,
    // giving 8.
    if (Width > 0 && total + w > Width) {
      std::string tail = " " + renderIf(Style.Ellipsis, Ellipsis);
      if (total + style::StringWidth(tail) <= Width) out += tail;
      break;
    }
    out += item;
    total += w;
    first = false;
  }
  return out;
}

std::string Help::FullHelpView(const std::vector<std::vector<Binding>>& groups) const {
  std::vector<std::string> columns;
  int total = 0;
  for (const auto& group : groups) {
    std::string keys, descs;
    bool any = false;
    for (const auto& b : group) {
      if (!b.enabled) continue;
      if (any) {
        keys += "\n";
        descs += "\n";
      }
      keys += renderIf(Style.FullKey, b.helpKey);
      descs += renderIf(Style.FullDesc, b.helpDesc);
      any = true;
    }
    if (!any) continue;
    std::string col;
    // Groups with no enabled binding are skipped above, so the separator only goes between columns
    // that are drawn.
    if (!columns.empty()) col = renderIf(Style.FullSeparator, FullSeparator);
    col = style::JoinHorizontal(style::Position::Top, {col, keys, " ", descs});
    int w = style::Width(col);
    if (Width > 0 && total + w > Width) {
      std::string tail = " " + renderIf(Style.Ellipsis, Ellipsis);
      if (total + style::StringWidth(tail) <= Width) columns.push_back(tail);
      break;
    }
    total += w;
    columns.push_back(std::move(col));
  }
  return style::JoinHorizontal(style::Position::Top, columns);
}

}  // namespace components
