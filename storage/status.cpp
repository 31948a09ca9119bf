/*
 * Builds a Status from an errno value and strerror's text; code 0 becomes -1, without system text.
 */
#include "storage/status.h"

#include <cstring>

namespace orvane {

Status Status::FromOsError(const std::string& context, int os_code) {
  if (os_code == 0) os_code = -1;
  std::string text = context;
  if (os_code > 0) {
    text += ": ";
    text += std::strerror(os_code);
  }
  return Status(std::move(text), os_code);
}

}  // namespace orvane
