#include "storage/simulated/host_files.h"
#include "storage/win32/win32_error.h"
#include "storage/win32/win32_file.h"
#include "storage/win32/win32_paths.h"
#include "storage/win32/win32_text.h"
#include "storage/win32/win32_locked_file.h"

namespace orvane {

// A disk image is shared for reading and writing, as a physical disk is: the program opens
// one disk more than once (the transfer, the partition wipe). A new image file shares reading
// only, so that its verification read-back can open a second, unbuffered handle. An image
// path that names one of the machine's devices is refused, as the Win32 backend refuses it.
Status OpenHostFile(const std::string& path, HostFileUse use, std::unique_ptr<ByteStream>* file) {
  Status s;
  if (use != HostFileUse::Disk && !(s = RefuseDevicePath("open", path)).ok()) return s;
  HANDLE handle;
  switch (use) {
    case HostFileUse::Disk:
      s = OpenWin32Handle(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, &handle);
      break;
    case HostFileUse::CreateImage:
      s = CreateNewWin32File(path, &handle);
      break;
    case HostFileUse::ReadImage:
      s = OpenWin32FileToRead(path, FILE_SHARE_READ, &handle);
      break;
    case HostFileUse::LockedImage:
      s = OpenLockedWin32File(path, &handle);
      break;
  }
  if (s.ok()) *file = std::make_unique<Win32ImageFile>(handle, path);
  return s;
}

namespace {

// Volume serial number and file index: the identity of an existing file or folder.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE handle;
  if (!OpenWin32Handle(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, &handle)
           .ok()) {
    return false;
  }
  const bool ok = GetFileInformationByHandle(handle, info) != 0;
  CloseHandle(handle);
  return ok;
}

}  // namespace

// Device paths ("\\.\PhysicalDrive1", "\\.\E:") are compared by name; files by identity.
bool SameHostFile(const std::string& a, const std::string& b) {
  if (IsDeviceNamespacePath(a) || IsDeviceNamespacePath(b)) return SameDevicePath(a, b);
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!FileIdentity(a, &ia) || !FileIdentity(b, &ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

Status RenameHostFile(const std::string& from, const std::string& to) {
  return RenameWin32File(from, to);
}

// NTFS allocates (and zeroes) the whole length of a grown file unless it is marked sparse;
// a file system without sparse files (FAT) is grown all the same.
Status SetHostFileSize(const std::string& path, uint64_t size) {
  HANDLE handle;
  Status s = OpenWin32Handle(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, &handle);
  if (!s.ok()) return s;
  DWORD ignored = 0;
  DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    const DWORD error = GetLastError();
    s = Win32Error("size " + path, error);
  }
  if (!CloseHandle(handle) && s.ok()) {
    const DWORD error = GetLastError();
    s = Win32Error("close " + path, error);
  }
  return s;
}

// Through the backend's one UTF-8 to UTF-16 conversion; std::filesystem keeps UTF-16.
std::filesystem::path HostFsPath(const std::string& path) {
  return std::filesystem::path(Wide(path));
}
std::string HostPathText(const std::filesystem::path& path) { return Utf8(path.native()); }

bool HostPathsHaveDriveLetters() { return true; }

bool IsRootedHostPath(const std::string& path) {
  return !path.empty() && (path[0] == '\\' || path[0] == '/');
}

}  // namespace orvane
