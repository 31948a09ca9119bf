// A hand-made sysfs, /proc and /dev under a test's own folder, for a LinuxStorage that reads
// them there: block devices as sysfs folders with their dev numbers, linked from
// sys/class/block as the kernel links them.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "storage/linux/linux_storage.h"

namespace orvane::testing {

class FakeSystemTree {
 public:
  // A fresh tree under the temporary folder, named after `name` and the process; no mounts,
  // no swap, an empty /dev.
  void Make(const std::string& name) {
    root_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    Write("proc/self/mountinfo", "");
    Write("proc/swaps", "Filename Type Size Used Priority\n");
    std::filesystem::create_directories(root_ / "dev");
  }
  void Remove() { std::filesystem::remove_all(root_); }

  void Write(const std::string& rel, const std::string& text) {
    std::filesystem::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << text;
  }
  // The block device sys/devices/`rel` with dev number `dev` ("8:112"); a partition, and
  // backed by hardware (a device folder), where said.
  void Device(const std::string& rel, const std::string& dev, bool partition,
              bool hardware = false) {
    const std::string dir = "sys/devices/" + rel;
    Write(dir + "/dev", dev + "\n");
    Write(dir + "/size", "2048\n");
    if (partition) Write(dir + "/partition", "1\n");
    if (hardware) std::filesystem::create_directories(root_ / dir / "device");
    std::filesystem::create_directories(root_ / "sys/class/block");
    std::filesystem::create_directory_symlink(
        root_ / dir, root_ / "sys/class/block" / std::filesystem::path(rel).filename());
  }
  LinuxStorageOptions Options() const {
    LinuxStorageOptions o;
    o.sys_root = (root_ / "sys").string();
    o.dev_root = (root_ / "dev").string();
    o.proc_self = (root_ / "proc/self").string();
    o.proc_root = (root_ / "proc").string();
    o.swaps_path = (root_ / "proc/swaps").string();
    return o;
  }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace orvane::testing
