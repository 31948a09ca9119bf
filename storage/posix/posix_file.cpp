#include "storage/posix/posix_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

namespace orvane {

Status PosixFile::Open(const std::string& path, int flags, mode_t mode, bool try_direct,
                       std::unique_ptr<PosixFile>* file) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Status::FromOsError("open " + path, errno);
  *file = std::make_unique<PosixFile>(fd, path, try_direct);
  return Status::Ok();
}

Status PosixFile::OpenLocked(const std::string& path, bool try_direct,
                             std::unique_ptr<PosixFile>* file) {
  std::unique_ptr<PosixFile> opened;
  // The partial name is this program's own: a symbolic link there is not followed.
  Status s = Open(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0644, try_direct, &opened);
  if (!s.ok()) return s;
  // Emptying a device node would write over a disk; a folder cannot be opened for writing.
  struct stat st;
  if (::fstat(opened->fd_, &st) != 0) return Status::FromOsError("examine " + path, errno);
  if (!S_ISREG(st.st_mode)) return Status::Error("open " + path + ": not a regular file");
  int locked;
  do {
    locked = ::flock(opened->fd_, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      return Status::LockHeld("lock " + path + ": another program is writing it");
    }
    return Status::FromOsError("lock " + path, error);
  }
  int emptied;
  do {
    emptied = ::ftruncate(opened->fd_, 0);
  } while (emptied != 0 && errno == EINTR);
  if (emptied != 0) return Status::FromOsError("empty " + path, errno);
  *file = std::move(opened);
  return Status::Ok();
}

Status RenamePosixFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return Status::FromOsError("rename " + from + " to " + to, errno);
  }
  std::string folder = std::filesystem::path(to).parent_path().string();
  if (folder.empty()) folder = ".";
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Status::FromOsError("open folder " + folder + " to flush it", errno);
  Status s;
  // EINVAL: a file system that keeps no folder state of its own to flush.
  if (::fsync(fd) != 0 && errno != EINVAL) s = Status::FromOsError("flush folder " + folder, errno);
  if (::close(fd) != 0 && errno != EINTR && s.ok()) {
    s = Status::FromOsError("close folder " + folder, errno);
  }
  return s;
}

PosixFile::PosixFile(int fd, std::string path, bool try_direct)
    : fd_(fd), path_(std::move(path)), direct_allowed_(try_direct) {}

PosixFile::~PosixFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool PosixFile::CanGoDirect(const void* buffer, uint32_t len) const {
  return direct_allowed_ && len > 0 && len % kDirectAlignment == 0 &&
         position_ % kDirectAlignment == 0 &&
         reinterpret_cast<uintptr_t>(buffer) % kDirectAlignment == 0;
}

// Switches O_DIRECT on the descriptor; a file system that refuses it (tmpfs) ends the
// attempts for this handle.
bool PosixFile::SetDirect(bool on) {
  if (direct_on_ == on) return true;
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0) {
    direct_allowed_ = false;
    return false;
  }
  flags = on ? (flags | O_DIRECT) : (flags & ~O_DIRECT);
  if (::fcntl(fd_, F_SETFL, flags) != 0) {
    direct_allowed_ = false;
    return false;
  }
  direct_on_ = on;
  return true;
}

Status PosixFile::DropCachedRange(uint64_t offset, uint32_t len) {
  if (::fdatasync(fd_) != 0 && errno != EINVAL) {
    return Status::FromOsError("flush " + path_ + " before reading back", errno);
  }
  const uint64_t start = offset - offset % kDirectAlignment;
  const uint64_t length = offset + len - start;
  // Advisory: a device or file system that keeps its cache is read as it is.
  ::posix_fadvise(fd_, static_cast<off_t>(start), static_cast<off_t>(length),
                  POSIX_FADV_DONTNEED);
  return Status::Ok();
}

