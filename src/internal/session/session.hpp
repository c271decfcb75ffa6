// The signed-in session of the command shell: where tokens are kept, and the
// bearer-token source the REST client asks for each request.
#pragma once

#include <functional>
#include <string>

#include "internal/client/client.hpp"
#include "internal/config/config.hpp"
#include "rt/error.hpp"

namespace session {

/// tokens.yaml in the directory of the configuration file.
std::string tokenStorePath(const std::string& configPath);

/// The deployment's key in the token store: the base URL without trailing
/// slashes, else `fallback` without them.
std::string tokenKey(const config::Config& cfg, const std::string& fallback);

/// "no token stored for KEY — run `qv auth login`".
rt::Error noToken(const std::string& key);

/// Makes the REST client's token source for an auth mode ("auto", "basic",
/// "bearer"), the configuration path and the effective settings; an empty
/// function for none.
using BearerSourceFunc =
    std::function<client::TokenSource(const std::string& authMode, const std::string& configPath,
                                      const config::Config& cfg)>;

/// The REST client's token source for an auth mode, or none: "basic" never
/// sends a token, "auto" only when one is stored, "bearer" always (failing
/// the request when none is stored).
client::TokenSource bearerSource(const std::string& authMode, const std::string& configPath,
                                 const config::Config& cfg);

/// A REST client for `cfg`, sending a bearer token when one is stored.
client::Client apiClient(const std::string& configPath, const config::Config& cfg);

}  // namespace session
