/*
 * Lists the groups of `qv platform`; user and mutation both come from the user commands, through
 * two different Mount functions.
 */
#include "cmd/platform/platform.hpp"

#include "cmd/policy/policy.hpp"
#include "cmd/user/user.hpp"

namespace platformcmd {

namespace {
const cli::Group kGroups[] = {
    {"user", "Authenticated user profile", false, usercmd::Mount},
    {"mutation", "Mutation history operations", false, usercmd::MountMutation},
    {"policy", "Temporary RBAC policy operations", false, policycmd::Mount},
};
}  // namespace

void Mount(cli::Node& node) { node.Groups(kGroups); }

}  // namespace platformcmd
