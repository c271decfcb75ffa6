// OpenID Connect sign-in for the command line: discovery of the deployment's
// identity provider, the authorization-code flow with PKCE through the
// browser and a loopback redirect, the refresh-token grant, and the token
// store shared by every qv process.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "httpc/httpc.hpp"
#include "rt/context.hpp"
#include "rt/error.hpp"

namespace oidc {

/// "oidc: server does not advertise an authorization server"
extern const rt::Error ErrNoAuthorizationServer;
/// "oidc: refresh token rejected (invalid_grant)"
extern const rt::Error ErrRefreshRejected;

using Time = std::chrono::system_clock::time_point;

/// What the deployment says about how to reach its identity provider.
struct ResourceMetadata {
  std::string Resource;
  std::vector<std::string> AuthorizationServers;
  std::vector<std::string> ScopesSupported;
  std::vector<std::string> BearerMethodsSupported;
  std::string JWKSURI;
  std::string ClientID;
  std::string Audience;

  /// The first authorization server, or "".
  std::string Issuer() const { return AuthorizationServers.empty() ? "" : AuthorizationServers.front(); }
};

/// The endpoints of an OpenID provider.
struct Provider {
  std::string Issuer;
  std::string AuthorizationEndpoint;
  std::string TokenEndpoint;
  std::string JWKSURI;
};

/// Settings of one browser sign-in.
struct Config {
  std::string Issuer;
  std::string ClientID;
  std::vector<std::string> Scopes;  // empty: openid, profile, email
  int CallbackPort = 0;             // 0: 49876
  std::string Audience;
  std::string Resource;
};

struct Token {
  std::string AccessToken;
  std::string RefreshToken;
  std::string IDToken;
  Time Expiry{};
  std::string Issuer;
  std::string ClientID;
  std::string TokenEndpoint;

  /// A non-empty access token with more than 30 seconds left.
  bool Valid() const;
};

/// Opens a URL in the user's browser without waiting for it.
using Opener = std::function<rt::Status(const std::string& url)>;

/// Finds the deployment's protected-resource metadata: probes "/" and then
/// `probes` without following redirects, looking for a resource_metadata
/// challenge, else reads the well-known document. `client` may be null (a
/// client with a 15-second limit per request is used).
rt::Result<ResourceMetadata> DiscoverResource(const rt::Context& ctx, const std::string& baseURL,
                                              const httpc::Client* client, const std::vector<std::string>& probes);

/// The resource_metadata URL named in any WWW-Authenticate header, or "".
std::string ResourceMetadataURL(const std::vector<httpc::Header>& headers);

/// Reads the issuer's OpenID discovery document. `client` may be null.
rt::Result<Provider> Discover(const rt::Context& ctx, const std::string& issuer, const httpc::Client* client);

/// The browser sign-in. `opener` may be empty (the desktop's URL opener),
/// `out` may be null (notices dropped), `client` may be null.
rt::Result<Token> Login(const rt::Context& ctx, const Opener& opener, std::ostream* out,
                        const httpc::Client* client, const Config& cfg);

/// The refresh-token grant.
rt::Result<Token> Refresh(const rt::Context& ctx, const Token& tok, const httpc::Client* client);

/// One claim of an ID token: a text, a list (each element in its plain text
/// form: numbers as numbers), or anything else.
struct Claim {
  enum class Kind { String, List, Other };
  Kind kind = Kind::Other;
  std::string text;
  std::vector<std::string> items;
};

/// The unverified claims of an ID token, or nothing when it can't be read.
std::optional<std::map<std::string, Claim>> Claims(const std::string& idToken);

/// "expired", or "expires in 1h30m0s (17:40)".
std::string ExpiryString(Time expiry, Time now = std::chrono::system_clock::now());

/// The token file: one token per deployment key.
struct Store {
  std::string Path;

  rt::Result<std::map<std::string, Token>> Read() const;
  rt::Status Write(const std::map<std::string, Token>& tokens) const;
  /// Puts `tok` under `key`, keeping every other entry.
  rt::Status Save(const std::string& key, const Token& tok) const;
  /// The token under `key`, if any.
  rt::Result<std::optional<Token>> Load(const std::string& key) const;
};

}  // namespace oidc
