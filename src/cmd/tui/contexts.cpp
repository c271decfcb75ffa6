/*
 * Builds the context picker's options from the config file at path: one option per context name,
 * labelled with its base URL when it has one.
 */
#include "cmd/tui/contexts.hpp"

#include <fmt/format.h>

#include "internal/config/config.hpp"

namespace tuicmd {

shell::Contexts contextOptions(const std::string& path, const std::string& current) {
  auto file = config::Load(path);
  // If the file cannot be loaded, there are no options, but the caller's current context is kept.
  if (!file) return {.Options = {}, .Current = current};
  // An empty current value falls back to the file's own current context.
  shell::Contexts out{.Options = {}, .Current = current.empty() ? file->CurrentContext : current};
  for (const auto& name : file->Names()) {
    const auto& url = file->Contexts.at(name).BaseURL;
    // The label pads the name to 20 columns before the URL. The option's value is always the bare
    // name.
    out.Options.push_back({.Label = url.empty() ? name : fmt::format("{:<20} {}", name, url), .Value = name});
  }
  return out;
}

}  // namespace tuicmd
