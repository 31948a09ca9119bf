// The storage system of a Windows machine: physical disks "\\.\PhysicalDrive0" to
// "\\.\PhysicalDrive9", volumes by drive letter ("\\.\E:"), image files by path.
#include <cctype>

#include "storage/drive_list.h"
#include "storage/machine_storage.h"
#include "storage/win32/win32_device.h"
#include "storage/win32/win32_error.h"
#include "storage/win32/win32_file.h"
#include "storage/win32/win32_locked_file.h"
#include "storage/win32/win32_paths.h"
#include "storage/win32/win32_text.h"

namespace orvane {

namespace {

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

std::string DiskPath(int number) { return "\\\\.\\PhysicalDrive" + std::to_string(number); }

// The wide form of an image path for a file query; a device path or one that is not valid
// UTF-8 is refused with `what` in front.
Status WideFilePath(const std::string& what, const std::string& path, std::wstring* wide) {
  Status s = RefuseDevicePath(what, path);
  if (!s.ok()) return s;
  s = WidePath(path, wide);
  if (!s.ok()) return Status::Error(what + " " + s.message());
  return Status::Ok();
}

// A volume name is one drive letter; "e" and "E:" are taken as "E".
bool VolumeLetter(const std::string& name, char* letter) {
  if (name.empty() || name.size() > 2 || (name.size() == 2 && name[1] != ':') ||
      !std::isalpha(static_cast<unsigned char>(name[0]))) {
    return false;
  }
  *letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return true;
}

class Win32Storage : public StorageSystem {
 public:
  // The manifest asks for administrator rights at every start; a copy started in a way that
  // skipped it runs without an elevated token, and every disk would refuse it.
  Status CheckDiskAccess() override {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
      return Status::Error("administrator rights are needed to open disks");
    }
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool elevated =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
        elevation.TokenIsElevated != 0;
    CloseHandle(token);
    if (!elevated) return Status::Error("administrator rights are needed to open disks");
    return Status::Ok();
  }

  // Past the system's cache and through the disk's own write cache, so that a read-back
  // reads the medium; Win32Device sends whole sectors only, as such a handle requires.
  Status OpenDisk(int number, std::unique_ptr<DeviceHandle>* disk) override {
    if (number < 0 || number > 9) {
      return Status::Error("open disk " + std::to_string(number) + ": only disks 0 to 9 are used");
    }
    const std::string path = DiskPath(number);
    HANDLE handle;
    Status s = OpenWin32Handle(path, GENERIC_READ | GENERIC_WRITE, kShareReadWrite,
                               OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH,
                               &handle);
    if (!s.ok()) return s;
    *disk = std::make_unique<Win32Device>(handle, path, Win32Device::QuerySectorSize(handle));
    return Status::Ok();
  }

  // A CD-ROM drive is opened for reading only, as it cannot be opened for writing.
  Status OpenVolume(const std::string& name, Access access,
                    std::unique_ptr<DeviceHandle>* volume) override {
    char letter;
    if (!VolumeLetter(name, &letter)) return Status::Error("open volume " + name + ": not a drive letter");
    const std::string path = std::string("\\\\.\\") + letter + ":";
    const DWORD rights = access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    HANDLE handle;
    Status s = OpenWin32Handle(path, rights, kShareReadWrite, OPEN_EXISTING, 0, &handle);
    if (!s.ok()) return s;
    *volume = std::make_unique<Win32Device>(handle, path, Win32Device::QuerySectorSize(handle));
    return Status::Ok();
  }

  // Read access is shared on a new image so that its verification read-back can open a
  // second, unbuffered handle (see Win32ImageFile); writing stays this handle's alone. A
  // disk or a volume typed where a file was meant is never opened as an image.
  Status OpenImageFile(const std::string& path, FileMode mode,
                       std::unique_ptr<ByteStream>* file) override {
    Status s = RefuseDevicePath("open", path);
    if (!s.ok()) return s;
    HANDLE handle;
    s = mode == FileMode::CreateLocked ? OpenLockedWin32File(path, &handle)
        : mode == FileMode::CreateNew  ? CreateNewWin32File(path, &handle)
                                       : OpenWin32FileToRead(path, 0, &handle);
    if (!s.ok()) return s;
    *file = std::make_unique<Win32ImageFile>(handle, path);
    return Status::Ok();
  }

  std::vector<std::string> VolumeNames() override {
    const DWORD mask = GetLogicalDrives();
    std::vector<std::string> names;
    for (int n = 0; n < 26; ++n) {
      if (mask & (DWORD{1} << n)) names.push_back(std::string(1, static_cast<char>('A' + n)));
    }
    return names;
  }

  // C: when it exists, and the current directory's drive when that is another one. The
  // letter is compared without regard to case ("e:\work" excludes E), and a current
  // directory without a drive letter (a network path) adds nothing.
  std::vector<std::string> ExcludedVolumeNames() override {
    std::vector<std::string> excluded;
    if (GetLogicalDrives() & (DWORD{1} << 2)) excluded.push_back("C");
    const char letter = DriveLetterOf(CurrentDirectory(), "");
    if (letter != 0 && letter != 'C') excluded.push_back(std::string(1, letter));
    return excluded;
  }

