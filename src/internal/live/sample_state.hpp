// The data-inspect sample state of one live store (see sample.hpp).
#pragma once

#include "internal/live/sample.hpp"
