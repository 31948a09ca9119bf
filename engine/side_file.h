// The small text files a backup leaves beside its image (its SHA-256 file, its job record):
// written whole under a temporary name (NAME.partial, made new as FileMode::CreateNew
// makes it: never through a link someone left there), flushed, then renamed over any file
// of the final name, so that the folder holds the old file or the new one, never a part of
// one.
#pragma once

#include <string>

#include "stream/status.h"

namespace orvane {

Status WriteSideFile(const std::string& path, const std::string& text);

// Removes the name `path` where there is one (a file, or a link, not followed); a failure
// only when it stays.
Status RemoveSideFile(const std::string& path);

}  // namespace orvane
