#include "internal/tui/theme.hpp"
