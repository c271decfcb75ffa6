/*
 * Wraps CLI11 in a small command tree. Node declares subcommands, flags and positional arguments;
 * each declaration registers a CLI11 option and records a Binding with the target variable and a
 * converter. Parser::Parse lets CLI11 split the words, finds the deepest chosen command, then
 * fills variables from typed values or environment variables for bindings on the path from the
 * root. Plan, when called before commands are declared, lets Groups mount only the group the
 * command line names. Help renders usage, arguments, flags and the command tree from the same
 * bindings.
 */
#include "internal/cli/command.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "rt/strconv.hpp"

namespace cli {
namespace {

using Values = std::vector<std::string>;
// Converts the raw values of one flag into its variable; an error is a usage
// error with that message.
using Apply = std::function<std::optional<std::string>(const Values&)>;

// One declared flag or argument: its CLI11 option, the node that owns it, a copy of its settings,
// and the converter Parse runs after CLI11 has parsed.
struct Binding {
  CLI::Option* opt = nullptr;
  Node* node = nullptr;
  Opt o;
  std::string placeholder;  // empty for a boolean flag
  std::string display;      // "--limit" or "<topic>"
  std::string defaultText;  // shown in help when not empty
  bool positional = false;
  Apply apply;
};

// The name a flag is shown and reported by: the first long name, else the first short name, else
// CLI11's own name. For example, "-l,--limit" gives "--limit".
std::string longest(const CLI::Option* opt) {
  auto l = opt->get_lnames();
  if (!l.empty()) return "--" + l.front();
  auto s = opt->get_snames();
  if (!s.empty()) return "-" + s.front();
  return opt->get_name();
}

// The error reads "<flag>: <reason>", with the reason taken from rt::ParseInt.
std::optional<std::string> parseInt(const std::string& flag, const std::string& v, std::int64_t* out) {
  auto r = rt::ParseInt(v);
  if (!r) return fmt::format("{}: {}", flag, r.error().Text());
  *out = *r;
  return std::nullopt;
}

std::optional<std::string> parseBool(const std::string& flag, const std::string& v, bool* out) {
  std::string l = rt::ToLower(v);
  // Case-insensitive after ToLower. An empty value counts as true, so a flag given without a value
  // is set.
  if (l == "true" || l == "1" || l == "yes" || l == "on" || l.empty()) {
    *out = true;
  } else if (l == "false" || l == "0" || l == "no" || l == "off") {
    *out = false;
  } else {
    return fmt::format("{}: invalid boolean {}", flag, rt::Quote(v));
  }
  return std::nullopt;
}

}  // namespace

// Owns the CLI11 app and everything nodes register: bindings in declaration order, kept objects,
// and a map from each CLI11 app to its Node so parse results can be turned back into nodes.
struct Parser::Impl {
  std::string name;
  std::string description;
  CLI::App app;
  std::vector<Binding> bindings;
  // Objects handed to Node::keep live as long as the parser.
  std::vector<std::shared_ptr<void>> kept;
  std::map<const CLI::App*, Node*> nodes;
  // Command words of the planned command line, and the nodes that declared
  // only one of their groups.
  bool planned = false;
  std::vector<std::string> words;
  std::vector<const Node*> incomplete;

  Impl(std::string n, std::string d) : name(std::move(n)), description(std::move(d)), app(description, name) {}
};

// Splits on sep, while "\" followed by sep keeps a literal sep; any other backslash stays as it
// is. With ',' as sep, "a\,b,c" gives ["a,b", "c"]. An empty string gives one empty part, and a
// trailing sep adds an empty last part.
std::vector<std::string> SplitEscaped(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && s[i + 1] == sep) {
      cur += sep;
      ++i;
    } else if (c == sep) {
      out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(std::move(cur));
  return out;
}

// "" and "-" pass through unchanged. A relative path becomes absolute against the working
// directory and everything is normalised. For example, "~/x/../y" with HOME=/home/u gives
// "/home/u/y".
std::string ExpandPath(const std::string& p) {
  if (p.empty() || p == "-") return p;
  std::filesystem::path path;
  if (p == "~" || p.starts_with("~/")) {
    // Without a home directory the path stays as given, for the caller to
    // refuse: made absolute it would quietly name the working directory.
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return p;
    // "~" alone gives HOME itself, and "~/a" gives HOME plus "a".
    path = std::filesystem::path(home) / (p.size() > 2 ? p.substr(2) : std::string());
  } else {
    path = p;
  }
  if (path.is_relative()) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    // If making the path absolute fails, it stays relative but is still normalised.
    if (!ec) path = abs;
  }
  return path.lexically_normal().string();
}

