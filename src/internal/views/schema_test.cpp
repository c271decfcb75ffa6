/*
 * Tests the schema view: registry labels and tabs, the roll-up line, list rows and their sort, the
 * detail text, JSON pretty-printing, and the subject-version request sent over a live channel.
 * Helpers build a store by hand. subject makes a subject map, putRegistry files a summary entry
 * under the key the view reads, and textLines splits rendered output into lines without ANSI
 * escapes. The tests without a channel check the detail's "not connected" fallback. The fixture
 * tests run against a fake deployment and wait until it has published two registries before each
 * test.
 */
#include "internal/views/schema.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "internal/live/testing_internal.hpp"
#include "internal/live/values.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/testdata_test.hpp"
#include "internal/views/text.hpp"
#include "transit/transit.hpp"

namespace views {
namespace {

using namespace testdata;

// Builds a subject map with :subject first, then each extra pair under a keyword of its name, in
// the order given.
Value subject(const char* name, std::initializer_list<std::pair<std::string_view, Value>> more = {}) {
  std::vector<transit::Entry> es{{Value::Keyword("subject"), S(name)}};
  for (const auto& [k, v] : more) es.push_back({Value::Keyword(k), v});
  return Value::Map(std::move(es));
}

// Files a registry's summary under its own scope, as the deployment does.
void putRegistry(live::wsStore& s, std::string_view id, std::vector<Value> subjects, std::vector<Value> deleted = {}) {
  // The key is the vector [:schema id :kafka/schema-registry-summary]. snapKey turns it into the
  // map key, so erasing with the same vector later, as ListTabsAndRollup does, removes exactly
  // this entry.
  Value key = V({Value::Keyword("schema"), S(id), Value::Keyword("kafka/schema-registry-summary")});
  s.entries[live::snapKey(key)] = live::wsEntry{
      .key = key,
      .domain = "kafka/schema-registry-summary",
      .data = M({{"subjects", Value::Vector(std::move(subjects))}, {"deleted-subjects", Value::Vector(std::move(deleted))}})};
}

// Splits after stripping ANSI escapes. The loop runs while p <= size, so a trailing newline yields
// a final empty line and empty text yields one empty line. For example, "a\nb\n" gives {"a", "b",
// ""}.
std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> out;
  const std::string t = stripANSI(text);
  for (std::size_t p = 0; p <= t.size();) {
    auto nl = t.find('\n', p);
    if (nl == std::string::npos) nl = t.size();
    out.push_back(t.substr(p, nl - p));
    p = nl + 1;
  }
  return out;
}

// Expected labels: the text before the first dash, lower-cased; when that would be empty ("-x",
// ""), the id comes back as it is.
TEST(SchemaTest, RegistryLabels) {
  struct Case {
    std::string id, label;
  } cases[] = {{"confluent-1", "confluent"}, {"glue-7", "glue"}, {"Prod", "prod"}, {"-x", "-x"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(registryLabel(c.id), c.label) << c.id;
  // Labels that would read alike give way to the full ids; others stay short.
  EXPECT_EQ(registryLabels({"dev-eu", "prod-eu"}), (std::map<std::string, std::string>{{"dev-eu", "dev"}, {"prod-eu", "prod"}}));
  // prod-eu and prod-us both shorten to prod, so both keep their full ids, while glue-7 still
  // shortens.
  EXPECT_EQ(registryLabels({"prod-eu", "prod-us", "glue-7"}),
            (std::map<std::string, std::string>{{"glue-7", "glue"}, {"prod-eu", "prod-eu"}, {"prod-us", "prod-us"}}));
}

TEST(SchemaTest, ListTabsAndRollup) {
  live::wsStore s;
  // Gives the store a notify queue so the refresh that cycleSchemaTab posts can be read back
  // below.
  s.notify = std::make_shared<live::refreshQueue>(1);
  // The display name the roll-up uses once prod-eu's tab is selected, keyed as "schema|<id>".
  s.labels["schema|prod-eu"] = "Prod EU";
  // prod-eu has two subjects plus a non-map entry the view must skip. Of its two deleted entries
  // only "legacy" counts; the one with an empty subject does not (deleted 1 below).
  putRegistry(s, "prod-eu",
              {subject("orders-value", {{"type", S("AVRO")}, {"version", I(3)}, {"topic", S("orders")},
                                        {"compatibility", S("BACKWARD")}, {"naming-strategy", S("TopicNameStrategy")}}),
               subject("money", {{"type", S("AVRO")}, {"version", I(1)}}), S("not a map")},
              {M({{"subject", S("legacy")}}), M({{"subject", S("")}})});
  // dev-eu repeats orders-value with another type and version, and adds x, which has no type at
  // all.
  putRegistry(s, "dev-eu", {subject("orders-value", {{"type", S("JSON")}, {"version", I(9)}}), subject("x")});

  EXPECT_EQ(schemaRegistries(s), (std::vector<std::string>{"dev-eu", "prod-eu"}));
  // "all" comes first, then each registry's short label in id order; dev and prod do not clash, so
  // they stay short.
  EXPECT_EQ(schemaTabs(s), (std::vector<std::string>{"all", "dev", "prod"}));
  // Traced: 4 subjects (money, orders-value twice, x; the string entry skipped), AVRO 2 (both in
  // prod-eu), JSON 1. x has no type and adds to no type count.
  EXPECT_EQ(schemaRollup(s), "registries 2 · subjects 4 · deleted 1 · AVRO 2 · JSON 1");

  // Rows are ordered by subject, then registry id: money, orders-value for dev-eu before prod-eu,
  // then x. The 20-cell column plus one separator puts "prod" at cell 21.
  auto rows = schemaListItems(s, 130);  // the subject column: 20
  // One subject in two registries: two rows side by side, each keyed by its registry's full id.
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"sub|prod-eu|money", "sub|dev-eu|orders-value",
                                                  "sub|prod-eu|orders-value", "sub|dev-eu|x"}));
  // Columns in order: subject, registry label, type, version, topic, naming strategy and
  // compatibility, each padded to a fixed width.
  EXPECT_EQ(stripANSI(rows[2].Line),
            "orders-value         prod       AVRO      3      orders                         TopicNameStrategy        "
            "BACKWARD            ");
  // A subject without topic, strategy or compatibility draws an en dash in each of those cells.
  EXPECT_EQ(stripANSI(rows[0].Line),
            "money                prod       AVRO      1      –                              –                        "
            "–                   ");
  // The dash is padded to 24 cells first and then rendered in the muted style as one piece.
  EXPECT_NE(rows[0].Line.find(viewStyles()->muted.Render(padCell("–", 24))), std::string::npos);
  // Plain holds only the subject, registry label and type, separated by spaces.
  EXPECT_EQ(rows[2].Plain, "orders-value prod AVRO");
  EXPECT_EQ(rows[2].Ref, "orders-value");

