/*
 * GoogleTest cases for the config package cover parsing of each layout and each error message, the
 * exact saved text and its round trip, File's in-memory operations, ContextNameFor, and real
 * writes on disk. The disk tests run in a TempDir that mkdtemp creates under /tmp and the
 * destructor removes. They check permission bits with modeOf, that links are written through to
 * their targets, and that a failed save leaves the old file alone.
 */
#include "internal/config/config.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array rather than a
    // string literal.
    char tmpl[] = "/tmp/qv-config-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(dir_); }
  // path("") names the directory itself, which the Errors test loads to get the directory error.
  std::string path(const std::string& rel) const { return (fs::path(dir_) / rel).string(); }
  void write(const std::string& rel, const std::string& text) const {
    // Parent directories are created so a nested path can be written in one call.
    fs::create_directories(fs::path(path(rel)).parent_path());
    std::ofstream(path(rel)) << text;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(path(rel));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string dir_;
};

mode_t modeOf(const std::string& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  // Only permission bits are kept, dropping the file type. st is zero-initialised, so a failed
  // stat reads as 0.
  return st.st_mode & 0777;
}

TEST(ConfigLoad, Layouts) {
  struct Case {
    const char* name;
    const char* yaml;
    std::string current;
    std::map<std::string, config::Config> contexts;
  };
  // Expected context for the flat case. The port stays in BaseURL; only the derived name drops it.
  config::Config legacy{.BaseURL = "https://zarvo.example.com:8443/", .Username = "u", .Password = "p"};
  const Case cases[] = {
      {"empty file", "", "", {}},
      {"legacy flat layout becomes one current context",
       "base_url: https://zarvo.example.com:8443/\nusername: u\npassword: p\ncurrent_context: other\n",
       "zarvo.example.com",
       {{"zarvo.example.com", legacy}}},
      {"top-level keys ignored when contexts exist",
       "base_url: http://ignored\ncontexts:\n  a:\n    base_url: http://a\n  b:\n    base_url: http://b\n",
       "",
       {{"a", {.BaseURL = "http://a"}}, {"b", {.BaseURL = "http://b"}}}},
      {"legacy tenant_id and cluster_id; unknown keys ignored",
       "contexts:\n  a:\n    tenant_id: t\n    cluster_id: c\n    extra: 1\n",
       "a",
       {{"a", {.TenantID = "t", .ClusterID = "c"}}}},
      {"tenant wins over tenant_id", "contexts:\n  a:\n    tenant: t1\n    tenant_id: t0\n", "a",
       {{"a", {.TenantID = "t1"}}}},
      {"current context naming nothing, two contexts",
       "current_context: gone\ncontexts:\n  a: {}\n  b: {}\n", "", {{"a", {}}, {"b", {}}}},
      {"current context naming nothing, one context", "current_context: gone\ncontexts:\n  a: {}\n", "a",
       {{"a", {}}}},
      {"a context with no value is empty", "contexts:\n  a:\n", "a", {{"a", {}}}},
      {"typed values", "contexts:\n  a:\n    insecure: true\n    oidc_callback_port: 49877\n    base_url: 123\n", "a",
       {{"a", {.BaseURL = "123", .Insecure = true, .OIDCCallbackPort = 49877}}}},
  };
  // Each case is named in failure output, and only CurrentContext and Contexts are compared, not
  // Theme.
  for (const auto& c : cases) {
    auto f = config::Parse(c.yaml);
    ASSERT_TRUE(f) << c.name << ": " << f.error().Text();
    EXPECT_EQ(f->CurrentContext, c.current) << c.name;
    EXPECT_EQ(f->Contexts, c.contexts) << c.name;
  }
}

TEST(ConfigLoad, Errors) {
  const std::pair<const char*, const char*> cases[] = {
      {"contexts:\n  a:\n    insecure: maybe\n", "parse config: yaml: line 3: cannot read \"maybe\" as a boolean for insecure"},
      {"contexts:\n  a:\n    oidc_callback_port: lots\n", "parse config: yaml: line 3: cannot read \"lots\" as a number for oidc_callback_port"},
      {"contexts: [a, b]\n", "parse config: yaml: line 1: contexts must be a mapping"},
      {"a: [\n", "parse config: yaml: line 2: end of sequence flow not found"},
      {"contexts:\n  a:\n    base_url: http://h\xa9/\n", "parse config: yaml: line 3: invalid UTF-8"},
  };
  for (const auto& [yaml, want] : cases) {
    auto f = config::Parse(yaml);
    ASSERT_FALSE(f) << yaml;
    EXPECT_EQ(f.error().Text(), want);
  }
  TempDir d;
  // A missing file loads as an empty File.
  EXPECT_TRUE(config::Load(d.path("missing.yaml")));
  // Loading the directory fails with the read-config prefix rather than succeeding as a missing
  // file.
  auto dir = config::Load(d.path(""));
  ASSERT_FALSE(dir);
  EXPECT_TRUE(dir.error().Text().starts_with("read config: ")) << dir.error().Text();
}

