/*
 * Tests for cli::Parser and cli::Node, driven through two small command trees. Tree declares root
 * flags and a `topic create` leaf of each value kind, then checks environment precedence, value
 * conversion, path expansion, usage errors and help text against the Parsed result and the bound
 * fields. GroupTree mounts its commands through Node::Groups, with an optional Parser::Plan before
 * it, and a global counter records which mount functions ran. Each case builds a fresh tree,
 * because a parse writes into the tree's fields and a planned tree declares only part of the
 * commands.
 */
#include "internal/cli/command.hpp"

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace {

using Env = std::map<std::string, std::string>;

// A small tree like qv's: global options on the root, a group with one command.
struct Tree {
  cli::Parser parser{"qv", "test program"};
  // Defaults are set before the flags are bound; `config` starts with "~/" so that PathValues can
  // check that an unused default is expanded too.
  std::string tenant, output = "table", auth = "auto", config = "~/.qv/config.yaml", cluster, topic;
  int limit = 0;
  bool debug = false;
  std::vector<std::string> filter, names;
  std::vector<std::int64_t> replicas;
  std::map<std::string, std::string> set;
  std::optional<double> rate;
  // Points at the `topic create` leaf; none of the tests below read it.
  cli::Node* list = nullptr;

  Tree() {
    auto& r = parser.Root();
    r.Text("--tenant,--tenant-id", &tenant, {.help = "t", .env = {"QV_TENANT", "QV_TENANT_ID"}});
    r.Text("-o,--output", &output, {.help = "o", .env = {"QV_OUTPUT"}});
    r.Text("--auth", &auth, {.help = "a", .env = {"QV_AUTH"}, .choices = {"auto", "basic", "bearer"}});
    r.Path("--config", &config, {.help = "c"});
    r.Bool("--debug", &debug, {.help = "d"});
    r.Int("--limit", &limit, {.help = "l"});
    r.TextList("--filter", &filter, {.help = "f", .sep = '\0'});
    auto& g = r.Command("topic", "Topics");
    list = &g.Command("create", "Create");
    list->Arg("topic", &topic, {.help = "Topic name"});
    list->Text("--cluster,--cluster-id", &cluster, {.help = "Kafka cluster ID"});
    list->TextList("--name", &names, {.help = "n"});
    list->IntList("--target-replica", &replicas, {.help = "r", .required = true});
    list->Map("--set", &set, {.help = "s"});
    list->OptFloat("--rate", &rate, {.help = "r"});
    list->Run([](const cli::Bound&) -> rt::Status { return {}; });
    // Declared hidden with an empty help, so HelpOfTheCommandBeingParsed can check that it is left
    // out of the root help but still runs.
    r.Command("hidden", "", true).Run([](const cli::Bound&) -> rt::Status { return {}; });
  }

  // The map stands in for the process environment: a missing key reads as unset, and a key mapped
  // to "" reads as set but empty.
  cli::Parsed parse(std::vector<std::string> args, const Env& env = {}) {
    return parser.Parse(args, [&env](const std::string& k) -> std::optional<std::string> {
      auto it = env.find(k);
      if (it == env.end()) return std::nullopt;
      return it->second;
    });
  }
};

// The shortest command line that reaches `topic create` without an error: the positional topic and
// the required --target-replica.
const std::vector<std::string> kCreate = {"topic", "create", "t1", "--target-replica", "1"};

// Appends `extra` after kCreate, so the added flags always follow the command words.
std::vector<std::string> with(std::vector<std::string> extra) {
  std::vector<std::string> a = kCreate;
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

TEST(Parser, EnvironmentPrecedence) {
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string tenant;
  };
  // Both names are listed in `.env`, and the first one that is set wins even when empty; a flag
  // given under either name beats both variables.
  const Case cases[] = {
      {{}, {}, ""},
      {{}, {{"QV_TENANT_ID", "second"}}, "second"},
      {{}, {{"QV_TENANT", "first"}, {"QV_TENANT_ID", "second"}}, "first"},
      {{}, {{"QV_TENANT", ""}, {"QV_TENANT_ID", "second"}}, ""},  // set but empty still counts
      {{"--tenant", "flag"}, {{"QV_TENANT", "first"}}, "flag"},
      {{"--tenant-id=alias"}, {{"QV_TENANT", "first"}}, "alias"},
  };
  for (const auto& c : cases) {
    Tree t;
    auto p = t.parse(with(c.args), c.env);
    ASSERT_EQ(p.kind, cli::Parsed::Kind::kRun) << p.error;
    EXPECT_EQ(t.tenant, c.tenant);
  }
}

TEST(Parser, ValuesOfEachKind) {
  Tree t;
  // "0x1_0" is hex with "_" ignored, so it gives 16; --filter has sep '\0', so "a=1,2" stays
  // whole; "y\\,z" keeps the escaped comma, giving "y,z".
  auto p = t.parse(with({"--limit", "0x1_0", "--filter", "a=1,2", "--filter", "b=", "--name", "x,y\\,z", "--name",
                         "w", "--target-replica", "2,0b11", "--set", "a=1;b=x=y", "--set", "a=2;c=3\\;4", "--rate",
                         "12.5", "-o", "json", "--debug"}));
  ASSERT_EQ(p.kind, cli::Parsed::Kind::kRun) << p.error;
  EXPECT_EQ(t.limit, 16);
  EXPECT_EQ(t.filter, (std::vector<std::string>{"a=1,2", "b="}));
  EXPECT_EQ(t.names, (std::vector<std::string>{"x", "y,z", "w"}));
  // "2,0b11" is split into 2 and 3 and appended after the 1 from kCreate, giving {1, 2, 3}.
  EXPECT_EQ(t.replicas, (std::vector<std::int64_t>{1, 2, 3}));  // the first occurrence comes from kCreate
  // Pairs from later occurrences replace earlier ones ("a" becomes "2"), only the first "=" splits
  // a pair ("b" gets "x=y"), and "\\;" keeps a semicolon inside a value ("c" gets "3;4").
  EXPECT_EQ(t.set, (std::map<std::string, std::string>{{"a", "2"}, {"b", "x=y"}, {"c", "3;4"}}));
  EXPECT_EQ(t.rate, 12.5);
  EXPECT_EQ(t.output, "json");
  EXPECT_TRUE(t.debug);
}

TEST(Parser, GlobalOptionsAfterSubcommandWords) {
  Tree t;
  // Root flags are accepted after the group word and after the leaf's own arguments, not only
  // before `topic`.
  auto p = t.parse({"topic", "--tenant", "x", "create", "t1", "--target-replica", "1", "--limit", "3"});
  ASSERT_EQ(p.kind, cli::Parsed::Kind::kRun) << p.error;
  EXPECT_EQ(t.tenant, "x");
  EXPECT_EQ(t.limit, 3);
  EXPECT_EQ(t.topic, "t1");
  EXPECT_EQ(p.node->CommandPath(), "topic create");
}

TEST(Parser, PathValues) {
  ::setenv("HOME", "/home/u", 1);
  Tree t0;
  ASSERT_EQ(t0.parse(kCreate).kind, cli::Parsed::Kind::kRun);
  EXPECT_EQ(t0.config, "/home/u/.qv/config.yaml");  // the default is expanded too
  // The expected result for "" is the expanded default, not "": the test expects an empty --config
  // to leave the default in place.
  const std::pair<const char*, std::string> cases[] = {
      {"~/x.yaml", "/home/u/x.yaml"},
      {"/abs/c.yaml", "/abs/c.yaml"},
      {"-", "-"},
      {"", "/home/u/.qv/config.yaml"},
      {"rel.yaml", (std::filesystem::current_path() / "rel.yaml").string()},
  };
  for (const auto& [in, want] : cases) {
    Tree t;
    auto p = t.parse(with({"--config", in}));
    ASSERT_EQ(p.kind, cli::Parsed::Kind::kRun) << p.error;
    EXPECT_EQ(t.config, want) << in;
  }
}

TEST(Parser, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string error;
    std::string node;
  };
  // `node` is the CommandPath of the deepest command reached before the error, so a failure inside
  // the root flags reports "" while one after `topic create` reports the leaf.
  const Case cases[] = {
      {{}, {}, "expected one of \"topic\"", ""},
      {{"topic"}, {}, "expected one of \"create\"", "topic"},
      {{"conf"}, {}, "unexpected argument conf", ""},
      {with({"--nope"}), {}, "unknown flag --nope", "topic create"},
      {with({"--cluster"}), {}, "--cluster: expected a value", "topic create"},
      {{"-o"}, {}, "--output: expected a value", ""},
      {with({"--limit", "ten"}), {}, "--limit: invalid integer \"ten\"", "topic create"},
      {with({"--limit", "99999999999"}), {}, "--limit: integer \"99999999999\" out of range", "topic create"},
      {with({"--target-replica", "1,x"}), {}, "--target-replica: invalid integer \"x\"", "topic create"},
      {with({}), {{"QV_AUTH", "Basic"}}, "--auth must be one of \"auto\",\"basic\",\"bearer\" but got \"Basic\"", "topic create"},
      {{"topic", "create", "t1"}, {}, "missing flags: --target-replica=INT,...", "topic create"},
      {with({"--set", "novalue"}), {}, "--set: expected key=value, got \"novalue\"", "topic create"},
      {with({"--rate", "0x10"}), {}, "--rate: invalid number \"0x10\"", "topic create"},
  };
  for (const auto& c : cases) {
    Tree t;
    auto p = t.parse(c.args, c.env);
    EXPECT_EQ(p.kind, cli::Parsed::Kind::kUsageError);
    EXPECT_EQ(p.error, c.error);
    ASSERT_NE(p.node, nullptr);
    EXPECT_EQ(p.node->CommandPath(), c.node);
  }
  // A missing positional argument is only checked for naming "topic", not against one exact
  // message.
  Tree t;
  auto missingArg = t.parse({"topic", "create", "--target-replica", "1"});
  EXPECT_EQ(missingArg.kind, cli::Parsed::Kind::kUsageError);
  EXPECT_NE(missingArg.error.find("topic"), std::string::npos) << missingArg.error;
}

