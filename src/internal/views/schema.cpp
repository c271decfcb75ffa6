/*
 * Builds the Schema view from the store's registry summaries. readSchema takes one copy of every
 * summary together with its labels, and the subjects, deleted names, tabs and roll-up are all
 * derived from that copy. The declaration from schemaDef loads rows for a width and stores the
 * tabs, registry ids and roll-up as notes, which the status block then reads back. Tab 0 is "all"
 * and tab i selects ids[i-1]. Row keys of the form "sub|registry|subject" lead schemaDetailText
 * back to a subject, whose body subjectVersion fetches over the client and prettyJSON re-indents.
 */
#include "internal/views/schema.hpp"

#include <algorithm>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "internal/live/values.hpp"
#include "internal/views/display.hpp"
#include "internal/views/pins.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/tabbed_view.hpp"
#include "internal/views/text.hpp"
#include "jsonv/parse.hpp"
#include "jsonv/write.hpp"
#include "rt/strconv.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::strOf;
using transit::Value;

namespace {

constexpr std::string_view kSummaryDomain = "kafka/schema-registry-summary";
constexpr std::string_view kKeyPrefix = "sub|";

// One read of the registry summaries: every part of the view that needs
// them is built from the same copy.
struct schemaData {
  std::vector<std::string> ids;                 // sorted
  std::map<std::string, Value> summaries;       // id → summary data
  // Holds an entry for every id of `ids`; subjectsOf and tabsOf read it with at(), which throws on
  // an id without one.
  std::map<std::string, std::string> labels;    // id → shown label
};

schemaData readSchema(live::wsStore& s) {
  schemaData d;
  d.summaries = s.domainEntriesByID(kSummaryDomain);
  for (const auto& [id, data] : d.summaries) d.ids.push_back(id);  // a std::map: already in byte order
  d.labels = registryLabels(d.ids);
  return d;
}

std::vector<schemaSubject> subjectsOf(const schemaData& d) {
  std::vector<schemaSubject> out;
  for (const auto& [id, data] : d.summaries) {
    // A summary that is not a map is skipped, and so is each subject entry that is not a map.
    if (!data.IsMap()) continue;
    for (const auto& m : live::asList(kw(data, "subjects"))) {
      if (!m.IsMap()) continue;
      // raw keeps the whole subject map, so that columns without a field of their own
      // (naming-strategy) can still be read from it.
      schemaSubject x{.registry = id,
                      .registryLabel = d.labels.at(id),
                      .subject = strOf(kw(m, "subject")),
                      .typ = strOf(kw(m, "type")),
                      .version = live::i64(kw(m, "version")),
                      .topic = strOf(kw(m, "topic")),
                      .compatibility = strOf(kw(m, "compatibility")),
                      .status = strOf(kw(m, "status")),
                      .raw = m};
      // Only the references that are maps are kept.
      for (const auto& r : live::asList(kw(m, "refs"))) {
        if (r.IsMap()) x.refs.push_back(r);
      }
      out.push_back(std::move(x));
    }
  }
  // Stable sort by subject, then registry id: "orders" in registries "b" and "a" lists "a" first.
  std::stable_sort(out.begin(), out.end(), [](const schemaSubject& a, const schemaSubject& b) {
    return a.subject != b.subject ? a.subject < b.subject : a.registry < b.registry;
  });
  return out;
}

// Registry id → deleted subject names. Unnamed entries are skipped, so a registry whose deleted
// entries have no names gets no key at all.
std::map<std::string, std::vector<std::string>> deletedOf(const schemaData& d) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [id, data] : d.summaries) {
    for (const auto& m : live::asList(kw(data, "deleted-subjects"))) {
      std::string name = strOf(kw(m, "subject"));
      if (!name.empty()) out[id].push_back(std::move(name));
    }
  }
  return out;
}

// The registry a tab index selects among `ids`; "" for "all".
std::string registryAt(const std::vector<std::string>& ids, int tab) {
  // With ids {a, b}, tab 0 gives "", 1 gives "a", 2 gives "b", and 3 or a negative tab gives "",
  // the same as "all".
  if (tab < 1 || tab > static_cast<int>(ids.size())) return {};
  return ids[static_cast<std::size_t>(tab - 1)];
}