  // A registry's tab: its subjects only, no Registry column, its own label in the roll-up.
  cycleSchemaTab(s, 2);
  // From the "all" tab a step of 2 lands on "prod", and the step posts a refresh onto notify.
  EXPECT_TRUE(s.notify->TryRecv().has_value());
  EXPECT_EQ(selectedRegistry(s), "prod-eu");
  // On a registry tab the roll-up starts with the label from s.labels instead of the registry
  // count, and JSON is gone because dev-eu's subjects are excluded.
  EXPECT_EQ(schemaRollup(s), "Prod EU · subjects 2 · deleted 1 · AVRO 2");
  rows = schemaListItems(s, 130);
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"sub|prod-eu|money", "sub|prod-eu|orders-value"}));
  // The registry cells are left blank rather than removed, so "AVRO" still starts at the same cell
  // as in the "all" rows.
  EXPECT_EQ(stripANSI(rows[1].Line),
            "orders-value                    AVRO      3      orders                         TopicNameStrategy        "
            "BACKWARD            ");
  EXPECT_EQ(schemaSortColumns(s), (std::vector<std::string>{"Subject", "Type", "Ver", "Topic", "Strategy", "Compat"}));
  auto st = textLines(schemaStatus(s));
  ASSERT_EQ(st.size(), 4u);
  // The selected tab is bracketed; the others carry a space on each side instead.
  EXPECT_EQ(st[0], "tabs ([ ]):  all   dev  [prod]");
  EXPECT_EQ(st[2], "enter opens the schema and its references");
  // The header starts with two spaces and the ascending arrow on SUBJECT, then TYPE, with no
  // REGISTRY column between them.
  EXPECT_TRUE(st[3].starts_with("  SUBJECT ▲" + std::string(12, ' ') + "TYPE")) << st[3];
  EXPECT_EQ(st[3].find("REGISTRY"), std::string::npos);
  // A step of 5 from the last tab stops at the last tab.
  cycleSchemaTab(s, 5);  // clamped
  EXPECT_EQ(selectedRegistry(s), "prod-eu");

  // A registry gone (as after a cluster switch): the tab selects nothing until the next step.
  s.entries.erase(live::snapKey(V({Value::Keyword("schema"), S("prod-eu"), Value::Keyword("kafka/schema-registry-summary")})));
  // The tab index still says 2, but with prod-eu erased there is no third tab, so no registry is
  // selected.
  EXPECT_EQ(selectedRegistry(s), "");
  EXPECT_EQ(textLines(schemaStatus(s))[0], "tabs ([ ]):  all   dev ");
  // With nothing selected, the list shows dev-eu's two subjects, the only ones left.
  EXPECT_EQ(schemaListItems(s, 140).size(), 2u);
  // A zero step still clamps the stale index 2 into the two remaining tabs, which leaves 1 (dev).
  cycleSchemaTab(s, 0);
  EXPECT_EQ(s.schemaTab, 1);

  live::wsStore empty;
  EXPECT_EQ(schemaTabs(empty), std::vector<std::string>{"all"});
  // With no registries the type counts are dropped entirely.
  EXPECT_EQ(schemaRollup(empty), "registries 0 · subjects 0 · deleted 0");
  auto none = schemaListItems(empty, 140);
  // An empty list yields one unselectable placeholder row, not zero rows.
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(stripANSI(none[0].Line), "no subjects in this registry");
  EXPECT_EQ(none[0].Plain, "none");
  EXPECT_FALSE(none[0].Selectable);
}

