// Package-internal entry points, for tests.
#pragma once

#include <memory>

#include "internal/prompt/prompt.hpp"

namespace prompt {

/// A Selector on the given terminal file descriptors.
std::unique_ptr<Selector> newOn(int in, int out);

}  // namespace prompt
