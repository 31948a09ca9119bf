/*
 * Compact dump whose replacing error handler keeps invalid UTF-8 from throwing.
 */
#include "cli/json_text.h"

namespace orvane::cli {

std::string JsonText(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orvane::cli