TEST(Parser, HelpOfTheCommandBeingParsed) {
  Tree t;
  auto p = t.parse({"topic", "create", "--help"});
  ASSERT_EQ(p.kind, cli::Parsed::Kind::kHelp);
  std::string help = t.parser.Help(*p.node);
  // The usage line shows the required positional and the required flag before "[flags]", then a
  // blank line and the command's description.
  EXPECT_TRUE(help.starts_with("Usage: qv topic create <topic> --target-replica=INT,... [flags]\n\nCreate\n")) << help;
  EXPECT_NE(help.find("--cluster=STRING, --cluster-id"), std::string::npos) << help;
  EXPECT_NE(help.find("($QV_TENANT, $QV_TENANT_ID)"), std::string::npos) << help;

  std::string root = t.parser.Help(t.parser.Root());
  // Subcommands are indented under their group, and the positional's placeholder appears beside
  // the leaf name.
  EXPECT_NE(root.find("Commands:\n  topic             Topics\n    create <topic>  Create\n"), std::string::npos) << root;
  EXPECT_EQ(root.find("hidden"), std::string::npos) << root;
  // Hidden commands still parse and run.
  Tree t2;
  EXPECT_EQ(t2.parse({"hidden"}).kind, cli::Parsed::Kind::kRun);
}

