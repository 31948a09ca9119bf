/*
 * Builds failure Status values from operating system errors, turning a code of 0 into -1 so that a
 * reported failure cannot read as success.
 */
#include "stream/status.h"

#include <cstring>

namespace orvane {

Status Status::FromOsError(const std::string& context, int os_code) {
  if (os_code == 0) os_code = -1;
  std::string text = context;
  // Negative codes are not errno values, so they get no text.
  if (os_code > 0) {
    text += ": ";
    text += std::strerror(os_code);
  }
  return Status(std::move(text), os_code);
}

Status Status::FromOsText(const std::string& context, int os_code, const std::string& os_text) {
  if (os_code == 0) os_code = -1;
  std::string text = context;
  if (!os_text.empty()) text += ": " + os_text;
  return Status(std::move(text), os_code);
}

}  // namespace orvane
