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

}  // namespace

Status OpenLockedWin32File(const std::string& path, HANDLE* handle) {
  *handle = INVALID_HANDLE_VALUE;
  std::wstring wide;
  Status named = WidePath(path, &wide);
  if (!named.ok()) return named;
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (IsLockConflict(error)) {
      return Status::LockHeld("open " + path + ": another program is writing it (" +
                              Win32ErrorText(error) + ")");
    }
    return Win32Error("open " + path, error);
  }
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(kLockOffset);
  where.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (IsLockConflict(error)) {
      return Status::LockHeld("lock " + path + ": another program is writing it (" +
                              Win32ErrorText(error) + ")");
    }
    return Win32Error("lock " + path, error);
  }
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    return Win32Error("empty " + path, error);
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
