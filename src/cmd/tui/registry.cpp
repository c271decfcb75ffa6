/*
 * Builds the list of views that a session shows over one live store, and serves the shell's tenant
 * and cluster switching. wsResourcesFor lays out every live view in a fixed order.
 * switcher::resources then drops the hidden views unless future is set, adds the topic actions,
 * appends the debug views, and renumbers the Overview's Signals hint for the list as it finally
 * stands. The Snapshots and WS Log views read the store through snapshotsJSON and detailFor, which
 * copy entries under the store's mutex and format them outside it. Tenants and Clusters make REST
 * GETs under a 30-second deadline and parse the replies strictly, but a missing or null list
 * counts as empty.
 */
#include "cmd/tui/registry.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "internal/live/values.hpp"
#include "internal/views/brokers.hpp"
#include "internal/views/connect.hpp"
#include "internal/views/flink.hpp"
#include "internal/views/groups.hpp"
#include "internal/views/inspect.hpp"
#include "internal/views/mm2.hpp"
#include "internal/views/overview.hpp"
#include "internal/views/pins.hpp"
#include "internal/views/platform.hpp"
#include "internal/views/schema.hpp"
#include "internal/views/signals.hpp"
#include "internal/views/streams.hpp"
#include "internal/views/topic_actions.hpp"
#include "internal/views/topics.hpp"
#include "internal/ws/preview.hpp"
#include "jsonv/parse.hpp"
#include "jsonv/write.hpp"