std::vector<std::string> tabsOf(const schemaData& d) {
  // The strip has ids.size() + 1 entries, the count that cycleSchemaTab cycles over.
  std::vector<std::string> tabs{"all"};
  for (const auto& id : d.ids) tabs.push_back(style::Sanitize(d.labels.at(id)));
  return tabs;
}

std::vector<schemaSubject> visibleOf(std::vector<schemaSubject> all, const std::string& selected) {
  // Takes the list by value and filters that copy; an empty `selected` keeps every subject.
  if (!selected.empty()) std::erase_if(all, [&](const schemaSubject& x) { return x.registry != selected; });
  return all;
}

std::string rollupOf(live::wsStore& s, const schemaData& d, const std::string& selected) {
  const auto visible = visibleOf(subjectsOf(d), selected);
  const auto deleted = deletedOf(d);
  std::vector<std::string> parts;
  if (selected.empty()) {
    parts.push_back(fmt::format("registries {}", d.ids.size()));
  } else {
    parts.push_back(style::Sanitize(s.labelFor("schema", selected)));
  }
  parts.push_back(fmt::format("subjects {}", visible.size()));
  std::size_t nDeleted = 0;
  // Deleted names are counted for the selected registry only, or for all registries on "all".
  for (const auto& [id, names] : deleted) {
    if (selected.empty() || id == selected) nDeleted += names.size();
  }
  parts.push_back(fmt::format("deleted {}", nDeleted));
  std::map<std::string, int> types;
  for (const auto& x : visible) ++types[x.typ];
  // Subjects with an empty type still count under "subjects" but get no per-type part, because
  // sortedCountKeys drops empty keys.
  for (const auto& t : sortedCountKeys(types)) parts.push_back(fmt::format("{} {}", style::Sanitize(t), types[t]));
  std::string out;
  // For example: "registries 2 · subjects 5 · deleted 1 · avro 3 · json 2".
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? " · " : "") + parts[i];
  return out;
}

// Width 150 gives 40 on "all" and 51 otherwise; width 100 on "all" would give -10, so the floor of
// 20 applies.
int subjectWidth(int width, bool all) { return std::max(width - (all ? 110 : 99), 20); }

// The order here must match the cells schemaListItems writes: subject, registry (on "all" only),
// type, version, topic, strategy, compatibility.
std::vector<int> listWidths(int width, bool all) {
  std::vector<int> w{subjectWidth(width, all)};
  if (all) w.push_back(10);
  for (int x : {9, 6, 30, 24, 20}) w.push_back(x);
  return w;
}

int currentTab(live::wsStore& s) {
  // schemaTab is read under s.mu.
  std::lock_guard lk(s.mu);
  return s.schemaTab;
}

// The registry id of a frame's tab ("" on "all").
std::string frameRegistry(const tabFrame& f) { return registryAt(f.notes->listOf("registries"), f.tab); }

// Tab strip, roll-up, hint and column header; the tabs, registries and
// roll-up come from the last load.
std::string statusOf(const tabFrame& f) {
  const auto st = viewStyles();
  // A frame with width 0 draws the header as if the width were 100.
  return subTabStrip(f.tabs, f.tab) + "\n" + st->muted.Render(f.notes->textOf("rollup")) + "\n" +
         st->muted.Render("enter opens the schema and its references") + "\n" +
         schemaListHeaderLine(f.width == 0 ? 100 : f.width, frameRegistry(f).empty(), f.sort);
}

// Empty cells show an en dash.
std::string dash(const std::string& text) { return text.empty() ? "–" : text; }

}  // namespace

std::string registryLabel(std::string_view id) {
  // An id that begins with "-" would otherwise give the empty label substr(0, 0). An id without
  // "-" makes find return npos, so substr takes the whole id.
  if (id.starts_with('-')) return std::string(id);
  return rt::ToLower(id.substr(0, id.find('-')));
}

