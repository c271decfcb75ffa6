// `qv skills`: the agent skills carried inside the program, listed and
// installed into the folder from which a coding agent loads skills.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/skills/file_tree.hpp"
#include "internal/cli/command.hpp"
#include "rt/error.hpp"

namespace skillscmd {

/// The bundle: a read-only tree whose root is the bundle's skills folder.
struct Bundle {
  FileTree FS;
};

struct Skill {
  std::string Name;
  std::string Description;
  std::string Version;
  /// The skill's folder name in the bundle.
  std::string Dir;
};

struct Frontmatter {
  std::string Name;
  std::string Description;
  std::string Version;
};

/// The name, description and version of a SKILL.md's front matter (the lines
/// between a first "---" line and the next). Values are taken literally and
/// indentation is ignored, so a `version:` nested under `metadata:` counts.
Frontmatter parseFrontmatter(std::string_view text);

/// A description cut to its first sentence, then before its first " - ".
std::string firstSentence(std::string_view description);

/// The skills of a tree: folders at its root (not "_" or "." ones) holding a
/// readable SKILL.md, sorted by name.
rt::Result<std::vector<Skill>> Skills(const FileTree& fs);

/// The reply that `skills list` renders: {"skills": [{name, version, description}]}.
std::string listBody(const std::vector<Skill>& skills);

/// The folders of `--agent`, in help order.
const std::vector<std::pair<std::string, std::string>>& agentDirs();

struct InstallCmd {
  std::string Agent = "agents";
  std::string Dir;
  bool Force = false;

  /// The install folder: --dir, else the --agent folder; "~/" is the home
  /// directory; relative paths are made absolute.
  rt::Result<std::string> target() const;

  /// Copies every skill of the bundle under target(). Progress lines go to
  /// `say`, one per skill: installed, skipped or failed. A skill already
  /// there is kept unless Force is set; then the new copy is built beside it
  /// and swapped in, so a failure leaves the installed skill as it was and
  /// nothing beside it. A skill that fails does not stop the others; the
  /// result is then an error counting the failures.
  rt::Status Run(const Bundle& bundle, const std::function<void(const std::string&)>& say) const;
};

/// Declares `qv skills list` and `qv skills install` under `node`. The bundle
/// is built only when one of them runs.
void Mount(cli::Node& node, std::function<Bundle()> bundle);

}  // namespace skillscmd
