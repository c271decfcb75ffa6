/*
 * Builds `qv config`: commands that read and rewrite the configuration file through config::Load,
 * Save and WriteContext, and print either plain lines or a value passed through the -o renderer.
 * The context commands load the whole file, change it with the file's own methods (Use, Rename,
 * Delete) and save it back. The set and switch commands instead start from b.Config, the settings
 * already in effect, change one field and hand the result to writeAndPrint, which writes only that
 * context. Tenant and cluster choices come from discover, and `configure` runs runConfigure.
 */
#include "cmd/config/config.hpp"

#include <algorithm>
#include <cstdio>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "cmd/config/configure_internal.hpp"
#include "internal/cli/env.hpp"
#include "internal/config/config.hpp"
#include "internal/discover/discover.hpp"
#include "internal/output/output.hpp"
#include "internal/tui/theme.hpp"
#include "jsonv/value.hpp"
#include "jsonv/write.hpp"
#include "rt/strconv.hpp"

namespace configcmd {

namespace {

// Writes the raw bytes and flushes at once, so each message is out before the next question or a
// later failure message.
void print(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

// Decides by which field is set, with the OIDC client ID checked first: a context that has both a
// client ID and a username reports "openid".
std::string authKind(const config::Config& c) {
  if (!c.OIDCClientID.empty()) return "openid";
  if (!c.Username.empty()) return "basic";
  return "none";
}

// Renders a value built here in the chosen -o format, without row options,
// width fitting or the pager.
rt::Status renderLocal(const cli::Bound& b, const jsonv::Value& v, const output::RenderOptions& opts) {
  // An unknown -o value fails here before anything is printed; the value is serialised to compact
  // JSON and rendered the same way a server reply would be.
  auto format = output::ParseFormat(b.Env.Output);
  if (!format) return rt::Fail(format.error());
  return output::Render(stdout, jsonv::ToJSON(v, {.indent = 0}), *format, &opts);
}

// Stores the effective settings with one field changed and prints the change.
// A password given only for this command (--password, QV_PASSWORD) is not
// stored: the context keeps the one it had.
rt::Status writeAndPrint(const cli::Bound& b, config::Config cfg, const std::string& change,
                         bool storePassword = false) {
  // The file is reloaded because cfg holds the effective settings, which may carry a password from
  // a flag or the environment, and the stored password has to come from the file itself.
  auto f = config::Load(b.File.Path);
  if (!f) return rt::Fail(f.error());
  if (!storePassword) {
    cfg.Password.clear();
    // The password is taken from the named context, or from the file's current one when no context
    // is named; if that context is not in the file yet, no password is kept.
    std::string name = b.File.Context.empty() ? f->CurrentContext : b.File.Context;
    if (auto it = f->Contexts.find(name); it != f->Contexts.end()) cfg.Password = it->second.Password;
  }
  // A theme from --theme or QV_THEME becomes the file's: it must be one we have.
  if (!cfg.Theme.empty() && cfg.Theme != f->Theme) {
    // An unknown name fails here, before anything is written, and the Name that ThemeByName
    // returns is stored rather than the text that was typed.
    auto t = tui::ThemeByName(cfg.Theme);
    if (!t) return rt::Fail(t.error());
    cfg.Theme = t->Name;
  }
  // Only this one context is written. The success line is printed after the write, so nothing is
  // printed when the write fails.
  if (auto st = config::WriteContext(b.File.Path, b.File.Context, cfg); !st) {
    return rt::Fail(rt::Wrap(st.error(), "write config"));
  }
  print(fmt::format("Saved: {}  →  {}\n", b.File.Path, change));
  return {};
}

// Joins with ", ", so ["dev","prod"] gives "dev, prod" and an empty list gives "".
std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Each subcommand loads the file afresh when it runs and saves only after the file's own method
// succeeded, so a refused change leaves the file as it was.
void mountContext(cli::Node& group) {
  auto& list = group.Command("list", "List the configured contexts");
  list.Run([](const cli::Bound& b) -> rt::Status {
    auto f = config::Load(b.File.Path);
    if (!f) return rt::Fail(f.error());
    // An empty file gets a hint and a success status instead of an empty table.
    if (f->Contexts.empty()) {
      print(fmt::format("No contexts in {} — run `qv config configure`\n", b.File.Path));
      return {};
    }
    auto rows = jsonv::Value::Array();
    for (const auto& name : f->Names()) {
      const auto& c = f->Contexts.at(name);
      // Rows follow the order of f->Names(), and the current context is marked with "*" in the
      // first column.
      auto row = jsonv::Value::Object({{"current", name == f->CurrentContext ? "*" : ""},
                                       {"name", name},
                                       {"base_url", c.BaseURL},
                                       {"auth", authKind(c)}});
      // tenant_id and cluster_id are set only when non-empty; the column list still names both, so
      // rows without them simply lack those keys.
      if (!c.TenantID.empty()) row.Set("tenant_id", c.TenantID);
      if (!c.ClusterID.empty()) row.Set("cluster_id", c.ClusterID);
      rows.Push(std::move(row));
    }
    output::RenderOptions opts{.EnvelopeKey = "contexts",
                               .Columns = {"current", "name", "base_url", "auth", "tenant_id", "cluster_id"}};
    return renderLocal(b, jsonv::Value::Object({{"contexts", std::move(rows)}}), opts);
  });

  auto& use = group.Command("use", "Make a context the current one");
  // Keep supplies storage for the positional argument, which the run lambda reads by reference
  // once parsing is done.
  auto& useName = use.Keep<std::string>();
  use.Arg("name", &useName, {.help = "Context name"});
  use.Run([&useName](const cli::Bound& b) -> rt::Status {
    auto f = config::Load(b.File.Path);
    if (!f) return rt::Fail(f.error());
    // Use must succeed before the save, and the .at lookup in the message relies on that success
    // to know the name exists.
    if (auto st = f->Use(useName); !st) return st;
    if (auto st = config::Save(b.File.Path, *f); !st) return st;
    print(fmt::format("Current context: {} ({})\n", useName, f->Contexts.at(useName).BaseURL));
    return {};
  });

  auto& show = group.Command("show", "Show a context's settings");
  auto& showName = show.Keep<std::string>();
  show.Arg("name", &showName, {.help = "Context name; omit for the current one", .optional = true});
  show.Run([&showName](const cli::Bound& b) -> rt::Status {
    auto f = config::Load(b.File.Path);
    if (!f) return rt::Fail(f.error());
    // With no name given, this falls back to the context in effect for this run (b.File.Context),
    // and fails only when that is empty as well.
    std::string name = !showName.empty() ? showName : b.File.Context;
    if (name.empty()) return rt::Fail("no current context — run `qv config context use <name>`");
    // Resolve turns an unknown name into an error message instead of the exception that
    // Contexts.at would throw.
    auto c = f->Resolve(name);
    if (!c) return rt::Fail(c.error());
    auto v = jsonv::Value::Object({{"name", name},
                                   {"current", name == f->CurrentContext},
                                   {"base_url", c->BaseURL},
                                   {"auth", authKind(*c)}});
    // cols grows with each optional key, so the table shows only the fields that are set, in this
    // fixed order.
    std::vector<std::string> cols{"name", "current", "base_url", "auth"};
    auto add = [&](const char* key, jsonv::Value val) {
      v.Set(key, std::move(val));
      cols.push_back(key);
    };
    if (!c->Username.empty()) add("username", c->Username);
    if (!c->Password.empty()) add("password", "****");  // never the stored password
    if (!c->OIDCClientID.empty()) add("oidc_client_id", c->OIDCClientID);
    // A port of 0 counts as unset and is left out.
    if (c->OIDCCallbackPort != 0) add("oidc_callback_port", c->OIDCCallbackPort);
    if (!c->TenantID.empty()) add("tenant_id", c->TenantID);
    if (!c->ClusterID.empty()) add("cluster_id", c->ClusterID);
    if (c->Insecure) add("insecure", true);
    return renderLocal(b, v, {.Columns = cols});
  });

  auto& rename = group.Command("rename", "Rename a context");
  struct RenameArgs {
    std::string oldName, newName;
  };
  auto& ra = rename.Keep<RenameArgs>();
  rename.Arg("old", &ra.oldName, {.help = "Current context name"});
  rename.Arg("new", &ra.newName, {.help = "New context name"});
  rename.Run([&ra](const cli::Bound& b) -> rt::Status {
    auto f = config::Load(b.File.Path);
    if (!f) return rt::Fail(f.error());
    // Rename's own error is returned unchanged, and the file is saved only when the rename
    // succeeded.
    if (auto st = f->Rename(ra.oldName, ra.newName); !st) return st;
    if (auto st = config::Save(b.File.Path, *f); !st) return st;
    print(fmt::format("Renamed context {} to {}\n", ra.oldName, ra.newName));
    return {};
  });

  auto& del = group.Command("delete", "Delete a context");
  auto& delName = del.Keep<std::string>();
  del.Arg("name", &delName, {.help = "Context name"});
  del.Run([&delName](const cli::Bound& b) -> rt::Status {
    auto f = config::Load(b.File.Path);
    if (!f) return rt::Fail(f.error());
    if (auto st = f->Delete(delName); !st) return st;
    if (auto st = config::Save(b.File.Path, *f); !st) return st;
    print(fmt::format("Deleted context {}\n", delName));
    // When the delete leaves no current context but others remain, a hint follows, since later
    // commands would have no context to use.
    if (f->CurrentContext.empty() && !f->Contexts.empty()) {
      print("No current context — run `qv config context use <name>`\n");
    }
    return {};
  });
}

// A base URL as stored: surrounding blanks trimmed; an http or https URL
// with a host (and a numeric port, when it names one), with no blank or
// control character inside. Anything else would only fail later, at the first
// request.
rt::Result<std::string> checkBaseURL(const std::string& value) {
  std::string v(rt::TrimSpace(value));
  auto bad = [&] { return rt::Fail(rt::Errorf("base_url {} is not an http or https URL with a host", rt::Quote(value))); };
  std::string lower = v;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::size_t start = lower.starts_with("http://") ? 7 : lower.starts_with("https://") ? 8 : 0;
  if (start == 0) return bad();
  // This rejects a space, a tab, any other control character or DEL anywhere in the text; blanks
  // at the ends were already trimmed away.
  for (unsigned char c : v) {
    if (c <= 0x20 || c == 0x7f) return bad();
  }
  std::string_view authority = std::string_view(v).substr(start);
  // The authority ends at the first '/', '?' or '#', and anything before the last '@' is user
  // information, which is dropped.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority, port;
  // A bracketed IPv6 host: "[::1]:8080" gives host "::1" and port ":8080". A missing ']' or text
  // after it that does not start with ':' is refused.
  if (authority.starts_with("[")) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return bad();
    host = authority.substr(1, close - 1);
    port = authority.substr(close + 1);
    if (!port.empty() && !port.starts_with(":")) return bad();
  } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon);
  }
  if (host.empty()) return bad();
  if (!port.empty()) {
    port.remove_prefix(1);
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(std::string(port)) > 65535) {
      return bad();
    }
  }
  // Returns the trimmed text with its case kept, and this is what base-url stores.
  return v;
}

