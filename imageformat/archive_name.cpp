/*
 * Two independent, stateless checks: one compares a name's tail with a fixed list of endings, the
 * other scans bytes until one rules text out.
 */
#include "imageformat/archive_name.h"

#include <cctype>

namespace orvane {

std::string ArchiveEnding(std::string_view path) {
  static constexpr std::string_view kEndings[] = {".zip", ".gz",  ".gzip", ".tgz", ".xz",
                                                  ".txz", ".zst", ".zstd", ".bz2", ".tbz2",
                                                  ".7z",  ".rar", ".lz4",  ".lzma"};
  // Only the last path component counts, with either separator, so "a.zip/card" has no ending.
  const size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (std::string_view ending : kEndings) {
    // A name that is nothing but an ending, such as ".zip", does not count.
    if (name.size() <= ending.size()) continue;
    const std::string_view tail = name.substr(name.size() - ending.size());
    bool same = true;
    for (size_t i = 0; i < ending.size() && same; ++i) {
      // tolower is undefined for negative values, hence the cast.
      same = std::tolower(static_cast<unsigned char>(tail[i])) == ending[i];
    }
    if (same) return std::string(tail);
  }
  return std::string();
}

bool LooksLikeText(const uint8_t* data, size_t size) {
  if (size == 0) return false;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = data[i];
    if (c >= 0x20 && c != 0x7F) continue;
    if (c == '\t' || c == '\n' || c == '\r' || c == '\f') continue;
    return false;
  }
  return true;
}

}  // namespace orvane
