#pragma once
// A help bar drawn from key bindings: the short form is one line of
// "key desc • key desc", cut with "…" when it does not fit the width.

#include <string>
#include <vector>

#include "components/key.hpp"
#include "style/style.hpp"

namespace components {

/// What the help bar asks of a key map.
class KeyMap {
 public:
  virtual ~KeyMap() = default;
  virtual std::vector<Binding> ShortHelp() const = 0;
  virtual std::vector<std::vector<Binding>> FullHelp() const = 0;
};

class Help {
 public:
  struct Styles {
    style::Style Ellipsis, ShortKey, ShortDesc, ShortSeparator, FullKey, FullDesc, FullSeparator;
  };

  /// Cells available; 0 means no limit.
  int Width = 0;
  /// Draw the full help instead of the short one.
  bool ShowAll = false;
  std::string ShortSeparator = " • ";
  std::string FullSeparator = "    ";
  std::string Ellipsis = "…";
  Styles Style;

  std::string View(const KeyMap& keys) const;
  /// One line of the enabled bindings' help keys and descriptions.
  std::string ShortHelpView(const std::vector<Binding>& bindings) const;
  /// Columns of bindings side by side, each a column of keys and one of
  /// descriptions.
  std::string FullHelpView(const std::vector<std::vector<Binding>>& groups) const;
};

}  // namespace components
