/*
 * Replaces an abbreviated first argument with the full product word it starts, so later parsing
 * sees kafka or platform; anything else passes through untouched.
 */
#include "cmd/root/products.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace rootcmd {

namespace {
const char* const kProductWords[] = {"kafka", "platform"};
}  // namespace

rt::Result<std::vector<std::string>> expandProduct(const std::vector<std::string>& args) {
  // An empty argument list, an empty first argument and an option such as --debug are returned as
  // given.
  if (args.empty() || args[0].empty() || args[0][0] == '-') return args;
  const std::string& first = args[0];
  std::vector<std::string> matches;
  for (const char* w : kProductWords) {
    std::string word = w;
    // An exact word returns early, so "kafka" is not also counted as a prefix match.
    if (word == first) return args;
    if (word.starts_with(first)) matches.push_back(word);
  }
  if (matches.empty()) return args;
  // Sorted so the error lists the candidates in a stable order, whatever the table's order.
  if (matches.size() > 1) {
    std::sort(matches.begin(), matches.end());
    return rt::Fail(rt::Errorf("`{}` is ambiguous: {}. Use more letters", first, fmt::join(matches, ", ")));
  }
  // Only the first argument changes: {"k","topic"} becomes {"kafka","topic"}.
  std::vector<std::string> out = args;
  out[0] = matches[0];
  return out;
}

}  // namespace rootcmd
