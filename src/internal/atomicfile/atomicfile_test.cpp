/*
 * Tests atomicfile::Write against real files in a fresh folder. TempDir makes the folder with
 * mkdtemp and its destructor removes it. entries() counts what is left in the folder, so a stray
 * temporary file would show up as an extra entry.
 */
#include "internal/atomicfile/atomicfile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct TempDir {
  std::string dir;
  TempDir() {
    char tmpl[] = "/tmp/qv-atomic-XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(dir); }
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})); }
};

std::string slurp(const std::string& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AtomicWrite, ReplacesWithModeAndLeavesNothingElse) {
  TempDir d;
  std::string p = d.dir + "/tokens.yaml";
  std::ofstream(p) << "old";
  ::chmod(p.c_str(), 0666);
  ASSERT_TRUE(atomicfile::Write(p, "new content", 0600));
  EXPECT_EQ(slurp(p), "new content");
  struct stat st {};
  ::stat(p.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A single entry means only the target remains and no temporary file is left behind.
  EXPECT_EQ(d.entries(), 1u);
}

TEST(AtomicWrite, FailedRenameKeepsTargetAndRemovesTemp) {
  TempDir d;
  // A non-empty directory in the way: the rename fails, even for root.
  std::string p = d.dir + "/config.yaml";
  fs::create_directories(p + "/inner");
  auto st = atomicfile::Write(p, "x", 0600);
  ASSERT_FALSE(st);
  // The message names the step, the operation and the temporary path with its hidden dot prefix.
  EXPECT_TRUE(st.error().Text().starts_with("rename into place: rename " + d.dir + "/.config.yaml.")) << st.error().Text();
  EXPECT_TRUE(fs::is_directory(p + "/inner"));
  EXPECT_EQ(d.entries(), 1u);
}

TEST(AtomicWrite, MissingDirectoryIsACreateError) {
  TempDir d;
  // The folder does not exist, so the exclusive open fails with ENOENT and no other name is tried.
  auto st = atomicfile::Write(d.dir + "/no/such/file", "x", 0600);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with("create temp file: open ")) << st.error().Text();
  EXPECT_TRUE(st.error().Text().ends_with(": no such file or directory")) << st.error().Text();
}

}  // namespace
