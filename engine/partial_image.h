// Where a backup writes its image while it runs: a temporary file beside the final one,
// renamed to the final name only once everything in it is on stable storage. A backup that
// is killed, fails or is cancelled therefore never leaves a file under the final name.
#pragma once

#include <string>

namespace orvane {

inline std::string PartialImagePath(const std::string& image_path) {
  return image_path + ".partial";
}

}  // namespace orvane
