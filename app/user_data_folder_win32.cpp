#include <cstdlib>

#include "app/user_data_folder.h"

namespace orvane {

// By the wide environment: a user name in Japanese stays what it is.
std::filesystem::path UserDataFolder() {
  if (const wchar_t* data = _wgetenv(L"LOCALAPPDATA"); data && *data) return data;
  return std::filesystem::temp_directory_path();
}

}  // namespace orvane