// True only when ExpandPath left the tilde in place, that is, when HOME was unset or not absolute.
bool NeedsHome(const std::string& expanded) { return expanded == "~" || expanded.starts_with("~/"); }

// ---- Node ----

Node& Node::Command(std::string name, std::string help, bool hidden) {
  CLI::App* sub = app_->add_subcommand(name, help);
  // CLI11 hands a parent's group down to new subcommands; set it every time
  // so the commands of a hidden group still show in that group's own help.
  sub->group(hidden ? "" : "Subcommands");
  // One subcommand per level: words after a chosen command never select a
  // sibling or a command of a parent level.
  sub->require_subcommand(0, 1);
  auto node = std::unique_ptr<Node>(new Node(parser_, this, sub));
  Node* raw = node.get();
  children_.push_back(std::move(node));
  // Registers the node so Parse and Help can map a chosen CLI11 app back to it.
  parser_->impl_->nodes[sub] = raw;
  return *raw;
}

// After Plan, when the planned words extend this node's path, only the group named by the next
// word is mounted and the node is recorded as incomplete. Otherwise, including when that word
// names no group, every group is mounted. With words ["platform", "user", "get"], the node
// "platform" mounts only "user".
void Node::Groups(std::span<const Group> groups) {
  const Parser::Impl& p = *parser_->impl_;
  std::vector<std::string> path;
  // Collects names from this node up to, but not including, the root, since the planned words hold
  // no program name.
  for (const Node* n = this; n->parent_ != nullptr; n = n->parent_) path.push_back(n->Name());
  std::reverse(path.begin(), path.end());
  if (p.planned && p.words.size() > path.size() && std::equal(path.begin(), path.end(), p.words.begin())) {
    const std::string& word = p.words[path.size()];
    for (const auto& g : groups) {
      if (word != g.name) continue;
      g.mount(Command(g.name, g.help, g.hidden));
      parser_->impl_->incomplete.push_back(this);
      return;
    }
  }
  for (const auto& g : groups) g.mount(Command(g.name, g.help, g.hidden));
}

void Node::keep(std::shared_ptr<void> p) { parser_->impl_->kept.push_back(std::move(p)); }

const std::string& Node::Name() const { return app_->get_name(); }

// The names from the root's child down to this node, joined by spaces. The root itself gives "".
std::string Node::CommandPath() const {
  std::vector<std::string> words;
  for (const Node* n = this; n->parent_ != nullptr; n = n->parent_) words.push_back(n->Name());
  std::reverse(words.begin(), words.end());
  return fmt::format("{}", fmt::join(words, " "));
}

void Node::Run(RunFunc fn) { run_ = std::move(fn); }

// True when the flag expects at least one value. Plan uses this to skip that value word.
bool Node::TakesValue(const std::string& flag) const {
  const CLI::Option* opt = std::as_const(*app_).get_option_no_throw(flag);
  return opt != nullptr && opt->get_items_expected_max() > 0;
}

// The shared tail of every declaration: records the binding with a placeholder (the Opt's own or
// the kind) and a display name, and moves hidden flags to CLI11's empty group. Callers then adjust
// bindings.back(), which names their binding only until the next declaration.
CLI::Option* Node::finish(CLI::Option* opt, const Opt& o, const std::string& kind) {
  Binding b;
  b.opt = opt;
  b.node = this;
  b.o = o;
  b.placeholder = o.placeholder.empty() ? kind : o.placeholder;
  b.display = longest(opt);
  if (o.hidden) opt->group("");
  parser_->impl_->bindings.push_back(std::move(b));
  return opt;
}

