// The two seams through which commands ask questions. Every command that asks
// calls these afresh at each use, so another interactivity test or another
// Selector (one that answers from a script, in tests) can stand in without
// changing any command.
#pragma once

#include <functional>
#include <memory>

#include "internal/prompt/prompt.hpp"

extern std::function<bool()> isInteractive;
extern std::function<std::unique_ptr<prompt::Selector>()> newSelector;
