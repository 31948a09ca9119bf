/*
 * Picks the folder from the environment; a variable set to empty text counts as not set.
 */
#include <cstdlib>

#include "app/user_data_folder.h"

namespace orvane {

std::filesystem::path UserDataFolder() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return data;
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share";
  }
  return std::filesystem::temp_directory_path();
}

}  // namespace orvane