void Node::Text(const std::string& names, std::string* v, Opt o) {
  auto* opt = app_->add_option(names, std::as_const(o.help))->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  finish(opt, o, "STRING");
  auto& b = parser_->impl_->bindings.back();
  // A non-empty initial value is shown as the default in help.
  if (!v->empty()) b.defaultText = *v;
  b.apply = [v](const Values& vals) -> std::optional<std::string> {
    *v = vals.back();
    return std::nullopt;
  };
}

void Node::Path(const std::string& names, std::string* v, Opt o) {
  auto* opt = app_->add_option(names, std::as_const(o.help))->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  finish(opt, o, "PATH");
  auto& b = parser_->impl_->bindings.back();
  if (!v->empty()) b.defaultText = *v;
  // The default is expanded as well; an empty value keeps the default.
  *v = ExpandPath(*v);
  b.apply = [v](const Values& vals) -> std::optional<std::string> {
    // An explicitly empty value keeps the expanded default.
    if (!vals.back().empty()) *v = ExpandPath(vals.back());
    return std::nullopt;
  };
}

void Node::Bool(const std::string& names, bool* v, Opt o) {
  auto* opt = app_->add_flag(names, std::as_const(o.help))->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  finish(opt, o, "");
  auto& b = parser_->impl_->bindings.back();
  b.placeholder.clear();
  std::string flag = b.display;
  b.apply = [v, flag](const Values& vals) { return parseBool(flag, vals.back(), v); };
}

void Node::Int(const std::string& names, std::int64_t* v, Opt o) {
  auto* opt = app_->add_option(names, std::as_const(o.help))->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  finish(opt, o, "INT");
  auto& b = parser_->impl_->bindings.back();
  // A zero initial value is not shown as a default.
  if (*v != 0) b.defaultText = std::to_string(*v);
  std::string flag = b.display;
  b.apply = [v, flag](const Values& vals) { return parseInt(flag, vals.back(), v); };
}

void Node::Int(const std::string& names, int* v, Opt o) {
  auto* opt = app_->add_option(names, std::as_const(o.help))->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  finish(opt, o, "INT");
  auto& b = parser_->impl_->bindings.back();
  if (*v != 0) b.defaultText = std::to_string(*v);
  std::string flag = b.display;
  b.apply = [v, flag](const Values& vals) -> std::optional<std::string> {
    std::int64_t x = 0;
    if (auto e = parseInt(flag, vals.back(), &x)) return e;
    // The range check runs after the 64-bit parse, so "3000000000" is reported as out of range
    // rather than wrapped.
    if (x < INT_MIN || x > INT_MAX) return fmt::format("{}: integer {} out of range", flag, rt::Quote(vals.back()));
    *v = static_cast<int>(x);
    return std::nullopt;
  };
}

// No default is shown. The optional stays empty unless the flag or an environment variable
// supplies a value.
void Node::OptInt(const std::string& names, std::optional<std::int64_t>* v, Opt o) {
  auto* opt = app_->add_option(names, std::as_const(o.help))->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  finish(opt, o, "INT");
  auto& b = parser_->impl_->bindings.back();
  std::string flag = b.display;
  b.apply = [v, flag](const Values& vals) -> std::optional<std::string> {
    std::int64_t x = 0;
    if (auto e = parseInt(flag, vals.back(), &x)) return e;
    *v = x;
    return std::nullopt;
  };
}