  DriveType GetDriveType(const std::string& volume) override {
    char letter;
    if (!VolumeLetter(volume, &letter)) return DriveType::NoRootDir;
    const std::wstring root = std::wstring(1, static_cast<wchar_t>(letter)) + L":\\";
    const UINT type = GetDriveTypeW(root.c_str());
    return type <= static_cast<UINT>(DriveType::RamDisk) ? static_cast<DriveType>(type)
                                                         : DriveType::Unknown;
  }

  // The whole directory, also when it is longer than the usual 260-byte buffer.
  std::string CurrentDirectory() override {
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length >= buffer.size()) {
      buffer.assign(length, L'\0');
      length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
      if (length >= buffer.size()) length = 0;
    }
    return Utf8(buffer.data(), length);
  }

  Status FreeSpace(const std::string& path, uint64_t* free_bytes) override {
    const std::string root = VolumeRootOf(path, CurrentDirectory());
    if (root.empty()) return Status::Error("free space of " + path + ": no volume found");
    std::wstring wide_root;
    Status s = WidePath(root, &wide_root);
    if (!s.ok()) return Status::Error("free space of " + s.message());
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(wide_root.c_str(), &available, nullptr, nullptr)) {
      const DWORD error = GetLastError();
      return Win32Error("free space of " + root, error);
    }
    *free_bytes = available.QuadPart;
    return Status::Ok();
  }

  // The disk is found through a query handle (no read or write access), which is enough for
  // the extents request and needs no administrator rights.
  Status LocatePath(const std::string& path, PathLocation* location) override {
    *location = PathLocation{};
    const char letter = DriveLetterOf(path, CurrentDirectory());
    if (letter == 0) return Status::Ok();
    location->volume = std::string(1, letter);
    const std::string volume_path = std::string("\\\\.\\") + letter + ":";
    HANDLE handle;
    if (!OpenWin32Handle(volume_path, 0, kShareReadWrite, OPEN_EXISTING, 0, &handle).ok()) {
      return Status::Ok();
    }
    int disk = -1;
    if (QueryVolumeDiskNumber(handle, volume_path, &disk).ok() && disk >= 0 && disk <= 9) {
      location->disk_number = disk;
    }
    CloseHandle(handle);
    return Status::Ok();
  }

  // Removable is what the geometry's media type says; model and attachment what the storage
  // property says where the disk answers it (else the model stays empty, the kind unknown).
  Status DescribeDisk(int number, DiskDescription* description) override {
    if (number < 0 || number > 9) {
      return Status::Error("describe disk " + std::to_string(number) +
                           ": only disks 0 to 9 are used");
    }
    const std::string path = DiskPath(number);
    HANDLE handle;
    Status s = OpenWin32Handle(path, GENERIC_READ | GENERIC_WRITE, kShareReadWrite,
                               OPEN_EXISTING, 0, &handle);
    if (!s.ok()) return s;
    Win32Device disk(handle, path, Win32Device::QuerySectorSize(handle));
    DiskGeometryEx geometry;
    s = disk.GetDriveGeometryEx(&geometry);
    if (!s.ok()) s = disk.GetDriveGeometry(&geometry.geometry);
    if (!s.ok()) return s;
    *description = DiskDescription();
    description->device_path = path;
    description->removable = geometry.geometry.media_type == RemovableMedia;
    description->size = geometry.disk_size;
    if (!disk.GetIdentity(&description->model, &description->kind).ok()) {
      description->model.clear();
      description->kind = DiskKind::Unknown;
    }
    return Status::Ok();
  }

  // "\\.\PhysicalDrive1" in any case, among the disks that answer.
  Status FindDiskByPath(const std::string& path, int* number) override {
    return FindDescribedDisk(*this, path, SameDevicePath,
                             " is none of the disks " + DiskPath(0) + " to " +
                                 DiskPath(kHighestListedDisk),
                             number);
  }

  // What the system says of the name, a device's too (its length and deletion are refused).
  bool FileExists(const std::string& path) override {
    std::wstring wide;
    WIN32_FILE_ATTRIBUTE_DATA data;
    return !path.empty() && WidePath(path, &wide).ok() &&
           GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data);
  }

  Status FileLength(const std::string& path, uint64_t* length) override {
    std::wstring wide;
    Status s = WideFilePath("length of", path, &wide);
    if (!s.ok()) return s;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
      const DWORD error = GetLastError();
      return Win32Error("length of " + path, error);
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      return Status::Error("length of " + path + ": not a regular file (a folder)");
    }
    *length = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return Status::Ok();
  }

  Status DeleteFile(const std::string& path) override {
    std::wstring wide;
    Status s = WideFilePath("delete", path, &wide);
    if (!s.ok()) return s;
    if (!DeleteFileW(wide.c_str())) {
      const DWORD error = GetLastError();
      return Win32Error("delete " + path, error);
    }
    return Status::Ok();
  }

  Status RenameFile(const std::string& from, const std::string& to) override {
    return RenameWin32File(from, to);
  }

  std::string DefaultImagePath() override { return "C:\\Drive.bin"; }

  // A volume locked and dismounted through its handle comes back by itself once the handle
  // is closed: Windows mounts it again on its next use. Nothing is left to do here.
  Status MountVolume(const MountedVolume&) override { return Status::Ok(); }
};

}  // namespace

Status OpenMachineStorage(const MachineStorageOptions&, std::unique_ptr<StorageSystem>* storage) {
  *storage = std::make_unique<Win32Storage>();
  return Status::Ok();
}

}  // namespace orvane
