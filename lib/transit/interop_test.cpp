// Values encoded here are decoded and re-encoded by transit-js (the reference
// implementation, run with node); decoding its text must give the same values.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "transit/testgen_internal.hpp"
#include "transit/transit.hpp"

namespace transit {
namespace {

namespace fs = std::filesystem;

// Runs every message through transit-js; one message per line both ways.
std::vector<std::string> EchoThroughTransitJs(const std::vector<std::string>& messages) {
  // The checkout root locates echo.mjs. Without it the helper records a failure and returns no
  // lines, and the caller's size assertion then stops the test.
  const char* src = std::getenv("QV_SOURCE_DIR");
  if (src == nullptr) {
    ADD_FAILURE() << "QV_SOURCE_DIR is not set (run through ctest)";
    return {};
  }
  // The process id keeps concurrent runs of this binary from sharing one scratch directory.
  fs::path dir = fs::temp_directory_path() / ("transit-interop-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    // The inner scope closes the file, flushing every line before node reads it.
    std::ofstream in(dir / "in.txt", std::ios::binary);
    for (const auto& m : messages) in << m << '\n';
  }
  // Shell redirection feeds the file to node and captures its output. Each path sits in single
  // quotes so spaces in it survive.
  std::string cmd = "node '" + (fs::path(src) / "lib/transit/interop/echo.mjs").string() + "' < '" +
                    (dir / "in.txt").string() + "' > '" + (dir / "out.txt").string() + "'";
  int rc = std::system(cmd.c_str());
  // The output is read even when node failed, so any lines it did write still reach the
  // comparison.
  std::ifstream out(dir / "out.txt", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  // The directory is removed before the exit status is checked, so a failing run leaves nothing
  // behind.
  fs::remove_all(dir);
  EXPECT_EQ(rc, 0) << cmd;
  return lines;
}

TEST(InteropJs, OurEncodingReadsBackThroughTransitJs) {
  // Keyword runs cross the two-digit cache codes and the cache reset. Non-ASCII keys have byte and
  // UTF-16 lengths that disagree on caching ("éé" is 4 bytes but 2 units). Top-level scalars get
  // quoted, and a map has non-string keys.
  std::vector<Value> values = {
      testgen::ManyKeywords(50, {44, 45, 49, 0}),
      testgen::ManyKeywords(2000, {1935, 1936, 1937, 0, 1999}),
      Value::Map({{Value::String("tenants"), Value::Int(1)}, {Value::String("éé"), Value::Int(2)}}),
      Value::Vector({Value::Map({{Value::String("éé"), Value::Int(1)}}), Value::Map({{Value::String("éé"), Value::Int(2)}}),
                     Value::Map({{Value::String("日本語"), Value::Int(3)}}), Value::Map({{Value::String("日本語"), Value::Int(4)}})}),
      Value::String("top-level scalar"),
      Value::Float(2.5),
      Value(),
      Value::Vector({Value::Bytes(std::string("\0\1\xff", 3)), Value::Float(-INFINITY),
                     Value::Map({{Value::Float(0.5), Value::Int(1)}, {Value::Int(1) , Value::Int(2)}})}),
  };
  testgen::Generator gen(7);
  std::vector<Value> batch;
  // Each of the 300 messages starts a fresh cache, while the 400-value batch keeps one cache in
  // use across a single large message.
  for (int i = 0; i < 300; ++i) values.push_back(gen.Any(4));
  for (int i = 0; i < 400; ++i) batch.push_back(gen.Any(4));
  values.push_back(Value::Vector(std::move(batch)));

  // The compact text holds no raw newline, so each message fits on its own line for the echo
  // script.
  std::vector<std::string> messages;
  for (const Value& v : values) {
    auto text = Encode(v);
    ASSERT_TRUE(text.has_value()) << text.error().Text();
    messages.push_back(*text);
  }
  std::vector<std::string> echoed = EchoThroughTransitJs(messages);
  ASSERT_EQ(echoed.size(), messages.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Only decoded values are compared, so the echoed text need not match the text that was sent.
    auto back = Decode(echoed[i]);
    ASSERT_TRUE(back.has_value()) << back.error().Text() << "\n" << echoed[i].substr(0, 500);
    EXPECT_EQ(*back, values[i]) << "sent:   " << messages[i].substr(0, 800) << "\nechoed: " << echoed[i].substr(0, 800);
  }
}

}  // namespace
}  // namespace transit
