#include "storage/win32/win32_paths.h"

#include <cctype>

namespace orvane {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDriveLetter(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

bool IsUnc(const std::string& path) {
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

// "\\server\share\" of a UNC path; empty when the share name is missing.
std::string UncRoot(const std::string& path) {
  size_t server_end = path.find_first_of("\\/", 2);
  if (server_end == std::string::npos || server_end == 2) return "";
  size_t share_end = path.find_first_of("\\/", server_end + 1);
  if (share_end == server_end + 1) return "";
  std::string root = path.substr(0, share_end == std::string::npos ? path.size() : share_end);
  return root + "\\";
}

// "\\?\E:\dir" and "\\.\E:\dir" name drive E as well: the path after the prefix.
std::string WithoutDevicePrefix(const std::string& path) {
  if (path.size() >= 6 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
      (path[2] == '?' || path[2] == '.') && IsSeparator(path[3]) && HasDriveLetter(path.substr(4))) {
    return path.substr(4);
  }
  return path;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// What follows "\\?\" when it is a path to a file: the system takes it as it stands (only
// backslashes separate), so only these three forms reach a file system.
bool IsNamespaceFilePath(const std::string& rest) {
  if (HasDriveLetter(rest)) return rest.size() >= 3 && rest[2] == '\\';  // "C:\dir\file"
  if (StartsWithNoCase(rest, "UNC\\")) return rest.size() > 4;          // "UNC\server\share"
  if (StartsWithNoCase(rest, "Volume{")) {                                // "Volume{guid}\file"
    const size_t close = rest.find('}');
    return close != std::string::npos && close + 1 < rest.size() && rest[close + 1] == '\\';
  }
  return false;
}

// The names the system maps to a device in any folder, also with an extension ("nul.txt")
// or trailing blanks.
bool IsReservedDeviceName(const std::string& part) {
  std::string name = part.substr(0, part.find_first_of(".:"));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" ||
      name == "CONOUT$") {
    return true;
  }
  return name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) &&
         name[3] >= '1' && name[3] <= '9';
}

}  // namespace

bool NamesDevice(const std::string& path) {
  const bool device_prefix = path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
                             (path[2] == '.' || path[2] == '?') && IsSeparator(path[3]);
  if (device_prefix) {
    // "\\.\" and its forward-slash forms (also "//?/") reach the device namespace; only
    // "\\?\" spelled with backslashes passes a path on unchanged.
    if (path.compare(0, 4, "\\\\?\\") != 0) return true;
    return !IsNamespaceFilePath(path.substr(4));
  }
  if (path.compare(0, 4, "\\??\\") == 0) return !IsNamespaceFilePath(path.substr(4));
  const size_t last = path.find_last_of("\\/");
  std::string part = last == std::string::npos ? path : path.substr(last + 1);
  if (last == std::string::npos && HasDriveLetter(part)) part = part.substr(2);  // "E:nul"
  return IsReservedDeviceName(part);
}

Status RefuseDevicePath(const std::string& what, const std::string& path) {
  if (!NamesDevice(path)) return Status::Ok();
  return Status::Error(what + " " + path + ": not a regular file (the path names a device)");
}

char DriveLetterOf(const std::string& given, const std::string& current_directory) {
  const std::string path = WithoutDevicePrefix(given);
  if (HasDriveLetter(path)) return static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  if (IsUnc(path) || path.empty()) return 0;
  if (HasDriveLetter(current_directory)) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(current_directory[0])));
  }
  return 0;
}

bool IsDeviceNamespacePath(const std::string& path) { return path.rfind("\\\\.\\", 0) == 0; }

bool SameDevicePath(const std::string& a, const std::string& b) {
  const auto folded = [](std::string path) {
    for (char& c : path) {
      c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return path;
  };
  return IsDeviceNamespacePath(a) && IsDeviceNamespacePath(b) && folded(a) == folded(b);
}

std::string VolumeRootOf(const std::string& given, const std::string& current_directory) {
  const std::string path = WithoutDevicePrefix(given);
  if (HasDriveLetter(path)) return std::string(1, DriveLetterOf(path, "")) + ":\\";
  if (IsUnc(path)) return UncRoot(path);
  // Relative to the current directory, or to the root of its drive.
  if (HasDriveLetter(current_directory) || IsUnc(current_directory)) {
    return VolumeRootOf(current_directory, "");
  }
  return "";
}

}  // namespace orvane