// Returns ok with *got < len only at the end of the file or device: a short count from the
// kernel is not retried here (DeviceHandle's contract lets callers ask again).
Status PosixFile::Read(void* buffer, uint32_t len, uint32_t* got) {
  *got = 0;
  if (fd_ < 0) return Status::Error("read " + path_ + ": handle is closed");
  if (len == 0) return Status::Ok();
  bool direct = CanGoDirect(buffer, len) && SetDirect(true);
  if (!direct) {
    SetDirect(false);
    if (written_) {
      Status s = DropCachedRange(position_, len);
      if (!s.ok()) return s;
    }
  }
  ssize_t n;
  for (;;) {
    n = ::pread(fd_, buffer, len, static_cast<off_t>(position_));
    if (n >= 0) break;
    if (errno == EINTR) continue;
    if (direct && errno == EINVAL) {  // the file system refused this direct transfer
      direct_allowed_ = false;
      direct = false;
      SetDirect(false);
      if (written_) {
        Status s = DropCachedRange(position_, len);
        if (!s.ok()) return s;
      }
      continue;
    }
    return Status::FromOsError("read " + path_ + " at offset " + std::to_string(position_),
                               errno);
  }
  position_ += static_cast<uint64_t>(n);
  *got = static_cast<uint32_t>(n);
  return Status::Ok();
}

Status PosixFile::Write(const void* buffer, uint32_t len, uint32_t* written) {
  *written = 0;
  if (fd_ < 0) return Status::Error("write " + path_ + ": handle is closed");
  if (len == 0) return Status::Ok();
  bool direct = CanGoDirect(buffer, len) && SetDirect(true);
  if (!direct) SetDirect(false);
  ssize_t n;
  for (;;) {
    n = ::pwrite(fd_, buffer, len, static_cast<off_t>(position_));
    if (n >= 0) break;
    if (errno == EINTR) continue;
    if (direct && errno == EINVAL) {
      direct_allowed_ = false;
      direct = false;
      SetDirect(false);
      continue;
    }
    return Status::FromOsError("write " + path_ + " at offset " + std::to_string(position_),
                               errno);
  }
  written_ = true;
  position_ += static_cast<uint64_t>(n);
  *written = static_cast<uint32_t>(n);
  return Status::Ok();
}

Status PosixFile::Seek(int64_t distance, SeekFrom from, uint64_t* new_position) {
  if (fd_ < 0) return Status::Error("seek " + path_ + ": handle is closed");
  int64_t base = from == SeekFrom::Begin ? 0 : static_cast<int64_t>(position_);
  if ((distance < 0 && base + distance < 0) ||
      (from == SeekFrom::Begin && distance < 0)) {
    return Status::FromOsError("seek " + path_ + " before its start", EINVAL);
  }
  position_ = static_cast<uint64_t>(base + distance);
  if (new_position) *new_position = position_;
  return Status::Ok();
}

Status PosixFile::AllowHoles() {
  if (fd_ < 0) return Status::Error("prepare " + path_ + " for holes: handle is closed");
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Status::FromOsError("stat " + path_, errno);
  if (!S_ISREG(st.st_mode)) return Status::Error(path_ + " is not a plain file: it keeps no holes");
  // A range passed over by pwrite further on reads as zeros; file systems that keep holes
  // allocate nothing for it.
  return Status::Ok();
}

Status PosixFile::OpenReadBack(std::unique_ptr<ByteStream>* reader) {
  if (fd_ < 0) return Status::Error("read back " + path_ + ": handle is closed");
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  // Opened direct at once where allowed: the first read then needs no switch.
  bool direct = direct_allowed_;
  int fd;
  for (;;) {
    fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | (direct ? O_DIRECT : 0));
    if (fd >= 0) break;
    if (errno == EINTR) continue;
    if (direct && errno == EINVAL) {  // a file system without direct transfers (tmpfs)
      direct = false;
      continue;
    }
    return Status::FromOsError("open " + path_ + " again to read it back", errno);
  }
  auto file = std::make_unique<PosixFile>(fd, path_, direct);
  file->direct_on_ = direct;
  // What it reads was written through the other descriptor: a read that cannot go direct
  // puts its range on the medium and drops it from the cache first.
  file->written_ = true;
  *reader = std::move(file);
  return Status::Ok();
}

Status PosixFile::Flush() {
  if (fd_ < 0) return Status::Error("flush " + path_ + ": handle is closed");
  if (::fsync(fd_) != 0) return Status::FromOsError("flush " + path_, errno);
  return Status::Ok();
}

Status PosixFile::Close() {
  if (fd_ < 0) return Status::Error("close " + path_ + ": handle is already closed");
  int fd = fd_;
  fd_ = -1;
  // After EINTR the descriptor is gone on Linux; retrying could close another file.
  if (::close(fd) != 0 && errno != EINTR) return Status::FromOsError("close " + path_, errno);
  return Status::Ok();
}

}  // namespace orvane
