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

}  // namespace

char DriveLetterOf(const std::string& given, const std::string& current_directory) {
  const std::string path = WithoutDevicePrefix(given);
  if (HasDriveLetter(path)) return static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  if (IsUnc(path) || path.empty()) return 0;
  if (HasDriveLetter(current_directory)) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(current_directory[0])));
  }
  return 0;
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
