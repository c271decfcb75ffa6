/*
 * Asks the server for the user's tenants and for a tenant's clusters, checks the JSON shape, and
 * guides the user to a tenant and cluster stored in config::Config, which config::WriteAndUse then
 * saves. During set-up configureConnection loops: fetchTenants, then selectTenantAndCluster on
 * success, or on failure a chooseRecovery action that edits cfg before the next try. Each request
 * gets a fresh client from session::apiClient(path, cfg), so a changed URL, credentials or
 * Insecure flag applies on the next call.
 */
#include "internal/discover/discover.hpp"

#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/session/session.hpp"
#include "rt/strconv.hpp"
#include "style/width.hpp"

namespace discover {
namespace {

// Parse errors and non-object roots both become failures; "[]" gives "expected a JSON object, got
// array".
rt::Result<nlohmann::json> parseObject(const std::string& body) {
  try {
    auto j = nlohmann::json::parse(body);
    if (!j.is_object()) return rt::Fail(fmt::format("expected a JSON object, got {}", j.type_name()));
    return j;
  } catch (const nlohmann::json::exception& e) {
    return rt::Fail(e.what());
  }
}

// Reads an optional list of values of one JSON type.
template <class Check>
rt::Status listAt(const nlohmann::json& j, const char* key, Check ok, const char* what) {
  // A missing or null key means an empty list, not an error. One element failing `ok` fails the
  // whole list, and the message names the key.
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_array()) return rt::Fail(fmt::format("{} is not a list", key));
  for (const auto& v : *it) {
    if (!ok(v)) return rt::Fail(fmt::format("{} holds a value that is not {}", key, what));
  }
  return {};
}

// Flushes at once so the progress line shows before the request that follows.
void println(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Adds no newline; callers put their own in the text.
void eprint(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

rt::Result<std::vector<std::string>> fetchTenants(const rt::Context& ctx, const client::Client& c) {
  auto body = c.Do(ctx, "GET", "/user/v1");
  if (!body) return rt::Fail(body.error());
  auto j = parseObject(*body);
  if (!j) return rt::Fail(rt::Wrap(j.error(), "parse user profile"));
  // Validation runs first, so the extraction below can call get<std::string> on each element
  // without it throwing. A profile without "tenants" yields an empty list.
  if (auto st = listAt(*j, "tenants", [](const nlohmann::json& v) { return v.is_string(); }, "a string"); !st) {
    return rt::Fail(rt::Wrap(st.error(), "parse user profile"));
  }
  std::vector<std::string> out;
  if (auto it = j->find("tenants"); it != j->end() && it->is_array()) {
    for (const auto& v : *it) out.push_back(v.get<std::string>());
  }
  return out;
}

rt::Result<std::vector<prompt::Option>> fetchClusters(const rt::Context& ctx, const client::Client& c,
                                                      const std::string& tenant) {
  auto body = c.WithTenant(tenant).Do(ctx, "GET", "/kafka/v1/clusters");
  if (!body) return rt::Fail(body.error());
  auto j = parseObject(*body);
  if (!j) return rt::Fail(rt::Wrap(j.error(), "parse clusters"));
  // A cluster must be an object whose id and label are each absent, null or a string.
  auto isCluster = [](const nlohmann::json& v) {
    if (!v.is_object()) return false;
    for (const char* k : {"id", "label"}) {
      if (auto it = v.find(k); it != v.end() && !it->is_null() && !it->is_string()) return false;
    }
    return true;
  };
  if (auto st = listAt(*j, "clusters", isCluster, "a cluster object"); !st) {
    return rt::Fail(rt::Wrap(st.error(), "parse clusters"));
  }
  std::vector<prompt::Option> out;
  if (auto it = j->find("clusters"); it != j->end() && it->is_array()) {
    for (const auto& v : *it) {
      // An absent or null id or label reads as empty. The option shows "label (id)", or "id (id)"
      // when there is no label, and its value is the id: {"id":"c9"} gives "c9 (c9)".
      std::string id = v.value("id", nlohmann::json()).is_string() ? v["id"].get<std::string>() : "";
      std::string label = v.value("label", nlohmann::json()).is_string() ? v["label"].get<std::string>() : "";
      out.push_back({fmt::format("{} ({})", label.empty() ? id : label, id), id});
    }
  }
  return out;
}

// A plain search of the message text. Any error mentioning "x509" or "certificate" gets the TLS
// menu, unless chooseRecovery has already matched it as a 401 or 403 API error.
bool isTLSError(const rt::Error& err) {
  const auto& t = err.Text();
  return t.find("x509") != std::string::npos || t.find("certificate") != std::string::npos;
}

rt::Result<std::string> chooseRecovery(prompt::Selector& sel, const config::Config& cfg, const rt::Error& err) {
  std::string title;
  std::vector<prompt::Option> opts;
  std::string preset;
  // The test shows As finds the APIError even through a Wrap.
  const auto* api = err.As<client::APIError>();
  if (api != nullptr && api->StatusCode == 401) {
    title = "Authentication failed (401) — the server is reachable but the credentials were rejected.";
    opts = {{"Re-enter password", "password"},
            {"Re-enter username and password", "creds"},
            {"Enter tenant & cluster manually (save anyway)", "manual"},
            {"Cancel", "cancel"}};
  } else if (api != nullptr && api->StatusCode == 403) {
    title = "Access denied (403) — the credentials may be valid but lack permission.";
    opts = {{"Enter tenant & cluster manually", "manual"},
            {"Re-enter credentials (different account)", "creds"},
            {"Cancel", "cancel"}};
  } else if (isTLSError(err)) {
    title = "TLS certificate could not be verified (e.g. a self-signed certificate).";
    opts = {{"Disable TLS verification and retry", "insecure"}, {"Re-enter URL", "url"}, {"Cancel", "cancel"}};
    // Turning verification off has to be picked on purpose: Enter alone
    // re-enters the URL.
    preset = "url";
  } else {
    title = fmt::format("Could not reach Zarvo at {}: {}", cfg.BaseURL, err.Text());
    opts = {{"Retry", "retry"},
            {"Re-enter URL", "url"},
            {"Enter tenant & cluster manually (save anyway)", "manual"},
            {"Cancel", "cancel"}};
  }
  // The preset is the first option's value except on the TLS menu. The returned string is the
  // chosen option's Value, which configureConnection compares against.
  return sel.Select(title, opts, preset.empty() ? opts.front().Value : preset);
}

// Each pass prints a progress line and fetches tenants with the current cfg. Actions other than
// cancel and manual only edit cfg and loop again; "retry" edits nothing, so it simply tries again.
// "manual" stores the typed tenant and cluster IDs without contacting the server. A failing prompt
// ends the loop with its error.
rt::Result<bool> configureConnection(const rt::Context& ctx, prompt::Selector& sel, const std::string& path,
                                     config::Config& cfg, const AskFunc& askURL, const AskFunc& askUser,
                                     const AskFunc& askPassword) {
  for (;;) {
    println(fmt::format("Connecting to {} ...", cfg.BaseURL));
    auto tenants = fetchTenants(ctx, session::apiClient(path, cfg));
    if (tenants) {
      if (auto st = selectTenantAndCluster(ctx, sel, path, cfg, *tenants); !st) return rt::Fail(st.error());
      return true;
    }
    auto action = chooseRecovery(sel, cfg, tenants.error());
    if (!action) return rt::Fail(action.error());
    if (*action == "url") {
      cfg.BaseURL = askURL();
    } else if (*action == "creds") {
      cfg.Username = askUser();
      cfg.Password = askPassword();
    } else if (*action == "password") {
      cfg.Password = askPassword();
    } else if (*action == "insecure") {
      cfg.Insecure = true;
    } else if (*action == "cancel") {
      return false;
    } else if (*action == "manual") {
      auto tenant = sel.Input("Tenant ID", cfg.TenantID);
      if (!tenant) return rt::Fail(tenant.error());
      auto cluster = sel.Input("Cluster ID", cfg.ClusterID);
      if (!cluster) return rt::Fail(cluster.error());
      cfg.TenantID = *tenant;
      cfg.ClusterID = *cluster;
      return true;
    }
  }
}

rt::Status chooseTenant(prompt::Selector& sel, config::Config& cfg, const std::vector<std::string>& tenants) {
  // With no tenants, TenantID is cleared; the cluster list is then fetched without a tenant.
  if (tenants.empty()) {
    cfg.TenantID.clear();
    return {};
  }
  if (tenants.size() == 1) {
    std::fputs(fmt::format("Using tenant {} (only one available).\n", rt::Quote(tenants[0])).c_str(), stdout);
    std::fflush(stdout);
    cfg.TenantID = tenants[0];
    return {};
  }
  std::vector<prompt::Option> opts;
  for (const auto& t : tenants) opts.push_back({t, t});
  auto choice = sel.Select("Select tenant", opts, cfg.TenantID);
  if (!choice) return rt::Fail(choice.error());
  cfg.TenantID = *choice;
  return {};
}

rt::Status inputClusterID(prompt::Selector& sel, config::Config& cfg) {
  auto id = sel.Input("Cluster ID", cfg.ClusterID);
  if (!id) return rt::Fail(id.error());
  cfg.ClusterID = *id;
  return {};
}

rt::Status chooseCluster(prompt::Selector& sel, config::Config& cfg, const std::vector<prompt::Option>& clusters) {
  if (clusters.size() == 1) {
    // The label without the id part: "label (id)" was built from the label.
    const auto& only = clusters.front();
    std::string label = only.Label;
    // A label "Main (c1)" with id "c1" prints as "Main"; an unlabelled "c9 (c9)" prints as "c9".
    if (std::string suffix = " (" + only.Value + ")"; label.ends_with(suffix)) label.resize(label.size() - suffix.size());
    std::fputs(fmt::format("Using cluster {} (only one available).\n", label).c_str(), stdout);
    std::fflush(stdout);
    cfg.ClusterID = only.Value;
    return {};
  }
  // Callers pass a non-empty list; selectTenantAndCluster sends an empty one to inputClusterID
  // instead.
  auto choice = sel.Select("Select cluster", clusters, cfg.ClusterID);
  if (!choice) return rt::Fail(choice.error());
  cfg.ClusterID = *choice;
  return {};
}

rt::Status selectTenantAndCluster(const rt::Context& ctx, prompt::Selector& sel, const std::string& path,
                                  config::Config& cfg, const std::vector<std::string>& tenants) {
  if (auto st = chooseTenant(sel, cfg, tenants); !st) return st;
  println("Loading clusters ...");
  // The clusters are fetched for the tenant chosen just above. A failed or empty list is not
  // fatal: the reason goes to stderr and the ID is typed in.
  auto clusters = fetchClusters(ctx, session::apiClient(path, cfg), cfg.TenantID);
  if (!clusters) {
    eprint(fmt::format("Could not list clusters: {}\nEnter cluster manually.\n", style::Sanitize(clusters.error().Text(), true)));
    return inputClusterID(sel, cfg);
  }
  if (clusters->empty()) {
    eprint("No clusters available for this tenant. Enter cluster manually.\n");
    return inputClusterID(sel, cfg);
  }
  return chooseCluster(sel, cfg, *clusters);
}

rt::Status writeConfig(cli::ConfigFilePath& file, const config::Config& cfg) {
  auto name = config::WriteAndUse(file.Path, file.Context, cfg);
  if (!name) return rt::Fail(rt::Wrap(name.error(), "write config"));
  // WriteAndUse returns the name the context was stored under; keeping it in file.Context lets
  // later steps refer to the same context.
  file.Context = *name;
  std::fputs(fmt::format("Configuration saved to {} (context {})\n", file.Path, file.Context).c_str(), stdout);
  std::fflush(stdout);
  return {};
}

rt::Status selectDefaultsAfterLogin(const rt::Context& ctx, const prompt::Asker& ask, cli::ConfigFilePath& file,
                                    config::Config& cfg) {
  println("Loading tenants ...");
  auto tenants = fetchTenants(ctx, session::apiClient(file.Path, cfg));
  std::vector<std::string> list;
  // A failed tenant list only prints a warning. Selection goes on with an empty list, so
  // chooseTenant clears TenantID.
  if (tenants) {
    list = std::move(*tenants);
  } else {
    eprint(fmt::format("Could not list tenants: {}\n", style::Sanitize(tenants.error().Text(), true)));
  }
  auto sel = ask.NewSelector();
  if (auto st = selectTenantAndCluster(ctx, *sel, file.Path, cfg, list); !st) return st;
  return writeConfig(file, cfg);
}

// Non-interactive callers get a hint to pass the value on the command line instead. Without a
// BaseURL there is no server to ask.
rt::Status requireInteractiveConfig(const prompt::Asker& ask, const config::Config& cfg, const std::string& key) {
  if (!ask.Interactive()) {
    return rt::Fail(rt::Errorf("provide a value (e.g. `qv config set {} <value>`) or --clear", key));
  }
  if (cfg.BaseURL.empty()) return rt::Fail(client::ErrNotConfigured);
  return {};
}

// Unlike set-up, an empty tenant list is an error here, and a single tenant is still shown in the
// menu rather than taken silently.
rt::Result<std::string> selectTenantInteractively(const rt::Context& ctx, const prompt::Asker& ask,
                                                  const std::string& path, const config::Config& cfg) {
  if (auto st = requireInteractiveConfig(ask, cfg, "tenant-id"); !st) return rt::Fail(st.error());
  auto tenants = fetchTenants(ctx, session::apiClient(path, cfg));
  if (!tenants) return rt::Fail(tenants.error());
  if (tenants->empty()) return rt::Fail("no tenants available for these credentials");
  std::vector<prompt::Option> opts;
  for (const auto& t : *tenants) opts.push_back({t, t});
  return ask.NewSelector()->Select("Select tenant", opts, cfg.TenantID);
}

rt::Result<std::string> selectClusterInteractively(const rt::Context& ctx, const prompt::Asker& ask,
                                                   const std::string& path, const config::Config& cfg) {
  if (auto st = requireInteractiveConfig(ask, cfg, "cluster-id"); !st) return rt::Fail(st.error());
  // Lists the clusters of the saved cfg.TenantID and offers the saved ClusterID as the preset.
  auto clusters = fetchClusters(ctx, session::apiClient(path, cfg), cfg.TenantID);
  if (!clusters) return rt::Fail(clusters.error());
  if (clusters->empty()) return rt::Fail("no clusters available for this tenant");
  return ask.NewSelector()->Select("Select cluster", *clusters, cfg.ClusterID);
}

}  // namespace discover