void Node::OptFloat(const std::string& names, std::optional<double>* v, Opt o) {
  auto* opt = app_->add_option(names, std::as_const(o.help))->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  finish(opt, o, "FLOAT");
  auto& b = parser_->impl_->bindings.back();
  std::string flag = b.display;
  b.apply = [v, flag](const Values& vals) -> std::optional<std::string> {
    const std::string& s = vals.back();
    std::string_view t = rt::TrimSpace(s);
    // Rejects empty input and any leading or trailing whitespace.
    if (t.empty() || t != s) return fmt::format("{}: invalid number {}", flag, rt::Quote(s));
    // Plain decimal or exponent form only (no hex floats, inf or nan).
    for (char c : s) {
      if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) {
        return fmt::format("{}: invalid number {}", flag, rt::Quote(s));
      }
    }
    errno = 0;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return fmt::format("{}: invalid number {}", flag, rt::Quote(s));
    // ERANGE with a magnitude above 1 is overflow and is refused. Underflow is accepted with
    // strtod's result: "1e400" is out of range, while "1e-400" yields a tiny or zero value.
    if (errno == ERANGE && (d > 1 || d < -1)) return fmt::format("{}: number {} out of range", flag, rt::Quote(s));
    *v = d;
    return std::nullopt;
  };
}

void Node::TextList(const std::string& names, std::vector<std::string>* v, Opt o) {
  // TakeAll keeps every occurrence, unlike the TakeLast policy of the scalar flags.
  auto* opt = app_->add_option(names, std::as_const(o.help))->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  finish(opt, o, "STRING,...");
  auto& b = parser_->impl_->bindings.back();
  // Without a separator each value is one element, so the placeholder drops ",...".
  if (o.sep == '\0') b.placeholder = o.placeholder.empty() ? "STRING" : o.placeholder;
  char sep = o.sep;
  b.apply = [v, sep](const Values& vals) -> std::optional<std::string> {
    // Clears the vector first, so given values replace any initial contents rather than adding to
    // them.
    v->clear();
    for (const auto& s : vals) {
      if (sep == '\0') {
        v->push_back(s);
      } else {
        for (auto& part : SplitEscaped(s, sep)) v->push_back(std::move(part));
      }
    }
    return std::nullopt;
  };
}

void Node::IntList(const std::string& names, std::vector<std::int64_t>* v, Opt o) {
  auto* opt = app_->add_option(names, std::as_const(o.help))->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  finish(opt, o, "INT,...");
  auto& b = parser_->impl_->bindings.back();
  char sep = o.sep;
  std::string flag = b.display;
  b.apply = [v, sep, flag](const Values& vals) -> std::optional<std::string> {
    v->clear();
    for (const auto& s : vals) {
      // With ',' as sep, "1,2" gives 1 and 2. The first bad part stops the loop with its error.
      for (const auto& part : sep == '\0' ? Values{s} : SplitEscaped(s, sep)) {
        std::int64_t x = 0;
        if (auto e = parseInt(flag, part, &x)) return e;
        v->push_back(x);
      }
    }
    return std::nullopt;
  };
}

void Node::Map(const std::string& names, std::map<std::string, std::string>* v, Opt o) {
  auto* opt = app_->add_option(names, std::as_const(o.help))->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  finish(opt, o, "KEY=VALUE;...");
  auto& b = parser_->impl_->bindings.back();
  std::string flag = b.display;
  b.apply = [v, flag](const Values& vals) -> std::optional<std::string> {
    v->clear();
    for (const auto& s : vals) {
      // Pairs are split on ';', with "\;" as an escape. Only the first '=' splits, so "a=b=c" maps
      // a to "b=c". A later duplicate key wins.
      for (const auto& pair : SplitEscaped(s, ';')) {
        auto eq = pair.find('=');
        if (eq == std::string::npos) return fmt::format("{}: expected key=value, got {}", flag, rt::Quote(pair));
        (*v)[pair.substr(0, eq)] = pair.substr(eq + 1);
      }
    }
    return std::nullopt;
  };
}

void Node::Arg(const std::string& name, std::string* v, Opt o) {
  auto* opt = app_->add_option(name, std::as_const(o.help));
  if (!o.optional) opt->required();
  finish(opt, o, "");
  auto& b = parser_->impl_->bindings.back();
  b.positional = true;
  b.display = "<" + name + ">";
  b.o.required = false;  // CLI11 checks presence of positionals itself
  b.apply = [v](const Values& vals) -> std::optional<std::string> {
    *v = vals.back();
    return std::nullopt;
  };
}

