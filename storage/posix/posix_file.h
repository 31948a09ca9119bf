// A file or block device reached through a POSIX descriptor: the image files of every Unix
// backend, the backing files of simulated disks and the Linux block devices.
//
// Transfers whose buffer, length and offset are aligned to kDirectAlignment bypass the page
// cache (O_DIRECT) where the file system allows it; others go through the cache. Once the
// handle has written anything, a read that cannot bypass the cache first puts the range on
// the medium and drops it from the cache, so a verification read-back always reads the
// medium and never a cached copy of what was just written.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "storage/storage_device.h"

namespace orvane {

class PosixFile : public virtual ByteStream {
 public:
  // open(2) with `flags` and `mode`; `try_direct` allows O_DIRECT transfers.
  static Status Open(const std::string& path, int flags, mode_t mode, bool try_direct,
                     std::unique_ptr<PosixFile>* file);
  // An image file of every Unix backend, opened as `mode` says (storage_device.h: FileMode,
  // whose contract these carry out): OpenExistingRead opens with O_NONBLOCK and checks with
  // fstat that it opened a plain file before anything is read; CreateNew removes a plain
  // file or a symbolic link of that name and creates the file with O_CREAT | O_EXCL |
  // O_NOFOLLOW and mode 0666 (the umask applies); CreateLocked takes the steps listed there
  // with flock(LOCK_EX | LOCK_NB).
  static Status OpenImage(const std::string& path, FileMode mode, bool try_direct,
                          std::unique_ptr<PosixFile>* file);
  // Takes ownership of `fd`.
  PosixFile(int fd, std::string path, bool try_direct);
  ~PosixFile() override;

  Status Read(void* buffer, uint32_t len, uint32_t* got) override;
  Status Write(const void* buffer, uint32_t len, uint32_t* written) override;
  Status Seek(int64_t distance, SeekFrom from, uint64_t* new_position = nullptr) override;
  Status Flush() override;
  Status Close() override;
  // Plain files only: a block device keeps what lies under a skipped range.
  Status AllowHoles() override;
  // A second descriptor onto the same open file (reopened through /proc/self/fd, so never
  // another file that took its name since), read-only, that reads as this handle does once
  // it has written: directly where the file system allows it, else after putting the range
  // on the medium and dropping it from the cache.
  Status OpenReadBack(std::unique_ptr<ByteStream>* reader) override;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  uint64_t position() const { return position_; }

 private:
  bool CanGoDirect(const void* buffer, uint32_t len) const;
  bool SetDirect(bool on);
  Status DropCachedRange(uint64_t offset, uint32_t len);

  int fd_;
  std::string path_;
  uint64_t position_ = 0;
  bool direct_allowed_;
  bool direct_on_ = false;
  bool written_ = false;
};

// StorageSystem::RenameFile on POSIX: rename(2), which replaces `to` atomically, then
// fsync of the folder that holds `to`, so that the new name is on stable storage.
Status RenamePosixFile(const std::string& from, const std::string& to);

}  // namespace orvane
