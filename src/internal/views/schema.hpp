#pragma once
// The Schema view: the subjects of every schema registry the live store has
// a summary of, with a sub-tab per registry ("all" first), and one subject's
// schema with its references, fetched on demand over the live channel
// (query/subject-version, answered within 15 seconds or given up).
//
// Registries are told apart by their full id everywhere: the tab index
// selects an id, row keys carry it ("sub|<registry id>|<subject>"), and two
// registries whose short labels agree ("prod-eu" and "prod-us" both read
// "prod") are shown by their ids instead, so no two tabs or rows read alike.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "internal/views/sort_columns.hpp"
#include "internal/views/tabbed_view.hpp"
#include "rt/context.hpp"
#include "rt/error.hpp"

namespace views {

/// How long the schema request waits for its answer.
inline constexpr rt::Duration kSubjectVersionWait = std::chrono::seconds(15);

/// The short label of a registry id: the part before the first "-", lower
/// case ("confluent-1" gives "confluent"); an id without "-" lower-cased
/// whole; an id that begins with "-" unchanged.
std::string registryLabel(std::string_view id);
/// Id → the label shown for it among `ids`: registryLabel, or the id itself
/// when another id of the list has the same label.
std::map<std::string, std::string> registryLabels(const std::vector<std::string>& ids);

/// The registry ids of every cached registry summary, in byte order.
std::vector<std::string> schemaRegistries(live::wsStore& s);
/// "all", then the shown label of each registry in that order.
std::vector<std::string> schemaTabs(live::wsStore& s);
/// The declaration the view runs on (tabbed_view.hpp).
const tabbedDef& schemaDef();
/// "]" and "[": the next or previous tab, clamped; then a reload.
void cycleSchemaTab(live::wsStore& s, int step);
/// The current tab's registry id; "" on "all" (also for a tab beyond the
/// registries, as after a cluster switch).
std::string selectedRegistry(live::wsStore& s);

/// Every subject of every registry, by subject name, then registry id.
std::vector<schemaSubject> schemaSubjects(live::wsStore& s);
/// The subjects of the selected registry, or all of them.
std::vector<schemaSubject> schemaVisibleSubjects(live::wsStore& s);
/// Registry id → the names of its deleted subjects.
std::map<std::string, std::vector<std::string>> schemaDeleted(live::wsStore& s);
/// "registries %d" (or the selected registry's label) · "subjects %d" ·
/// "deleted %d" · "%s %d" per schema type.
std::string schemaRollup(live::wsStore& s);
/// The non-empty keys of a count map, sorted.
std::vector<std::string> sortedCountKeys(const std::map<std::string, int>& counts);

/// Tab strip, roll-up, hint and column header.
std::string schemaStatus(live::wsStore& s);
/// SUBJECT (width - 110 on "all", else width - 99; at least 20), REGISTRY 10
/// (on "all" only), TYPE 9, VER 6, TOPIC 30, STRATEGY 24, COMPAT 20.
std::string schemaListHeaderLine(int width, bool allRegistries, const shell::SortState& state);
/// The sort column names for the current tab.
std::vector<std::string> schemaSortColumns(live::wsStore& s);

/// The subject rows for a pane width; keeps the width for the status block.
std::vector<shell::TreeItem> schemaTree(live::wsStore& s, int width, int height);
std::vector<shell::TreeItem> schemaListItems(live::wsStore& s, int width);

/// The subject's header, references and schema. Fails only for a row that
/// names no subject ("no row selected", "no schema for this row") or one no
/// longer in the snapshot; a failed schema request stands in the text.
rt::Result<std::string> schemaDetailText(live::wsStore& s, const shell::Row& row,
                                         rt::Duration wait = kSubjectVersionWait);
/// Asks the deployment for one version of a subject and gives its schema
/// body: the text of the answer's schema (JSON re-indented), or one line per
/// key of a schema map without text; "" when there is none.
rt::Result<std::string> subjectVersion(live::wsStore& s, const std::string& registry, const std::string& subject,
                                       std::int64_t version, rt::Duration wait = kSubjectVersionWait);
/// A JSON text written again with two-space indentation and object members
/// in key order; numbers keep their text as sent (no digit of a large
/// integer is lost) and "<", ">", "&" stay themselves. Any other text comes
/// back unchanged.
std::string prettyJSON(std::string_view text);

/// The Schema view.
shell::Resource schemaResource(const std::shared_ptr<live::wsStore>& s);

}  // namespace views