TEST(SplitEscaped, BackslashKeepsOnlyTheSeparator) {
  EXPECT_EQ(cli::SplitEscaped("a\\,b,c\\d,", ','), (std::vector<std::string>{"a,b", "c\\d", ""}));
}

// Groups declared through Node::Groups; each mount is counted so a test sees
// which parts of the tree a parse built.
std::map<std::string, int> gMounted;

void mountLeaf(cli::Node& n) {
  ++gMounted[n.CommandPath()];
  n.Run([](const cli::Bound&) -> rt::Status { return {}; });
}
// A mount receives a node that is already named, so mountLeaf counts it under its full path, such
// as "kafka list".
const cli::Group kInner[] = {{"list", "List", false, mountLeaf}, {"get", "Get", false, mountLeaf}};
void mountOuter(cli::Node& n) {
  ++gMounted[n.CommandPath()];
  n.Groups(kInner);
}
// Both outer groups share mountOuter, and "platform" is hidden, so the same inner commands sit
// under two names.
const cli::Group kOuter[] = {{"kafka", "Kafka", false, mountOuter}, {"platform", "Platform", true, mountOuter}};

struct GroupTree {
  cli::Parser parser{"qv", "test program"};
  std::string output, context;
  bool debug = false;

  // A null `plan` builds the whole tree. Otherwise Plan is called after the root flags and before
  // Groups, because the header requires the root flags first, so that Plan knows which words are
  // flag values and not command words.
  explicit GroupTree(const std::vector<std::string>* plan) {
    gMounted.clear();
    auto& r = parser.Root();
    r.Text("-o,--output", &output, {.help = "o"});
    r.Text("--context", &context, {.help = "c"});
    r.Bool("--debug", &debug, {.help = "d"});
    if (plan != nullptr) parser.Plan(*plan);
    r.Groups(kOuter);
  }
  cli::Parsed parse(const std::vector<std::string>& args) {
    return parser.Parse(args, [](const std::string&) { return std::optional<std::string>(); });
  }
};

