// The program's texts are UTF-8; the system's wide ("W") calls take UTF-16.
#pragma once

#include <string>

namespace orvane::fw::win32 {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::string Utf8(const wchar_t* wide, size_t length);

}  // namespace orvane::fw::win32
