/*
 * Runs table tests of parseFrontmatter and firstSentence. It also checks Skills, listBody and
 * FileTree's ReadDir, ReadFile and Sub on in-memory trees built by tree(), comparing names, order,
 * fallbacks and error text.
 */
#include "cmd/skills/skills.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace skillscmd {
namespace {

TEST(ParseFrontmatter, Cases) {
  struct Case {
    const char* name;
    const char* text;
    Frontmatter want;
  };
  // A version nested under metadata still counts, because indentation is trimmed before the key is
  // compared. Values keep their quotes, and continuation lines are dropped.
  const Case cases[] = {
      {"plain", "---\nname: a\ndescription: does a\n---\nbody\n", {"a", "does a", ""}},
      {"nested version under metadata", "---\nname: a\nmetadata:\n  version: 2.0.0\n  transport: qv\n---\n",
       {"a", "", "2.0.0"}},
      {"no opening line", "name: a\n---\n", {"", "", ""}},
      {"opening line with blanks and CR", "  ---  \r\nname: a\r\n---\r\n", {"a", "", ""}},
      {"later key wins", "---\nname: a\nname: b\n---\n", {"b", "", ""}},
      {"stops at closing line", "---\nname: a\n---\nversion: 9\n", {"a", "", ""}},
      {"no closing line reads to the end", "---\nname: a\nversion: 1", {"a", "", "1"}},
      {"quotes stay, colon in value kept", "---\ndescription: \"x: y\"\n---\n", {"", "\"x: y\"", ""}},
      {"continuation lines not joined", "---\ndescription: one\n  two\n---\n", {"", "one", ""}},
      {"empty text", "", {"", "", ""}},
  };
  for (const auto& c : cases) {
    Frontmatter got = parseFrontmatter(c.text);
    EXPECT_EQ(got.Name, c.want.Name) << c.name;
    EXPECT_EQ(got.Description, c.want.Description) << c.name;
    EXPECT_EQ(got.Version, c.want.Version) << c.name;
  }
}

TEST(FirstSentence, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"Does a. Then b.", "Does a."},
      {". Starts with a stop", ". Starts with a stop"},
      {"Rates topics - with details. Use when asked.", "Rates topics"},
      {"Rates topics. Details - more", "Rates topics."},
      {" - leading dash kept", " - leading dash kept"},
      {"No cut at all", "No cut at all"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(firstSentence(in), want) << in;
}

// Every file gets mode 0644. Folders exist only through the path prefixes of their files.
FileTree tree(std::initializer_list<std::pair<const char*, const char*>> files) {
  std::map<std::string, FileTree::File> m;
  for (const auto& [p, d] : files) m[p] = FileTree::File{d, 0644};
  return FileTree(std::move(m));
}

TEST(Skills, FindsFoldersWithSkillFileSortedByName) {
  // Each skip rule is covered. README.md is not a folder, _shared and .git have skipped prefixes,
  // and no-skill has no SKILL.md. a-dir has no front matter, so its name is the folder name.
  auto fs = tree({
      {"README.md", "not a skill"},
      {"b-dir/SKILL.md", "---\nname: alpha\ndescription: x\nmetadata:\n  version: 2.0.0\n---\n"},
      {"a-dir/SKILL.md", "no front matter"},
      {"a-dir/scripts/collect.sh", "#!/bin/sh\n"},
      {"_shared/SKILL.md", "---\nname: hidden\n---\n"},
      {".git/SKILL.md", "---\nname: dot\n---\n"},
      {"no-skill/notes.md", "x"},
  });
  auto got = Skills(fs);
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->size(), 2u);
  // "a-dir" sorts before "alpha" because '-' (0x2D) comes before 'l'.
  EXPECT_EQ((*got)[0].Name, "a-dir");  // folder name when the front matter has none
  EXPECT_EQ((*got)[0].Version, "");
  EXPECT_EQ((*got)[1].Name, "alpha");
  EXPECT_EQ((*got)[1].Dir, "b-dir");
  EXPECT_EQ((*got)[1].Version, "2.0.0");
}

TEST(Skills, UnreadableRootIsAnError) {
  // Sub on a folder that does not exist fails with an "open" error that names the missing path.
  auto sub = tree({{"a/SKILL.md", ""}}).Sub("missing");
  ASSERT_FALSE(sub);
  EXPECT_EQ(sub.error().Text(), "open missing: file does not exist");
}

TEST(ListBody, RowsWithFirstSentenceAndVersionLeftOutWhenEmpty) {
  // "Does a - details. Use when x." is cut to "Does a - details." and then to "Does a". Skill b
  // has an empty version, so b has no version key.
  std::vector<Skill> s = {{"a", "Does a - details. Use when x.", "2.0.0", "a"}, {"b", "", "", "b"}};
  auto body = nlohmann::json::parse(listBody(s));
  // Both sides are parsed before comparing, so key order does not matter.
  EXPECT_EQ(body, nlohmann::json::parse(R"({"skills":[
      {"name":"a","version":"2.0.0","description":"Does a"},
      {"name":"b","description":""}]})"));
}

TEST(FileTree, ReadDirListsNamesInOrderAcrossSeparators) {
  // The map keys sort as "a-b", "a.c/y", "a/x", because '-' < '.' < '/'. ReadDir still orders the
  // entries by name: "a", "a-b", "a.c".
  auto fs = tree({{"a/x", ""}, {"a-b", ""}, {"a.c/y", ""}, {"a/z/w", ""}});
  auto root = fs.ReadDir(".");
  ASSERT_TRUE(root);
  std::vector<std::string> names;
  for (const auto& e : *root) names.push_back(e.Name + (e.Dir ? "/" : ""));
  EXPECT_THAT(names, testing::ElementsAre("a/", "a-b", "a.c/"));
  auto a = fs.ReadDir("a");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), 2u);
  // Inside "a", x is a file and z is a folder, implied by "a/z/w".
  EXPECT_FALSE((*a)[0].Dir);
  EXPECT_TRUE((*a)[1].Dir);
  // ReadDir fails on a file, and ReadFile fails on a folder.
  EXPECT_FALSE(fs.ReadDir("a-b"));
  EXPECT_FALSE(fs.ReadFile("a"));
}

}  // namespace
}  // namespace skillscmd