// set base-url, username, password, oidc-client-id: one required text.
// `check`, when given, turns the text into the value stored or refuses it.
void mountSetText(cli::Node& group, const char* name, const char* argHelp, const char* help,
                  void (*apply)(config::Config&, const std::string&), const char* key, const char* required,
                  bool secret = false, rt::Result<std::string> (*check)(const std::string&) = nullptr) {
  // With required set to nullptr an empty value is accepted, so `set oidc-client-id ""` clears the
  // field.
  auto& cmd = group.Command(name, help);
  auto& value = cmd.Keep<std::string>();
  cmd.Arg("value", &value, {.help = argHelp});
  cmd.Run([&value, apply, key, required, secret, check](const cli::Bound& b) -> rt::Status {
    if (required != nullptr && value.empty()) return rt::Fail(required);
    std::string v = value;
    // check can refuse the value or rewrite it, and the rewritten text is the one stored and
    // printed.
    if (check != nullptr) {
      auto checked = check(v);
      if (!checked) return rt::Fail(checked.error());
      v = *checked;
    }
    // The change starts from b.Config, the settings in effect for this run, so flags and
    // environment values given to this command are written too.
    config::Config cfg = b.Config;
    apply(cfg, v);
    // secret does two things here: it masks the value in the message and it makes writeAndPrint
    // store this password instead of the one already in the file.
    return writeAndPrint(b, cfg, fmt::format("{} = {}", key, secret ? "****" : v), secret);
  });
}