std::map<std::string, std::string> registryLabels(const std::vector<std::string>& ids) {
  std::map<std::string, int> uses;
  // Labels are counted first so that each id knows whether its label is shared: {"prod-eu",
  // "prod-us", "dev-1"} gives "prod-eu", "prod-us" and "dev".
  for (const auto& id : ids) ++uses[registryLabel(id)];
  std::map<std::string, std::string> out;
  for (const auto& id : ids) {
    std::string label = registryLabel(id);
    out[id] = uses[label] > 1 ? id : label;
  }
  return out;
}

// Each of these public readers reads the summaries again through readSchema.
std::vector<std::string> schemaRegistries(live::wsStore& s) { return readSchema(s).ids; }

std::vector<std::string> schemaTabs(live::wsStore& s) { return tabsOf(readSchema(s)); }

const tabbedDef& schemaDef() {
  // Built once, on the first call, and shared by every later caller.
  static const tabbedDef def{
      .sortName = "schema",
      // One declaration for "all" and every registry the load names.
      .tabs = {{.title = "all",
                .rows = [](live::wsStore& s, const tabLoad& at, live::rowIndex&,
                           loadNotes&) { return schemaListItems(s, at.width); },
                .sortColumns =
                    [](const tabFrame& f) { return sortNames(schemaSortCols(frameRegistry(f).empty())); }}},
      .fields = {.tab = &live::wsStore::schemaTab, .width = &live::wsStore::schemaWidth},
      .oneSort = true,
      .notes =
          [](live::wsStore& s, const tabLoad& at, loadNotes& notes) {
            // The tabs, registry ids and roll-up come from one read, so they always agree;
            // frameRegistry later maps a tab through the "registries" list.
            const schemaData d = readSchema(s);
            notes.tabs = tabsOf(d);
            notes.lists["registries"] = d.ids;
            notes.text["rollup"] = rollupOf(s, d, registryAt(d.ids, at.tab));
          },
      .status = statusOf,
  };
  return def;
}

void cycleSchemaTab(live::wsStore& s, int step) {
  // The tab count is the registry count plus one for "all".
  cycleTabNow(s, schemaDef(), step, static_cast<int>(schemaRegistries(s).size()) + 1);
}

std::string selectedRegistry(live::wsStore& s) {
  const auto ids = schemaRegistries(s);
  // The ids and the tab are read one after the other, and the tab is clamped to "" when it lies
  // beyond the ids.
  return registryAt(ids, currentTab(s));
}

std::vector<schemaSubject> schemaSubjects(live::wsStore& s) { return subjectsOf(readSchema(s)); }

std::vector<schemaSubject> schemaVisibleSubjects(live::wsStore& s) {
  const schemaData d = readSchema(s);
  return visibleOf(subjectsOf(d), registryAt(d.ids, currentTab(s)));
}

std::map<std::string, std::vector<std::string>> schemaDeleted(live::wsStore& s) { return deletedOf(readSchema(s)); }

std::string schemaRollup(live::wsStore& s) {
  const schemaData d = readSchema(s);
  return rollupOf(s, d, registryAt(d.ids, currentTab(s)));
}

std::vector<std::string> sortedCountKeys(const std::map<std::string, int>& counts) {
  std::vector<std::string> out;
  for (const auto& [k, n] : counts) {
    if (!k.empty()) out.push_back(k);
  }
  return out;  // a std::map: already sorted
}

std::string schemaStatus(live::wsStore& s) { return statusNow(s, schemaDef()); }

std::string schemaListHeaderLine(int width, bool allRegistries, const shell::SortState& state) {
  return sortedHeader(upperNames(sortNames(schemaSortCols(allRegistries))), listWidths(width, allRegistries), state);
}

std::vector<std::string> schemaSortColumns(live::wsStore& s) {
  return sortNames(schemaSortCols(selectedRegistry(s).empty()));
}

std::vector<shell::TreeItem> schemaTree(live::wsStore& s, int width, int height) {
  return loadNow(s, schemaDef(), width, height);
}

