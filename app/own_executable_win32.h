// The program's own file on Windows, as the system names it (UTF-16), for the calls that
// hand it back to the system: the re-launch with rights, the version resource.
#pragma once

#include <string>

namespace orvane {

// The full path of the running executable; empty (with GetLastError set) when the system
// does not give it.
std::wstring OwnExecutable();

}  // namespace orvane
