/*
 * Builds the skills bundle from the file table generated at build time, rooted at its "skills"
 * folder, and mounts `qv skills` with it; a missing folder prints an error and aborts the program.
 */
#include "cmd/skills/embedded.hpp"

#include <cstdio>
#include <cstdlib>
#include <span>

namespace skillscmd {

// Generated at build time from the skills/ folder (embed.cmake).
extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;

Bundle embeddedBundle() {
  auto tree = FileTree::FromEmbedded(std::span(kEmbeddedFiles, kEmbeddedFileCount));
  auto sub = tree.Sub("skills");
  if (!sub) {
    std::fprintf(stderr, "qv: embedded skills bundle: %s\n", sub.error().Text().c_str());
    std::abort();
  }
  return Bundle{std::move(*sub)};
}

void Mount(cli::Node& node) { Mount(node, embeddedBundle); }

}  // namespace skillscmd