// ---- Parser ----

Parser::Parser(std::string name, std::string description)
    : impl_(std::make_unique<Impl>(std::move(name), std::move(description))) {
  // Options a subcommand does not know are passed up to its parents, so global flags may follow
  // command words.
  impl_->app.fallthrough();
  impl_->app.require_subcommand(0, 1);
  impl_->app.set_help_flag("-h,--help", "Show context-sensitive help.");
  // By default a repeated flag keeps its last value.
  impl_->app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  root_ = std::unique_ptr<Node>(new Node(this, nullptr, &impl_->app));
  impl_->nodes[&impl_->app] = root_.get();
}

Parser::~Parser() = default;

// Picks the command words out of args. It skips flags, skips the following word too when a root
// flag takes a separate value, and stops at "--". If --output takes a value, ["--output", "json",
// "user", "get"] gives ["user", "get"]. Only root flags are checked.
void Parser::Plan(const std::vector<std::string>& args) {
  impl_->planned = true;
  impl_->words.clear();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    if (a.size() > 1 && a[0] == '-') {
      // "--x=v" and "-xv" carry their value in the same word.
      bool inlineValue = a.starts_with("--") ? a.find('=') != std::string::npos : a.size() > 2;
      if (!inlineValue && root_->TakesValue(a)) ++i;
      continue;
    }
    impl_->words.push_back(a);
  }
}

// False for a node whose Groups call mounted only one of its groups.
bool Parser::Complete(const Node& node) const {
  return std::find(impl_->incomplete.begin(), impl_->incomplete.end(), &node) == impl_->incomplete.end();
}

namespace {

// The deepest command selected so far.
Node* selectedNode(const std::map<const CLI::App*, Node*>& nodes, CLI::App* root) {
  // At each level follows the last chosen subcommand, which is the only one since each level
  // allows at most one. Returns null when the app is not registered.
  CLI::App* cur = root;
  for (;;) {
    auto subs = cur->get_subcommands();
    if (subs.empty()) break;
    cur = subs.back();
  }
  auto it = nodes.find(cur);
  return it == nodes.end() ? nullptr : it->second;
}

bool knownFlag(const std::vector<Binding>& bindings, const std::string& arg) {
  // Strips any "=value" before matching against the long and short names.
  std::string name = arg.substr(0, arg.find('='));
  for (const auto& b : bindings) {
    for (const auto& l : b.opt->get_lnames()) {
      if (name == "--" + l) return true;
    }
    for (const auto& sn : b.opt->get_snames()) {
      if (name == "-" + sn) return true;
    }
  }
  return false;
}

std::string parseMessage(const CLI::ParseError& e, const CLI::App& app, const std::vector<Binding>& bindings) {
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    // CLI11 lists the extras last to first and calls them "arguments that were
    // not expected"; name the first one as typed.
    auto rest = app.remaining(true);
    if (!rest.empty()) {
      const std::string& first = rest.front();
      if (first.size() > 1 && first[0] == '-') {
        return knownFlag(bindings, first) ? first + ": expected a value" : "unknown flag " + first;
      }
      return "unexpected argument " + first;
    }
  }
  std::string msg = e.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr && msg.starts_with("-")) {
    // "--output: 1 required  missing"
    return msg.substr(0, msg.find(':')) + ": expected a value";
  }
  return msg;
}

}  // namespace