// Versions compare as numbers, so descending gives 100, 10, 9 rather than text order.
TEST(SchemaTest, SortedByTheStoredChoice) {
  auto s = std::make_shared<live::wsStore>();
  putRegistry(*s, "r1", {subject("a", {{"version", I(10)}}), subject("b", {{"version", I(9)}}),
                         subject("c", {{"version", I(100)}})});
  // sortSpec returns a setter for the "schema" sort; the stored choice is what schemaListItems
  // reads next. The header check below shows that at width 100 the subject column keeps its 20
  // cells ahead of REGISTRY.
  sortSpec(s, "schema")(shell::SortState{.Name = "Ver", .Desc = true});
  EXPECT_EQ(keys(schemaListItems(*s, 140)), (std::vector<std::string>{"sub|r1|c", "sub|r1|a", "sub|r1|b"}));
  // Width 100 on "all": the subject column keeps 20.
  EXPECT_TRUE(stripANSI(schemaListHeaderLine(100, true, {})).starts_with("  SUBJECT ▲" + std::string(12, ' ') + "REGISTRY "));
}

TEST(SchemaTest, DetailWithoutAChannel) {
  live::wsStore s;
  s.labels["schema|r1"] = "Registry one";
  // A subject name containing "|" checks that the row key is split only at its first two bars.
  // :refs holds one map and one string, and the References section skips the string.
  putRegistry(s, "r1",
              {subject("pay|ments", {{"type", S("AVRO")}, {"version", I(5)}, {"topic", S("payments")},
                                     {"compatibility", S("FULL")}, {"status", S("ok")},
                                     {"refs", V({M({{"subject", S("money")}, {"version", I(1)}, {"name", S("com.x.Money")}}),
                                                 S("skipped")})}}),
               subject("bare", {{"version", I(1)}})});
  auto d = schemaDetailText(s, {"sub|r1|pay|ments"});
  ASSERT_TRUE(d) << d.error().Text();
  // Layout: the subject; a summary of type+version, registry label, topic, compatibility and
  // status joined by dots; then the References and Schema sections. Without a live channel the
  // schema body reads "not connected".
  EXPECT_EQ(textLines(*d), (std::vector<std::string>{"pay|ments", "AVRO v5 · Registry one · topic payments · FULL · ok", "",
                                                 "References", "  money v1 com.x.Money", "", "Schema",
                                                 "  not connected"}));
  EXPECT_NE(d->find(viewStyles()->err.Render("not connected")), std::string::npos);
  // With no type the summary line starts with a space before "v1", and fields the subject lacks
  // are left out.
  EXPECT_EQ(textLines(*schemaDetailText(s, {"sub|r1|bare"}))[1], " v1 · Registry one");

  struct Case {
    shell::Row row;
    std::string err;
  } cases[] = {
      {{}, "no row selected"},
      {{"t|orders"}, "no schema for this row"},
      {{"sub|r1"}, "no schema for this row"},
      {{"sub|r1|gone"}, "subject gone is no longer in the snapshot"},
      {{"sub|r2|bare"}, "subject bare is no longer in the snapshot"},
  };
  // Cases: an empty row, a key without the "sub|" prefix, a key with no subject part, an unknown
  // subject, and a known subject under an unknown registry.
  for (const auto& c : cases) {
    auto r = schemaDetailText(s, c.row);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), c.err);
  }
}

