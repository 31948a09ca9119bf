/*
 * Serves disks that exist only as a size: reads return zeros up to that size and writes are
 * refused. FakeStorage looks up a disk number or volume name in its maps and hands out a handle
 * with its own position. The handle holds a copy of the disk entry, so changes to the maps do not
 * reach handles already open.
 */
#include "app/fake_storage.h"

#include <cstring>

namespace orvane::testing {
namespace {

class FakeDiskHandle : public DeviceHandle {
 public:
  FakeDiskHandle(const FakeDisk& disk, int volume_disk) : disk_(disk), volume_disk_(volume_disk) {}

  Status Read(void* buffer, uint32_t len, uint32_t* got) override {
    // Near the end a read is cut short: with size 1000 and position 900, a request for 512 gives
    // 100 bytes. At or past the end it succeeds with 0 bytes.
    const uint64_t left = position_ < disk_.size ? disk_.size - position_ : 0;
    *got = static_cast<uint32_t>(left < len ? left : len);
    std::memset(buffer, 0, *got);
    position_ += *got;
    return Status::Ok();
  }
  Status Write(const void*, uint32_t, uint32_t*) override { return Status::Error("read only"); }
  Status Seek(int64_t distance, SeekFrom from, uint64_t* new_position) override {
    position_ = from == SeekFrom::Begin ? static_cast<uint64_t>(distance) : position_ + distance;
    if (new_position) *new_position = position_;
    return Status::Ok();
  }
  Status Flush() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }
  Status GetDriveGeometry(DiskGeometry* geometry) override {
    geometry->bytes_per_sector = 512;
    geometry->sectors_per_track = 63;
    geometry->tracks_per_cylinder = 255;
    // The division rounds down: a 1 GiB disk gives 130 cylinders, which cover less than its size.
    // GetDriveGeometryEx adds the exact size.
    geometry->cylinders = disk_.size / (512ull * 63 * 255);
    return Status::Ok();
  }
  Status GetDriveGeometryEx(DiskGeometryEx* geometry) override {
    GetDriveGeometry(&geometry->geometry);
    geometry->disk_size = disk_.size;
    return Status::Ok();
  }
  Status GetVolumeDiskNumber(int* number) override {
    *number = volume_disk_;
    return Status::Ok();
  }
  // Fails for a held disk with the general error code, so lock_held() is false for it.
  Status Lock() override { return disk_.held ? Status::Error("held") : Status::Ok(); }
  Status Unlock() override { return Status::Ok(); }

 private:
  FakeDisk disk_;
  int volume_disk_;
  uint64_t position_ = 0;
};

}  // namespace

// A handle opened by disk number reports -1 as its volume's disk number.
Status FakeStorage::OpenDisk(int number, std::unique_ptr<DeviceHandle>* disk) {
  // Counted before the lookup, so attempts on unknown disks count too.
  ++open_disk_calls;
  auto it = disks.find(number);
  if (it == disks.end()) return Status::Error("no such disk");
  *disk = std::make_unique<FakeDiskHandle>(it->second, -1);
  return Status::Ok();
}

Status FakeStorage::OpenVolume(const std::string& name, Access,
                               std::unique_ptr<DeviceHandle>* volume) {
  auto it = volumes.find(name);
  if (it == volumes.end()) return Status::Error("no such volume");
  *volume = std::make_unique<FakeDiskHandle>(disks[it->second], it->second);
  return Status::Ok();
}

}  // namespace orvane::testing
