// The version text on Windows: the product version of the program's own version resource,
// in the language and code page its translation table names first.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "app/kestrel_dlg.h"

namespace orvane {

std::string VersionText() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return std::string();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return std::string();
  std::vector<char> block(size + 1);
  if (!GetFileVersionInfoA(path, 0, size, block.data())) return std::string();

  struct Translation {
    WORD language;
    WORD code_page;
  };
  Translation* translation = nullptr;
  UINT translation_size = 0;
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &translation_size) ||
      translation_size < sizeof(Translation)) {
    return std::string();
  }
  char key[64];
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\ProductVersion",
                translation->language, translation->code_page);
  char* value = nullptr;
  UINT value_size = 0;
  if (!VerQueryValueA(block.data(), key, reinterpret_cast<void**>(&value), &value_size) ||
      !value) {
    return std::string();
  }
  return std::string(" Version ") + value;
}

}  // namespace orvane
