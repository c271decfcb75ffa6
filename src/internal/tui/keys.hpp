#pragma once
// The keys of the widgets, each named once as a binding: the widgets match
// presses against them and draw their key-hint lines from them, so a hint
// can never name a key the widget does not take.

#include <string>
#include <vector>

#include "components/key.hpp"

namespace tui {

using components::Binding;

/// "key desc · key desc" of the bindings that have a help key, in order.
std::string keyHints(const std::vector<Binding>& bindings);

/// A form above a view's table.
struct FormKeys {
  Binding Submit{{"enter"}, "enter", "run"};
  Binding NextField{{"tab"}, "tab", "next field"};
  Binding PrevField{{"shift+tab"}, "⇧tab", "previous field"};
  Binding CursorLeft{{"left"}, "", ""};
  Binding CursorRight{{"right"}, "", ""};
  Binding OptionPrev{{"h", "left"}, "", ""};
  Binding OptionNext{{"l", "right"}, "", ""};
};

/// The multi-select popup of a form field.
struct PopupKeys {
  Binding Up{{"up"}, "↑/↓", "move"};
  Binding Down{{"down"}, "", ""};
  Binding Toggle{{"space"}, "space", "toggle"};
  Binding Search{{}, "type", "to search"};
  Binding Done{{"enter", "esc"}, "enter", "done"};
  std::vector<Binding> Hints() const { return {Up, Toggle, Search, Done}; }
};

/// The action dialog.
struct ActionFormKeys {
  Binding Submit{{"enter"}, "enter", "submit"};
  Binding Next{{"tab", "down"}, "tab", "next"};
  Binding Prev{{"shift+tab", "up"}, "", ""};
  Binding Cancel{{"esc"}, "esc", "cancel"};
  Binding OptionPrev{{"left"}, "", ""};
  Binding OptionNext{{"right"}, "", ""};
  Binding Working{{}, "working…", ""};
  Binding Close{{"esc"}, "esc", "close"};
  std::vector<Binding> Hints() const { return {Submit, Next, Cancel}; }
  std::vector<Binding> BusyHints() const { return {Working, Close}; }
};

/// The preset editor.
struct PresetEditorKeys {
  Binding Up{{"up"}, "↑/↓", "move"};
  Binding Down{{"down"}, "", ""};
  Binding PresetPrev{{"h", "left"}, "←/→", "preset"};
  Binding PresetNext{{"l", "right"}, "", ""};
  Binding Edit{{}, "type", "to edit"};
  Binding Apply{{"enter"}, "enter", "apply"};
  Binding Cancel{{"esc"}, "esc", "cancel"};
  std::vector<Binding> Hints() const { return {Up, PresetPrev, Edit, Apply, Cancel}; }
};

}  // namespace tui
