// The configuration file: named contexts (one per deployment), which one is
// current, and the terminal UI's theme, which is one setting for the file.
// Every change loads the file afresh and replaces it whole, atomically.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rt/error.hpp"

namespace config {

/// One context's settings. Always handed out as a copy.
struct Config {
  std::string BaseURL;
  std::string Username;
  std::string Password;
  bool Insecure = false;
  std::string TenantID;
  std::string ClusterID;
  std::string OIDCClientID;
  int OIDCCallbackPort = 0;  // 0: the sign-in default
  /// The file-wide theme, copied in by Resolve; never stored per context.
  std::string Theme;

  friend bool operator==(const Config&, const Config&) = default;
};

/// The loaded file.
struct File {
  std::string CurrentContext;
  std::string Theme;
  std::map<std::string, Config> Contexts;

  /// Context names in ascending byte order.
  std::vector<std::string> Names() const;
  /// The named context ("" = the current one; none current gives an empty
  /// Config) with the file-wide theme.
  rt::Result<Config> Resolve(std::string_view name) const;
  /// Makes a configured context current.
  rt::Status Use(std::string_view name);
  /// Stores a copy of `cfg` under `name` (its Theme becomes the file's).
  void Set(std::string_view name, const Config& cfg);
  rt::Status Rename(std::string_view oldName, std::string_view newName);
  rt::Status Delete(std::string_view name);
  /// The no-context error for `name`.
  rt::Error unknown(std::string_view name) const;
};

/// Reads the file; a missing file is an empty File.
rt::Result<File> Load(const std::string& path);
/// Decodes the file's text (what Load does after reading).
rt::Result<File> Parse(std::string_view text);
/// Load, then Resolve("").
rt::Result<Config> LoadFile(const std::string& path);
/// The file's text in the saved layout.
std::string Encode(const File& f);
/// Writes the whole file (directory 0700 when created, file 0600).
rt::Status Save(const std::string& path, const File& f);

/// The default context name for a base URL: its host name, else "default".
std::string ContextNameFor(std::string_view baseURL);

/// Loads the file, stores `cfg` under `name` (else the current context, else
/// ContextNameFor(cfg.BaseURL)), makes it current when none is, and saves.
rt::Status WriteContext(const std::string& path, std::string_view name, const Config& cfg);
/// WriteContext with no name.
rt::Status Write(const std::string& path, const Config& cfg);
/// Like WriteContext, but the context always becomes current; returns its name.
rt::Result<std::string> WriteAndUse(const std::string& path, std::string_view name, const Config& cfg);

}  // namespace config
