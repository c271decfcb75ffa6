/*
 * Helpers of Env that send a request through Client and turn the reply into output. Run and
 * RunWithBody fetch and then Render, which writes formats other than "table" whole and lays a
 * table out before streaming it through Pager; Mutate fetches and prints one line. Every fetch is
 * bounded by its own timeout derived from Ctx. ResolveClusterID picks the cluster ID from a flag
 * or the Env's ClusterID, and terminalWidth reports the width of a terminal stream.
 */
#include "internal/cli/env.hpp"
#include "internal/cli/env_internal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/output/output.hpp"

namespace cli {

namespace {
constexpr auto kFetchTimeout = std::chrono::seconds(30);

void writeOut(std::string_view s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  // Flushed at once, so the line is out before anything written later.
  std::fflush(stdout);
}
}  // namespace

rt::Result<std::string> Env::Fetch(std::string_view method, std::string_view path,
                                   const std::optional<std::string>& body) const {
  // The timeout context lives only for this request; `cancel` runs once Do returns, whether it
  // succeeded or failed.
  auto [ctx, cancel] = rt::WithTimeout(Ctx, kFetchTimeout);
  auto r = Client.Do(ctx, method, path, body);
  cancel();
  return r;
}

rt::Status Env::Run(std::string_view method, std::string_view path, const output::RenderOptions* opts) const {
  return RunWithBody(method, path, std::nullopt, opts);
}

rt::Status Env::RunWithBody(std::string_view method, std::string_view path, const std::optional<std::string>& body,
                            const output::RenderOptions* opts) const {
  auto reply = Fetch(method, path, body);
  if (!reply) return rt::Fail(reply.error());
  return Render(*reply, opts);
}

rt::Status Env::Render(const std::string& body, const output::RenderOptions* opts) const {
  // The format comes from the Env's Output value, and an unknown name fails before anything is
  // fetched or written.
  auto format = output::ParseFormat(Output);
  if (!format) return rt::Fail(format.error());
  if (*format != "table") {
    // The whole reply, whatever the row options say: scripts rely on its keys.
    return output::Render(stdout, body, *format, nullptr);
  }
  output::RenderOptions o = opts != nullptr ? *opts : output::RenderOptions{};
  // A non-zero Rows on the Env replaces whatever the caller's options set.
  if (!Rows.IsZero()) o.Rows = Rows;
  if (!NoWrap) o.MaxWidth = terminalWidth(stdout);
  // Laid out first: the pager needs only the line count, and the text then
  // streams to it (or to standard output) without being held whole.
  auto table = output::PrepareTable(body, o);
  if (!table) return rt::Fail(table.error());
  // The line count lets the pager decide before the table is written; the callback then writes the
  // laid-out table into whichever sink the pager chooses.
  return Pager.Write(stdout, table->Lines(), [&](const auto& sink) { table->Write(sink); });
}

rt::Status Env::Mutate(std::string_view method, std::string_view path, const std::optional<std::string>& body,
                       std::string_view success) const {
  auto reply = Fetch(method, path, body);
  if (!reply) return rt::Fail(reply.error());
  // A reply whose metadata.is_staged is true prints the staged message instead of `success`.
  writeOut(fmt::format("{}\n", isStaged(*reply) ? std::string_view("Mutation staged for admin approval") : success));
  return {};
}

// The flag wins, then the Env's ClusterID; with neither, a client without a BaseURL gets
// ErrNotConfigured, since setup comes first, and otherwise the error tells how to set a default.
rt::Result<std::string> Env::ResolveClusterID(std::string_view flag) const {
  if (!flag.empty()) return std::string(flag);
  if (!ClusterID.empty()) return ClusterID;
  if (Client.BaseURL.empty()) return rt::Fail(client::ErrNotConfigured);
  return rt::Fail("--cluster is required (or set a default with: qv config set cluster <id>)");
}

// True only for a JSON object whose "metadata" object holds "is_staged" as the boolean true;
// malformed JSON or any other shape gives false.
bool isStaged(std::string_view body) {
  try {
    auto j = nlohmann::json::parse(body);
    if (!j.is_object()) return false;
    auto m = j.find("metadata");
    if (m == j.end() || !m->is_object()) return false;
    auto s = m->find("is_staged");
    return s != m->end() && s->is_boolean() && s->get<bool>();
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

// Returns 0 for a null stream, a stream without a descriptor, one that is not a terminal, or a
// failed size query; otherwise the terminal's column count.
int terminalWidth(std::FILE* f) {
  if (f == nullptr) return 0;
  int fd = ::fileno(f);
  if (fd < 0 || ::isatty(fd) == 0) return 0;
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

}  // namespace cli
