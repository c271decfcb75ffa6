// `qv kafka schema`: schema registries and their subjects, versions and
// compatibility levels. Every command but `registry list` first lists the
// registries to resolve --registry and learn the registry's family
// (Confluent-style or AWS Glue), whose resources live under different paths.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/command.hpp"
#include "jsonv/value.hpp"
#include "rt/error.hpp"

namespace schemacmd {

/// Declares the commands of `qv kafka schema` under `node`.
void Mount(cli::Node& node);

/// A registry as the deployment lists it.
struct registry {
  std::string ID;
  std::string Label;
  std::string Type;
};

enum class Family { kConfluent, kGlue };

/// The registries of a list reply ({"registries": [...]}).
rt::Result<std::vector<registry>> decodeRegistries(std::string_view reply);

/// Picks the registry named by `wanted` (or the only one when empty) and
/// its family; `id` is the chosen registry's id.
struct Resolved {
  std::string id;
  Family family;
};
rt::Result<Resolved> pickRegistry(const std::vector<registry>& list, const std::string& wanted);

/// Adds "schema" (and, when `references` is not empty, the decoded
/// "references") to `body`, reading each value as inline text, @file or "-".
rt::Status schemaBody(jsonv::Value& body, const std::string& schema, const std::string& references,
                      std::istream& in);

}  // namespace schemacmd
