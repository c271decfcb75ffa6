/*
 * Checks YAMLScalar against the expected written forms and, through yaml-cpp, that each form reads
 * back as the original text. Then checks the sorted key order and the nested layout that WriteYAML
 * produces.
 */
#include "internal/config/yaml_writer.hpp"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

namespace {

TEST(YAMLWriter, ScalarsQuotedOnlyWhenTheyWouldReadBackDifferently) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"http://h:8080/x", "http://h:8080/x"},
      {"10.0.0.1", "10.0.0.1"},
      {"", "\"\""},
      {"123", "\"123\""},
      {"0x1F", "\"0x1F\""},
      {"1e400", "\"1e400\""},
      {"-1.5", "\"-1.5\""},
      {"true", "\"true\""},
      {"No", "\"No\""},
      {"null", "\"null\""},
      {"~", "\"~\""},
      {"2026-12-14", "\"2026-12-14\""},
      {" lead", "\" lead\""},
      {"- item", "\"- item\""},
      {"a: b", "\"a: b\""},
      {"x #y", "\"x #y\""},
      {"line\nbreak", "\"line\\nbreak\""},
      {"tab\there", "\"tab\\there\""},
      {"q\"uote", "q\"uote"},
      {"\"q", "\"\\\"q\""},
      {"ünïcode", "ünïcode"},
  };
  // Each case is checked both ways: the exact form, and a yaml-cpp round trip of "k: <form>".
  // "q\"uote" stays plain because a quote is an indicator only at the start.
  for (const auto& [in, want] : cases) {
    std::string got = config::YAMLScalar(in);
    EXPECT_EQ(got, want) << in;
    // Whatever the form, a YAML reader gets the same text back.
    YAML::Node n = YAML::Load("k: " + got);
    EXPECT_EQ(n["k"].as<std::string>(), in) << got;
  }
}

TEST(YAMLWriter, SortedKeysCompareDigitRunsAsNumbers) {
  config::YAMLNode root = config::YAMLNode::SortedMap();
  for (const char* k : {"http://h:10", "http://h:9", "b", "a10", "a9", "A"}) root.Add(k, config::YAMLNode::Plain("1"));
  EXPECT_EQ(config::WriteYAML(root), "A: 1\na9: 1\na10: 1\nb: 1\nhttp://h:9: 1\nhttp://h:10: 1\n");
}

// The root is a plain Map, so "tokens" stays before "empty" in insertion order. The Plain expiry
// is written bare even though YAMLScalar would quote that timestamp shape, and the empty map
// becomes {}.
TEST(YAMLWriter, NestedMapsIndentByFour) {
  config::YAMLNode root = config::YAMLNode::Map();
  config::YAMLNode& t = root.Add("tokens", config::YAMLNode::SortedMap());
  config::YAMLNode& e = t.Add("http://h", config::YAMLNode::Map());
  e.Add("access_token", config::YAMLNode::String("abc"));
  e.Add("expiry", config::YAMLNode::Plain("2026-12-14T10:00:00.5Z"));
  root.Add("empty", config::YAMLNode::Map());
  EXPECT_EQ(config::WriteYAML(root),
            "tokens:\n    http://h:\n        access_token: abc\n        expiry: 2026-12-14T10:00:00.5Z\nempty: {}\n");
}

}  // namespace