std::vector<shell::TreeItem> schemaListItems(live::wsStore& s, int width) {
  const schemaData d = readSchema(s);
  const std::string selected = registryAt(d.ids, currentTab(s));
  const bool all = selected.empty();
  auto rows = visibleOf(subjectsOf(d), selected);
  // No subject gives a single placeholder row.
  if (rows.empty()) return emptyRow("no subjects in this registry");
  // Sorts by the user's column choice, starting from the subject-then-registry order that
  // subjectsOf gives.
  sortByState(rows, schemaSortCols(all), sortStateFor(s, "schema", 0));

  const auto st = viewStyles();
  const auto w = listWidths(width, all);
  std::vector<shell::TreeItem> out;
  out.reserve(rows.size());
  for (const auto& x : rows) {
    const std::string subject = style::Sanitize(x.subject);
    const std::string label = style::Sanitize(x.registryLabel);
    const std::string typ = style::Sanitize(x.typ);
    // c walks `w` in column order; off "all" the registry cell is skipped, so w[1] is the type
    // width.
    std::size_t c = 0;
    std::string line = padCell(subject, w[c++]);
    if (all) line += ' ' + st->muted.Render(padCell(label, w[c++]));
    line += ' ' + padCell(typ, w[c++]);
    line += ' ' + st->muted.Render(padCell(fmt::format("{}", x.version), w[c++]));
    line += ' ' + padCell(dash(style::Sanitize(x.topic)), w[c++]);
    line += ' ' + st->muted.Render(padCell(dash(style::Sanitize(strOf(kw(x.raw, "naming-strategy")))), w[c++]));
    line += ' ' + st->muted.Render(padCell(dash(style::Sanitize(x.compatibility)), w[c++]));
    // The key carries the full registry id, so schemaDetailText can find the exact subject again;
    // Plain holds the text that is searched.
    out.push_back(shell::TreeItem{.Line = std::move(line),
                                  .Plain = fmt::format("{} {} {}", subject, label, typ),
                                  .Key = std::string(kKeyPrefix) + x.registry + "|" + x.subject,
                                  .Ref = x.subject,
                                  .Selectable = true});
  }
  return out;
}

rt::Result<std::string> schemaDetailText(live::wsStore& s, const shell::Row& row, rt::Duration wait) {
  if (row.empty()) return rt::Fail("no row selected");
  const std::string& key = row[0];
  // "sub|<registry>|<subject>": the subject may itself hold "|".
  const auto bar = key.find('|', kKeyPrefix.size());
  if (!key.starts_with(kKeyPrefix) || bar == std::string::npos) return rt::Fail("no schema for this row");
  const std::string name = key.substr(bar + 1);

  // Found again by the whole key, so a registry id that holds "|" cannot
  // lead to another registry's subject.
  const auto subjects = schemaSubjects(s);
  // The length check, the registry bytes at their offset, a "|" right after them and the subject
  // as a suffix together pin both parts exactly.
  const auto it = std::find_if(subjects.begin(), subjects.end(), [&](const schemaSubject& x) {
    return key.size() == kKeyPrefix.size() + x.registry.size() + 1 + x.subject.size() &&
           key.compare(kKeyPrefix.size(), x.registry.size(), x.registry) == 0 &&
           key[kKeyPrefix.size() + x.registry.size()] == '|' && key.ends_with(x.subject);
  });
  if (it == subjects.end()) return rt::Fail(rt::Errorf("subject {} is no longer in the snapshot", name));
  const schemaSubject& x = *it;

  const auto st = viewStyles();
  std::string text = st->key.Render(style::Sanitize(x.subject)) + "\n";
  // The registry is shown by its store label; topic, compatibility and status are each added only
  // when non-empty.
  std::string facts = fmt::format("{} v{} · {}", x.typ, x.version, s.labelFor("schema", x.registry));
  if (!x.topic.empty()) facts += " · topic " + x.topic;
  if (!x.compatibility.empty()) facts += " · " + x.compatibility;
  if (!x.status.empty()) facts += " · " + x.status;
  text += st->muted.Render(style::Sanitize(facts)) + "\n";
  if (!x.refs.empty()) {
    text += "\n" + boldStyle().Render("References") + "\n";
    for (const auto& r : x.refs) {
      text += "  " + st->value.Render(fit(style::Sanitize(strOf(kw(r, "subject"))), 34)) + " " +
              st->muted.Render("v" + style::Sanitize(live::display(kw(r, "version")))) + " " +
              st->muted.Render(style::Sanitize(strOf(kw(r, "name")))) + "\n";
    }
  }
  text += "\n" + boldStyle().Render("Schema") + "\n";
  // The body is fetched each time the detail is built; a failed fetch is shown in the text rather
  // than failing the whole detail.
  auto body = subjectVersion(s, x.registry, x.subject, x.version, wait);
  if (!body) {
    text += "  " + st->err.Render(style::Sanitize(body.error().Text()));
  } else if (body->empty()) {
    text += st->muted.Render("  (the server returned no schema body)");
  } else {
    // Shown as sent, but with no terminal control sequence left in it.
    text += style::Sanitize(*body, true);
  }
  return text;
}

