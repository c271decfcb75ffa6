/*
 * Turns a tree of YAMLNode values into block-style YAML text. WriteYAML hands the root to
 * writeNode, which sorts entries with YAMLKeyLess when the map came from SortedMap. It writes keys
 * and String values through YAMLScalar, copies Plain text unchanged and recurses four spaces
 * deeper into nested maps. YAMLScalar keeps text plain unless needsQuotes finds it would read back
 * as another type or break the layout.
 */
#include "internal/config/yaml_writer.hpp"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "rt/strconv.hpp"

namespace config {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Every byte at or above 0x80 counts as a letter, so UTF-8 text such as "ü" sorts with letters in
// YAMLKeyLess.
bool isLetter(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

// Words and forms that a YAML reader resolves to something other than a
// string (YAML 1.1 booleans included, since older readers still use them).
bool reservedWord(std::string_view s) {
  static const char* const kWords[] = {
      "true", "false", "yes", "no", "on", "off", "y", "n", "null", "~",
      ".inf", "-.inf", "+.inf", ".nan",
  };
  // Compared lowercased, so "No", "TRUE" and "Null" are caught too.
  std::string l = rt::ToLower(s);
  for (const char* w : kWords) {
    if (l == w) return true;
  }
  return false;
}

bool looksNumeric(std::string_view s) {
  if (rt::ParseInt(s)) return true;
  std::string_view t = s;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
  if (t.empty()) return false;
  // [0-9_]* (. [0-9_]*)? ([eE][+-]?[0-9]+)? with at least one digit.
  std::size_t i = 0;
  bool digits = false;
  auto run = [&] {
    for (; i < t.size() && (isDigit(t[i]) || t[i] == '_'); ++i) digits = digits || isDigit(t[i]);
  };
  run();
  if (i < t.size() && t[i] == '.') {
    ++i;
    run();
  }
  if (!digits) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t start = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    if (i == start) return false;
  }
  return i == t.size();
}

// 2001-12-14, 2001-12-14t21:59:43.10-05:00 and the like.
bool looksTimestamp(std::string_view s) {
  // Only a leading "dddd-" shape is checked, on at least 8 bytes; "2026-12-14" qualifies.
  return s.size() >= 8 && isDigit(s[0]) && isDigit(s[1]) && isDigit(s[2]) && isDigit(s[3]) && s[4] == '-';
}

bool needsQuotes(std::string_view s) {
  // A bare "key:" would read back as null, so empty text is always quoted.
  if (s.empty()) return true;
  if (reservedWord(s) || looksNumeric(s) || looksTimestamp(s)) return true;
  if (s.front() == ' ' || s.back() == ' ') return true;
  static const std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
  if (kIndicators.find(s.front()) != std::string_view::npos) {
    // "-x", "?x" and ":x" would be fine in YAML 1.2, but not for every reader.
    return true;
  }
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return true;
    if (c == ':' && (i + 1 == s.size() || s[i + 1] == ' ')) return true;
    if (c == '#' && i > 0 && s[i - 1] == ' ') return true;
  }
  return false;
}

// Escapes quote, backslash, \n, \t and \r by name and other control bytes and DEL as \xNN (0x01
// gives \x01). Bytes at or above 0x80 are copied unchanged.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\x{:02x}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string YAMLScalar(std::string_view s) { return needsQuotes(s) ? quoted(s) : std::string(s); }

// Walks the common prefix; `digits` remembers whether the last equal byte was a digit. At the
// first difference, two letters compare by byte ("A" before "a"). A letter against a non-letter
// puts the non-letter first ("a9" before "ab"), except right after a digit, where the letter side
// wins because its number has already ended ("a1b" before "a12"). Anything else compares the digit
// runs as numbers. Equal strings give false.
bool YAMLKeyLess(std::string_view a, std::string_view b) {
  bool digits = false;
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) {
      digits = isDigit(a[i]);
      continue;
    }
    bool al = isLetter(a[i]);
    bool bl = isLetter(b[i]);
    if (al && bl) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    if (al || bl) return digits ? al : bl;
    // Compare the runs of digits here as numbers (a run continuing one that
    // started with a non-zero digit counts its leading part too).
    std::uint64_t an = 0;
    std::uint64_t bn = 0;
    // A zero at the difference inside a run that already has a non-zero digit seeds both values
    // with 1, so those zeros count: "x1090" against "x10089" becomes 190 < 1089, where 90 against
    // 89 would have reversed the order.
    if (a[i] == '0' || b[i] == '0') {
      for (std::size_t j = i; j-- > 0 && isDigit(a[j]);) {
        if (a[j] != '0') {
          an = bn = 1;
          break;
        }
      }
    }
    std::size_t ai = i;
    std::size_t bi = i;
    for (; ai < a.size() && isDigit(a[ai]); ++ai) an = an * 10 + static_cast<std::uint64_t>(a[ai] - '0');
    for (; bi < b.size() && isDigit(b[bi]); ++bi) bn = bn * 10 + static_cast<std::uint64_t>(b[bi] - '0');
    // Equal values fall back to run length and then to bytes: "a9" against "a09" is 9 against 9,
    // and runs ending at 2 and 3 put "a9" first.
    if (an != bn) return an < bn;
    if (ai != bi) return ai < bi;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

YAMLNode YAMLNode::String(std::string s) {
  YAMLNode n;
  n.kind_ = Kind::kString;
  n.text_ = std::move(s);
  return n;
}

YAMLNode YAMLNode::Plain(std::string s) {
  YAMLNode n;
  n.kind_ = Kind::kPlain;
  n.text_ = std::move(s);
  return n;
}

YAMLNode YAMLNode::Map() {
  YAMLNode n;
  n.kind_ = Kind::kMap;
  return n;
}

YAMLNode YAMLNode::SortedMap() {
  YAMLNode n = Map();
  n.sorted_ = true;
  return n;
}

// Duplicate keys are not checked. The returned reference points into entries_, a std::vector, so
// it stays valid only until the next Add on the same node.
YAMLNode& YAMLNode::Add(std::string key, YAMLNode value) {
  entries_.emplace_back(std::move(key), std::move(value));
  return entries_.back().second;
}

// Sorts pointers so nested subtrees are not copied. stable_sort keeps insertion order among keys
// YAMLKeyLess treats as equal.
void writeNode(std::string& out, const YAMLNode& n, int indent) {
  std::vector<const std::pair<std::string, YAMLNode>*> entries;
  for (const auto& e : n.entries_) entries.push_back(&e);
  if (n.sorted_) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto* a, const auto* b) { return YAMLKeyLess(a->first, b->first); });
  }
  std::string pad(static_cast<std::size_t>(indent), ' ');
  for (const auto* e : entries) {
    out += pad + YAMLScalar(e->first) + ":";
    const YAMLNode& v = e->second;
    switch (v.kind_) {
      case YAMLNode::Kind::kString: out += " " + YAMLScalar(v.text_) + "\n"; break;
      case YAMLNode::Kind::kPlain: out += " " + v.text_ + "\n"; break;
      case YAMLNode::Kind::kMap:
        // An empty nested map is written as {}, since a bare "key:" would read back as null.
        if (v.entries_.empty()) {
          out += " {}\n";
        } else {
          out += "\n";
          writeNode(out, v, indent + 4);
        }
        break;
    }
  }
}

std::string WriteYAML(const YAMLNode& root) {
  // An empty root yields "{}\n" rather than empty text, so the file still reads back as a mapping.
  if (root.entries_.empty()) return "{}\n";
  std::string out;
  writeNode(out, root, 0);
  return out;
}

}  // namespace config
