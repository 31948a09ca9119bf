/*
 * Measures how far a typed word lies from each known word and picks the closest one within a limit
 * that grows with the word's length.
 */
#include "cli/did_you_mean.h"

#include <algorithm>

namespace orvane::cli {

size_t EditDistance(const std::string& a, const std::string& b) {
  // Optimal string alignment: the Levenshtein table with transpositions.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  // Row and column 0 stand for an empty string, reached by deleting or inserting every character.
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap costs one: "siez" becomes "size" in one step, not two substitutions.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string NearestWord(const std::string& typed, const std::vector<std::string>& candidates) {
  // The leading dashes of an option are not part of what was typed wrong.
  const size_t letters = typed.size() - std::min(typed.find_first_not_of('-'), typed.size());
  // "--sise" has four letters, so one change is allowed and "--size" is found.
  const size_t allowed = std::max<size_t>(1, letters / 3);
  std::string best;
  // Starting one above the limit lets a single comparison reject distant words too.
  size_t best_distance = allowed + 1;
  for (const std::string& candidate : candidates) {
    const size_t distance = EditDistance(typed, candidate);
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace orvane::cli