// set cluster, set tenant: a value, --clear, or the interactive choice.
void mountSetChoice(cli::Node& group, const char* name, const char* alias, const char* help, const char* key,
                    std::string config::Config::*field,
                    rt::Result<std::string> (*choose)(const rt::Context&, const prompt::Asker&, const std::string&,
                                                      const config::Config&)) {
  auto& cmd = group.Command(name, help);
  // Each command also answers to its alias, "cluster-id" or "tenant-id".
  cmd.App().alias(alias);
  struct Args {
    std::string value;
    bool clear = false;
  };
  auto& a = cmd.Keep<Args>();
  cmd.Arg("value", &a.value, {.help = "Value to set", .optional = true});
  cmd.Bool("--clear", &a.clear, {.help = "Clear the value"});
  cmd.Run([&a, key, field, choose](const cli::Bound& b) -> rt::Status {
    config::Config cfg = b.Config;
    // --clear wins over a value given alongside it and empties the field through the member
    // pointer.
    if (a.clear) {
      cfg.*field = "";
      return writeAndPrint(b, cfg, fmt::format("{} cleared", key));
    }
    std::string value = a.value;
    // With no value, the interactive chooser runs, and its error, such as a non-terminal or a
    // failed lookup, is returned as the command's failure.
    if (value.empty()) {
      auto chosen = choose(b.Ctx, b.Env.Ask, b.File.Path, b.Config);
      if (!chosen) return rt::Fail(chosen.error());
      value = *chosen;
    }
    cfg.*field = value;
    return writeAndPrint(b, cfg, fmt::format("{} = {}", key, value));
  });
}

