#include "storage/linux/volume_users.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "storage/linux/proc_parse.h"

namespace orvane {

namespace {

bool IsPid(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

// The /proc links (cwd, root, exe, fd/N) lead to the file they name; its device is known
// from the file system's own record. Nothing else is asked and nothing synced, so that a
// file on a network file system whose server does not answer never holds the scan.
bool OnDevice(const std::string& link, DeviceNumber device) {
  struct statx stx;
  if (::statx(AT_FDCWD, link.c_str(), AT_STATX_DONT_SYNC, 0, &stx) != 0) return false;
  return stx.stx_dev_major == device.major && stx.stx_dev_minor == device.minor;
}

bool UsesDevice(const std::string& process, DeviceNumber device) {
  for (const char* link : {"/cwd", "/root", "/exe"}) {
    if (OnDevice(process + link, device)) return true;
  }
  for (const std::string& fd : ListDirectory(process + "/fd")) {
    if (OnDevice(process + "/fd/" + fd, device)) return true;
  }
  return MapsMentionDevice(ReadTextFile(process + "/maps"), device.major, device.minor);
}

std::string ProgramName(const std::string& process) {
  std::string name = ReadTextFile(process + "/comm");
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  return name.empty() ? std::string("?") : name;
}

}  // namespace

std::vector<VolumeUser> ProcessesUsingDevice(const std::string& proc_root, DeviceNumber device) {
  std::vector<VolumeUser> users;
  for (const std::string& entry : ListDirectory(proc_root)) {
    if (!IsPid(entry)) continue;
    const std::string process = proc_root + "/" + entry;
    if (UsesDevice(process, device)) {
      users.push_back(VolumeUser{ProgramName(process), std::strtoll(entry.c_str(), nullptr, 10)});
    }
  }
  std::sort(users.begin(), users.end(),
            [](const VolumeUser& a, const VolumeUser& b) { return a.pid < b.pid; });
  return users;
}

}  // namespace orvane
