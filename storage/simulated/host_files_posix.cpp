#include <fcntl.h>

#include "storage/posix/posix_file.h"
#include "storage/simulated/host_files.h"

namespace orvane {

Status OpenHostFile(const std::string& path, HostFileUse use, std::unique_ptr<DeviceHandle>* file) {
  const int flags = use == HostFileUse::Disk          ? O_RDWR
                    : use == HostFileUse::CreateImage ? O_RDWR | O_CREAT | O_TRUNC
                                                      : O_RDONLY;
  std::unique_ptr<PosixFile> posix;
  Status s = PosixFile::Open(path, flags, 0644, true, &posix);
  if (s.ok()) *file = std::move(posix);
  return s;
}

bool HostPathsHaveDriveLetters() { return false; }

bool IsRootedHostPath(const std::string& path) { return !path.empty() && path[0] == '/'; }

}  // namespace orvane
