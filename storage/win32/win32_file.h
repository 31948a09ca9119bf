// Handles of the Win32 backend over CreateFileW: the common part (read, write, seek, flush,
// close on one synchronous handle) and image files.
//
// I/O contract: Read returns ok with *got < len only at the end of the file (ReadFile's
// success with fewer bytes); any failed ReadFile, WriteFile or SetFilePointerEx is a Status
// carrying the Win32 error. The handle keeps its own copy of the position so that a failed
// or split transfer can put the system's file pointer back where the caller expects it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "storage/storage_device.h"
#include "storage/win32/win32_sector_reader.h"
#include "storage/win32/windows_api.h"

namespace orvane {

// Opens the UTF-8 `path` with CreateFileW(path, access, share, no security, disposition,
// flags, no template). A failure carries the Win32 error; a path that is not valid UTF-8 is
// refused before the system sees it.
Status OpenWin32Handle(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                       DWORD flags, HANDLE* handle);

class Win32Handle : public virtual ByteStream {
 public:
  // Takes ownership of `handle`.
  Win32Handle(HANDLE handle, std::string path);
  ~Win32Handle() override;

  Status Read(void* buffer, uint32_t len, uint32_t* got) override;
  Status Write(const void* buffer, uint32_t len, uint32_t* written) override;
  Status Seek(int64_t distance, SeekFrom from, uint64_t* new_position = nullptr) override;
  Status Flush() override;
  Status Close() override;

  const std::string& path() const { return path_; }
  uint64_t position() const { return position_; }

 protected:
  HANDLE handle() const { return handle_; }
  Status CheckOpen(const char* what) const;
  // One ReadFile / WriteFile at the system's file pointer, which must be at position_;
  // advances position_ by what moved.
  Status ReadAt(void* buffer, uint32_t len, uint32_t* got);
  Status WriteAt(const void* buffer, uint32_t len, uint32_t* written);
  // SetFilePointerEx to `offset` from the start, and position_ with it.
  Status MoveTo(uint64_t offset);

 private:
  HANDLE handle_;
  std::string path_;
  uint64_t position_ = 0;
};

// An image file. Once it has been written, every read must show what reached the medium,
// not the system's cached copy of what was just written (the verification read-back): after
// FlushFileBuffers such a read goes through a second handle on the same file opened with
// FILE_FLAG_NO_BUFFERING, in whole 4096-byte sectors (SectorReader), the parts that are not
// aligned (a compressed block after the archive's header, the last partial block, an SD
// image's tail) through a bounce buffer kept for the life of the handle. The position moves
// as for any read. The file is opened sharing read access only, so that the second handle
// can be opened and no other program can change the file meanwhile. The second handle
// shares delete access, so that a file opened for it (FileMode::CreateLocked) can still be
// renamed or deleted while both are open.
class Win32ImageFile : public Win32Handle {
 public:
  Win32ImageFile(HANDLE handle, std::string path);
  ~Win32ImageFile() override;

  Status Read(void* buffer, uint32_t len, uint32_t* got) override;
  Status Write(const void* buffer, uint32_t len, uint32_t* written) override;
  Status Close() override;
  // Marks the file sparse (FSCTL_SET_SPARSE), so that a range a Seek passes over takes no
  // space on NTFS; it reads as zeros on every file system.
  Status AllowHoles() override;

  // Whether the last read went around the system cache (for tests).
  bool last_read_uncached() const { return last_read_uncached_; }

 private:
  Status ReadFromMedium(void* buffer, uint32_t len, uint32_t* got);

  HANDLE uncached_ = INVALID_HANDLE_VALUE;
  SectorReader sectors_{kDirectAlignment};
  bool written_ = false;
  bool last_read_uncached_ = false;
};

}  // namespace orvane
