/*
 * Opens, compares, renames and sizes files on a POSIX host for the simulated backend. Opening
 * hands the caller a byte stream, while the other calls take paths and keep nothing open
 * afterwards. Failures come back as a Status, except in the comparison, which answers false.
 */
#include "storage/simulated/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "storage/posix/posix_file.h"

namespace orvane {

Status OpenHostFile(const std::string& path, HostFileUse use, std::unique_ptr<ByteStream>* file) {
  std::unique_ptr<PosixFile> posix;
  Status s;
  switch (use) {
    case HostFileUse::Disk:
      // Without O_CREAT a missing disk file is an error, not a new empty disk.
      s = PosixFile::Open(path, O_RDWR, 0, true, &posix);
      break;
    case HostFileUse::CreateImage:
      s = PosixFile::OpenImage(path, FileMode::CreateNew, true, &posix);
      break;
    case HostFileUse::ReadImage:
      s = PosixFile::OpenImage(path, FileMode::OpenExistingRead, true, &posix);
      break;
    case HostFileUse::LockedImage:
      s = PosixFile::OpenImage(path, FileMode::CreateLocked, true, &posix);
      break;
  }
  // On failure the caller's pointer is left as it was.
  if (s.ok()) *file = std::move(posix);
  return s;
}

bool SameHostFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  // Two device nodes can have different inodes and still name one disk, so block devices are
  // matched by st_rdev. A device never matches a regular file.
  if (S_ISBLK(sa.st_mode) || S_ISBLK(sb.st_mode)) {
    return S_ISBLK(sa.st_mode) && S_ISBLK(sb.st_mode) && sa.st_rdev == sb.st_rdev;
  }
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Status RenameHostFile(const std::string& from, const std::string& to) {
  return RenamePosixFile(from, to);
}

// A file grown by ftruncate is sparse on the usual Unix file systems.
Status SetHostFileSize(const std::string& path, uint64_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Status::FromOsError("open " + path, errno);
  Status s;
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) s = Status::FromOsError("size " + path, errno);
  // An earlier ftruncate error is kept over a close error.
  if (::close(fd) != 0 && s.ok()) s = Status::FromOsError("close " + path, errno);
  return s;
}

// File names are bytes here, and the program's text is UTF-8 already.
std::filesystem::path HostFsPath(const std::string& path) { return std::filesystem::path(path); }
std::string HostPathText(const std::filesystem::path& path) { return path.string(); }

bool HostPathsHaveDriveLetters() { return false; }

bool IsRootedHostPath(const std::string& path) { return !path.empty() && path[0] == '/'; }

}  // namespace orvane
