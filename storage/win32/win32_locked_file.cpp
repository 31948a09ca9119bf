#include "storage/win32/win32_locked_file.h"

#include "storage/win32/win32_error.h"

namespace orvane {

namespace {

// Byte-range locks on Windows are mandatory: a lock over the image's data would stop this
// process's own second handle (the unbuffered read-back) from reading it. The lock is
// therefore taken on one byte far past the end of any image; it still excludes every other
// locker of the file, which is all it is for.
constexpr uint64_t kLockOffset = uint64_t{1} << 62;

// UTF-8 to UTF-16 for the wide-character calls; false for text that is not UTF-8.
bool Widen(const std::string& text, std::wstring* wide) {
  wide->clear();
  if (text.empty()) return true;
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return false;
  wide->resize(static_cast<size_t>(length));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                             static_cast<int>(text.size()), wide->data(), length) == length;
}

Status NotUtf8(const std::string& what, const std::string& path) {
  return Status::Error(what + " " + path + ": the name is not valid UTF-8");
}

bool IsLockConflict(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

}  // namespace

Status OpenLockedWin32File(const std::string& path, HANDLE* handle) {
  *handle = INVALID_HANDLE_VALUE;
  std::wstring wide;
  if (!Widen(path, &wide)) return NotUtf8("open", path);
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
  if (!Widen(from, &wide_from)) return NotUtf8("rename", from);
  if (!Widen(to, &wide_to)) return NotUtf8("rename to", to);
  if (!MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    return Win32Error("rename " + from + " to " + to, error);
  }
  return Status::Ok();
}

}  // namespace orvane
