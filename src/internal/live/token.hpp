// The bearer token of the live channel: the access token that `qv auth
// login` stored for the deployment, refreshed through the identity provider
// when it has expired or the deployment rejected it, and saved back so that
// the command-line commands and the terminal UI share one token.
#pragma once

#include <functional>
#include <string>

#include "rt/error.hpp"

namespace live {

/// The access token stored for `baseURL` in the token store beside the
/// configuration file at `configPath`; refreshed (and saved) when it expires
/// within 30 seconds or `force` is set. "" when there is no usable token.
/// Every step writes one line to `log` (may be empty); never a token.
std::string wsBearerToken(const std::string& configPath, const std::string& baseURL, bool force,
                          const std::function<void(const std::string&)>& log);

/// Whether only a new sign-in can cure a dial error: the browser-sign-in
/// error or the token-rejected error of the channel (the session-expired
/// error wraps the latter), through any wrapping.
bool needsWSReauth(const rt::Error& err);

}  // namespace live
