// A folder of simulated disks for one test, installed as the storage system the workers
// use, and the steps the window takes around one operation.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/transfer_geometry.h"
#include "storage/storage_device.h"

namespace orvane::testing {

// Deterministic bytes that differ at every offset (no two 16 MiB chunks alike).
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed);

// A manifest with one removable card, disk 1 with volume E, and extra lines (faults).
std::string CardManifest(uint64_t size, const std::string& extra = "");

// The image a backup must hold: the disk's first `planned - tail` bytes, then its last
// `tail` bytes.
std::vector<uint8_t> ExpectedImage(const std::vector<uint8_t>& disk, uint64_t planned,
                                   uint64_t tail);

class SimulatedCards {
 public:
  // Writes `manifest` as disks.conf into a new temporary folder (under $ORVANE_TEST_TMP when
  // set) and installs the storage. A folder on a drive letter the manifest simulates is
  // refused: its host paths would be read as paths on that simulated volume.
  explicit SimulatedCards(const std::string& manifest);
  ~SimulatedCards();

  StorageSystem& storage() { return *storage_; }
  // Changes the machine under a running test: writes `manifest` over disks.conf and installs
  // the storage it describes, in the same folder, so a disk kept keeps its device path.
  void Reload(const std::string& manifest);
  const std::string& folder() const { return folder_; }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // Host-file helpers for disk images and image files in the folder.
  void WriteFile(const std::string& name, uint64_t offset, const std::vector<uint8_t>& data);
  std::vector<uint8_t> ReadFile(const std::string& name, uint64_t offset, size_t size) const;
  std::vector<uint8_t> ReadWholeFile(const std::string& name) const;
  uint64_t FileSize(const std::string& name) const;

  // A stall fault of the manifest (`marker` "stalled-disk-N" or "stalled-image"): waits
  // until it holds a transfer (false after a minute), tells whether it holds one now, and
  // releases it.
  bool WaitForStall(const std::string& marker) const;
  bool StallHolds(const std::string& marker) const;
  void ReleaseStall(const std::string& marker) const;

 private:
  std::string folder_;
  std::unique_ptr<StorageSystem> storage_;
};

// What the window would see at the end of one operation.
struct Outcome {
  bool failed = false;
  uint64_t counter = 0;   // the worker's counter after it ended
  std::string error;      // LastWorkerError()
};

// Plans, opens and locks disk `disk` as the commands do and starts the worker (a backup's
// image file created and locked into ImageHandle under `image` itself); the Wait functions
// wait for it and release the disk and the image file.
void BeginBackup(int disk, const std::string& image, bool compressed, uint8_t card_kind,
                 uint32_t startup_mode, uint64_t startup_size, bool verify = true);
void BeginRecovery(int disk, const std::string& image, bool compressed, uint8_t card_kind,
                   uint32_t startup_mode, uint64_t startup_size, bool verify = true);
// The verification of `image` against disk `disk`, planned as a recovery of it would be.
void BeginVerify(int disk, const std::string& image, bool compressed, uint8_t card_kind,
                 uint32_t startup_mode, uint64_t startup_size);
Outcome WaitForBackup();
Outcome WaitForRecovery();
Outcome WaitForVerify();

// Begin and wait in one.
Outcome RunBackup(int disk, const std::string& image, bool compressed, uint8_t card_kind,
                  uint32_t startup_mode, uint64_t startup_size, bool verify = true);
Outcome RunRecovery(int disk, const std::string& image, bool compressed, uint8_t card_kind,
                    uint32_t startup_mode, uint64_t startup_size, bool verify = true);

// The drive size the measurement would give: the reported size of disk `disk`.
uint64_t ReportedSize(int disk);

// Waits until `condition` holds, looking every millisecond, for at most `limit`; false when
// the limit came first. A test waits for what another thread does this way, never by
// sleeping a fixed time.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(60));

// Waits until the paused worker has found the pause flag at its check point `polls` more
// times than GatePausedPolls() gave as `since`: it is then holding still, and whatever it
// moved before the pause is counted. Adds a test failure and returns false on time-out.
bool WaitUntilHeldByPause(uint64_t since, uint64_t polls = 3);

}  // namespace orvane::testing
