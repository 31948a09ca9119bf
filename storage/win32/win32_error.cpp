/*
 * Turns a Win32 error code into text and wraps it in a Status together with the caller's context
 * and the number.
 */
#include "storage/win32/win32_error.h"

#include "storage/win32/win32_text.h"

namespace orvane {

// The wide text, so that a Japanese system's messages reach the program's UTF-8 intact.
std::string Win32ErrorText(DWORD code) {
  wchar_t text[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, text, sizeof text / sizeof text[0], nullptr);
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                        text[length - 1] == L' ')) {
    --length;
  }
  // Zero covers both a failed FormatMessageW and a text of nothing but blanks and line breaks;
  // code 5 would then read "Windows error 5".
  if (length == 0) return "Windows error " + std::to_string(code);
  return Utf8(text, length);
}

Status Win32Error(const std::string& context, DWORD code) {
  return Status::FromOsText(context, static_cast<int>(code),
                            Win32ErrorText(code) + " (error " + std::to_string(code) + ")");
}

}  // namespace orvane
