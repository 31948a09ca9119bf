/*
 * Converts text between UTF-8 and UTF-16 by asking the system twice, first for the length and then
 * for the text. Wide and WidePath share ToWide and differ in its flags: with none, malformed bytes
 * are replaced; with MB_ERR_INVALID_CHARS the call fails and the path is refused.
 */
#include "storage/win32/win32_text.h"

#include <cwchar>

#include "storage/win32/windows_api.h"

namespace orvane {

namespace {

// MultiByteToWideChar with `flags`; false when the system refuses the text.
bool ToWide(const std::string& utf8, DWORD flags, std::wstring* wide) {
  wide->clear();
  // The system call fails on a length of zero, so empty text is answered here as a success.
  if (utf8.empty()) return true;
  const int n = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()),
                                    nullptr, 0);
  if (n <= 0) return false;
  wide->assign(static_cast<size_t>(n), L'\0');
  return MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()),
                             wide->data(), n) == n;
}

}  // namespace

std::wstring Wide(const std::string& utf8) {
  std::wstring wide;
  if (!ToWide(utf8, 0, &wide)) wide.clear();
  return wide;
}

Status WidePath(const std::string& path, std::wstring* wide) {
  // The conversion is given an explicit length, so a NUL would survive it and end the name early:
  // "a\0b" would reach a wide call as "a".
  if (path.find('\0') != std::string::npos) {
    return Status::Error("path " + path.substr(0, path.find('\0')) + ": holds a NUL character");
  }
  if (!ToWide(path, MB_ERR_INVALID_CHARS, wide)) {
    return Status::Error("path " + path + ": not valid UTF-8 text");
  }
  return Status::Ok();
}

std::string Utf8(const wchar_t* wide, size_t length) {
  if (length == 0) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string utf8(static_cast<size_t>(n), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), utf8.data(), n, nullptr,
                          nullptr) != n) {
    return std::string();
  }
  return utf8;
}

std::string Utf8(const wchar_t* wide) { return wide ? Utf8(wide, std::wcslen(wide)) : std::string(); }

std::string Utf8(const std::wstring& wide) { return Utf8(wide.data(), wide.size()); }

}  // namespace orvane
