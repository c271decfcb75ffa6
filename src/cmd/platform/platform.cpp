#include "cmd/platform/platform.hpp"

#include "cmd/policy/policy.hpp"
#include "cmd/user/user.hpp"

namespace platform {

void Mount(kongctx::Node& node) {
  user::Mount(node.Command("user", "Authenticated user profile"));
  user::MountMutation(node.Command("mutation", "Mutation history operations"));
  policy::Mount(node.Command("policy", "Temporary RBAC policy operations"));
}

}  // namespace platform
