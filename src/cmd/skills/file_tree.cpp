/*
 * Implements FileTree over one shared map, sorted by full path. Sub returns a tree that shares the
 * map under a longer prefix_, so each lookup prepends prefix_ to a cleaned relative path. Folders
 * are not stored: a path is a folder when some key starts with it plus "/", found with one
 * lower_bound.
 */
#include "cmd/skills/file_tree.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace skillscmd {

namespace {

// Strips leading "./" and trailing slashes and maps "." to "", so "dir/", "./dir" and "dir"
// address the same entry and "" is the root.
std::string clean(std::string_view p) {
  while (p.starts_with("./")) p.remove_prefix(2);
  while (p.ends_with('/')) p.remove_suffix(1);
  if (p == ".") return "";
  return std::string(p);
}

}  // namespace

FileTree::FileTree() : files_(std::make_shared<std::map<std::string, File>>()) {}

FileTree::FileTree(std::map<std::string, File> files)
    : files_(std::make_shared<std::map<std::string, File>>(std::move(files))) {}

FileTree FileTree::FromEmbedded(std::span<const EmbeddedFile> files) {
  std::map<std::string, File> m;
  for (const auto& f : files) {
    // When two records share a path, the later one replaces the earlier.
    m[f.path] = File{std::string(reinterpret_cast<const char*>(f.data), f.size), f.mode};
  }
  return FileTree(std::move(m));
}

bool FileTree::isDir(const std::string& full) const {
  if (full.empty()) return true;
  std::string prefix = full + "/";
  auto it = files_->lower_bound(prefix);
  return it != files_->end() && it->first.starts_with(prefix);
}

rt::Result<FileTree> FileTree::Sub(std::string_view dir) const {
  std::string rel = clean(dir);
  std::string full = prefix_ + rel;
  if (rel.empty()) return *this;
  if (!isDir(full)) return rt::Fail(rt::Errorf("open {}: file does not exist", rel));
  return FileTree(files_, full + "/");
}

rt::Result<std::vector<FileTree::Entry>> FileTree::ReadDir(std::string_view dir) const {
  std::string rel = clean(dir);
  std::string base = prefix_;
  if (!rel.empty()) {
    std::string full = prefix_ + rel;
    // A key equal to the path means it is a file, not a folder.
    if (files_->contains(full)) return rt::Fail(rt::Errorf("readdir {}: not a directory", rel));
    if (!isDir(full)) return rt::Fail(rt::Errorf("open {}: file does not exist", rel));
    base = full + "/";
  }
  const std::string& full = base;
  std::vector<Entry> out;
  for (auto it = files_->lower_bound(full); it != files_->end() && it->first.starts_with(full); ++it) {
    std::string_view rest = std::string_view(it->first).substr(full.size());
    auto slash = rest.find('/');
    std::string name(rest.substr(0, slash));
    bool isFolder = slash != std::string_view::npos;
    if (!out.empty() && out.back().Name == name) continue;
    out.push_back(Entry{name, isFolder});
  }
  // Map order puts "a/x" after "a-b" and "a.c", so sort by the names themselves.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.Name < b.Name; });
  // A name that is both a file and a folder, such as "a" and "a/x", appears twice and apart in map
  // order; after sorting the two are adjacent and only one is kept.
  out.erase(std::unique(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.Name == b.Name; }),
            out.end());
  return out;
}

rt::Result<std::string> FileTree::ReadFile(std::string_view path) const {
  std::string rel = clean(path);
  auto it = files_->find(prefix_ + rel);
  if (it == files_->end()) {
    // Tells a folder apart from a path that does not exist, for the error text.
    if (isDir(prefix_ + rel)) return rt::Fail(rt::Errorf("read {}: is a directory", rel));
    return rt::Fail(rt::Errorf("open {}: file does not exist", rel));
  }
  return it->second.Data;
}

}  // namespace skillscmd
