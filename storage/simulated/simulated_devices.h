// The handles of the simulated backend: image files, whole disks and volumes.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "storage/simulated/fault_injector.h"
#include "storage/simulated/manifest.h"

namespace orvane {

// Who holds the lock of a disk or volume (a handle's address), shared by all its handles.
struct LockOwner {
  std::mutex mutex;
  const void* holder = nullptr;
};

struct SimulatedDiskState {
  SimulatedDiskSpec spec;
  std::string path;  // the backing file
  std::shared_ptr<MediumState> medium = std::make_shared<MediumState>();
  LockOwner lock;
  std::atomic<bool> ejected{false};  // an ejected medium is also gone
  std::atomic<bool> write_cache{true};
  // Its volumes mounted as Linux mounts them (a volume's `mount=`): while one is, the disk's
  // lock is refused, as a Linux kernel refuses an exclusive open of a disk in use.
  bool mounts_block_lock = false;
  std::atomic<int> mounted_volumes{0};

  bool Gone() const { return medium->vanished.load(); }
  uint64_t ReportedSize() const { return spec.reported_size.value_or(spec.size); }
};

struct SimulatedVolumeState {
  SimulatedVolumeSpec spec;
  std::string root_path;  // the folder that holds the volume's files
  std::shared_ptr<SimulatedDiskState> disk;  // null for a volume on no disk
  LockOwner lock;
  std::atomic<bool> dismounted{false};
  // How it was mounted again after a dismount (StorageSystem::MountVolume), for the
  // system's answers and the tests; guarded by `lock.mutex`.
  std::optional<MountedVolume> mounted_again;
  int mount_requests = 0;  // every MountVolume for it, successful or not; guarded likewise

  // Whether the system has it mounted now (only a volume with `mount=` ever is).
  bool Mounted() const { return !spec.mount_point.empty() && !dismounted.load(); }
};

// A file whose transfers pass through a fault plan, and which ends at `limit` bytes when
// one is given (a disk's readable size).
class SimulatedFile : public virtual ByteStream {
 public:
  SimulatedFile(std::unique_ptr<ByteStream> file, FaultInjector faults,
                std::optional<uint64_t> limit = std::nullopt);

  Status Read(void* buffer, uint32_t len, uint32_t* got) override;
  Status Write(const void* buffer, uint32_t len, uint32_t* written) override;
  Status Seek(int64_t distance, SeekFrom from, uint64_t* new_position = nullptr) override;
  Status Flush() override;
  Status Close() override;
  Status AllowHoles() override;
  // The host file's second reader, behind the same faults and limit.
  Status OpenReadBack(std::unique_ptr<ByteStream>* reader) override;

 protected:
  bool Gone() const { return faults_.Vanished(); }

 private:
  // After a failed transfer the host file says where it stands.
  void Resynchronise();

  std::unique_ptr<ByteStream> file_;
  uint64_t position_ = 0;  // the host file's position, which the faults are placed by
  FaultInjector faults_;
  std::optional<uint64_t> limit_;
};

class SimulatedDisk : public SimulatedFile, public DeviceHandle {
 public:
  SimulatedDisk(std::unique_ptr<ByteStream> file, std::shared_ptr<SimulatedDiskState> state);
  ~SimulatedDisk() override;

  // Fails on a write-protected disk (read-only=yes), as the medium would.
  Status Write(const void* buffer, uint32_t len, uint32_t* written) override;

  Status GetDriveGeometry(DiskGeometry* geometry) override;
  Status GetDriveGeometryEx(DiskGeometryEx* geometry) override;
  Status Lock() override;
  Status Unlock() override;
  Status SetMediumRemoval(bool prevent) override;
  Status EjectMedium() override;
  Status DeleteDriveLayout() override;
  Status GetCacheInformation(DiskCacheInformation* info) override;
  Status SetCacheInformation(const DiskCacheInformation& info) override;
  bool LockRefusedWhileMounted() const override { return state_->mounts_block_lock; }

 private:
  std::shared_ptr<SimulatedDiskState> state_;
};

class SimulatedVolume : public DeviceHandle {
 public:
  explicit SimulatedVolume(std::shared_ptr<SimulatedVolumeState> state);
  ~SimulatedVolume() override;

  // A volume's data is not read or written through this backend.
  Status Read(void* buffer, uint32_t len, uint32_t* got) override;
  Status Write(const void* buffer, uint32_t len, uint32_t* written) override;
  Status Seek(int64_t distance, SeekFrom from, uint64_t* new_position = nullptr) override;
  Status Flush() override;
  Status Close() override;

  Status GetVolumeDiskNumber(int* disk_number) override;
  Status GetVolumeDiskNumbers(std::vector<int>* disk_numbers) override;
  Status Lock() override;
  Status Unlock() override;
  Status Dismount() override;
  Status SetMediumRemoval(bool prevent) override;
  Status EjectMedium() override;

 private:
  Status CheckOpen(const char* what) const;
  std::shared_ptr<SimulatedVolumeState> state_;
  bool closed_ = false;
};

// Takes the lock for `holder` unless another handle has it or `held` says another program
// uses the device.
Status TakeLock(LockOwner& lock, const void* holder, bool held, const std::string& what);
void ReleaseLock(LockOwner& lock, const void* holder);

}  // namespace orvane