Parsed Parser::Parse(const std::vector<std::string>& args,
                     const std::function<std::optional<std::string>(const std::string&)>& getenv) {
  Parsed out;
  // CLI11's vector overload of parse takes the arguments in reverse order.
  std::vector<std::string> rev(args.rbegin(), args.rend());
  try {
    impl_->app.parse(rev);
  } catch (const CLI::CallForHelp&) {
    // The node is the deepest one chosen before help was requested, so the help shown fits that
    // command.
    out.kind = Parsed::Kind::kHelp;
    out.node = selectedNode(impl_->nodes, &impl_->app);
    return out;
  } catch (const CLI::CallForAllHelp&) {
    out.kind = Parsed::Kind::kHelp;
    out.node = selectedNode(impl_->nodes, &impl_->app);
    return out;
  } catch (const CLI::ParseError& e) {
    out.kind = Parsed::Kind::kUsageError;
    out.node = selectedNode(impl_->nodes, &impl_->app);
    out.error = parseMessage(e, impl_->app, impl_->bindings);
    return out;
  }
  Node* sel = selectedNode(impl_->nodes, &impl_->app);
  out.node = sel;

  // The nodes from the root to the selected command: only their flags apply.
  std::vector<const Node*> path;
  for (const Node* n = sel; n != nullptr; n = n->parent_) path.push_back(n);

  for (auto& b : impl_->bindings) {
    // Only bindings of nodes on the chosen path are applied. Variables of other nodes keep their
    // initial values.
    if (std::find(path.begin(), path.end(), b.node) == path.end()) continue;
    Values vals;
    if (b.opt->count() > 0) {
      vals = b.opt->results();
      // A flag given without a value is converted from "".
      if (vals.empty()) vals.push_back("");
    } else {
      bool found = false;
      // Environment names are tried in order, and the first one getenv returns wins.
      for (const auto& name : b.o.env) {
        if (auto v = getenv(name)) {
          vals.push_back(*v);
          found = true;
          break;
        }
      }
      if (!found) {
        if (b.o.required) {
          out.kind = Parsed::Kind::kUsageError;
          // For example, "missing flags: --cluster=STRING".
          out.error = fmt::format("missing flags: {}={}", b.display, b.placeholder);
          return out;
        }
        continue;
      }
    }
    // Every value is checked against the choices before any conversion.
    if (!b.o.choices.empty()) {
      for (const auto& v : vals) {
        if (std::find(b.o.choices.begin(), b.o.choices.end(), v) == b.o.choices.end()) {
          std::vector<std::string> quoted;
          for (const auto& c : b.o.choices) quoted.push_back(rt::Quote(c));
          out.kind = Parsed::Kind::kUsageError;
          out.error = fmt::format("{} must be one of {} but got {}", b.display, fmt::join(quoted, ","), rt::Quote(v));
          return out;
        }
      }
    }
    if (auto err = b.apply(vals)) {
      out.kind = Parsed::Kind::kUsageError;
      out.error = *err;
      return out;
    }
  }

  // A chosen node with no Run function is an error that lists its visible subcommands as the
  // expected words.
  if (sel == nullptr || !sel->Runnable()) {
    std::vector<std::string> names;
    CLI::App* app = sel != nullptr ? sel->app_ : &impl_->app;
    // The filter drops hidden subcommands, whose group is empty.
    for (const CLI::App* sub : app->get_subcommands([](const CLI::App* a) { return !a->get_group().empty(); })) {
      names.push_back(rt::Quote(sub->get_name()));
    }
    out.kind = Parsed::Kind::kUsageError;
    out.error = fmt::format("expected one of {}", fmt::join(names, ", "));
    return out;
  }
  out.kind = Parsed::Kind::kRun;
  return out;
}

// ---- help ----

namespace {

struct Line {
  std::string left;
  std::string right;
};

// Pads the left column to the widest entry, capped at 40 characters. A longer entry gets its own
// line, and its right text follows on the next line after the padding. A 45-character entry
// therefore takes two lines.
void appendColumns(std::string& out, const std::vector<Line>& lines) {
  std::size_t w = 0;
  for (const auto& l : lines) w = std::max(w, l.left.size());
  w = std::min<std::size_t>(w, 40);
  for (const auto& l : lines) {
    if (l.right.empty()) {
      out += fmt::format("  {}\n", l.left);
    } else if (l.left.size() > w) {
      out += fmt::format("  {}\n  {:<{}}  {}\n", l.left, "", w, l.right);
    } else {
      out += fmt::format("  {:<{}}  {}\n", l.left, w, l.right);
    }
  }
}

}  // namespace

