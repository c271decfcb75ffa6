// A read-only tree of files held in memory, addressed by slash-separated
// relative paths. The agent skills bundle is one: the build embeds the
// skills/ folder into the program as a list of EmbeddedFile records.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rt/error.hpp"

namespace skillscmd {

/// One file as the build step generates it: its path from the top of the
/// embedded tree, its mode and its bytes.
struct EmbeddedFile {
  const char* path;
  unsigned mode;
  const unsigned char* data;
  std::size_t size;
};

class FileTree {
 public:
  struct File {
    std::string Data;
    unsigned Mode = 0644;
  };
  struct Entry {
    std::string Name;
    bool Dir = false;
  };

  /// An empty tree (its root exists and has no entries).
  FileTree();
  /// Files by path ("a/b.md"); folders are implied by the paths.
  explicit FileTree(std::map<std::string, File> files);
  static FileTree FromEmbedded(std::span<const EmbeddedFile> files);

  /// The tree rooted at folder `dir`; an error when there is no such folder.
  rt::Result<FileTree> Sub(std::string_view dir) const;
  /// The entries of folder `dir` ("" or "." is the root), sorted by name.
  rt::Result<std::vector<Entry>> ReadDir(std::string_view dir) const;
  /// The contents of the file at `path`.
  rt::Result<std::string> ReadFile(std::string_view path) const;

 private:
  FileTree(std::shared_ptr<const std::map<std::string, File>> files, std::string prefix)
      : files_(std::move(files)), prefix_(std::move(prefix)) {}
  bool isDir(const std::string& full) const;

  std::shared_ptr<const std::map<std::string, File>> files_;
  std::string prefix_;  // "" or "dir/" inside files_
};

}  // namespace skillscmd
