#include "storage/win32/win32_error.h"

namespace orvane {

std::string Win32ErrorText(DWORD code) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ')) {
    --length;
  }
  if (length == 0) return "Windows error " + std::to_string(code);
  return std::string(text, length);
}

Status Win32Error(const std::string& context, DWORD code) {
  return Status::FromOsText(context, static_cast<int>(code),
                            Win32ErrorText(code) + " (error " + std::to_string(code) + ")");
}

}  // namespace orvane
