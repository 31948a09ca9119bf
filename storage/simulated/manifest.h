// The manifest of a simulated disk folder, parsed apart from its use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/storage_device.h"

namespace orvane {

struct FaultPlan {
  std::optional<uint64_t> read_error_at;
  std::optional<uint64_t> write_error_at;
  std::optional<uint64_t> full_at;  // a write reaching past this offset finds no space
  std::optional<uint64_t> flip_on_write_at;
  std::optional<uint64_t> zero_read_at;
  std::optional<uint64_t> vanish_after;
  uint32_t short_reads = 0;  // 0: reads are not cut
  uint32_t read_delay_ms = 0;  // every read waits this long first (a slow medium)
  std::optional<uint64_t> stall_read_at;
  std::optional<uint64_t> stall_write_at;
  std::optional<uint64_t> stall_ms;  // none: a stall lasts until it is released
};

enum class GeometryAnswer { Extended, LegacyOnly, None };

struct SimulatedDiskSpec {
  int number = -1;
  std::string file;
  uint64_t size = 0;
  uint32_t sector = 512;
  std::optional<uint64_t> reported_size;
  GeometryAnswer geometry = GeometryAnswer::Extended;
  bool removable = false;
  bool ejectable = false;
  bool held = false;
  bool read_only = false;  // write-protected: described so, and every write fails
  std::string model;
  std::optional<DiskKind> kind;  // none: an SD slot when removable, else a USB reader
  FaultPlan faults;
};

struct SimulatedVolumeSpec {
  std::string name;
  int disk = -1;
  std::optional<DriveType> type;  // default: removable on a removable disk, else fixed
  std::string root;
  std::optional<uint64_t> free;
  bool extents_fail = false;
  int mirror_disk = -1;  // a second disk the volume lies on (a mirrored volume)
  bool held = false;
  std::string filesystem;  // what its superblock names ("ext4"); empty: not probed
  std::string label;
  // Where the system has it mounted, as Linux mounts a volume: empty for none.
  std::string mount_point;
  std::string mount_options;  // "ro,relatime"
  bool mount_fails = false;   // a request to mount it again fails
};

struct SimulatedManifest {
  std::string current_directory;
  std::vector<SimulatedDiskSpec> disks;
  std::vector<SimulatedVolumeSpec> volumes;
  FaultPlan image_faults;
};

// Parses the manifest text; a malformed statement fails with its line number.
Status ParseManifest(const std::string& text, SimulatedManifest* manifest);

}  // namespace orvane
