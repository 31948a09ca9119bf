// The image files this program makes on Windows (storage_device.h: FileMode, whose contract
// these carry out): every one is made new (CREATE_NEW) after what was under its name, a
// file or a reparse point (a symbolic link, a junction), is removed without being followed;
// a running backup's image is also locked, so that a second backup into the same file is
// refused, and given its final name in one step that replaces the old file. Paths are UTF-8
// and reach the system through its wide-character calls.
#pragma once

#include <string>

#include "stream/status.h"
#include "storage/win32/windows_api.h"

namespace orvane {

// FileMode::CreateNew: the name removed where it is a file or a reparse point (the link
// itself, never what it leads to; a folder is refused with not_a_file()), then CreateFileW
// with CREATE_NEW and FILE_FLAG_OPEN_REPARSE_POINT, read and write access, sharing read (the
// verification read-back opens a second handle). A name made again meanwhile is refused.
Status CreateNewWin32File(const std::string& path, HANDLE* handle);

// FileMode::OpenExistingRead: CreateFileW with OPEN_EXISTING and read access, sharing
// `share`; what it opened must be a file on a disk (GetFileType), never a pipe or a device.
Status OpenWin32FileToRead(const std::string& path, DWORD share, HANDLE* handle);

// FileMode::CreateLocked in the order the contract gives: a reparse point is removed; a file
// is opened (FILE_FLAG_OPEN_REPARSE_POINT, sharing everything, with delete access) and its
// lock tried with LockFileEx, exclusive and without waiting: a sharing or lock violation
// gives Status::LockHeld and leaves it as it was; a file nobody holds is deleted through
// that handle. Then the file is made as CreateNewWin32File makes it, sharing read and delete
// (the file is renamed or deleted while this handle holds it) but never write, and locked.
Status OpenLockedWin32File(const std::string& path, HANDLE* handle);

// StorageSystem::RenameFile: MoveFileExW with MOVEFILE_REPLACE_EXISTING, which replaces the
// target in one step, and MOVEFILE_WRITE_THROUGH, which returns only once the rename has
// reached the disk.
Status RenameWin32File(const std::string& from, const std::string& to);

}  // namespace orvane