void mountSet(cli::Node& group) {
  // base-url is the only text setting with a check, so only it is trimmed and validated before it
  // is stored.
  mountSetText(group, "base-url", "Zarvo server URL", "Set the Zarvo server URL",
               [](config::Config& c, const std::string& v) { c.BaseURL = v; }, "base_url", "base_url is required",
               false, checkBaseURL);
  mountSetText(group, "username", "Username for authentication", "Set the username",
               [](config::Config& c, const std::string& v) { c.Username = v; }, "username", "username is required");
  mountSetText(group, "password", "Password for authentication", "Set the password",
               [](config::Config& c, const std::string& v) { c.Password = v; }, "password", "password is required",
               true);
  mountSetChoice(group, "cluster", "cluster-id", "Set the default cluster ID", "cluster_id", &config::Config::ClusterID,
                 discover::selectClusterInteractively);
  mountSetChoice(group, "tenant", "tenant-id", "Set the default tenant ID", "tenant_id", &config::Config::TenantID,
                 discover::selectTenantInteractively);

  auto& theme = group.Command("theme", "Set the TUI colour theme");
  auto& themeName = theme.Keep<std::string>();
  theme.Arg("value", &themeName, {.help = "Theme name; omit to list the available themes", .optional = true});
  theme.Run([&themeName](const cli::Bound& b) -> rt::Status {
    if (themeName.empty()) {
      auto names = tui::ThemeNames();
      // The names are sorted here before listing. When no theme is set, "qv-dark" is the one
      // marked current.
      std::sort(names.begin(), names.end());
      std::string current = b.Config.Theme.empty() ? "qv-dark" : b.Config.Theme;
      for (const auto& n : names) print(fmt::format("{}{}\n", n == current ? "* " : "  ", n));
      return {};
    }
    auto t = tui::ThemeByName(themeName);
    if (!t) return rt::Fail(t.error());
    config::Config cfg = b.Config;
    cfg.Theme = t->Name;
    return writeAndPrint(b, cfg, fmt::format("theme = {}", t->Name));
  });

  mountSetText(group, "oidc-client-id", "OIDC public client ID", "Set the OIDC public client ID",
               [](config::Config& c, const std::string& v) { c.OIDCClientID = v; }, "oidc_client_id", nullptr);

  auto& port = group.Command("oidc-callback-port", "Set the loopback port for the browser sign-in callback");
  auto& portValue = port.Keep<std::string>();
  port.Arg("value", &portValue, {.help = "Loopback port registered with the identity provider"});
  // Not a whole number: a usage error, like any value that does not convert.
  port.App().get_option("value")->check(
      [](const std::string& v) { return rt::ParseInt(v) ? std::string() : "invalid integer " + rt::Quote(v); });
  port.Run([&portValue](const cli::Bound& b) -> rt::Status {
    // The option check only refuses text that is not a number. The range is tested here, so "0"
    // and "70000" parse but are refused as out of range.
    auto n = rt::ParseInt(portValue);
    if (!n) return rt::Fail(n.error());
    if (*n < 1 || *n > 65535) return rt::Fail(rt::Errorf("callback port {} is out of range", *n));
    config::Config cfg = b.Config;
    // Already bounded to 1 through 65535, so the value fits in an int.
    cfg.OIDCCallbackPort = static_cast<int>(*n);
    return writeAndPrint(b, cfg, fmt::format("oidc_callback_port = {}", *n));
  });
}

