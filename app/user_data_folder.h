// The folder where this user's program data lives (the demo cards).
#pragma once

#include <filesystem>

namespace orvane {

// $XDG_DATA_HOME, else ~/.local/share on Unix; %LOCALAPPDATA% on Windows. The system's
// temporary folder when neither is set.
std::filesystem::path UserDataFolder();

}  // namespace orvane