TEST(ConfigSave, ExactLayoutAndRoundTrip) {
  config::File f;
  f.CurrentContext = "host10";
  f.Theme = "qv-light";
  // "123", "true" and "#x y: z" must be quoted to read back as strings, while "c 1" needs no
  // quotes; host9's empty ClusterID is omitted.
  f.Contexts["host10"] = {.BaseURL = "http://h:10", .Username = "admin", .Password = "123", .TenantID = "true",
                          .ClusterID = "c 1", .OIDCClientID = "cli", .OIDCCallbackPort = 50000};
  f.Contexts["host9"] = {.BaseURL = "https://h9", .Insecure = true, .ClusterID = ""};
  f.Contexts["a:b"] = {.Password = "#x y: z"};
  // Contexts appear in YAMLKeyLess order: "a:b", then host9 before host10, which byte order would
  // reverse.
  const char* want =
      "current_context: host10\n"
      "theme: qv-light\n"
      "contexts:\n"
      "    a:b:\n"
      "        password: \"#x y: z\"\n"
      "    host9:\n"
      "        base_url: https://h9\n"
      "        insecure: true\n"
      "    host10:\n"
      "        base_url: http://h:10\n"
      "        username: admin\n"
      "        password: \"123\"\n"
      "        tenant: \"true\"\n"
      "        cluster: c 1\n"
      "        oidc_client_id: cli\n"
      "        oidc_callback_port: 50000\n";
  std::string text = config::Encode(f);
  EXPECT_EQ(text, want);
  // Parsing the saved text must give back equal fields.
  auto back = config::Parse(text);
  ASSERT_TRUE(back) << back.error().Text();
  EXPECT_EQ(back->CurrentContext, f.CurrentContext);
  EXPECT_EQ(back->Theme, f.Theme);
  EXPECT_EQ(back->Contexts, f.Contexts);
  EXPECT_EQ(config::Encode(config::File{}), "{}\n");
}

TEST(ConfigFile, Operations) {
  // Each block starts from a fresh file with three contexts, a current.
  auto three = [] {
    config::File f;
    f.Contexts = {{"a", {}}, {"b", {}}, {"c", {}}};
    f.CurrentContext = "a";
    return f;
  };
  {
    auto f = three();
    // Deleting the current context while two remain leaves none current.
    ASSERT_TRUE(f.Delete("a"));
    EXPECT_EQ(f.CurrentContext, "");
    ASSERT_TRUE(f.Delete("b"));
    EXPECT_EQ(f.CurrentContext, "");  // deleting a context that is not current changes nothing
    f.CurrentContext = "c";
    f.Contexts["d"] = {};
    // c is current and d is the only other context left, so d takes over.
    ASSERT_TRUE(f.Delete("c"));
    EXPECT_EQ(f.CurrentContext, "d");  // the one left becomes current
  }
  {
    auto f = three();
    // Renaming to the same name hits the existence check.
    auto same = f.Rename("a", "a");
    ASSERT_FALSE(same);
    EXPECT_EQ(same.error().Text(), "context \"a\" already exists");
    ASSERT_TRUE(f.Rename("a", "z"));
    EXPECT_EQ(f.CurrentContext, "z");
    // Names come back in byte order after the rename.
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"b", "c", "z"}));
    auto missing = f.Use("nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().Text(), "no context \"nope\": configured contexts are b, c, z");
  }
  {
    // An empty File resolves "" to a theme-only Config, but a named lookup fails with the
    // configure hint.
    config::File empty;
    auto r = empty.Resolve("x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), "no context \"x\": none are configured — run `qv config configure`");
    empty.Theme = "qv-dark";
    auto none = empty.Resolve("");
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, config::Config{.Theme = "qv-dark"});
  }
  {
    config::File f;
    // Set moves the theme to the file; the stored context has none, and Resolve adds it back.
    f.Set("a", {.BaseURL = "u", .Theme = "mocha"});
    EXPECT_EQ(f.Theme, "mocha");
    EXPECT_EQ(f.Contexts["a"].Theme, "");
    EXPECT_EQ(f.Resolve("a")->Theme, "mocha");
  }
}

