// Statuses for failed Win32 calls: what was attempted, the error number and the system's
// own text for it.
#pragma once

#include <string>

#include "stream/status.h"
#include "storage/win32/windows_api.h"

namespace orvane {

// The system's text for a GetLastError value ("Access is denied."), without the line break
// FormatMessage ends it with; "Windows error N" when the system has no text.
std::string Win32ErrorText(DWORD code);

// Read GetLastError() before building `context`: building the text may overwrite it.
Status Win32Error(const std::string& context, DWORD code);

}  // namespace orvane
