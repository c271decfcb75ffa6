/*
 * Declares the user and mutation commands as thin REST wrappers. Each resource::Add call names a
 * command, its HTTP method and a path under /user/v1, and says how the response is printed: as a
 * table, or as a fixed success message. The scheduled commands form a nested group under the
 * mutation node. Every command here uses Scope::kNone.
 */
#include "cmd/user/user.hpp"

#include "internal/resource/resource.hpp"

namespace usercmd {

using resource::Output;
using resource::Scope;

void Mount(cli::Node& node) {
  resource::Add(node, Scope::kNone,
                {.name = "get",
                 .help = "Get the authenticated user",
                 .method = "GET",
                 .path = "/user/v1",
                 .out = Output::Table({.Columns = {"name", "roles", "tenants"}, .SingleRow = true})});
}

void MountMutation(cli::Node& node) {
  // One column list is shared by list and get, so both print the same fields in the same order.
  const std::vector<std::string> mutationCols = {"id", "event_type", "result", "via", "timestamp", "subjects"};
  // list takes the rows from the response's "mutations" key. get below names no envelope key and
  // prints a single row.
  resource::Add(node, Scope::kNone,
                {.name = "list",
                 .help = "List mutations performed by the authenticated user",
                 .method = "GET",
                 .path = "/user/v1/mutations",
                 .out = Output::Table({.EnvelopeKey = "mutations", .Columns = mutationCols})});
  // The single id argument matches the one %s placeholder in the path.
  resource::Add(node, Scope::kNone,
                {.name = "get",
                 .help = "Get a specific mutation by ID",
                 .args = {{"id", "Mutation ID"}},
                 .method = "GET",
                 .path = "/user/v1/mutations/%s",
                 .out = Output::Table({.Columns = mutationCols, .SingleRow = true})});

  auto& scheduled = node.Command("scheduled", "Scheduled mutation operations");
  const std::vector<std::string> scheduledCols = {"id", "state", "schedule", "event"};
  // One argument definition is reused by get and delete, so both show the same name and help.
  const resource::ArgDef id{"id", "Scheduled mutation ID"};
  resource::Add(scheduled, Scope::kNone,
                {.name = "list",
                 .help = "List scheduled mutations for the authenticated user",
                 .method = "GET",
                 .path = "/user/v1/scheduled-mutations",
                 .out = Output::Table({.EnvelopeKey = "scheduled_mutations", .Columns = scheduledCols})});
  resource::Add(scheduled, Scope::kNone,
                {.name = "get",
                 .help = "Get a specific scheduled mutation by ID",
                 .args = {id},
                 .method = "GET",
                 .path = "/user/v1/scheduled-mutations/%s",
                 .out = Output::Table({.Columns = scheduledCols, .SingleRow = true})});
  // Output::Success prints a fixed message rather than a table of the response.
  resource::Add(scheduled, Scope::kNone,
                {.name = "delete",
                 .help = "Delete a scheduled mutation by ID",
                 .args = {id},
                 .method = "DELETE",
                 .path = "/user/v1/scheduled-mutations/%s",
                 .out = Output::Success("Scheduled mutation deleted")});
}

}  // namespace usercmd