// Interactive versions of `context use`, `set tenant` and `set cluster`, none of which takes an
// argument.
void mountSwitch(cli::Node& group) {
  auto& ctx = group.Command("context", "Choose the current context from those configured");
  ctx.Run([](const cli::Bound& b) -> rt::Status {
    auto f = config::Load(b.File.Path);
    if (!f) return rt::Fail(f.error());
    if (f->Contexts.empty()) return rt::Fail("no contexts configured — run `qv config configure`");
    auto names = f->Names();
    // Without a terminal the command fails and lists the choices, for example "(configured: dev,
    // prod)".
    if (!b.Env.Ask.Interactive()) {
      return rt::Fail(
          rt::Errorf("not a terminal — use `qv config context use <name>` (configured: {})", joinNames(names)));
    }
    std::vector<prompt::Option> opts;
    // Each option is labelled "name (base URL)" and returns the bare name, and the current context
    // is preselected.
    for (const auto& n : names) opts.push_back({fmt::format("{} ({})", n, f->Contexts.at(n).BaseURL), n});
    auto choice = b.Env.Ask.NewSelector()->Select("Select context", opts, f->CurrentContext);
    if (!choice) return rt::Fail(choice.error());
    if (auto st = f->Use(*choice); !st) return st;
    if (auto st = config::Save(b.File.Path, *f); !st) return st;
    print(fmt::format("Current context: {} ({})\n", *choice, f->Contexts.at(*choice).BaseURL));
    return {};
  });

  auto& tenant = group.Command("tenant", "Choose the default tenant from those available");
  tenant.Run([](const cli::Bound& b) -> rt::Status {
    // Matches `set tenant` given no value, but without --clear.
    auto chosen = discover::selectTenantInteractively(b.Ctx, b.Env.Ask, b.File.Path, b.Config);
    if (!chosen) return rt::Fail(chosen.error());
    config::Config cfg = b.Config;
    cfg.TenantID = *chosen;
    return writeAndPrint(b, cfg, fmt::format("tenant_id = {}", *chosen));
  });

  auto& cluster = group.Command("cluster", "Choose the default cluster from those available");
  cluster.Run([](const cli::Bound& b) -> rt::Status {
    auto chosen = discover::selectClusterInteractively(b.Ctx, b.Env.Ask, b.File.Path, b.Config);
    if (!chosen) return rt::Fail(chosen.error());
    config::Config cfg = b.Config;
    cfg.ClusterID = *chosen;
    return writeAndPrint(b, cfg, fmt::format("cluster_id = {}", *chosen));
  });
}

}  // namespace

// configure is mounted directly, and the context, set and switch groups each get their own node.
void Mount(cli::Node& node) {
  auto& configure = node.Command("configure", "Interactively configure qv connection settings");
  configure.Run(runConfigure);
  mountContext(node.Command("context", "Work with named contexts (one per deployment)"));
  mountSet(node.Command("set", "Set a single config value"));
  mountSwitch(node.Command("switch", "Interactively switch the default tenant or cluster"));
}

}  // namespace configcmd
