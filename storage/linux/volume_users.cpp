#include "storage/linux/volume_users.h"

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

// stat() follows the /proc links (cwd, root, exe, fd/N) to the file they name.
bool OnDevice(const std::string& link, DeviceNumber device) {
  struct stat st;
  return ::stat(link.c_str(), &st) == 0 && FromDevT(st.st_dev) == device;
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
