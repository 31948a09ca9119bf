/*
 * Wraps a synchronous Win32 file handle and tracks the file position beside it, then adds for
 * image files a read path around the system cache. Calls check that the handle is open before
 * ReadAt, WriteAt or MoveTo reaches the system, and these keep position_ in step with the system's
 * pointer. The first write that moves bytes switches an image file to flushing before each read
 * and reading through a second, unbuffered handle, opened on demand and kept until Close or
 * destruction.
 */
#include "storage/win32/win32_file.h"

#include "storage/win32/win32_error.h"
#include "storage/win32/win32_text.h"

namespace orvane {

Status OpenWin32Handle(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                       DWORD flags, HANDLE* handle) {
  *handle = INVALID_HANDLE_VALUE;
  std::wstring wide;
  Status s = WidePath(path, &wide);
  if (!s.ok()) return Status::Error("open " + s.message());
  *handle = CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (*handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return Win32Error("open " + path, error);
  }
  return Status::Ok();
}

Win32Handle::Win32Handle(HANDLE handle, std::string path)
    : handle_(handle), path_(std::move(path)) {}

// Close leaves INVALID_HANDLE_VALUE behind, so nothing is closed twice. A failure here is lost;
// Close is the call that reports one.
Win32Handle::~Win32Handle() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

Status Win32Handle::CheckOpen(const char* what) const {
  if (handle_ == INVALID_HANDLE_VALUE) {
    return Status::Error(std::string(what) + " " + path_ + ": handle is closed");
  }
  return Status::Ok();
}

Status Win32Handle::ReadAt(void* buffer, uint32_t len, uint32_t* got) {
  DWORD moved = 0;
  if (!ReadFile(handle_, buffer, len, &moved, nullptr)) {
    // Saved first, because MoveTo makes a system call that may overwrite it. position_ still holds
    // the offset from before the read.
    const DWORD error = GetLastError();
    // Where the pointer stands after a failed read is not said: put it back.
    MoveTo(position_);
    return Win32Error("read " + path_ + " at offset " + std::to_string(position_), error);
  }
  position_ += moved;
  *got = moved;
  return Status::Ok();
}

Status Win32Handle::WriteAt(const void* buffer, uint32_t len, uint32_t* written) {
  DWORD moved = 0;
  if (!WriteFile(handle_, buffer, len, &moved, nullptr)) {
    const DWORD error = GetLastError();
    MoveTo(position_);
    return Win32Error("write " + path_ + " at offset " + std::to_string(position_), error);
  }
  position_ += moved;
  *written = moved;
  return Status::Ok();
}

Status Win32Handle::MoveTo(uint64_t offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN)) {
    const DWORD error = GetLastError();
    return Win32Error("seek " + path_ + " to offset " + std::to_string(offset), error);
  }
  position_ = offset;
  return Status::Ok();
}

Status Win32Handle::Read(void* buffer, uint32_t len, uint32_t* got) {
  *got = 0;
  Status s = CheckOpen("read");
  // A closed handle fails even for len 0; an open one returns ok with *got at 0 and no system
  // call.
  if (!s.ok() || len == 0) return s;
  return ReadAt(buffer, len, got);
}

Status Win32Handle::Write(const void* buffer, uint32_t len, uint32_t* written) {
  *written = 0;
  Status s = CheckOpen("write");
  if (!s.ok() || len == 0) return s;
  return WriteAt(buffer, len, written);
}

Status Win32Handle::Seek(int64_t distance, SeekFrom from, uint64_t* new_position) {
  Status s = CheckOpen("seek");
  if (!s.ok()) return s;
  const int64_t base = from == SeekFrom::Begin ? 0 : static_cast<int64_t>(position_);
  // Tested before adding, so a negative sum never becomes a huge unsigned offset: at position 100,
  // a distance of -100 reaches 0 and -101 is refused.
  if (distance < -base) {
    return Win32Error("seek " + path_ + " before its start", ERROR_NEGATIVE_SEEK);
  }
  s = MoveTo(static_cast<uint64_t>(base + distance));
  if (s.ok() && new_position) *new_position = position_;
  return s;
}

Status Win32Handle::Flush() {
  Status s = CheckOpen("flush");
  if (!s.ok()) return s;
  if (!FlushFileBuffers(handle_)) {
    const DWORD error = GetLastError();
    return Win32Error("flush " + path_, error);
  }
  return Status::Ok();
}

Status Win32Handle::Close() {
  Status s = CheckOpen("close");
  if (!s.ok()) return s;
  HANDLE handle = handle_;
  // Cleared before CloseHandle, so that even after a failed close the destructor does not try the
  // same handle again.
  handle_ = INVALID_HANDLE_VALUE;
  if (!CloseHandle(handle)) {
    const DWORD error = GetLastError();
    return Win32Error("close " + path_, error);
  }
  return Status::Ok();
}

Win32ImageFile::Win32ImageFile(HANDLE handle, std::string path)
    : Win32Handle(handle, std::move(path)) {}

Win32ImageFile::~Win32ImageFile() {
  if (uncached_ != INVALID_HANDLE_VALUE) CloseHandle(uncached_);
}

Status Win32ImageFile::Write(const void* buffer, uint32_t len, uint32_t* written) {
  Status s = Win32Handle::Write(buffer, len, written);
  // Decided by the bytes moved, not by the status. Nothing clears the flag, so every later Read
  // goes to the medium.
  if (*written > 0) written_ = true;
  return s;
}

Status Win32ImageFile::AllowHoles() {
  Status s = CheckOpen("prepare the image file for holes");
  if (!s.ok()) return s;
  DWORD returned = 0;
  if (!DeviceIoControl(handle(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr)) {
    return Win32Error("mark " + path() + " sparse", GetLastError());
  }
  return Status::Ok();
}

Status Win32ImageFile::Read(void* buffer, uint32_t len, uint32_t* got) {
  last_read_uncached_ = false;
  if (!written_) return Win32Handle::Read(buffer, len, got);
  *got = 0;
  // The unbuffered handle must find the written data on the medium. Flush also refuses a closed
  // file, which keeps ReadFromMedium from opening a second handle for it.
  Status s = Flush();
  if (!s.ok() || len == 0) return s;
  return ReadFromMedium(buffer, len, got);
}

// Reads at position() through the unbuffered handle, then moves the main handle past what
// was read. When the second handle cannot be opened the read fails: a read from the cache
// would check nothing.
Status Win32ImageFile::ReadFromMedium(void* buffer, uint32_t len, uint32_t* got) {
  // A failed open leaves uncached_ invalid, so the next read tries again.
  if (uncached_ == INVALID_HANDLE_VALUE) {
    Status s = OpenWin32Handle(path(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, &uncached_);
    if (!s.ok()) return Status::Error("read back past the system cache: " + s.message());
  }
  const uint64_t start = position();
  Status s = sectors_.Read(uncached_, path(), start, static_cast<uint8_t*>(buffer), len, got);
  // The sector reader moves the pointer of uncached_ alone, so the main handle has to follow. This
  // happens even when the read failed part way: from 512 with 1000 bytes delivered, the position
  // becomes 1512.
  const Status moved = MoveTo(start + *got);
  if (!s.ok()) return s;
  if (!moved.ok()) return moved;
  last_read_uncached_ = true;
  return Status::Ok();
}

Status Win32ImageFile::Close() {
  if (uncached_ != INVALID_HANDLE_VALUE) {
    CloseHandle(uncached_);
    uncached_ = INVALID_HANDLE_VALUE;
  }
  return Win32Handle::Close();
}

}  // namespace orvane
