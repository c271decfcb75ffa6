// The page the browser shows at the end of a sign-in.
#pragma once

#include <string>
#include <vector>

#include "internal/oidc/oidc.hpp"

namespace oidc {

struct callbackStep {
  std::string Label;
  std::string Note;
  std::string State;  // "ok", "failed", anything else is pending
};

struct callbackField {
  std::string Key;
  std::string Value;
};

struct callbackView {
  std::string Title;
  std::string Message;
  std::string Detail;
  std::vector<callbackStep> Steps;
  std::string Hint;
  std::string ErrorURI;
  std::vector<callbackField> Fields;
  std::string Accent;
  std::string AccentDark;
  bool OK = false;
};

/// A rendered reply for the loopback server.
struct pageReply {
  int status = 200;
  std::string contentType;
  std::string body;
};

/// Renders the page; falls back to a plain-text reply holding the title.
pageReply writeCallbackPage(int status, const callbackView& view);

std::vector<callbackField> requestFields(const std::string& redirectURI, const Config& cfg);
/// The provider's error link when it is an absolute http(s) URL, else "".
std::string safeErrorURI(const std::string& uri);
std::string exchangeHint(const rt::Error& err);
/// The hint for an OAuth error code of the redirect, or "" when unknown.
std::string providerErrorHint(const std::string& code);

// The five outcomes of a sign-in.
callbackView stateMismatchView(const std::vector<callbackField>& fields);
callbackView providerErrorView(const std::string& error, const std::string& description, const std::string& errorURI,
                               const std::vector<callbackField>& fields);
callbackView exchangeFailedView(const rt::Error& err, const std::string& tokenEndpoint,
                                const std::vector<callbackField>& fields);
callbackView signedInView(const std::string& tokenEndpoint);
callbackView stillWorkingView();

/// Replaces the values of access_token, refresh_token and id_token in a
/// token-endpoint reply so it can be shown.
std::string redactTokens(const std::string& body);

}  // namespace oidc
