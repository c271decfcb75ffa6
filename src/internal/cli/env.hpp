// The command environment: what every command's run function works with.
// The root command builds it from the global options and the selected context.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "internal/client/client.hpp"
#include "internal/output/rows.hpp"
#include "internal/pager/pager.hpp"
#include "internal/prompt/prompt.hpp"
#include "rt/context.hpp"
#include "rt/error.hpp"

namespace output {
struct RenderOptions;
}

namespace cli {

struct Env {
  /// The process context (cancelled by interrupt or terminate).
  rt::Context Ctx;
  /// The REST client of the selected context, token source and debug writer installed.
  client::Client Client;
  /// The --output value as given ("table", "json" or "yaml" in any case).
  std::string Output;
  /// The selected context's default cluster.
  std::string ClusterID;
  /// The effective theme of the terminal UI.
  std::string Theme;
  std::string ConfigPath;
  std::string ContextName;
  bool Debug = false;
  /// The parsed --limit, --sort-by and --filter (tables only).
  output::RowOptions Rows;
  /// Whether and how long tables go through a pager.
  pager::Config Pager;
  bool NoWrap = false;
  /// How commands ask questions (on the terminal, unless a test gives another).
  prompt::Asker Ask;
  /// A fresh Env for another named context; may be unset.
  std::function<rt::Result<Env>(const std::string& name)> ForContext;

  /// One REST call under a 30-second deadline derived from Ctx.
  rt::Result<std::string> Fetch(std::string_view method, std::string_view path,
                                const std::optional<std::string>& body = std::nullopt) const;
  /// RunWithBody without a body.
  rt::Status Run(std::string_view method, std::string_view path, const output::RenderOptions* opts) const;
  /// Fetch, then Render of the reply; a failed Fetch prints nothing.
  rt::Status RunWithBody(std::string_view method, std::string_view path, const std::optional<std::string>& body,
                         const output::RenderOptions* opts) const;
  /// Prints a reply in the chosen format (tables fitted and paged).
  rt::Status Render(const std::string& body, const output::RenderOptions* opts) const;
  /// Fetch, then one line: "Mutation staged for admin approval" when the
  /// deployment staged the change, else `success`.
  rt::Status Mutate(std::string_view method, std::string_view path, const std::optional<std::string>& body,
                    std::string_view success) const;
  /// The --cluster value, else the context's default cluster.
  rt::Result<std::string> ResolveClusterID(std::string_view flag) const;
};

}  // namespace cli
