// A small in-memory storage system for the window tests: disks of given sizes and the
// volumes on them, with a lock that can be refused.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/storage_device.h"

namespace orvane::testing {

struct FakeDisk {
  uint64_t size = 0;
  bool held = false;  // a lock is refused
};

class FakeStorage : public StorageSystem {
 public:
  std::map<int, FakeDisk> disks;
  std::map<std::string, int> volumes;  // name -> disk number
  std::vector<std::string> excluded;
  int open_disk_calls = 0;

  Status OpenDisk(int number, std::unique_ptr<DeviceHandle>* disk) override;
  Status OpenVolume(const std::string& name, Access access,
                    std::unique_ptr<DeviceHandle>* volume) override;
  Status OpenImageFile(const std::string&, FileMode, std::unique_ptr<DeviceHandle>*) override {
    return Status::Error("no image files here");
  }
  std::vector<std::string> VolumeNames() override {
    std::vector<std::string> names;
    for (const auto& [name, disk] : volumes) names.push_back(name);
    return names;
  }
  std::vector<std::string> ExcludedVolumeNames() override { return excluded; }
  DriveType GetDriveType(const std::string&) override { return DriveType::Removable; }
  std::string CurrentDirectory() override { return "C:\\Work"; }
  Status FreeSpace(const std::string&, uint64_t* free_bytes) override {
    *free_bytes = 0;
    return Status::Ok();
  }
  Status LocatePath(const std::string&, PathLocation*) override { return Status::Ok(); }
  Status DescribeDisk(int, DiskDescription*) override { return Status::Ok(); }
  bool FileExists(const std::string&) override { return false; }
  Status FileLength(const std::string&, uint64_t*) override { return Status::Error("none"); }
  Status DeleteFile(const std::string&) override { return Status::Ok(); }
};

}  // namespace orvane::testing