TEST(ConfigFile, ContextNameFor) {
  // Covers blank input, a bare host:port, bracketed IPv6 with and without a scheme, a "//" inside
  // a path, userinfo and surrounding spaces.
  const std::pair<const char*, const char*> cases[] = {
      {"", "default"},
      {"   ", "default"},
      {"https://zarvo.example.com:8443/api", "zarvo.example.com"},
      {"zarvo.internal:8080/x", "zarvo.internal"},
      {"http://[::1]:8080", "::1"},
      {"[fe80::1]:80", "fe80::1"},
      {"relative/path//x", "default"},
      {"https://user:pw@host.example/", "host.example"},
      {"  http://h  ", "h"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(config::ContextNameFor(in), want) << in;
}

TEST(ConfigWrite, WriteContextAndModes) {
  TempDir d;
  std::string path = d.path("nested/.qv/config.yaml");
  // With no name and no file, the name comes from the URL host and becomes current. Both created
  // directories get 0700 and the file gets 0600.
  ASSERT_TRUE(config::WriteContext(path, "", {.BaseURL = "http://zarvo.local:9000", .Theme = "qv-light"}));
  EXPECT_EQ(modeOf(d.path("nested")), 0700u);
  EXPECT_EQ(modeOf(d.path("nested/.qv")), 0700u);
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(d.read("nested/.qv/config.yaml"),
            "current_context: zarvo.local\ntheme: qv-light\ncontexts:\n    zarvo.local:\n        base_url: "
            "http://zarvo.local:9000\n");

  // A second context does not become current; an empty theme removes the key.
  ASSERT_TRUE(config::WriteContext(path, "b", {.BaseURL = "http://b"}));
  auto f = config::Load(path);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->CurrentContext, "zarvo.local");
  EXPECT_EQ(f->Theme, "");
  // WriteAndUse overwrites b and makes it current, although another context already was.
  auto used = config::WriteAndUse(path, "b", {.BaseURL = "http://b2"});
  ASSERT_TRUE(used);
  EXPECT_EQ(*used, "b");
  EXPECT_EQ(config::Load(path)->CurrentContext, "b");

  // An existing directory keeps its mode; the file is 0600 whatever it was.
  fs::create_directories(d.path("open"));
  ::chmod(d.path("open").c_str(), 0755);
  d.write("open/config.yaml", "contexts: {}\n");
  ::chmod(d.path("open/config.yaml").c_str(), 0644);
  // Write merges into the existing file and replaces its looser mode.
  ASSERT_TRUE(config::Write(d.path("open/config.yaml"), {.BaseURL = "http://x"}));
  EXPECT_EQ(modeOf(d.path("open")), 0755u);
  EXPECT_EQ(modeOf(d.path("open/config.yaml")), 0600u);
}

TEST(ConfigWrite, SaveThroughALinkWritesItsTarget) {
  TempDir d;
  d.write("dotfiles/qv.yaml", "contexts: {}\n");
  fs::create_directories(d.path("home/.qv"));
  // A relative link to a relative link, the way dotfile managers lay them out.
  fs::create_symlink("../../dotfiles/link.yaml", d.path("home/.qv/config.yaml"));
  fs::create_symlink("qv.yaml", d.path("dotfiles/link.yaml"));
  std::string path = d.path("home/.qv/config.yaml");
  ASSERT_TRUE(config::Write(path, {.BaseURL = "http://x"}));
  // Both links survive; only the final file's content and mode change.
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_TRUE(fs::is_symlink(d.path("dotfiles/link.yaml")));
  EXPECT_EQ(d.read("dotfiles/qv.yaml"), "current_context: x\ncontexts:\n    x:\n        base_url: http://x\n");
  EXPECT_EQ(modeOf(d.path("dotfiles/qv.yaml")), 0600u);
  // No temporary file is left in either folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path("home/.qv")), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path("dotfiles")), fs::directory_iterator()), 2);

  // A link whose target does not exist yet gets that file.
  fs::create_symlink("new.yaml", d.path("dotfiles/dangling.yaml"));
  // Writing through a dangling link creates its target, new.yaml, and keeps the link.
  ASSERT_TRUE(config::Write(d.path("dotfiles/dangling.yaml"), {.BaseURL = "http://y"}));
  EXPECT_TRUE(fs::is_symlink(d.path("dotfiles/dangling.yaml")));
  EXPECT_EQ(config::Load(d.path("dotfiles/new.yaml"))->Contexts.at("y").BaseURL, "http://y");
}

TEST(ConfigWrite, FailedSaveKeepsTheOldFile) {
  // root can write into a directory without write permission, so the failure could not be
  // provoked.
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  TempDir d;
  std::string path = d.path("ro/config.yaml");
  ASSERT_TRUE(config::Write(path, {.BaseURL = "http://old"}));
  std::string before = d.read("ro/config.yaml");
  ::chmod(d.path("ro").c_str(), 0500);
  auto st = config::Write(path, {.BaseURL = "http://new"});
  ::chmod(d.path("ro").c_str(), 0700);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with("write config file: create temp file: ")) << st.error().Text();
  EXPECT_EQ(d.read("ro/config.yaml"), before);
  // The directory still holds only the original file.
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path("ro")), fs::directory_iterator()), 1);
}

}  // namespace
