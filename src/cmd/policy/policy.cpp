/*
 * Declares the temporary-policy commands, none of them tied to a cluster. list, get and delete map
 * onto admin paths. create gathers five required flags into a CreateFlags held by the node, and
 * its body callback nests them into a policy object beside the duration.
 */
#include "cmd/policy/policy.hpp"

#include <cstdint>

#include "internal/resource/resource.hpp"

namespace policycmd {

using resource::Output;
using resource::Scope;

namespace {

// Storage for create's five flags, filled during parsing and read by the body callback afterwards.
struct CreateFlags {
  std::int64_t DurationMS = 0;
  std::string Role;
  std::string Effect;
  std::vector<std::string> Actions;
  std::vector<std::string> Resources;
};

// Turns repeated flag values into a JSON array of strings in the order given; no values give [].
jsonv::Value texts(const std::vector<std::string>& v) {
  auto a = jsonv::Value::Array();
  for (const auto& s : v) a.Push(s);
  return a;
}

}  // namespace

void Mount(cli::Node& node) {
  // Shared by get and delete, where it fills the %s at the end of both paths.
  const resource::ArgDef id{"id", "Temporary policy ID"};
  resource::Add(node, Scope::kNone,
                {.name = "list",
                 .help = "List all active temporary policies",
                 .method = "GET",
                 .path = "/admin/v1/temporary-policies",
                 .out = Output::Table({.EnvelopeKey = "temporary_policies",
                                       .Columns = {"id", "created_ts", "duration_ms", "policy"}})});
  resource::Add(node, Scope::kNone,
                {.name = "get",
                 .help = "Get a specific temporary policy by ID",
                 .args = {id},
                 .method = "GET",
                 .path = "/admin/v1/temporary-policies/%s",
                 .out = Output::Table({.EnvelopeKey = "temporary_policy"})});

  // The callback captures f by reference, so it sees the flag values parsed for this run.
  auto& f = node.Keep<CreateFlags>();
  auto& create = resource::Add(
      node, Scope::kNone,
      {.name = "create",
       .help = "Create a temporary policy",
       .method = "POST",
       .path = "/admin/v1/temporary-policies",
       .out = Output::Success("Policy created."),
       .body = [&f](std::span<const std::string>) -> rt::Result<std::optional<jsonv::Value>> {
         // With --duration-ms 60000 --role r --effect allow --action a --action b --resource x the
         // body is
         // {"duration_ms":60000,"policy":{"actions":["a","b"],"effect":"allow","resource":["x"],"role":"r"}}.
         // The key is resource, singular, while the flag --resource repeats.
         return jsonv::Value::Object({{"duration_ms", static_cast<long long>(f.DurationMS)},
                                      {"policy", jsonv::Value::Object({{"actions", texts(f.Actions)},
                                                                       {"effect", f.Effect},
                                                                       {"resource", texts(f.Resources)},
                                                                       {"role", f.Role}})}});
       }});
  // The flags are declared on create after Add, so they belong to that command alone.
  create.Int("--duration-ms", &f.DurationMS, {.help = "Policy lifetime in milliseconds", .required = true});
  create.Text("--role", &f.Role, {.help = "Role the policy grants", .required = true});
  create.Text("--effect", &f.Effect, {.help = "Policy effect (e.g. allow, deny)", .required = true});
  create.TextList("--action", &f.Actions, {.help = "Action the policy permits (repeatable)", .required = true});
  create.TextList("--resource", &f.Resources, {.help = "Resource the policy applies to (repeatable)", .required = true});

  resource::Add(node, Scope::kNone,
                {.name = "delete",
                 .help = "Delete a temporary policy by ID",
                 .args = {id},
                 .method = "DELETE",
                 .path = "/admin/v1/temporary-policies/%s",
                 .out = Output::Success("Policy deleted.")});
}

}  // namespace policycmd
