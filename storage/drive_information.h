// The size of the selected drive: measured through the storage interface, with the
// sectors a disk can read past the size it reports. The window turns the result into its
// texts (FormatSizeText in commands/drive_texts.h), DriveSize and the "drive in use" box.
#pragma once

#include <cstdint>

#include "storage/drive_list.h"
#include "storage/storage_device.h"

namespace orvane {

// A readable tail past the reported size is added only up to this many bytes; a longer
// one means the reported size is not to be trusted that way, and nothing is added.
inline constexpr uint64_t kMaxProbedTail = 0x40000;

enum class MeasureOutcome {
  NoSelection,  // nothing selected: both texts empty, DriveSize unchanged
  CannotOpen,   // the disk cannot be opened: both texts empty, DriveSize unchanged
  LockRefused,  // another program uses the disk: the "drive in use" box (string 115), and
                // `use` says who where the system tells
  NoGeometry,   // neither geometry request answers: "Failed to read the device information."
  Measured,     // size holds the result: DriveSize = size
};

struct DriveMeasurement {
  MeasureOutcome outcome = MeasureOutcome::NoSelection;
  uint64_t size = 0;  // reported size + probed tail
  Status error;       // why the disk could not be opened, locked or measured
  DiskUse use;        // what uses the disk, asked when its lock was refused
};

// Whether something besides the disk's own mounted volumes holds it: a device built on it, a
// swap area on it, or another program (this one included) with its exclusive claim. No
// command can let go of such a holder: it refuses the disk before it waits for anything.
bool HeldByOthers(const DiskUse& use);

// Whether a refused disk lock is owed only to the disk's own mounted volumes: nothing else
// holds the disk, and the commands let go of those volumes before they take it.
bool OnlyOwnVolumesMounted(const DiskUse& use);

// Opens and locks the disk of `selected` (nullptr: nothing selected), reads its size,
// probes the sectors past it, and unlocks and closes the disk: no handle stays open.
// Where the system refuses the lock while a volume is mounted (LockRefusedWhileMounted), a
// lock refused only because the disk's own volumes are mounted (OnlyOwnVolumesMounted)
// does not make the disk "in use": it is measured through the shared handle.
// Without `take_lock` the disk is measured through a shared handle, as a command does right
// before it takes the disk: whether another program holds it is then the lock's to say.
DriveMeasurement MeasureDrive(StorageSystem& storage, const DriveEntry* selected,
                              bool take_lock = true);

}  // namespace orvane
