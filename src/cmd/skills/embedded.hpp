// The agent skills bundle carried inside the program.
#pragma once

#include "cmd/skills/skills.hpp"
#include "internal/kongctx/command.hpp"

/// The skills bundle over the embedded "skills" folder. That folder is always
/// part of the build; its absence is a build fault and stops the program.
skills::Bundle skillsBundle();

/// Mounts `qv skills` with the embedded bundle.
void mountSkills(kongctx::Node& node);
