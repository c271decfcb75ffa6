/*
 * Tests the registry: the views listed for each flag combination and their order, the actions on
 * Topics and Groups, the Overview's numbered Signals hint, rebinding, tenant and cluster reply
 * parsing, and the Snapshots debug data. Each test fills a store by hand with no feed running.
 */
#include "cmd/tui/registry.hpp"

#include <gtest/gtest.h>

#include "internal/views/signals.hpp"
#include "transit/transit.hpp"

namespace tuicmd {
namespace {

using live::Value;

TEST(Registry, ViewListByFlags) {
  auto s = std::make_shared<live::wsStore>();
  auto keys = [](const std::vector<shell::Resource>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.Key);
    return out;
  };
  switcher plain;
  plain.wsStore = s;
  // A switcher left at its defaults has both debug and future false, so this is the plain list.
  auto base = keys(plain.resources());
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(base.front(), "overview");
  for (const auto& k : base) {
    EXPECT_NE(k, "mm2");
    EXPECT_NE(k, "platform");
    EXPECT_NE(k, "snapshots");
  }
  switcher debug = plain;
  debug.debug = true;
  auto withDebug = keys(debug.resources());
  // --debug adds exactly two views, Snapshots and WS Log, after all the others.
  ASSERT_EQ(withDebug.size(), base.size() + 2);
  EXPECT_EQ(withDebug[withDebug.size() - 2], "snapshots");
  EXPECT_EQ(withDebug.back(), "wslog");
  // Every view in the plain list is live.
  for (const auto& r : plain.resources()) EXPECT_TRUE(r.Live) << r.Key;
}

TEST(Registry, ViewsInTheirPlacesWithTheirActions) {
  switcher sw;
  sw.wsStore = std::make_shared<live::wsStore>();
  auto list = sw.resources();
  std::string order;
  for (const auto& r : list) order += r.Key + " ";
  EXPECT_EQ(order, "overview signals inspect topics groups streams schema brokers connect flink ");
  ASSERT_GE(list.size(), 5u);
  std::string keys;
  // Index 3 is Topics in the order checked above; its bindings come out in the order n, +, ctrl+d,
  // e.
  for (const auto& a : list[3].Actions) keys += a.binding().helpKey + " ";
  EXPECT_EQ(keys, "n + ctrl+d e ");
  keys.clear();
  // Index 4 is Groups, with a single "+" binding.
  for (const auto& a : list[4].Actions) keys += a.binding().helpKey + " ";
  EXPECT_EQ(keys, "+ ");
  EXPECT_EQ(focusOptions(sw.wsStore).size(), 2u);

  sw.future = true;
  order.clear();
  for (const auto& r : sw.resources()) order += r.Key + " ";
  EXPECT_EQ(order, "overview signals inspect topics groups streams schema brokers connect mm2 flink platform ");
}

TEST(Registry, TheOverviewHintNamesTheSignalsViewsNumber) {
  auto s = std::make_shared<live::wsStore>();
  // A signals snapshot under the store's current cluster, c1, so the Overview has data from which
  // to print its hint.
  Value key = Value::Vector({Value::Keyword("cluster"), Value::String("c1"), Value::Keyword("kafka/signals")});
  s->cluster = "c1";
  s->entries[live::snapKey(key)] = live::wsEntry{
      .key = key, .domain = "kafka/signals", .data = *transit::Decode(R"(["^ ","~:health-score",["^ "]])")};
  auto hint = [](const std::vector<shell::Resource>& list) {
    std::string body = *list.front().Body(200);
    auto at = body.find(" Signals for the full list");
    // The hint is the character just before " Signals for the full list"; "none" when the phrase
    // is missing or starts the body.
    return at == std::string::npos || at == 0 ? std::string("none") : body.substr(at - 1, 1);
  };
  switcher sw;
  sw.wsStore = s;
  // Signals is second in the default list, so the hint names 2.
  EXPECT_EQ(hint(sw.resources()), "2");
  // Numbered from the list as it is: another list, another number.
  std::vector<shell::Resource> list = sw.resources();
  // Removing Signals at index 1 and inserting it at index 2 gives overview, inspect, signals…, so
  // renumbering must name 3.
  list.erase(list.begin() + 1);
  list.insert(list.begin() + 2, views::signalsResource(s));
  numberSignalsHint(list, s);
  EXPECT_EQ(hint(list), "3");
}

TEST(Registry, BindMovesTheStoreToTheClusterAndListsTheViewsAgain) {
  auto s = std::make_shared<live::wsStore>();
  s->cluster = "c1";
  Value key = Value::Vector({Value::Keyword("cluster"), Value::String("c1"), Value::Keyword("kafka/cluster")});
  s->entries["cluster|c1|kafka/cluster"] = live::wsEntry{.key = key, .domain = "kafka/cluster", .data = Value::Map({})};
  s->order = {"cluster|c1|kafka/cluster"};
  s->updates = 1;
  switcher sw;
  sw.wsStore = s;
  sw.debug = true;
  auto views = sw.Bind("globex", "c2");
  // Bind returns the same list that resources gives for the same flags.
  EXPECT_EQ(views.size(), sw.resources().size());
  EXPECT_EQ(s->cluster, "c2");
  EXPECT_TRUE(s->domainNames().empty()) << "the old cluster's snapshots are gone";
  EXPECT_FALSE(s->hydrated());
}

TEST(Registry, TenantsAndClustersFromTheirReplies) {
  struct Case {
    std::string body;
    std::vector<std::string> want;
    std::string err;
  } tenants[] = {
      {R"({"name":"alice","tenants":["acme","globex"]})", {"acme", "globex"}, ""},
      {R"({"name":"alice"})", {}, ""},
      {R"({"tenants":[1]})", {}, "parse user profile: tenants: expected a list of strings"},
      {R"(<html>)", {}, "parse user profile: invalid character '<' looking for beginning of value"},
  };
  // Each case expects either the listed tenants or exactly the given error text.
  for (const auto& c : tenants) {
    auto got = parseTenants(c.body);
    if (c.err.empty()) {
      ASSERT_TRUE(got) << c.body << ": " << got.error().Text();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got) << c.body;
      EXPECT_EQ(got.error().Text(), c.err);
    }
  }
  // Three label shapes: a label, an empty label and no label; the last two fall back to the id.
  auto clusters = parseClusters(R"({"clusters":[{"id":"c1","label":"Main"},{"id":"c2","label":""},{"id":"c3"}]})");
  ASSERT_TRUE(clusters);
  std::vector<std::pair<std::string, std::string>> want = {{"Main (c1)", "c1"}, {"c2 (c2)", "c2"}, {"c3 (c3)", "c3"}};
  ASSERT_EQ(clusters->size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((*clusters)[i].Label, want[i].first);
    EXPECT_EQ((*clusters)[i].Value, want[i].second);
  }
  // clusters given as an object rather than a list is rejected.
  EXPECT_FALSE(parseClusters(R"({"clusters":{}})"));
  EXPECT_EQ(parseClusters("").error().Text(), "parse clusters: unexpected end of JSON input");
}

