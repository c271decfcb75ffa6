#pragma once
// The shell's key map: its main keys, named once, each with the keys that
// trigger it and its help text. The footer draws the short help from it, and
// the key handling matches presses against it.

#include <vector>

#include "components/help.hpp"
#include "components/key.hpp"

namespace shell {

struct keyMap : components::KeyMap {
  components::Binding Switch{{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "1-9", "view"};
  components::Binding Next{{"shift+right"}, "⇧→", "next view"};
  components::Binding Prev{{"shift+left"}, "⇧←", "prev view"};
  components::Binding Enter{{"enter"}, "enter", "details"};
  components::Binding Inspect{{"i"}, "i", "inspect"};
  components::Binding Continue{{"c"}, "c", "continue"};
  components::Binding TabNext{{"]"}, "]", "next tab"};
  components::Binding TabPrev{{"["}, "[", "prev tab"};
  components::Binding Cancel{{"x"}, "x", "cancel stream"};
  components::Binding Back{{"esc"}, "esc", "back"};
  components::Binding Search{{"/"}, "/", "filter"};
  components::Binding Palette{{":"}, ":", "command"};
  components::Binding Help{{"?"}, "?", "help"};
  components::Binding Quit{{"ctrl+c"}, "ctrl+c", "quit"};

  /// Help, filter, command, quit: the footer.
  std::vector<components::Binding> ShortHelp() const override;
  /// The view keys, then the other eleven.
  std::vector<std::vector<components::Binding>> FullHelp() const override;
};

keyMap defaultKeys();

}  // namespace shell