namespace tuicmd {

// resources drops any view whose Key is listed here unless future is set; when shown, these views
// keep their places in the fixed order.
const std::vector<std::string> hiddenViewKeys = {"mm2", "platform"};

namespace {

// The deadline that request puts on every REST call the switcher makes.
constexpr auto kRequestTimeout = std::chrono::seconds(30);

std::string previewOf(const live::Value& v, std::int64_t budget) { return ws::preview(v, budget); }

}  // namespace

std::vector<shell::Resource> wsResourcesFor(const std::shared_ptr<live::wsStore>& s) {
  // The views that exist so far, in their places of the fixed order:
  // Overview, Signals, Inspect, Topics, Groups, Streams, Schema, Brokers,
  // Connect, MM2, Flink, Platform.
  std::vector<shell::Resource> list = {
      views::overviewResource(s), views::signalsResource(s), views::inspectResource(s), views::topicResource(s),
      views::groupResource(s),    views::streamsResource(s), views::schemaResource(s),  views::brokerResource(s),
      views::connectResource(s),  views::mm2Resource(s),     views::flinkResource(s),
      views::platformResource(s)};
  // Numbered here so that this list is already correct on its own; resources numbers again after
  // it filters and appends.
  numberSignalsHint(list, s);
  return list;
}

void numberSignalsHint(std::vector<shell::Resource>& list, const std::shared_ptr<live::wsStore>& s) {
  // The hint names the digit that opens Signals: its place in this list.
  auto signals = std::find_if(list.begin(), list.end(), [](const shell::Resource& r) { return r.Key == "signals"; });
  // The digit is the 1-based position: Signals at index 1 gives 2; with no Signals view, 0 is
  // passed.
  const int number = signals == list.end() ? 0 : static_cast<int>(signals - list.begin()) + 1;
  for (auto& r : list) {
    // Only the Overview's Body is replaced, with a closure that holds the number and a shared_ptr
    // to the store, so the store stays alive while the view does.
    if (r.Key == "overview") r.Body = [s, number](int width) { return views::overviewBody(*s, width, number); };
  }
}

std::vector<shell::RunOption> focusOptions(const std::shared_ptr<live::wsStore>& s) {
  // The header is built once; the pins option and the internal toggle both take their labels and
  // actions from it.
  const views::focusHeader header = views::loopFocusHeader(s);
  return {
      shell::WithPins(header.pinLabel, header.clearPins),
      shell::WithInternal([s] { views::toggleInternal(*s); }, header.internalLabel),
  };
}

shell::Resource snapshotsResource(const std::shared_ptr<live::wsStore>& s) {
  // KeyField "domain" makes the shell pass a row's domain to Detail, so detailFor looks the entry
  // up by domain.
  return {
      .Name = "Snapshots",
      .Key = "snapshots",
      .Envelope = "snapshots",
      .Columns = {{"Domain", "domain", 34},
                  {"Scope", "scope", 30},
                  {"Updates", "updates", 9},
                  {"Age", "age", 12},
                  {"Data", "data", 60}},
      .Fetch = [s]() -> rt::Result<std::string> { return snapshotsJSON(*s); },
      .KeyField = "domain",
      .Detail = [s](const std::string& key) -> rt::Result<std::vector<shell::SummaryItem>> {
        return detailFor(*s, key);
      },
      .Live = true,
  };
}

shell::Resource wsLogResource(const std::shared_ptr<live::wsStore>& s) {
  return {
      .Name = "WS Log",
      .Key = "wslog",
      .Envelope = "events",
      .Columns = {{"Time", "time", 13}, {"Dir", "dir", 4}, {"Event", "event", 32}, {"Summary", "summary", 80}},
      .Fetch = [s]() -> rt::Result<std::string> { return s->wsLogJSON(); },
      .Live = true,
  };
}

std::string snapshotsJSON(live::wsStore& s) {
  // Copy under the lock (values share their storage), build outside it.
  std::vector<live::wsEntry> entries;
  {
    std::lock_guard lk(s.mu);
    // Keys are copied from order and then sorted, so rows follow sorted key order rather than
    // arrival; a key in order with no entry is skipped.
    std::vector<std::string> keys = s.order;
    std::sort(keys.begin(), keys.end());
    entries.reserve(keys.size());
    for (const auto& k : keys) {
      if (auto it = s.entries.find(k); it != s.entries.end()) entries.push_back(it->second);
    }
  }
  // The lock is released here; the copied entries share their values' storage, so the formatting
  // below does not hold up the feed.
  std::vector<jsonv::Value> list;
  list.reserve(entries.size());
  for (const auto& e : entries) {
    // scope is the key's second element: [:cluster "c1" :kafka/cluster] gives "c1", and a key with
    // fewer than two parts gives "".
    auto parts = live::asList(e.key);
    list.push_back(jsonv::Value::Object({
        {"domain", jsonv::Value(e.domain)},
        {"scope", jsonv::Value(parts.size() < 2 ? std::string() : live::display(parts[1]))},
        {"updates", jsonv::Value(fmt::format("{}", e.updates))},
        {"age", jsonv::Value(live::age(e.captured))},
        {"data", jsonv::Value(previewOf(e.data, 200))},
    }));
  }
  // sort_keys puts each row's fields in alphabetical order, as the tests expect, and escape_html
  // off leaves <, > and & unescaped.
  return jsonv::ToJSON(jsonv::Value::Object({{"snapshots", jsonv::Value::Array(std::move(list))}}),
                       {.indent = 0, .sort_keys = true, .escape_html = false});
}

std::vector<shell::SummaryItem> detailFor(live::wsStore& s, const std::string& domain) {
  std::optional<live::wsEntry> e;
  {
    std::lock_guard lk(s.mu);
    // The entry is copied out so that the 4000-character preview is built after the lock is
    // released.
    if (const auto* p = s.domainEntry(domain)) e = *p;
  }
  // With no entry, the result is a single line that names the domain, so the detail pane still
  // shows something.
  if (!e) return {{"domain", domain + " (no data)"}};
  return {{"Domain", e->domain},
          {"Updates", fmt::format("{}", e->updates)},
          {"Captured", live::age(e->captured) + " ago"},
          {"Data", previewOf(e->data, 4000)}};
}

rt::Result<std::vector<std::string>> parseTenants(std::string_view body) {
  auto v = jsonv::Parse(body);
  // The parser's message is kept behind the prefix, e.g. "<html>" gives "parse user profile:
  // invalid character '<' …".
  if (!v) return rt::Fail(rt::Wrap(v.error(), "parse user profile"));
  if (!v->IsObject()) return rt::Fail("parse user profile: expected an object");
  std::vector<std::string> out;
  const jsonv::Value* list = v->Find("tenants");
  // A reply with no tenants field, or a null one, gives an empty list rather than an error.
  if (list == nullptr || list->IsNull()) return out;
  if (!list->IsArray()) return rt::Fail("parse user profile: tenants: expected a list of strings");
  for (const auto& t : list->Items()) {
    // One item that is not a string fails the whole reply; no partial list is returned.
    if (!t.IsString()) return rt::Fail("parse user profile: tenants: expected a list of strings");
    out.emplace_back(t.Text());
  }
  return out;
}

rt::Result<std::vector<shell::Option>> parseClusters(std::string_view body) {
  auto v = jsonv::Parse(body);
  if (!v) return rt::Fail(rt::Wrap(v.error(), "parse clusters"));
  if (!v->IsObject()) return rt::Fail("parse clusters: expected an object");
  std::vector<shell::Option> out;
  const jsonv::Value* list = v->Find("clusters");
  if (list == nullptr || list->IsNull()) return out;
  if (!list->IsArray()) return rt::Fail("parse clusters: clusters: expected a list of objects");
  for (const auto& c : list->Items()) {
    if (!c.IsObject()) return rt::Fail("parse clusters: clusters: expected a list of objects");
    // A field that is absent or null reads as ""; a non-string value fails and names the field.
    auto text = [&](std::string_view k) -> rt::Result<std::string> {
      const jsonv::Value* f = c.Find(k);
      if (f == nullptr || f->IsNull()) return std::string();
      if (!f->IsString()) return rt::Fail(rt::Errorf("parse clusters: {}: expected a string", k));
      return std::string(f->Text());
    };
    auto id = text("id");
    if (!id) return rt::Fail(id.error());
    auto label = text("label");
    if (!label) return rt::Fail(label.error());
    // An empty label falls back to the id: {"id":"c2","label":""} gives "c2 (c2)"; the option's
    // value is always the id.
    out.push_back({.Label = fmt::format("{} ({})", label->empty() ? *id : *label, *id), .Value = *id});
  }
  return out;
}

std::pair<rt::Context, rt::CancelFunc> switcher::request() const {
  // With no root, a background context is used; the caller must call the returned cancel.
  return rt::WithTimeout(root ? *root : rt::Context::Background(), kRequestTimeout);
}

rt::Result<std::vector<std::string>> switcher::Tenants() {
  auto [ctx, cancel] = request();
  auto body = base.Do(ctx, "GET", "/user/v1");
  // The deadline is released as soon as the reply is in, before parsing.
  cancel();
  if (!body) return rt::Fail(body.error());
  return parseTenants(*body);
}

rt::Result<std::vector<shell::Option>> switcher::Clusters(const std::string& tenant) {
  auto [ctx, cancel] = request();
  // The request is scoped to the tenant being browsed, not to the client's own tenant.
  auto body = base.WithTenant(tenant).Do(ctx, "GET", "/kafka/v1/clusters");
  cancel();
  if (!body) return rt::Fail(body.error());
  return parseClusters(*body);
}

std::vector<shell::Resource> switcher::Bind(const std::string& tenant, const std::string& cluster) {
  // The same store object is rebound, so the views listed next read the new cluster's data.
  wsStore->rebind(tenant, cluster);
  return resources();
}

std::vector<shell::Resource> switcher::resources() const {
  std::vector<shell::Resource> list;
  for (auto& r : wsResourcesFor(wsStore)) {
    // Hidden views are filtered before the topic actions and numbering run, so both see only the
    // views that will be shown.
    bool hidden = std::find(hiddenViewKeys.begin(), hiddenViewKeys.end(), r.Key) != hiddenViewKeys.end();
    if (future || !hidden) list.push_back(std::move(r));
  }
  views::withTopicActions(list, wsStore);
  if (debug) {
    // The debug views are appended last, so they take the final positions and digits.
    list.push_back(snapshotsResource(wsStore));
    list.push_back(wsLogResource(wsStore));
  }
  // Renumbered because filtering and appending could have moved Signals relative to the list from
  // wsResourcesFor.
  numberSignalsHint(list, wsStore);
  return list;
}

}  // namespace tuicmd
