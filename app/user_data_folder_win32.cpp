#include <cstdlib>

#include "app/user_data_folder.h"

namespace orvane {

std::filesystem::path UserDataFolder() {
  if (const char* data = std::getenv("LOCALAPPDATA"); data && *data) return data;
  return std::filesystem::temp_directory_path();
}

}  // namespace orvane
