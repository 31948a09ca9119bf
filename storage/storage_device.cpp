/*
 * Supplies the answers a backend inherits for requests it does not override: device requests and
 * mounting fail with a text naming the request, while queries about use, users and file systems
 * answer empty. DiskOfVolume and DiskAnswers are built on the virtual open, extent and geometry
 * calls, so a backend that serves those gets both, and they close the handle before answering.
 */
#include "storage/storage_device.h"

namespace orvane {

namespace {
Status NotSupported(const char* request) {
  return Status::Error(std::string(request) + ": not supported by this device");
}
}  // namespace

bool SameDisk(const DiskDescription& a, const DiskDescription& b) {
  // An empty device path identifies no disk, so two descriptions without one never match.
  return !a.device_path.empty() && a.device_path == b.device_path && a.size == b.size &&
         a.model == b.model;
}

std::string StorageSystem::FileNameOf(const std::string& path) {
  // Both "C:\cards\a.img" and "C:a.img" give "a.img"; a path that ends in a separator gives an
  // empty name.
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

Status DeviceHandle::GetDriveGeometry(DiskGeometry*) { return NotSupported("drive geometry"); }
Status DeviceHandle::GetDriveGeometryEx(DiskGeometryEx*) {
  return NotSupported("extended drive geometry");
}
Status DeviceHandle::GetVolumeDiskNumber(int*) { return NotSupported("volume disk extents"); }
Status DeviceHandle::GetVolumeDiskNumbers(std::vector<int>* disk_numbers) {
  int disk = -1;
  Status s = GetVolumeDiskNumber(&disk);
  // The list is replaced only on success; a failed request leaves the caller's vector as it was.
  if (s.ok()) *disk_numbers = {disk};
  return s;
}
Status DeviceHandle::Lock() { return NotSupported("lock"); }
Status DeviceHandle::Unlock() { return NotSupported("unlock"); }
Status DeviceHandle::Dismount() { return NotSupported("dismount"); }
Status DeviceHandle::SetMediumRemoval(bool) { return NotSupported("medium removal"); }
Status DeviceHandle::EjectMedium() { return NotSupported("eject"); }
Status DeviceHandle::DeleteDriveLayout() { return NotSupported("delete drive layout"); }
Status DeviceHandle::GetCacheInformation(DiskCacheInformation*) {
  return NotSupported("cache information");
}
Status DeviceHandle::SetCacheInformation(const DiskCacheInformation&) {
  return NotSupported("cache information");
}

}  // namespace orvane

namespace orvane {

Status StorageSystem::FindDiskUse(int, DiskUse* use) {
  *use = DiskUse();
  return Status::Ok();
}

int StorageSystem::DiskOfVolume(const std::string& name) {
  std::unique_ptr<DeviceHandle> handle;
  if (!OpenVolume(name, Access::ReadWrite, &handle).ok()) return -1;
  int disk = -1;
  // Set back to -1 because a failed request may already have written a number.
  if (!handle->GetVolumeDiskNumber(&disk).ok()) disk = -1;
  handle->Close();
  return disk;
}

bool StorageSystem::DiskAnswers(int number) {
  std::unique_ptr<DeviceHandle> disk;
  if (!OpenDisk(number, &disk).ok()) return false;
  DiskGeometry geometry;
  // Only success counts; the geometry values themselves are not examined.
  const bool present = disk->GetDriveGeometry(&geometry).ok();
  disk->Close();
  return present;
}

Status StorageSystem::DescribeVolume(const std::string&, VolumeDescription* description) {
  *description = VolumeDescription();
  return Status::Ok();
}

Status StorageSystem::FindVolumeUsers(const std::string&, std::vector<VolumeUser>* users) {
  users->clear();
  return Status::Ok();
}

Status StorageSystem::MountVolume(const MountedVolume& mount) {
  return Status::Error("mount " + mount.volume + " at " + mount.mount_point +
                       ": not supported by this system");
}

}  // namespace orvane
