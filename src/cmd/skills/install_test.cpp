/*
 * Tests InstallCmd::Run and InstallCmd::target against a real folder on disk. Each test gets a
 * fresh mkdtemp folder and a fixed umask, and it sends every progress line Run reports into log_
 * through run(). Tests build in-memory bundles with bundle() or twoSkills(), install them once or
 * twice, and then check the exact log text, file modes and contents, and that names() finds only
 * skill folders in the target. The immutable-attribute test skips itself unless it can set that
 * attribute. TargetResolution changes HOME and the working directory and puts both back at the
 * end.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmd/skills/skills.hpp"

namespace skillscmd {
namespace {

namespace fs = std::filesystem;

// Keys are paths relative to the bundle root, and every file gets mode 0644. So the 0755 that
// tests expect for a script, and the 0750 folder modes, come from Run and not from the bundle.
Bundle bundle(std::initializer_list<std::pair<const char*, const char*>> files) {
  std::map<std::string, FileTree::File> m;
  for (const auto& [p, d] : files) m[p] = FileTree::File{d, 0644};
  return Bundle{FileTree(std::move(m))};
}

// README.md sits at the root and is not a skill, so it must never reach the target. beta is listed
// before alpha so that the log checks the sorted order. alpha has nested scripts, references and
// evals folders so that nested copies and per-file modes are covered.
Bundle twoSkills() {
  return bundle({
      {"README.md", "readme"},
      {"beta/SKILL.md", "---\nname: beta\n---\n"},
      {"beta/scripts/plan.sh", "#!/bin/sh\necho new\n"},
      {"alpha/SKILL.md", "---\nname: alpha\n---\n"},
      {"alpha/scripts/collect.sh", "#!/bin/sh\n"},
      {"alpha/references/document.md", "doc"},
      {"alpha/evals/evals.json", "{}"},
  });
}

// lstat reports a symlink's own mode, not its target's. The mask keeps the permission bits plus
// the setuid, setgid and sticky bits. A failed lstat is recorded through EXPECT and not ASSERT, so
// the test continues, and the zeroed stat makes this return 0.
unsigned modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Reads the whole file as bytes. A missing file makes the stream fail, so the result is an empty
// string and not an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class InstallTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the XXXXXX in tmpl in place, so tmpl then holds the new folder's path.
    char tmpl[] = "/tmp/qv-skills-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // A fixed umask of 022 keeps the expected modes independent of the umask of whoever runs the
    // tests. The previous mask is kept for TearDown.
    oldMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldMask_);
    fs::remove_all(root_);
  }
  // Clears log_ first, so each call's checks see only that run's lines. Each line already ends in
  // its own newline, which is why the expected strings contain "\n".
  rt::Status run(const InstallCmd& cmd, const Bundle& b) {
    log_.clear();
    return cmd.Run(b, [this](const std::string& line) { log_ += line; });
  }
  // Names in a folder, to spot leftovers of a swap.
  std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    // directory_iterator returns entries in no set order, so the names are sorted before they are
    // compared.
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path root_;
  mode_t oldMask_ = 022;
  std::string log_;
};

TEST_F(InstallTest, CopiesEverySkillWithFolderAndFileModes) {
  // Neither "deep" nor "skills" exists yet, so Run must create both parents. Both get 0750, as the
  // checks below show.
  fs::path target = root_ / "deep" / "skills";
  ASSERT_TRUE(run(InstallCmd{.Dir = target.string()}, twoSkills()));
  // Names are padded to 24 columns. Because the lines follow name order, alpha comes before beta
  // even though the bundle lists beta first.
  EXPECT_EQ(log_, fmt::format("installed {:<24} {}\ninstalled {:<24} {}\n2 installed, 0 skipped, in {}\n", "alpha",
                              (target / "alpha").string(), "beta", (target / "beta").string(), target.string()));
  EXPECT_EQ(modeOf(root_ / "deep"), 0750u);
  EXPECT_EQ(modeOf(target), 0750u);
  EXPECT_EQ(modeOf(target / "alpha"), 0750u);
  EXPECT_EQ(modeOf(target / "alpha/scripts"), 0750u);
  EXPECT_EQ(modeOf(target / "alpha/scripts/collect.sh"), 0755u);
  EXPECT_EQ(modeOf(target / "alpha/references/document.md"), 0644u);
  EXPECT_EQ(modeOf(target / "alpha/evals/evals.json"), 0644u);
  EXPECT_EQ(slurp(target / "beta/scripts/plan.sh"), "#!/bin/sh\necho new\n");
  EXPECT_THAT(names(target), testing::ElementsAre("alpha", "beta"));  // no README, no staging folders
}

TEST_F(InstallTest, ExistingSkillIsSkippedWithoutForce) {
  fs::path target = root_ / "skills";
  // A beta folder that already holds a user file stands in the way of the beta skill.
  fs::create_directories(target / "beta");
  std::ofstream(target / "beta" / "mine.txt") << "user file";
  // A skip is not a failure: the run still succeeds and alpha is installed.
  ASSERT_TRUE(run(InstallCmd{.Dir = target.string()}, twoSkills()));
  EXPECT_THAT(log_, testing::HasSubstr(fmt::format("skipped   {:<24} already installed (--force to replace)\n", "beta")));
  EXPECT_THAT(log_, testing::EndsWith(fmt::format("1 installed, 1 skipped, in {}\n", target.string())));
  // Without Force, the existing folder is left exactly as it was, and no SKILL.md is added to it.
  EXPECT_EQ(slurp(target / "beta" / "mine.txt"), "user file");
  EXPECT_FALSE(fs::exists(target / "beta" / "SKILL.md"));
}

TEST_F(InstallTest, ForceReplacesTheWholeFolder) {
  fs::path target = root_ / "skills";
  ASSERT_TRUE(run(InstallCmd{.Dir = target.string()}, twoSkills()));
  // These two changes show that Force replaces the whole folder rather than merging into it. The
  // extra user file must vanish, and the deleted SKILL.md must come back.
  std::ofstream(target / "beta" / "mine.txt") << "user file";
  fs::remove(target / "alpha" / "SKILL.md");
  ASSERT_TRUE(run(InstallCmd{.Dir = target.string(), .Force = true}, twoSkills()));
  EXPECT_THAT(log_, testing::EndsWith(fmt::format("2 installed, 0 skipped, in {}\n", target.string())));
  EXPECT_FALSE(fs::exists(target / "beta" / "mine.txt"));
  EXPECT_TRUE(fs::exists(target / "alpha" / "SKILL.md"));
  // No staging or backup folders are left next to the skills after the swap.
  EXPECT_THAT(names(target), testing::ElementsAre("alpha", "beta"));
}

TEST_F(InstallTest, ForceReplacesAFileOrSymlinkWithoutFollowingIt) {
  fs::path target = root_ / "skills";
  fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "keep";
  fs::create_directories(target);
  // alpha is a symlink to a folder outside the target, and beta is a plain file.
  fs::create_directory_symlink(outside, target / "alpha");
  std::ofstream(target / "beta") << "a file";
  ASSERT_TRUE(run(InstallCmd{.Dir = target.string(), .Force = true}, twoSkills()));
  // symlink_status inspects the link itself, so this passes only if alpha is now a real folder and
  // not the link.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(target / "alpha")));
  EXPECT_TRUE(fs::is_directory(target / "beta"));
  // The outside file is still there, so the replace removed the link without deleting anything it
  // pointed to.
  EXPECT_EQ(slurp(outside / "keep.txt"), "keep");
}

TEST_F(InstallTest, FailedCopyWithForceKeepsTheInstalledSkill) {
  fs::path target = root_ / "skills";
  // This first install gives alpha its original SKILL.md and scripts/collect.sh, which the broken
  // bundle does not have.
  ASSERT_TRUE(run(InstallCmd{.Dir = target.string()}, twoSkills()));
  // A file name longer than any file system allows makes the copy fail
  // after SKILL.md has been written.
  std::string longName = "alpha/" + std::string(300, 'x') + ".md";
  auto broken = bundle({{"alpha/SKILL.md", "---\nname: alpha\n---\nnew\n"},
                        {longName.c_str(), "x"},
                        {"beta/SKILL.md", "---\nname: beta\n---\nnew\n"}});
  auto st = run(InstallCmd{.Dir = target.string(), .Force = true}, broken);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "1 skill was not installed");
  // alpha is handled before beta, so its failure line comes first. "failed" is padded to the width
  // of "installed ", and the error text mentions the open that failed.
  EXPECT_THAT(log_, testing::StartsWith(fmt::format("failed    {:<24} open ", "alpha")));
  EXPECT_THAT(log_, testing::EndsWith(fmt::format("installed {:<24} {}\n1 installed, 0 skipped, in {}\n", "beta",
                                                  (target / "beta").string(), target.string())));
  // alpha still has its first-install content, including collect.sh, which is missing from the
  // broken bundle. This shows the old copy was kept and not partly overwritten.
  EXPECT_EQ(slurp(target / "alpha" / "SKILL.md"), "---\nname: alpha\n---\n");
  EXPECT_TRUE(fs::exists(target / "alpha" / "scripts" / "collect.sh"));
  EXPECT_EQ(slurp(target / "beta" / "SKILL.md"), "---\nname: beta\n---\nnew\n");
  EXPECT_THAT(names(target), testing::ElementsAre("alpha", "beta"));
}

// Sets or clears the immutable attribute; false where that is not allowed
// (not root, or a file system without it).
bool setImmutable(const fs::path& p, bool on) {
  // O_RDONLY also opens folders, which the test needs because one case makes a folder immutable.
  // The flags are read, the immutable bit is set or cleared, and the flags are written back. The
  // descriptor is closed on both the success and the failure path.
  int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// An installed skill that cannot be cleared out is left whole or put back,
// nothing hidden is left beside it, and the other skills are still installed.
TEST_F(InstallTest, ForceOverASkillThatCannotBeRemoved) {
  // says is a format string. The test fills both of its {} with the alpha folder path.
  struct Case {
    const char* name;
    const char* stuck;  // made immutable under the installed skill
    const char* says;   // in the failure line
  } cases[] = {
      // Found before anything is touched.
      {"a folder that cannot be emptied", "alpha/scripts", "replace {}: cannot empty {}/scripts: "},
      // Found only while removing: the swap is undone.
      {"a file that cannot be removed", "alpha/scripts/collect.sh", "replace {}: the installed copy cannot be removed: "},
  };
  // Each case installs into its own folder under root_, named after the case. Both folders
  // therefore still exist for the check after the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path target = root_ / c.name;
    ASSERT_TRUE(run(InstallCmd{.Dir = target.string()}, twoSkills()));
    fs::path stuck = target / c.stuck;
    // GTEST_SKIP returns from the whole test body, so the remaining cases are skipped too. An
    // immutable folder cannot gain or lose entries, and an immutable file cannot be unlinked.
    if (!setImmutable(stuck, true)) GTEST_SKIP() << "the immutable attribute needs root and a file system with it";
    auto updated = bundle({{"alpha/SKILL.md", "new"}, {"alpha/scripts/collect.sh", "new"}, {"beta/SKILL.md", "new"}});
    auto st = run(InstallCmd{.Dir = target.string(), .Force = true}, updated);
    // The flag is cleared before any ASSERT can return early. Otherwise TearDown's remove_all
    // could not delete the stuck entry.
    setImmutable(stuck, false);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Text(), "1 skill was not installed");
    std::string alpha = (target / "alpha").string();
    EXPECT_THAT(log_, testing::StartsWith(fmt::format("failed    {:<24} ", "alpha") +
                                          fmt::format(fmt::runtime(c.says), alpha, alpha)));
    EXPECT_THAT(log_, testing::EndsWith(fmt::format("installed {:<24} {}\n1 installed, 0 skipped, in {}\n", "beta",
                                                    (target / "beta").string(), target.string())));
    // In both cases collect.sh keeps its first-install content. It was either never touched or it
    // was put back.
    EXPECT_EQ(slurp(target / "alpha/scripts/collect.sh"), "#!/bin/sh\n");
    EXPECT_EQ(slurp(target / "beta/SKILL.md"), "new");
    EXPECT_THAT(names(target), testing::ElementsAre("alpha", "beta"));
  }
  // Whole before anything was touched.
  EXPECT_EQ(slurp(root_ / cases[0].name / "alpha/SKILL.md"), "---\nname: alpha\n---\n");
}

TEST_F(InstallTest, EmptyBundleIsAnError) {
  // The bundle holds only README.md and no skill folder. The run fails before it creates the
  // target folder.
  auto st = run(InstallCmd{.Dir = (root_ / "s").string()}, bundle({{"README.md", "x"}}));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "no skills are bundled with this build");
  EXPECT_FALSE(fs::exists(root_ / "s"));
}

TEST_F(InstallTest, TargetResolution) {
  fs::path home = root_ / "home";
  fs::path cwd = root_ / "work";
  fs::create_directories(home);
  fs::create_directories(cwd);
  const char* oldHome = std::getenv("HOME");
  // The value is copied because the pointer from getenv may not stay valid after setenv.
  std::string savedHome = oldHome ? oldHome : "";
  fs::path savedCwd = fs::current_path();
  ::setenv("HOME", home.c_str(), 1);
  fs::current_path(cwd);
  struct Case {
    InstallCmd cmd;
    fs::path want;
  };
  // --dir overrides --agent, and its trailing slash is dropped. "~/" expands to HOME and the path
  // is normalized, so "~/x/../y" gives home/y. "~other" and a bare "~" are not expanded and become
  // relative to the working directory.
  const Case cases[] = {
      {{.Agent = "agents"}, home / ".agents/skills"},
      {{.Agent = "claude"}, home / ".claude/skills"},
      {{.Agent = "project"}, cwd / ".agents/skills"},
      {{.Agent = "claude", .Dir = "rel/dir/"}, cwd / "rel/dir"},
      {{.Dir = "~/x/../y"}, home / "y"},
      {{.Dir = "~other/x"}, cwd / "~other/x"},
      {{.Dir = "~"}, cwd / "~"},
  };
  for (const auto& c : cases) {
    auto got = c.cmd.target();
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(*got, c.want.string()) << c.cmd.Dir;
  }
  ::unsetenv("HOME");
  // With HOME unset, a path starting "~/" cannot be resolved, so target() returns an error.
  auto noHome = InstallCmd{.Dir = "~/x"}.target();
  EXPECT_FALSE(noHome);
  fs::current_path(savedCwd);
  // If HOME was unset before the test, it stays unset.
  if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace skillscmd
