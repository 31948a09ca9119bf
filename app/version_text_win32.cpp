// The version text on Windows: the product version of the program's own version resource,
// in the language and code page its translation table names first.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "app/kestrel_dlg.h"
#include "app/own_executable_win32.h"
#include "storage/win32/win32_text.h"

namespace orvane {

std::string VersionText() {
  // The file by its wide name: a program kept in a Japanese folder has its version too.
  const std::wstring path = OwnExecutable();
  if (path.empty()) return std::string();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return std::string();
  std::vector<char> block(size + 1);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return std::string();

  struct Translation {
    WORD language;
    WORD code_page;
  };
  Translation* translation = nullptr;
  UINT translation_size = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &translation_size) ||
      translation_size < sizeof(Translation)) {
    return std::string();
  }
  char key[64];
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\ProductVersion",
                translation->language, translation->code_page);
  wchar_t* value = nullptr;
  UINT value_size = 0;
  if (!VerQueryValueW(block.data(), Wide(key).c_str(), reinterpret_cast<void**>(&value),
                      &value_size) ||
      !value) {
    return std::string();
  }
  return " Version " + Utf8(value);
}

}  // namespace orvane
