// A small YAML writer for the files qv saves (the configuration file and the
// token store): block style, four-space indentation, and strings quoted
// whenever they would otherwise read back as another type.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace config {

/// One value of a YAML document.
class YAMLNode {
 public:
  /// A text value, quoted when needed.
  static YAMLNode String(std::string s);
  /// A value written exactly as given (integers, booleans, timestamps).
  static YAMLNode Plain(std::string s);
  /// A mapping whose keys keep the order they are added in (record fields).
  static YAMLNode Map();
  /// A mapping whose keys are written in the writer's sorted order (ascending,
  /// with runs of digits compared as numbers: "host:9" before "host:10").
  static YAMLNode SortedMap();

  /// Adds an entry to a mapping; returns the added value.
  YAMLNode& Add(std::string key, YAMLNode value);

 private:
  friend std::string WriteYAML(const YAMLNode& root);
  friend void writeNode(std::string& out, const YAMLNode& n, int indent);
  enum class Kind { kString, kPlain, kMap };
  Kind kind_ = Kind::kString;
  bool sorted_ = false;
  std::string text_;
  std::vector<std::pair<std::string, YAMLNode>> entries_;
};

/// The document for a mapping root ("{}\n" when it is empty).
std::string WriteYAML(const YAMLNode& root);

/// The scalar form of a text: plain when it reads back as the same text,
/// else double-quoted with escapes.
std::string YAMLScalar(std::string_view s);

/// The writer's key order: whether `a` sorts before `b`.
bool YAMLKeyLess(std::string_view a, std::string_view b);

}  // namespace config
