#include "app/own_executable_win32.h"

#include "storage/win32/windows_api.h"

namespace orvane {

// GetModuleFileNameW fills the buffer to the brim when the path does not fit (a folder
// deeper than MAX_PATH): it is tried again with more room.
std::wstring OwnExecutable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    if (path.size() >= 32768) return std::wstring();  // longer than any Windows path
    path.assign(path.size() * 2, L'\0');
  }
}

}  // namespace orvane
