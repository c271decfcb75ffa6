#pragma once
// Matching of the shell's filter: one case-insensitive substring query.

#include <string>
#include <string_view>
#include <vector>

namespace shell {

/// ASCII letters lower-cased; other bytes (UTF-8 included) kept.
std::string lowerText(std::string_view s);

/// Whether any cell, lower-cased, contains `query` (already lower-cased).
bool rowMatches(const std::vector<std::string>& row, std::string_view query);
bool rowMatchesStrings(const std::vector<std::string>& row, std::string_view query);

}  // namespace shell
