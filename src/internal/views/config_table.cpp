#include "internal/views/config_table.hpp"

#include <algorithm>

namespace views {

configWidths configColumns(int width, int wantFirst) {
  // 28: the Default and Editable columns, the blanks between the six columns
  // and the two-blank indent of the rows.
  int rest = std::max(width - 28, 20);
  configWidths w;
  w.first = std::min(wantFirst, rest / 3);
  rest -= w.first;
  w.config = rest * 45 / 100;
  w.value = rest * 28 / 100;
  w.source = rest - w.config - w.value;
  w.config = std::max(w.config, 8);
  w.value = std::max(w.value, 6);
  w.source = std::max(w.source, 6);
  return w;
}

}  // namespace views
