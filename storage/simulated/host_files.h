// The machine's own files under the simulated disks: the disk images and the image files,
// opened through the platform's file layer, and the platform's rules for its own paths.
// One implementation per platform, chosen by the build.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "storage/storage_device.h"

namespace orvane {

enum class HostFileUse {
  Disk,         // a disk image: read and write an existing file, shared with other handles
  CreateImage,  // an image file made anew, read and write: FileMode::CreateNew
  ReadImage,    // an existing image file, read only: FileMode::OpenExistingRead
  LockedImage,  // an image file for its one writer: FileMode::CreateLocked
};

// Opens `path` for `use`. Transfers aligned to kDirectAlignment bypass the system's cache
// where the platform allows it, and a read after a write shows what reached the medium.
Status OpenHostFile(const std::string& path, HostFileUse use, std::unique_ptr<ByteStream>* file);

// The machine's own path for a path in the program's UTF-8 text, for std::filesystem and the
// file streams, and the UTF-8 text of such a path. Needed on Windows, where a path made
// from a narrow string is read in the ANSI code page and would name another file.
std::filesystem::path HostFsPath(const std::string& path);
std::string HostPathText(const std::filesystem::path& path);
// True when both paths name the same file or device of this machine (after symbolic
// links): a device by its device number (POSIX) or its name (Windows "\\.\" paths), a file
// by its identity.
bool SameHostFile(const std::string& a, const std::string& b);
// StorageSystem::RenameFile on this machine's own files.
Status RenameHostFile(const std::string& from, const std::string& to);

// Makes the file at `path` `size` bytes long (a missing file is made), the new part
// unallocated where the file system can: a demo card of 16 GB takes no 16 GB of disk space.
Status SetHostFileSize(const std::string& path, uint64_t size);

// Whether this machine's own absolute paths begin with a drive letter ("C:\dir"). There a
// drive path whose letter no simulated volume has is a file of this machine; elsewhere it
// names a drive that does not exist.
bool HostPathsHaveDriveLetters();

// Whether `path` starts at a root of this machine without a drive letter: "/dir" on Unix;
// "\dir", "/dir" and "\\server\share" on Windows. Such a path is never relative to the
// simulated current directory.
bool IsRootedHostPath(const std::string& path);

}  // namespace orvane
