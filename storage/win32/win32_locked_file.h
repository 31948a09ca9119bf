// A running backup's image file on Windows: opened for its one writer and locked, so that a
// second backup into the same file is refused, and given its final name in one step that
// replaces the old file. Paths are UTF-8 and reach the system through its wide-character
// calls.
#pragma once

#include <string>

#include "stream/status.h"
#include "storage/win32/windows_api.h"

namespace orvane {

// FileMode::CreateLocked: CreateFileW with OPEN_ALWAYS and read and write access, sharing
// read (the verification read-back opens a second handle) and delete (the file is renamed or
// deleted while this handle holds it), but never write; then LockFileEx, exclusive and
// without waiting; only then is the file emptied. A sharing or lock violation gives
// Status::LockHeld and leaves the file as it was.
Status OpenLockedWin32File(const std::string& path, HANDLE* handle);

// StorageSystem::RenameFile: MoveFileExW with MOVEFILE_REPLACE_EXISTING, which replaces the
// target in one step, and MOVEFILE_WRITE_THROUGH, which returns only once the rename has
// reached the disk.
Status RenameWin32File(const std::string& from, const std::string& to);

}  // namespace orvane
