#include "skills_embed.hpp"

#include <cstdio>
#include <cstdlib>
#include <span>

namespace skills {
// Generated at build time from the skills/ folder (cmd/skills/embed.cmake).
extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;
}  // namespace skills

skills::Bundle skillsBundle() {
  auto tree = skills::FileTree::FromEmbedded(std::span(skills::kEmbeddedFiles, skills::kEmbeddedFileCount));
  auto sub = tree.Sub("skills");
  if (!sub) {
    std::fprintf(stderr, "qv: embedded skills bundle: %s\n", sub.error().Text().c_str());
    std::abort();
  }
  return skills::Bundle{std::move(*sub)};
}

void mountSkills(kongctx::Node& node) { skills::Mount(node, skillsBundle); }
