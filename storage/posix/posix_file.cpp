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

namespace {

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The user's umask takes what it takes from this; nothing wider is ever set.
constexpr mode_t kNewFileMode = 0666;

std::string KindText(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISBLK(mode) || S_ISCHR(mode)) return "a device";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a plain file";
}

Status NotAPlainFile(const std::string& what, const std::string& path, mode_t mode) {
  return Status::NotAFile(what + " " + path + ": it is " + KindText(mode) + ", not a plain file");
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still names the file open as `fd`: another program may have put something
// else under the name since it was opened.
bool NameLeadsTo(const std::string& path, int fd) {
  struct stat named, open;
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && SameFile(named, open);
}

// flock(LOCK_EX | LOCK_NB): a lock another open file description holds gives LockHeld.
Status LockWithoutWaiting(int fd, const std::string& path) {
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return Status::Ok();
  const int error = errno;
  if (error == EWOULDBLOCK) {
    return Status::LockHeld("lock " + path + ": another program is writing it");
  }
  return Status::FromOsError("lock " + path, error);
}

// Removes the name `path` (unlink, which never follows a link or touches another hard link's
// bytes) where it is a plain file or a symbolic link; a missing name is fine. Anything else
// stays and is refused.
Status RemoveReplaceableName(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Status::Ok();
    return Status::FromOsError("examine " + path, errno);
  }
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    return NotAPlainFile("replace", path, st.st_mode);
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return Status::FromOsError("remove the earlier " + path, errno);
  }
  return Status::Ok();
}

// The one create of every file this program makes: new, in the named folder, never through
// a link. EEXIST (someone made the name again since it was removed) is returned as such.
Status CreateExclusive(const std::string& path, int* fd) {
  *fd = OpenRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, kNewFileMode);
  if (*fd >= 0) return Status::Ok();
  const int error = errno;
  if (error == EEXIST) {
    return Status::FromOsError(
        "create " + path + ": another program made a file of that name at the same moment", error);
  }
  return Status::FromOsError("create " + path, error);
}

// FileMode::OpenExistingRead: a FIFO would block open(2) without O_NONBLOCK, and a device
// or folder is never read as an image.
Status OpenPlainFileToRead(const std::string& path, int* fd) {
  *fd = OpenRetrying(path, O_RDONLY | O_NONBLOCK);
  if (*fd < 0) return Status::FromOsError("open " + path, errno);
  struct stat st;
  Status s;
  if (::fstat(*fd, &st) != 0) {
    s = Status::FromOsError("examine " + path, errno);
  } else if (!S_ISREG(st.st_mode)) {
    s = NotAPlainFile("open", path, st.st_mode);
  } else {
    // Plain files ignore it; it is cleared so that nothing later depends on it.
    const int flags = ::fcntl(*fd, F_GETFL);
    if (flags < 0 || ::fcntl(*fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      s = Status::FromOsError("prepare " + path + " for reading", errno);
    }
  }
  if (!s.ok()) {
    ::close(*fd);
    *fd = -1;
  }
  return s;
}

// Steps 3 to 5 of FileMode::CreateLocked for a plain file found at `path` (`found` its
// lstat): opened without following a link and without waiting, checked to be that same
// plain file, locked, and only then its name removed. The descriptor is closed at the end,
// which lets go of the lock on a file that no longer has the name.
Status RemoveUnheldFile(const std::string& path, const struct stat& found) {
  const int fd = OpenRetrying(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return Status::Ok();  // gone meanwhile: nothing to remove
    return Status::FromOsError("open the earlier " + path, errno);
  }
  PosixFile earlier(fd, path, false);  // closes it on every path
  struct stat st;
  if (::fstat(fd, &st) != 0) return Status::FromOsError("examine " + path, errno);
  if (!S_ISREG(st.st_mode)) return NotAPlainFile("replace", path, st.st_mode);
  if (!SameFile(st, found)) {
    return Status::LockHeld("replace " + path + ": another program changed it meanwhile");
  }
  Status s = LockWithoutWaiting(fd, path);
  if (!s.ok()) return s;
  if (!NameLeadsTo(path, fd)) {
    return Status::LockHeld("replace " + path + ": another program changed it meanwhile");
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return Status::FromOsError("remove the earlier " + path, errno);
  }
  return Status::Ok();
}

}  // namespace

Status PosixFile::OpenImage(const std::string& path, FileMode mode, bool try_direct,
                            std::unique_ptr<PosixFile>* file) {
  int fd = -1;
  Status s;
  switch (mode) {
    case FileMode::OpenExistingRead:
      s = OpenPlainFileToRead(path, &fd);
      break;
    case FileMode::CreateNew:
      s = RemoveReplaceableName(path);
      if (s.ok()) s = CreateExclusive(path, &fd);
      break;
    case FileMode::CreateLocked: {
      struct stat found;
      if (::lstat(path.c_str(), &found) == 0) {
        if (S_ISLNK(found.st_mode)) {
          s = RemoveReplaceableName(path);
        } else if (S_ISREG(found.st_mode)) {
          s = RemoveUnheldFile(path, found);
        } else {
          s = NotAPlainFile("replace", path, found.st_mode);
        }
      } else if (errno != ENOENT) {
        s = Status::FromOsError("examine " + path, errno);
      }
      if (s.ok()) s = CreateExclusive(path, &fd);
      // Another backup made the name first: it is that backup's file now.
      if (s.code() == EEXIST) s = Status::LockHeld(s.message());
      if (s.ok()) {
        std::unique_ptr<PosixFile> made = std::make_unique<PosixFile>(fd, path, try_direct);
        s = LockWithoutWaiting(fd, path);
        // A second backup that found this file before it was locked may have removed its
        // name and made its own: this one then is nobody's image.
        if (s.ok() && !NameLeadsTo(path, fd)) {
          s = Status::LockHeld("lock " + path + ": another program took the name meanwhile");
        }
        if (!s.ok()) return s;
        *file = std::move(made);
        return Status::Ok();
      }
      break;
    }
  }
  if (!s.ok()) return s;
  *file = std::make_unique<PosixFile>(fd, path, try_direct);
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
