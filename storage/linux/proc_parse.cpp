/*
 * Turns text already read from /proc into plain values, keeping no state between calls. Lines are
 * cut into blank-separated fields and checked, and a line that does not fit is skipped, so one odd
 * line does not spoil the rest. Mount entries and swap names share the octal unescaping, which has
 * to come after the split, because an unescaped space would break a path in two. The maps scan
 * reads device numbers in base 16, the mount table in base 10.
 */
#include "storage/linux/proc_parse.h"

#include <cstdlib>
#include <sstream>

namespace orvane {

namespace {

std::vector<std::string> SplitSpaces(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (in >> field) fields.push_back(field);
  return fields;
}

bool ParseDeviceNumber(const std::string& text, uint32_t* major, uint32_t* minor) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  char* end = nullptr;
  const unsigned long ma = std::strtoul(text.c_str(), &end, 10);
  // strtoul stops at the first character it cannot use, so "8x:1" ends before the colon and is
  // rejected.
  if (end != text.c_str() + colon) return false;
  const unsigned long mi = std::strtoul(text.c_str() + colon + 1, &end, 10);
  if (*end != '\0') return false;
  *major = static_cast<uint32_t>(ma);
  *minor = static_cast<uint32_t>(mi);
  return true;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

}  // namespace

std::string UnescapeMountField(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash without three octal digits after it is kept as it stands. For "\040" the sum is
    // (0 << 6) | (4 << 3) | 0 = 32, a space.
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
        IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool ParseMountInfoLine(const std::string& line, MountEntry* entry) {
  const std::vector<std::string> f = SplitSpaces(line);
  // id, parent, major:minor, root, mount point, options, [optional...], "-", type, source,
  // super options.
  if (f.size() < 10) return false;
  // The number of optional fields varies, so the separator is searched for from index 6. With one
  // such field it is at 7, the type at 8 and the source at 9.
  size_t dash = 6;
  while (dash < f.size() && f[dash] != "-") ++dash;
  if (dash + 2 >= f.size()) return false;  // no type and source after the separator
  // Filled locally first, so a line that fails leaves *entry untouched.
  MountEntry e;
  if (!ParseDeviceNumber(f[2], &e.major, &e.minor)) return false;
  e.root = UnescapeMountField(f[3]);
  e.mount_point = UnescapeMountField(f[4]);
  e.mount_options = f[5];
  e.fs_type = f[dash + 1];
  e.source = UnescapeMountField(f[dash + 2]);
  // Ten fields with one optional field among them leave no super options; the member then stays
  // empty.
  if (dash + 3 < f.size()) e.super_options = UnescapeMountField(f[dash + 3]);
  *entry = std::move(e);
  return true;
}

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
  std::vector<MountEntry> entries;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    MountEntry e;
    if (ParseMountInfoLine(line, &e)) entries.push_back(std::move(e));
  }
  return entries;
}

std::string MountOption(const std::string& options, const std::string& key) {
  size_t start = 0;
  while (start <= options.size()) {
    size_t end = options.find(',', start);
    if (end == std::string::npos) end = options.size();
    const std::string item = options.substr(start, end - start);
    // The '=' must follow the key directly, so a longer name that begins with it does not match.
    // The first match wins.
    if (item.size() > key.size() && item.compare(0, key.size(), key) == 0 &&
        item[key.size()] == '=') {
      return item.substr(key.size() + 1);
    }
    start = end + 1;
  }
  return std::string();
}

std::vector<std::string> ParseSwaps(const std::string& text) {
  std::vector<std::string> names;
  std::istringstream in(text);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {
      header = false;
      // Only the first line can be the header; text that starts with an entry loses nothing.
      if (line.rfind("Filename", 0) == 0) continue;
    }
    const std::vector<std::string> f = SplitSpaces(line);
    if (f.size() < 2) continue;
    names.push_back(UnescapeMountField(f[0]));
  }
  return names;
}

bool MapsMentionDevice(const std::string& maps_text, uint32_t major, uint32_t minor) {
  std::istringstream lines(maps_text);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> fields = SplitSpaces(line);
    // Five fields reach the inode; the path after it is absent for anonymous mappings.
    if (fields.size() < 5) continue;
    const std::string& dev = fields[3];
    const size_t colon = dev.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == dev.size()) continue;
    char* end = nullptr;
    const unsigned long ma = std::strtoul(dev.c_str(), &end, 16);
    if (end != dev.c_str() + colon) continue;
    const unsigned long mi = std::strtoul(dev.c_str() + colon + 1, &end, 16);
    if (*end != '\0') continue;
    // "08:11" matches major 8, minor 17. Inode 0 means that no file is mapped there.
    if (ma == major && mi == minor && fields[4] != "0") return true;
  }
  return false;
}

}  // namespace orvane
