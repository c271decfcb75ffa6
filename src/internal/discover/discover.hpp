// Connection discovery shared by the set-up, the config commands and the
// follow-up of a sign-in: the deployment's tenants and clusters, the recovery
// menus after a failed connection, and the interactive choices.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "internal/client/client.hpp"
#include "internal/config/config.hpp"
#include "internal/cli/command.hpp"
#include "internal/prompt/prompt.hpp"
#include "rt/context.hpp"

namespace discover {

rt::Result<std::vector<std::string>> fetchTenants(const rt::Context& ctx, const client::Client& c);
rt::Result<std::vector<prompt::Option>> fetchClusters(const rt::Context& ctx, const client::Client& c,
                                                      const std::string& tenant);

/// A certificate-verification failure, through any wrapping.
bool isTLSError(const rt::Error& err);

/// The recovery menu for a failed tenants call; returns the chosen action.
rt::Result<std::string> chooseRecovery(prompt::Selector& sel, const config::Config& cfg, const rt::Error& err);

/// Asks again for one setting during the connection check.
using AskFunc = std::function<std::string()>;

/// The connection check loop; true when it completed, false when cancelled.
rt::Result<bool> configureConnection(const rt::Context& ctx, prompt::Selector& sel, const std::string& path,
                                     config::Config& cfg, const AskFunc& askURL, const AskFunc& askUser,
                                     const AskFunc& askPassword);

rt::Status selectTenantAndCluster(const rt::Context& ctx, prompt::Selector& sel, const std::string& path,
                                  config::Config& cfg, const std::vector<std::string>& tenants);
rt::Status chooseTenant(prompt::Selector& sel, config::Config& cfg, const std::vector<std::string>& tenants);
rt::Status chooseCluster(prompt::Selector& sel, config::Config& cfg, const std::vector<prompt::Option>& clusters);
rt::Status inputClusterID(prompt::Selector& sel, config::Config& cfg);

/// After a browser sign-in: list tenants, choose tenant and cluster, store.
rt::Status selectDefaultsAfterLogin(const rt::Context& ctx, const prompt::Asker& ask, cli::ConfigFilePath& file,
                                    config::Config& cfg);

rt::Status requireInteractiveConfig(const prompt::Asker& ask, const config::Config& cfg, const std::string& key);
rt::Result<std::string> selectTenantInteractively(const rt::Context& ctx, const prompt::Asker& ask,
                                                  const std::string& path, const config::Config& cfg);
rt::Result<std::string> selectClusterInteractively(const rt::Context& ctx, const prompt::Asker& ask,
                                                   const std::string& path, const config::Config& cfg);

/// Stores the finished context and makes it current; updates file.Context.
rt::Status writeConfig(cli::ConfigFilePath& file, const config::Config& cfg);

}  // namespace discover
