// Pure text rules for Windows paths: which drive letter and which root a path lies on.
// Kept apart from the system calls so they can be checked on plain strings.
#pragma once

#include <string>

#include "stream/status.h"

namespace orvane {

// The drive letter (upper case) that `path` names ("e:\dir\f" -> 'E'), or, for a path
// without one that is relative to the current drive ("dir\f", "\dir\f"), the letter of
// `current_directory`. 0 for a UNC path ("\\server\share\...", "\\?\...") or when neither
// names a letter.
char DriveLetterOf(const std::string& path, const std::string& current_directory);

// The root of the volume that holds `path`: "E:\" for a path on drive E, "\\server\share\"
// for a UNC path, the current directory's root for a relative path. Empty when there is
// none to be found.
std::string VolumeRootOf(const std::string& path, const std::string& current_directory);

// Whether `path` names a device rather than a file, so that it must never be taken for an
// image file: every "\\.\" path ("\\.\PhysicalDrive1", "\\.\E:"), a "\\?\" or "\??\" path
// other than a file path on a drive, a share or a volume ("\\?\C:\dir\file",
// "\\?\UNC\server\share\file", "\\?\Volume{...}\file" are files; "\\?\E:",
// "\\?\PhysicalDrive1", "\\?\GLOBALROOT\..." are not), and a path whose last part is a
// reserved device name (CON, NUL, COM1, LPT1... with or without an extension).
bool NamesDevice(const std::string& path);

// Whether `path` names a device in the "\\.\" form ("\\.\PhysicalDrive1", "\\.\E:").
bool IsDeviceNamespacePath(const std::string& path);
// Whether `a` and `b` are both such paths and name one device: compared by name, without
// regard to case or to the kind of slash after the prefix.
bool SameDevicePath(const std::string& a, const std::string& b);

// The refusal of a device path where an image file is meant, before any call reaches the
// system: "<what> <path>: not a regular file (the path names a device)". Ok for a file path.
Status RefuseDevicePath(const std::string& what, const std::string& path);

}  // namespace orvane
