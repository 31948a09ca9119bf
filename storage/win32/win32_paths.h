// Pure text rules for Windows paths: which drive letter and which root a path lies on.
// Kept apart from the system calls so they can be checked on plain strings.
#pragma once

#include <string>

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

}  // namespace orvane
