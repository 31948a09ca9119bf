#include "storage/win32/win32_locked_file.h"

#include "storage/win32/win32_error.h"
#include "storage/win32/win32_text.h"

namespace orvane {

namespace {

// Byte-range locks on Windows are mandatory: a lock over the image's data would stop this
// process's own second handle (the unbuffered read-back) from reading it. The lock is
// therefore taken on one byte far past the end of any image; it still excludes every other
// locker of the file, which is all it is for.
constexpr uint64_t kLockOffset = uint64_t{1} << 62;

bool IsLockConflict(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

Status LockHeldError(const std::string& what, DWORD error) {
  return Status::LockHeld(what + ": another program is writing it (" + Win32ErrorText(error) + ")");
}

// LockFileEx on the one byte at kLockOffset, exclusive, without waiting.
Status LockWithoutWaiting(HANDLE file, const std::string& path) {
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(kLockOffset);
  where.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    return Status::Ok();
  }
  const DWORD error = GetLastError();
  if (IsLockConflict(error)) return LockHeldError("lock " + path, error);
  return Win32Error("lock " + path, error);
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The attributes of the name itself (a reparse point's own, not its target's); false when
// nothing has the name.
Status NameAttributes(const std::wstring& wide, const std::string& path, bool* exists,
                      DWORD* attributes) {
  *attributes = GetFileAttributesW(wide.c_str());
  *exists = *attributes != INVALID_FILE_ATTRIBUTES;
  if (*exists) return Status::Ok();
  const DWORD error = GetLastError();
  if (IsMissing(error)) return Status::Ok();
  return Win32Error("examine " + path, error);
}

Status RemoveReparsePoint(const std::wstring& wide, const std::string& path, DWORD attributes) {
  const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide.c_str())
                                                               : DeleteFileW(wide.c_str());
  if (removed) return Status::Ok();
  const DWORD error = GetLastError();
  if (IsMissing(error)) return Status::Ok();
  return Win32Error("remove the earlier " + path, error);
}

Status FolderRefused(const std::string& path) {
  return Status::NotAFile("replace " + path + ": it is a folder, not a plain file");
}

// Removes the name where it is a file or a reparse point (the link, not what it leads to).
Status RemoveReplaceableName(const std::wstring& wide, const std::string& path) {
  bool exists = false;
  DWORD attributes = 0;
  Status s = NameAttributes(wide, path, &exists, &attributes);
  if (!s.ok() || !exists) return s;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveReparsePoint(wide, path, attributes);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FolderRefused(path);
  if (DeleteFileW(wide.c_str())) return Status::Ok();
  const DWORD error = GetLastError();
  if (IsMissing(error)) return Status::Ok();
  return Win32Error("remove the earlier " + path, error);
}

Status CreateNewHandle(const std::wstring& wide, const std::string& path, DWORD share,
                       HANDLE* handle) {
  *handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (*handle != INVALID_HANDLE_VALUE) return Status::Ok();
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
    return Status::FromOsText("create " + path +
                                  ": another program made a file of that name at "
                                  "the same moment",
                              static_cast<int>(error), Win32ErrorText(error));
  }
  return Win32Error("create " + path, error);
}

// A plain file nobody writes (left by a killed run, or someone else's): opened without
// following a reparse point, locked, and deleted through the handle, which the close ends.
Status DeleteUnheldFile(const std::wstring& wide, const std::string& path) {
  HANDLE file = CreateFileW(
      wide.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (IsMissing(error)) return Status::Ok();
    if (IsLockConflict(error)) return LockHeldError("open " + path, error);
    return Win32Error("open the earlier " + path, error);
  }
  Status s = LockWithoutWaiting(file, path);
  if (s.ok()) {
    // Its one field is named DeleteFile, which <windows.h> renames while it is read, so it
    // is set by position.
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
      const DWORD error = GetLastError();
      s = Win32Error("remove the earlier " + path, error);
    }
  }
  CloseHandle(file);
  return s;
}

// Whether the file open as `file` is to be deleted once its handles close: another backup
// found it before it was locked and removed it.
bool DeletePending(HANDLE file) {
  FILE_STANDARD_INFO info = {};
  return GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) &&
         info.DeletePending;
}

}  // namespace

Status CreateNewWin32File(const std::string& path, HANDLE* handle) {
  *handle = INVALID_HANDLE_VALUE;
  std::wstring wide;
  Status s = WidePath(path, &wide);
  if (!s.ok()) return Status::Error("open " + s.message());
  s = RemoveReplaceableName(wide, path);
  if (!s.ok()) return s;
  return CreateNewHandle(wide, path, FILE_SHARE_READ, handle);
}

Status OpenWin32FileToRead(const std::string& path, DWORD share, HANDLE* handle) {
  *handle = INVALID_HANDLE_VALUE;
  std::wstring wide;
  Status s = WidePath(path, &wide);
  if (!s.ok()) return Status::Error("open " + s.message());
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return Win32Error("open " + path, error);
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return Status::NotAFile("open " + path + ": it is a pipe or a device, not a plain file");
  }
  *handle = file;
  return Status::Ok();
}

Status OpenLockedWin32File(const std::string& path, HANDLE* handle) {
  *handle = INVALID_HANDLE_VALUE;
  std::wstring wide;
  Status s = WidePath(path, &wide);
  if (!s.ok()) return Status::Error("open " + s.message());
  bool exists = false;
  DWORD attributes = 0;
  s = NameAttributes(wide, path, &exists, &attributes);
  if (s.ok() && exists) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      s = RemoveReparsePoint(wide, path, attributes);
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      s = FolderRefused(path);
    } else {
      s = DeleteUnheldFile(wide, path);
    }
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  if (s.ok()) s = CreateNewHandle(wide, path, FILE_SHARE_READ | FILE_SHARE_DELETE, &file);
  if (!s.ok()) {
    // Another backup made the name first: it is that backup's file now.
    if (s.code() == ERROR_FILE_EXISTS || s.code() == ERROR_ALREADY_EXISTS ||
        s.code() == ERROR_SHARING_VIOLATION) {
      return Status::LockHeld(s.message());
    }
    return s;
  }
  s = LockWithoutWaiting(file, path);
  if (s.ok() && DeletePending(file)) {
    s = Status::LockHeld("lock " + path + ": another program took the name meanwhile");
  }
  if (!s.ok()) {
    CloseHandle(file);
    return s;
  }
  *handle = file;
  return Status::Ok();
}

Status RenameWin32File(const std::string& from, const std::string& to) {
  std::wstring wide_from, wide_to;
  Status named = WidePath(from, &wide_from);
  if (named.ok()) named = WidePath(to, &wide_to);
  if (!named.ok()) return named;
  if (!MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    return Win32Error("rename " + from + " to " + to, error);
  }
  return Status::Ok();
}

}  // namespace orvane
