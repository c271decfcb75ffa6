/*
 * Binds both seams to the prompt package's real terminal implementations.
 */
#include "interactive.hpp"

std::function<bool()> isInteractive = prompt::IsInteractive;
std::function<std::unique_ptr<prompt::Selector>()> newSelector = prompt::New;