rt::Result<std::string> subjectVersion(live::wsStore& s, const std::string& registry, const std::string& subject,
                                       std::int64_t version, rt::Duration wait) {
  // A registry with no cluster of its own falls back to the store's current cluster, read under
  // the lock.
  std::string cluster = s.clusterFor("schema", registry);
  ws::Client* client = nullptr;
  std::string tenant;
  {
    std::lock_guard lk(s.mu);
    client = s.client.get();  // set once, lives as long as the store
    if (client != nullptr) tenant = client->Ctx.TenantID;
    if (cluster.empty()) cluster = s.cluster;
  }
  // Nothing is sent while no client is set.
  if (client == nullptr) return rt::Fail("not connected");
  const ws::Ctx rctx{.Type = "zarvo",
                     .TenantID = tenant,
                     .ClusterID = cluster,
                     .ResourceID = registry,
                     .SubjectID = subject,
                     .SchemaRegistryID = registry};
  Value payload = Value::Map({{Value::Keyword("subject"), Value::String(subject)},
                              {Value::Keyword("version"), Value::Int(version)}});
  // The store's end cancels the wait too, so a closing session is not held up.
  auto [ctx, cancel] = rt::WithTimeout(s.done.ctx, wait);
  auto ev = client->RequestCtx(ctx, "query/subject-version", payload, rctx);
  // Releases the timeout as soon as the reply or the failure arrives.
  cancel();
  if (!ev) return rt::Fail(ev.error());

  const Value& schema = kw(ev->Payload, "schema");
  // An answer without a schema map gives "", which the detail shows as "no schema body".
  if (!schema.IsMap()) return std::string();
  // The first non-empty of "schema", "definition" and "text" is taken as the body.
  for (const char* k : {"schema", "definition", "text"}) {
    if (std::string t = strOf(kw(schema, k)); !t.empty()) return prettyJSON(t);
  }
  std::string out;
  // Otherwise one line per key, in sorted order, with each value cut to 140 columns by fit.
  for (const auto& name : live::sortedKeyNames(schema)) {
    out += "  " + name + ": " + fit(live::display(live::valueByName(schema, name)), 140) + "\n";
  }
  return out;
}

std::string prettyJSON(std::string_view text) {
  auto v = jsonv::Parse(text, {.allow_trailing = false});
  // Text that does not parse as JSON, trailing data included, is returned as given.
  if (!v) return std::string(text);
  // Numbers are written as the registry sent them: read as doubles, an
  // integer beyond 2^53 would lose digits. A schema is shown in a terminal,
  // not embedded in HTML, so "<", ">" and "&" are not escaped.
  return jsonv::ToJSON(*v, {.indent = 2, .sort_keys = true, .escape_html = false, .normalize_numbers = false});
}

shell::Resource schemaResource(const std::shared_ptr<live::wsStore>& s) {
  shell::Resource r = tabbedResource(s, schemaDef());
  r.Name = "Schema";
  r.Key = "schema";
  // The row detail waits the default kSubjectVersionWait; the lambda holds the shared_ptr, so the
  // store lives as long as the resource does.
  r.RowDetailText = [s](const shell::Row& row) { return schemaDetailText(*s, row); };
  return r;
}

}  // namespace views
