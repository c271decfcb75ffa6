// Steps of choosing the channel's endpoint and credentials, shared with the
// channel client and the tests.
#pragma once

#include <string>
#include <string_view>

#include "httpc/httpc.hpp"
#include "internal/ws/auth.hpp"
#include "rt/context.hpp"
#include "rt/error.hpp"

namespace ws {

/// The upgrade headers of the older endpoint: Basic authentication, or the
/// session cookie of a form login, as the deployment's sign-in asks.
rt::Result<DialOptions> legacyDialOptions(const rt::Context& ctx, const DialParams& p);
/// Whether an answer sends the browser to the login form, or to a sign-in
/// page elsewhere.
bool redirectsToLogin(const httpc::Response& r);
bool redirectsToSSO(const httpc::Response& r, std::string_view baseURL);

/// The ws(s) form of an http(s) URL, and back.
std::string toWS(std::string_view url);
std::string toHTTP(std::string_view url);
/// How the legacy upgrade authenticates, for the log (never the secret).
std::string legacyAuthNote(const DialOptions& o);

/// 16 random bytes from the system's secure source as lower-case hex.
std::string randomHex16();

}  // namespace ws