// Builds the help text in four parts: the usage line, then the arguments, the flags of this node
// and its ancestors, and the tree of visible subcommands below the node.
std::string Parser::Help(const Node& node) const {
  const auto& impl = *impl_;
  std::vector<const Node*> path;
  for (const Node* n = &node; n != nullptr; n = n->parent_) path.push_back(n);
  std::reverse(path.begin(), path.end());

  auto bindingsOf = [&](const Node* n) {
    std::vector<const Binding*> out;
    for (const auto& b : impl.bindings) {
      if (b.node == n) out.push_back(&b);
    }
    return out;
  };
  // Gives lines such as "-o, --output=STRING" or "    --limit=\"50\"". Environment names are
  // appended as "($NAME)".
  auto flagLine = [](const Binding& b) {
    Line l;
    auto snames = b.opt->get_snames();
    l.left = snames.empty() ? "    " : "-" + snames.front() + ", ";
    l.left += b.display;
    if (!b.placeholder.empty()) {
      l.left += b.defaultText.empty() ? "=" + b.placeholder : fmt::format("={}", rt::Quote(b.defaultText));
    }
    for (const auto& alias : b.opt->get_lnames()) {
      // Long names other than the display name are listed after it as aliases.
      if ("--" + alias != b.display) l.left += ", --" + alias;
    }
    l.right = b.o.help;
    if (!b.o.env.empty()) {
      std::vector<std::string> env;
      for (const auto& e : b.o.env) env.push_back("$" + e);
      l.right += fmt::format(" ({})", fmt::join(env, ", "));
    }
    return l;
  };

  // Usage line.
  std::string usage = "Usage: " + impl.name;
  std::string cmdPath = node.CommandPath();
  if (!cmdPath.empty()) usage += " " + cmdPath;
  std::vector<const Binding*> own = bindingsOf(&node);
  for (const Binding* b : own) {
    if (b->positional) usage += b->o.optional ? " [" + b->display + "]" : " " + b->display;
  }
  for (const Binding* b : own) {
    if (!b->positional && b->o.required) usage += " " + b->display + "=" + b->placeholder;
  }
  // A node with children but no Run function must be followed by a command word.
  if (!node.children_.empty() && !node.Runnable()) usage += " <command>";
  usage += " [flags]";

  std::string out = usage + "\n\n";
  // The root shows the parser's description, and other nodes show their CLI11 description.
  std::string desc = node.parent_ == nullptr ? impl.description : node.app_->get_description();
  if (!desc.empty()) out += desc + "\n\n";

  std::vector<Line> args;
  for (const Binding* b : own) {
    if (b->positional) args.push_back({b->display, b->o.help});
  }
  if (!args.empty()) {
    out += "Arguments:\n";
    appendColumns(out, args);
    out += "\n";
  }

  // Flags of this command and of every command above it (the global flags
  // are the root's).
  std::vector<Line> flags;
  // The help flag is added by hand because no Binding records it.
  flags.push_back({"-h, --help", "Show context-sensitive help."});
  // Walks from this node up to the root, so the command's own flags come first and the global
  // flags last.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    for (const Binding* b : bindingsOf(*it)) {
      if (!b->positional && !b->o.hidden) flags.push_back(flagLine(*b));
    }
  }
  out += "Flags:\n";
  appendColumns(out, flags);

  // The tree of subcommands.
  std::vector<Line> tree;
  std::function<void(const Node*, int)> walk = [&](const Node* n, int depth) {
    for (const auto& c : n->children_) {
      // Hidden commands are skipped together with their whole subtree.
      if (c->app_->get_group().empty()) continue;
      std::string left(static_cast<std::size_t>(depth) * 2, ' ');
      left += c->Name();
      for (const Binding* b : bindingsOf(c.get())) {
        if (b->positional) left += b->o.optional ? " [" + b->display + "]" : " " + b->display;
      }
      tree.push_back({left, c->app_->get_description()});
      walk(c.get(), depth + 1);
    }
  };
  walk(&node, 0);
  if (!tree.empty()) {
    out += "\nCommands:\n";
    appendColumns(out, tree);
  }
  return out;
}

}  // namespace cli
