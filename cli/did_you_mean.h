// The nearest known word to one a person mistyped, for "did you mean" in a usage error.
#pragma once

#include <string>
#include <vector>

namespace orvane::cli {

// The edit distance of a and b: insertions, deletions, substitutions and swaps of two
// neighbouring characters, each counting one.
size_t EditDistance(const std::string& a, const std::string& b);

// The candidate nearest to `typed`, or an empty string when none is near enough to be
// what was meant (more than a third of the typed word would have to change). Among
// equally near candidates the first listed wins.
std::string NearestWord(const std::string& typed, const std::vector<std::string>& candidates);

}  // namespace orvane::cli
