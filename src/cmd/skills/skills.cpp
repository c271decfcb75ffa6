/*
 * Implements listing of the skills carried in the bundle tree, and declares the list and install
 * commands. Skills reads the tree's root entries, parses each SKILL.md front matter with
 * parseFrontmatter, and sorts the results. listBody turns that list into the JSON reply, with
 * descriptions shortened by firstSentence. Mount wires both commands to a bundle factory, which is
 * called only when a command runs.
 */
#include "cmd/skills/skills.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/cli/env.hpp"
#include "internal/output/output.hpp"
#include "rt/strconv.hpp"

namespace skillscmd {

// The text is split on '\n' only. A trailing '\r' is then removed by TrimSpace, and so is
// indentation. Empty text gives one empty line, which fails the opening check. Keys outside name,
// description and version are ignored. A repeated key overwrites the earlier value. Without a
// closing "---", reading continues to the end.
Frontmatter parseFrontmatter(std::string_view text) {
  Frontmatter fm;
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    size_t nl = text.find('\n', start);
    // When no newline remains, the rest of the text becomes the last line. So a final line without
    // '\n' is still parsed.
    lines.push_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  if (lines.empty() || rt::TrimSpace(lines[0]) != "---") return fm;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (rt::TrimSpace(lines[i]) == "---") break;
    // The split happens at the first colon, so a value like "x: y" keeps its own colon.
    size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos) continue;
    std::string key(rt::TrimSpace(lines[i].substr(0, colon)));
    std::string value(rt::TrimSpace(lines[i].substr(colon + 1)));
    if (key == "name") {
      fm.Name = value;
    } else if (key == "description") {
      fm.Description = value;
    } else if (key == "version") {
      fm.Version = value;
    }
  }
  return fm;
}

// Cuts after the first ". ", then before the first " - ". For example, "Rates topics - with
// details. Use when asked." becomes "Rates topics - with details." and then "Rates topics". The
// checks dot > 0 and dash > 0 stop a leading ". " or " - " from cutting the text to nothing.
std::string firstSentence(std::string_view description) {
  std::string_view s = description;
  if (size_t dot = s.find(". "); dot != std::string_view::npos && dot > 0) s = s.substr(0, dot + 1);
  if (size_t dash = s.find(" - "); dash != std::string_view::npos && dash > 0) s = s.substr(0, dash);
  return std::string(s);
}

// An error from reading the root is passed on. Entries that are not folders, names starting with
// "_" or ".", and folders without a readable SKILL.md are skipped. The skill's Name falls back to
// its folder name when the front matter has none.
rt::Result<std::vector<Skill>> Skills(const FileTree& fs) {
  auto entries = fs.ReadDir(".");
  if (!entries) return rt::Fail(entries.error());
  std::vector<Skill> out;
  for (const auto& e : *entries) {
    if (!e.Dir || e.Name.starts_with('_') || e.Name.starts_with('.')) continue;
    auto text = fs.ReadFile(e.Name + "/SKILL.md");
    if (!text) continue;  // not a skill folder
    Frontmatter fm = parseFrontmatter(*text);
    out.push_back(Skill{.Name = fm.Name.empty() ? e.Name : fm.Name,
                        .Description = fm.Description,
                        .Version = fm.Version,
                        .Dir = e.Name});
  }
  // stable_sort keeps ReadDir order among skills that share a name.
  std::stable_sort(out.begin(), out.end(), [](const Skill& a, const Skill& b) { return a.Name < b.Name; });
  return out;
}

std::string listBody(const std::vector<Skill>& skills) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& s : skills) {
    nlohmann::json row = {{"name", s.Name}, {"description", firstSentence(s.Description)}};
    // The version key is left out when it is empty and not sent as "".
    if (!s.Version.empty()) row["version"] = s.Version;
    rows.push_back(std::move(row));
  }
  nlohmann::json body = {{"skills", std::move(rows)}};
  // The output is compact and not ASCII-escaped. The replace handler swaps invalid UTF-8 for a
  // replacement character instead of throwing.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const std::vector<std::pair<std::string, std::string>>& agentDirs() {
  // This is a function-local static, built on first use. Entries starting with "~" are relative to
  // home, and "project" is relative to the working directory.
  static const std::vector<std::pair<std::string, std::string>> dirs = {
      {"agents", "~/.agents/skills"},
      {"claude", "~/.claude/skills"},
      {"project", ".agents/skills"},
  };
  return dirs;
}

void Mount(cli::Node& node, std::function<Bundle()> bundle) {
  auto& list = node.Command("list", "List the agent skills bundled with this build");
  list.Run([bundle](const cli::Bound& b) -> rt::Status {
    // bundle() is called here, on every run, and not when the command is mounted.
    auto found = Skills(bundle().FS);
    if (!found) return rt::Fail(found.error());
    output::RenderOptions opts{.EnvelopeKey = "skills", .Columns = {"name", "version", "description"}};
    return b.Env.Render(listBody(*found), &opts);
  });

  auto& install = node.Command("install", "Install the bundled agent skills where your coding agent loads them");
  // Keep gives storage that outlives Mount. The flags write into its fields, and the Run lambda
  // reads it by reference.
  auto& o = install.Keep<InstallCmd>();
  install.Text("--agent", &o.Agent,
               {.help = "Where to install: agents (~/.agents/skills: Codex, GitHub Copilot), claude "
                        "(~/.claude/skills), project (./.agents/skills)",
                .choices = {"agents", "claude", "project"}});
  install.Text("--dir", &o.Dir, {.help = "Install into this directory instead of the --agent location"});
  install.Bool("--force", &o.Force, {.help = "Replace skills that are already installed"});
  install.Run([bundle, &o](const cli::Bound&) -> rt::Status {
    // Each progress line goes to stderr and is flushed right away, so it shows up while the copy
    // is still running.
    return o.Run(bundle(), [](const std::string& line) {
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
    });
  });
}

}  // namespace skillscmd
