// Helpers shared by the discovery, sign-in and token code of this package.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "httpc/httpc.hpp"
#include "rt/error.hpp"

namespace oidc::internal {

/// Parses one JSON value; a syntax error becomes an rt::Error.
rt::Result<nlohmann::json> parseJSON(std::string_view body);

/// Reads an optional text field; a value of another type is an error.
rt::Status readString(const nlohmann::json& obj, const char* key, std::string& out);
/// Reads an optional list of texts; a value of another type is an error.
rt::Status readStrings(const nlohmann::json& obj, const char* key, std::vector<std::string>& out);

std::string trimTrailingSlashes(std::string s);

/// Whether a URL is http or https (letter case ignored): nothing else is
/// fetched or handed to the browser.
bool isHTTPURL(std::string_view u);

/// The process-wide client used when a caller passes none (no time-out of its
/// own, proxy from the environment, certificates verified).
const httpc::Client& defaultClient();

/// The transport settings of `base` with a body limit (and redirects off
/// when asked), for one request.
httpc::Options limitedOptions(const httpc::Client& base, std::size_t maxBody, bool followRedirects = true);

}  // namespace oidc::internal
