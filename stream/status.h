// One way to report an error: a Status built where the call failed, carrying what was
// attempted and the operating system's own text.
#pragma once

#include <string>
#include <utility>

namespace orvane {

class Status {
 public:
  Status() = default;  // success

  static Status Ok() { return Status(); }
  // A failure described by the caller alone (bad input, a refused request).
  static Status Error(std::string context) { return Status(std::move(context), -1); }
  // A failure of an OS call: `context` says what was attempted, `os_code` is errno (or the
  // platform's error number); the message gets the OS's text appended.
  static Status FromOsError(const std::string& context, int os_code);
  // The same for a platform whose error numbers are not errno values (Win32's GetLastError):
  // the caller supplies the OS's text for `os_code`.
  static Status FromOsText(const std::string& context, int os_code, const std::string& os_text);
  // A lock that another handle, of this process or another, holds: the same code on every
  // platform, whatever its own error numbers, so that callers can tell "in use" apart.
  // `context` says what was attempted and carries the OS's own text where there is one.
  static Status LockHeld(std::string context) { return Status(std::move(context), kLockHeld); }
  // A name that holds something other than a plain file (a FIFO, a device, a folder) where
  // a file was to be read or made: the same code on every platform, so that a command can
  // refuse such a name, saying so, instead of failing as if the disk had.
  static Status NotAFile(std::string context) { return Status(std::move(context), kNotAFile); }

  static constexpr int kLockHeld = -2;
  static constexpr int kNotAFile = -3;

  bool ok() const { return code_ == 0; }
  // 0 on success, the OS error number of a failed call, kLockHeld for a lock held by
  // another handle, kNotAFile for a name that is no plain file, -1 for other failures.
  int code() const { return code_; }
  bool lock_held() const { return code_ == kLockHeld; }
  bool not_a_file() const { return code_ == kNotAFile; }
  const std::string& message() const { return message_; }

 private:
  Status(std::string message, int code) : message_(std::move(message)), code_(code) {}
  std::string message_;
  int code_ = 0;
};

}  // namespace orvane
