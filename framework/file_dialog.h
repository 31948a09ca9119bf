// What every implementation of the file chooser takes from a FileDialogRequest in the same
// way: its title, and the folder it starts in.
#pragma once

#include <string>

#include "framework/window.h"

namespace orvane::fw {

// "Save" or "Open" in the user's language: the chooser's title and its accept button.
std::string FileDialogTitle(FileDialogPurpose purpose);

// The folder part of a path as typed, Windows or Unix: "C:\img\a.bin" gives "C:\img",
// "/home/u/a.bin" "/home/u", "/a.bin" "/", "C:\a.bin" "C:\", and a bare name "" (the
// current folder).
std::string FolderOfPath(const std::string& path);

}  // namespace orvane::fw
