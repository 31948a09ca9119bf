// A storage system held in memory for the fuzzer: one read-only image file whose bytes are
// the fuzzer's input, and one disk of fixed size that refuses writes past its end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/storage_device.h"

namespace orvane::fuzz {

// Owns the vectors that its handles refer to, so a change made here shows through handles that are
// already open.
class MemoryStorage : public StorageSystem {
 public:
  explicit MemoryStorage(uint64_t disk_size) : disk_(disk_size, 0) {}

  // Copies the input, so the caller's buffer need not outlive the call. Open image handles keep
  // their positions, which may then lie past the end of a shorter image and read nothing.
  void SetImage(const uint8_t* data, size_t size) { image_.assign(data, data + size); }
  // Zeroes in place and keeps the size, so open disk handles stay usable.
  void ClearDisk() { std::fill(disk_.begin(), disk_.end(), 0); }
  // A live view, not a snapshot: later writes and ClearDisk change what it shows.
  const std::vector<uint8_t>& disk() const { return disk_; }

  Status OpenDisk(int number, std::unique_ptr<DeviceHandle>* disk) override;
  Status OpenImageFile(const std::string& path, FileMode mode,
                       std::unique_ptr<ByteStream>* file) override;

  // From here on, queries about volumes, drives and paths answer that nothing is there; those that
  // fail leave their out parameters untouched.
  Status OpenVolume(const std::string&, Access, std::unique_ptr<DeviceHandle>*) override {
    return Status::Error("no volumes");
  }
  std::vector<std::string> VolumeNames() override { return {}; }
  std::vector<std::string> ExcludedVolumeNames() override { return {}; }
  DriveType GetDriveType(const std::string&) override { return DriveType::NoRootDir; }
  std::string CurrentDirectory() override { return "/"; }
  Status FreeSpace(const std::string&, uint64_t*) override { return Status::Error("no space"); }
  Status LocatePath(const std::string&, PathLocation*) override { return Status::Error("none"); }
  Status DescribeDisk(int, DiskDescription*) override { return Status::Error("none"); }
  Status FindDiskByPath(const std::string&, int*) override { return Status::Error("none"); }
  bool FileExists(const std::string& path) override { return path == kImagePath; }
  // Gives the image's length for every path, without comparing it with kImagePath.
  Status FileLength(const std::string&, uint64_t* length) override {
    *length = image_.size();
    return Status::Ok();
  }
  Status DeleteFile(const std::string&) override { return Status::Error("read only"); }
  Status RenameFile(const std::string&, const std::string&) override {
    return Status::Error("read only");
  }
  Status CheckDiskAccess() override { return Status::Ok(); }
  std::string DefaultImagePath() override { return kImagePath; }

  static constexpr const char* kImagePath = "image.zip";

 private:
  // Empty until SetImage is called; it can be opened even then, and reads as zero bytes.
  std::vector<uint8_t> image_;
  std::vector<uint8_t> disk_;
};

}  // namespace orvane::fuzz