TEST(SchemaTest, PrettyJSONKeepsWhatTheRegistrySent) {
  struct Case {
    std::string in, want;
  } cases[] = {
      // Members in key order, two-space indent; a large integer keeps every digit.
      {R"({"type":"record","name":"A","fields":[{"name":"n","type":"long","default":12345678901234567891}]})",
       "{\n  \"fields\": [\n    {\n      \"default\": 12345678901234567891,\n      \"name\": \"n\",\n"
       "      \"type\": \"long\"\n    }\n  ],\n  \"name\": \"A\",\n  \"type\": \"record\"\n}"},
      // "<", ">" and "&" as themselves; U+2028 escaped; a repeated key keeps its last value.
      {" {\"doc\":\"a <b> & c\u2028\",\"doc\":\"last <\"} \n", "{\n  \"doc\": \"last <\"\n}"},
      {R"("string")", R"("string")"},
      // Not one JSON value: unchanged.
      {"syntax = \"proto3\";\nmessage A {}\n", "syntax = \"proto3\";\nmessage A {}\n"},
      {R"({"a":1} {"b":2})", R"({"a":1} {"b":2})"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(prettyJSON(c.in), c.want) << c.in;
  EXPECT_EQ(prettyJSON("{\"d\":\"x\u2028\"}"), "{\n  \"d\": \"x\\u2028\"\n}");
}

// The schema request against the fake deployment's live channel.
class SchemaRequestTest : public live::testing::LiveFeedSuite {
 protected:
  void SetUp() override {
    live::testing::LiveFeedSuite::SetUp();
    // If the base setup skipped or failed, the wait below must not run.
    if (IsSkipped() || HasFatalFailure()) return;
    // Waiting for both registries ensures the snapshot has arrived before any request is sent.
    ASSERT_TRUE(live::testing::eventually([&] { return schemaRegistries(*s_).size() == 2; }));
  }
  // The payloads of query/subject-version the fake received.
  std::vector<Value> sent() { return fake_->sentPayloads("query/subject-version"); }
};

TEST_F(SchemaRequestTest, AnswersAsTheRegistrySentThem) {
  // Sends a query/subject-version request for registry sr-main, subject orders-value, version 3,
  // and returns the formatted body.
  auto body = subjectVersion(*s_, "sr-main", "orders-value", 3);
  ASSERT_TRUE(body) << body.error().Text();
  EXPECT_NE(body->find("\"default\": 12345678901234567891"), std::string::npos) << *body;
  EXPECT_NE(body->find("\"doc\": \"An order <placed> by a customer & its lines\""), std::string::npos) << *body;
  // "doc" precedes "fields" because members come out in key order.
  EXPECT_LT(body->find("\"doc\""), body->find("\"fields\""));

  auto p = sent();
  // One call sends exactly one request.
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(live::kw(p[0], "subject"), S("orders-value"));
  EXPECT_EQ(live::kw(p[0], "version"), I(3));
  // The request context names the deployment type, tenant and cluster, the registry both as
  // resource and as registry, and the subject.
  const Value& ctx = live::kw(p[0], "request/ctx");
  EXPECT_EQ(live::strOf(live::kw(ctx, "type")), "zarvo");
  EXPECT_EQ(live::strOf(live::kw(ctx, "tenant-id")), "acme");
  EXPECT_EQ(live::strOf(live::kw(ctx, "cluster-id")), "c1");
  EXPECT_EQ(live::strOf(live::kw(ctx, "resource-id")), "sr-main");
  EXPECT_EQ(live::strOf(live::kw(ctx, "schema-registry-id")), "sr-main");
  EXPECT_EQ(live::strOf(live::kw(ctx, "subject-id")), "orders-value");
  // Every request carries a non-empty request id.
  EXPECT_FALSE(live::strOf(live::kw(p[0], "request-id")).empty());

  // Protobuf text under :definition comes back as it was sent.
  auto proto = subjectVersion(*s_, "sr-glue", "customers-value", 7);
  ASSERT_TRUE(proto);
  EXPECT_EQ(*proto, "syntax = \"proto3\";\npackage com.example;\n\nmessage Customer {\n  string id = 1;\n  string email = 2;\n}\n");
  // A schema map without text: one line per key.
  auto keysOnly = subjectVersion(*s_, "sr-main", "money", 1);
  ASSERT_TRUE(keysOnly);
  // For a schema map without text, the keys come out sorted, each indented two spaces and ending
  // with a newline.
  EXPECT_EQ(*keysOnly, "  fingerprint: 9f2c41d0\n  references: []\n  schema-id: 17\n");
  // No schema in the answer.
  auto none = subjectVersion(*s_, "sr-glue", "inventory-value", 1);
  ASSERT_TRUE(none);
  // A missing schema gives an empty body, not an error; the detail then shows a note in its place.
  EXPECT_EQ(*none, "");
  auto d = schemaDetailText(*s_, {"sub|sr-glue|inventory-value"});
  ASSERT_TRUE(d);
  EXPECT_EQ(textLines(*d).back(), "  (the server returned no schema body)");
}

TEST_F(SchemaRequestTest, AnUnansweredRequestGivesUpAtItsLimit) {
  const auto start = std::chrono::steady_clock::now();
  // A 300 ms limit on a request the fake never answers.
  auto d = schemaDetailText(*s_, {"sub|sr-glue|inventory-key"}, std::chrono::milliseconds(300));
  // A timeout is not an error of schemaDetailText: the detail still comes back, with the error
  // text as the schema body.
  ASSERT_TRUE(d) << d.error().Text();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(textLines(*d).back(), "  context deadline exceeded");
  // The summary line comes from the snapshot, so it is complete even though the request failed.
  EXPECT_EQ(textLines(*d)[1], "AVRO v1 · Glue registry · topic inventory · BACKWARD · ok");
}

}  // namespace
}  // namespace views