TEST(Registry, SnapshotsAndTheirDetail) {
  live::wsStore s;
  // An empty store still yields the envelope with an empty array.
  EXPECT_EQ(snapshotsJSON(s), R"({"snapshots":[]})");
  auto file = [&](Value key, std::string domain, std::string dataJSON) {
    std::string k = live::snapKey(key);
    s.entries[k] = live::wsEntry{.key = key, .domain = domain, .captured = 0, .updates = 3,
                                 .data = *transit::Decode(dataJSON)};
    s.order.push_back(k);
  };
  file(Value::Vector({Value::Keyword("cluster"), Value::String("c1"), Value::Keyword("kafka/cluster")}),
       "kafka/cluster", R"(["^ ","~:n",1])");
  // A key with a single element gives an empty scope.
  file(Value::Vector({Value::Keyword("solo")}), "?", R"(["^ "])");
  // captured 0 shows age "-", and updates is printed as the string "3".
  EXPECT_EQ(snapshotsJSON(s),
            R"({"snapshots":[)"
            R"({"age":"-","data":"{:n 1}","domain":"kafka/cluster","scope":"c1","updates":"3"},)"
            R"({"age":"-","data":"{}","domain":"?","scope":"","updates":"3"}]})");

  auto none = detailFor(s, "kafka/topic-summary");
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].Label, "domain");
  EXPECT_EQ(none[0].Value, "kafka/topic-summary (no data)");
  auto d = detailFor(s, "kafka/cluster");
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].Value, "kafka/cluster");
  EXPECT_EQ(d[1].Value, "3");
  // The detail reuses the age text with " ago" appended, so "-" becomes "- ago".
  EXPECT_EQ(d[2].Value, "- ago");
  EXPECT_EQ(d[3].Label, "Data");
}

}  // namespace
}  // namespace tuicmd