TEST(Groups, PlannedParseBuildsOnlyTheNamedGroups) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> mounted;  // command paths whose mount ran
    bool rootComplete;                 // whether the root declared all of its groups
  };
  // `mounted` lists paths in the map's sorted order, not in mount order.
  const Case cases[] = {
      {{"kafka", "list"}, {"kafka", "kafka list"}, false},
      {{"--debug", "platform", "get"}, {"platform", "platform get"}, false},
      // A flag value that looks like a command word is skipped.
      {{"--context", "platform", "kafka", "get"}, {"kafka", "kafka get"}, false},
      {{"-o", "kafka", "platform", "list"}, {"platform", "platform list"}, false},
      {{"--context=kafka", "platform", "list"}, {"platform", "platform list"}, false},
      // A group's own help lists all of its commands.
      {{"kafka", "--help"}, {"kafka", "kafka get", "kafka list"}, false},
      // A word that names nothing: the whole level is built.
      {{"kafka", "bogus"}, {"kafka", "kafka get", "kafka list"}, false},
      {{"bogus"}, {"kafka", "kafka get", "kafka list", "platform", "platform get", "platform list"}, true},
      // An error above the named group: the node reached is incomplete.
      // Usage errors stop at the deepest command reached, which is whole.
      {{"--bogus", "kafka", "list"}, {"kafka", "kafka list"}, false},
      {{"kafka", "list", "extra"}, {"kafka", "kafka list"}, false},
      {{"kafka", "--context"}, {"kafka", "kafka get", "kafka list"}, false},
  };
  for (const auto& c : cases) {
    std::string label = fmt::format("{}", fmt::join(c.args, " "));
    GroupTree planned(&c.args);
    auto p = planned.parse(c.args);
    std::vector<std::string> mounted;
    for (const auto& [path, n] : gMounted) {
      // Every mount must run exactly once, even when a parse builds a level in full.
      EXPECT_EQ(n, 1) << label << ": " << path;
      mounted.push_back(path);
    }
    EXPECT_EQ(mounted, c.mounted) << label;
    // Falls back to the root when the parse reports no node, so Complete is still checked against
    // a real node.
    const cli::Node& reached = p.node != nullptr ? *p.node : planned.parser.Root();
    // Whatever node a parse stops at, its help and usage errors must list every subcommand, so it
    // must be complete.
    EXPECT_TRUE(planned.parser.Complete(reached)) << label;
    EXPECT_EQ(planned.parser.Complete(planned.parser.Root()), c.rootComplete) << label;

    // The planned tree parses as the whole tree does.
    GroupTree whole(nullptr);
    auto w = whole.parse(c.args);
    const cli::Node& wholeReached = w.node != nullptr ? *w.node : whole.parser.Root();
    EXPECT_EQ(p.kind, w.kind) << label;
    EXPECT_EQ(p.error, w.error) << label;
    EXPECT_EQ(reached.CommandPath(), wholeReached.CommandPath()) << label;
    EXPECT_EQ(planned.parser.Help(reached), whole.parser.Help(wholeReached)) << label;
  }
}

}  // namespace
