// JSON reading helpers shared by the discovery and token code of this package.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rt/error.hpp"

namespace oidc::internal {

/// Parses one JSON value; a syntax error becomes an rt::Error.
rt::Result<nlohmann::json> parseJSON(std::string_view body);

/// Reads an optional text field; a value of another type is an error.
rt::Status readString(const nlohmann::json& obj, const char* key, std::string& out);
/// Reads an optional list of texts; a value of another type is an error.
rt::Status readStrings(const nlohmann::json& obj, const char* key, std::vector<std::string>& out);

std::string trimTrailingSlashes(std::string s);

}  // namespace oidc::internal
