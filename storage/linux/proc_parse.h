// Pure parsers for the text the kernel publishes under /proc: the mount table of this
// process (/proc/self/mountinfo) and the active swap areas (/proc/swaps). Kept apart from
// the code that reads the files so they can be tested on canned input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// One line of /proc/self/mountinfo:
//   36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue
// Paths come unescaped (the kernel writes space, tab, newline and backslash as \ooo).
struct MountEntry {
  uint32_t major = 0;
  uint32_t minor = 0;
  std::string root;           // the mounted directory inside the file system
  std::string mount_point;
  std::string mount_options;  // the mount's own: "rw,nosuid,relatime"
  std::string fs_type;
  std::string source;         // "/dev/sdb1", "overlay", "tmpfs", ...
  std::string super_options;  // "rw,lowerdir=/a:/b,upperdir=/c"
};

// Undoes the kernel's octal escapes ("\040" is a space).
std::string UnescapeMountField(const std::string& field);

// Parses one line; false for a line that does not have the fields of a mount entry.
bool ParseMountInfoLine(const std::string& line, MountEntry* entry);
// Every well-formed line of the file, in the file's order (parents before children).
std::vector<MountEntry> ParseMountInfo(const std::string& text);

// The value of `key` in a comma-separated option list ("upperdir" in
// "rw,upperdir=/x,workdir=/y" gives "/x"); empty when absent.
std::string MountOption(const std::string& options, const std::string& key);

// The file names of /proc/swaps (a partition such as /dev/sda2 or a swap file), without
// the header line.
std::vector<std::string> ParseSwaps(const std::string& text);

// Whether a process's memory map (/proc/PID/maps) maps a file of device major:minor (its
// fourth field, "08:11", in hexadecimal): the process runs a program or a library from
// that file system, or has a file of it mapped.
bool MapsMentionDevice(const std::string& maps_text, uint32_t major, uint32_t minor);

}  // namespace orvane
