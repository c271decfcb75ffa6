/*
 * Checks each source of ReadRaw, plus the exact wording of its errors, in a fresh temporary
 * directory.
 */
#include "internal/payload/payload.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

TEST(ReadRaw, Sources) {
  char tmpl[] = "/tmp/qv-payload-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  std::ofstream(dir + "/body.json") << R"({"a":1})";
  // A file whose name starts with "@" shows that only the value's first "@" is stripped.
  std::ofstream(dir + "/@at") << "at";
  struct Case {
    std::string value;
    std::string want;
    std::string error;
  };
  // An empty error field means success is expected. Otherwise the full wrapped message is
  // compared.
  const Case cases[] = {
      {"@" + dir + "/body.json", R"({"a":1})", ""},
      {"@" + dir + "/@at", "at", ""},
      {"@" + std::string(dir.substr(0, dir.size())) + "/missing", "",
       "failed to read file \"" + dir + "/missing\": open " + dir + "/missing: no such file or directory"},
      {"@", "", "failed to read file \"\": open : no such file or directory"},
      {"@" + dir, "", "failed to read file \"" + dir + "\": read " + dir + ": is a directory"},
      {"-", "from stdin", ""},
      {"literal text", "literal text", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // A fresh stream for every case, so the "-" case always reads "from stdin".
    std::istringstream in("from stdin");
    auto r = payload::ReadRaw(c.value, in);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.value << ": " << r.error().Text();
      EXPECT_EQ(*r, c.want);
    } else {
      ASSERT_FALSE(r) << c.value;
      EXPECT_EQ(r.error().Text(), c.error);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
