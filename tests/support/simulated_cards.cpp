/*
 * Runs backups, recoveries and verifications over simulated disks that are files in a temporary
 * folder. SimulatedCards writes the manifest, opens the storage and installs it as the global one,
 * and the free functions work on that storage and on the engine's global handles and counters, so
 * the object must outlive every operation. A Begin function plans the job, takes the disk into
 * DiskHandle and starts the worker. The WaitFor function of the same kind waits for it, collects
 * the outcome and frees the handles. The Run functions do both in one call.
 */
#include "tests/support/simulated_cards.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "engine/operation_start.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "storage/simulated/manifest.h"
#include "storage/simulated/simulated_storage.h"

namespace orvane::testing {

namespace fs = std::filesystem;

// The same seed gives the same bytes again, so a test can rebuild the content it expects. Whole
// 8-byte words are filled first, then each leftover byte takes a draw of its own: a size of 11
// uses one word and three single draws.
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  std::mt19937_64 random(seed);
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t v = random();
    std::memcpy(&bytes[i], &v, 8);
  }
  for (; i < size; ++i) bytes[i] = static_cast<uint8_t>(random());
  return bytes;
}

namespace {

// $ORVANE_TEST_TMP when set, else the system's temporary folder.
fs::path TestTempRoot() {
  // A variable that is set but empty counts as unset.
  if (const char* root = std::getenv("ORVANE_TEST_TMP"); root && *root) return root;
  return fs::temp_directory_path();
}

// A new folder of its own under the temporary root.
std::string MakeTestFolder() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = TestTempRoot() / ("orvane-test-" + std::to_string(random()));
    std::error_code error;
    // Missing parents are made too, so the folder in ORVANE_TEST_TMP need not exist yet. A name
    // already taken returns false and another is drawn.
    if (fs::create_directories(candidate, error)) return candidate.string();
  }
  throw std::runtime_error("cannot make a test folder under " + TestTempRoot().string());
}

// A host path on a drive the manifest simulates would be taken for a path on that simulated
// volume (Windows, where the machine's own paths have drive letters too).
void RefuseFolderOnSimulatedDrive(const std::string& folder, const std::string& manifest) {
  SimulatedManifest parsed;
  // A path without a drive letter cannot clash. A manifest that does not parse is passed over
  // here, as it gives no volumes to compare.
  if (folder.size() < 2 || folder[1] != ':' || !ParseManifest(manifest, &parsed).ok()) return;
  for (const SimulatedVolumeSpec& volume : parsed.volumes) {
    // Letters are compared without regard to case, so a folder on e: clashes with volume E. The
    // casts keep toupper from getting a negative value, which it does not accept.
    if (volume.name.size() == 1 && std::toupper(static_cast<unsigned char>(volume.name[0])) ==
                                       std::toupper(static_cast<unsigned char>(folder[0]))) {
      throw std::runtime_error("the test folder " + folder + " lies on drive " + volume.name +
                               ":, which the test simulates: set ORVANE_TEST_TMP to a folder "
                               "on another drive");
    }
  }
}

}  // namespace

// Disk 1 as volume E, backed by card.img. The text of `extra` follows as it is, so it must consist
// of whole manifest lines.
std::string CardManifest(uint64_t size, const std::string& extra) {
  return "disk 1 file=card.img size=" + std::to_string(size) +
         " removable=yes ejectable=yes\nvolume E disk=1\n" + extra;
}

// The image of a plan with a tail: the start of the disk, then its last `tail` bytes, with the gap
// between left out. For planned 1536 and tail 512 that is bytes 0 to 1023 followed by the disk's
// last 512. The tail must not exceed `planned`, nor either part the disk.
std::vector<uint8_t> ExpectedImage(const std::vector<uint8_t>& disk, uint64_t planned,
                                   uint64_t tail) {
  std::vector<uint8_t> image(disk.begin(), disk.begin() + static_cast<long>(planned - tail));
  image.insert(image.end(), disk.end() - static_cast<long>(tail), disk.end());
  return image;
}

SimulatedCards::SimulatedCards(const std::string& manifest) {
  ResetTransferState();
  folder_ = MakeTestFolder();
  try {
    RefuseFolderOnSimulatedDrive(folder_, manifest);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the folder is removed
    // here.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    throw;
  }
  // The stream is a temporary that closes at the end of the statement, so the manifest is on disk
  // before the storage is opened from it.
  std::ofstream(folder_ + "/disks.conf") << manifest;
  Status s = OpenSimulatedStorage(folder_, &storage_);
  if (!s.ok()) throw std::runtime_error(s.message());
  SetStorage(storage_.get());
}

// Reads a changed manifest over the same folder, so the disk files keep their content. If the new
// storage cannot be opened, the old one stays installed although disks.conf has already been
// replaced.
void SimulatedCards::Reload(const std::string& manifest) {
  std::ofstream(folder_ + "/disks.conf") << manifest;
  std::unique_ptr<StorageSystem> storage;
  Status s = OpenSimulatedStorage(folder_, &storage);
  if (!s.ok()) throw std::runtime_error(s.message());
  // The new storage is installed before the assignment below destroys the old one, so the global
  // pointer does not refer to a dead object in between.
  SetStorage(storage.get());
  storage_ = std::move(storage);
}

// The order matters: the global pointer is cleared before its storage is destroyed, and the
// storage goes before the folder, since Windows can refuse to remove files that are still open.
SimulatedCards::~SimulatedCards() {
  ResetTransferState();
  SetStorage(nullptr);
  storage_.reset();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void SimulatedCards::WriteFile(const std::string& name, uint64_t offset,
                               const std::vector<uint8_t>& data) {
  // Opening for both reading and writing keeps an existing file's bytes outside the written range,
  // but fails when there is no file. The second open, for writing alone, then creates it.
  std::fstream f(Path(name), std::ios::in | std::ios::out | std::ios::binary);
  if (!f) f.open(Path(name), std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // A failed ASSERT leaves just this function. The test is marked as failed, but the caller runs
  // on.
  ASSERT_TRUE(f.good()) << "writing " << name;
}

std::vector<uint8_t> SimulatedCards::ReadFile(const std::string& name, uint64_t offset,
                                              size_t size) const {
  std::ifstream f(Path(name), std::ios::binary);
  f.seekg(static_cast<std::streamoff>(offset));
  std::vector<uint8_t> data(size);
  f.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size));
  // Cut to what was really read: 100 bytes asked for at offset 950 of a 1000-byte file give 50,
  // and a missing file gives none.
  data.resize(static_cast<size_t>(f.gcount()));
  return data;
}

std::vector<uint8_t> SimulatedCards::ReadWholeFile(const std::string& name) const {
  return ReadFile(name, 0, FileSize(name));
}

// A missing file counts as size 0, so ReadWholeFile returns an empty vector for it.
uint64_t SimulatedCards::FileSize(const std::string& name) const {
  std::error_code error;
  uint64_t size = fs::file_size(Path(name), error);
  return error ? 0 : size;
}

// The marker file exists while the stall holds, so its appearance is the signal. False means that
// it did not appear within the time limit.
bool SimulatedCards::WaitForStall(const std::string& marker) const {
  return WaitUntil([&] { return StallHolds(marker); });
}

bool SimulatedCards::StallHolds(const std::string& marker) const {
  std::error_code error;
  return fs::exists(Path(marker), error);
}

void SimulatedCards::ReleaseStall(const std::string& marker) const {
  // Removal can fail for a moment on Windows while another handle looks at the file: asked
  // again until the marker is gone.
  WaitUntil([&] {
    std::error_code error;
    fs::remove(Path(marker), error);
    // The loop goes by the file's absence, not by the result of remove, which is also false when
    // the marker was already gone.
    return !fs::exists(Path(marker), error);
  });
}

// Returns 0 when the disk cannot be opened or measured. The handle is local and closes on return,
// before PrepareOperation opens the disk for the job.
uint64_t ReportedSize(int disk) {
  std::unique_ptr<DeviceHandle> handle;
  if (!Storage().OpenDisk(disk, &handle).ok()) return 0;
  DiskGeometryEx geometry;
  return handle->GetDriveGeometryEx(&geometry).ok() ? geometry.disk_size : 0;
}

// The condition is tested before the deadline, so it is tried at least once even with a limit of
// zero. The steady clock keeps a change of the system time from shortening or stretching the wait.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// `since` is a value of GatePausedPolls that the caller read earlier. With since 40 and polls 3
// the wait ends once the count reaches 43, which shows a worker still polling at the gate and not
// merely a pause asked for.
bool WaitUntilHeldByPause(uint64_t since, uint64_t polls) {
  const bool held = WaitUntil([&] { return GatePausedPolls() >= since + polls; });
  EXPECT_TRUE(held) << "the worker never stopped at its check point";
  return held;
}

namespace {

// The job the commands would start on disk `disk`, planned as they plan it, with the disk
// opened and locked into DiskHandle as they do. False when the disk cannot be taken.
bool PrepareOperation(OperationKind kind, int disk, const std::string& image, bool compressed,
                      uint8_t card_kind, uint32_t startup_mode, uint64_t startup_size,
                      bool verify, OperationJob* job) {
  job->kind = kind;
  job->compressed = compressed;
  job->verify = verify;
  job->image_path = image;
  job->drive_size = ReportedSize(disk);
  job->card_kind = card_kind;
  job->startup_mode = startup_mode;
  job->startup_size = startup_size;
  // These checks are EXPECT because ASSERT cannot be used in a function that returns a value. A
  // refused plan is recorded as a failure and the preparation goes on.
  EXPECT_EQ(PlanTransfer(card_kind, startup_mode, startup_size, job->drive_size, &job->plan),
            PlanRefusal::None);
  Status s = Storage().OpenDisk(disk, &DiskHandle);
  EXPECT_TRUE(s.ok()) << s.message();
  if (!s.ok()) return false;
  s = DiskHandle->Lock();
  EXPECT_TRUE(s.ok()) << s.message();
  // When the lock fails, the opened disk stays in DiskHandle until Finish releases it, so the
  // matching WaitFor call is still needed.
  return s.ok();
}

// Waiting comes first so that the failure flag, the counter and the error text are final when they
// are read. The handles are then freed, the disk unlocked before its handle is closed, so that a
// test can read the files or start another operation. DiskHandle is checked because a failed
// preparation may have left it empty.
Outcome Finish(WorkerThread& thread, std::atomic<uint64_t>& counter) {
  thread.Wait();
  Outcome outcome{TransferFailed.load() == 1, counter.load(), LastWorkerError()};
  if (DiskHandle) DiskHandle->Unlock();
  DiskHandle.reset();
  VolumeHandle.reset();
  ImageHandle.reset();
  return outcome;
}

}  // namespace

void BeginBackup(int disk, const std::string& image, bool compressed, uint8_t card_kind,
                 uint32_t startup_mode, uint64_t startup_size, bool verify) {
  OperationJob job;
  if (!PrepareOperation(OperationKind::Backup, disk, image, compressed, card_kind, startup_mode,
                        startup_size, verify, &job)) {
    return;
  }
  // The worker writes through the handle the command created and locked; which name the
  // file has is the command's business, so here it is `image` itself. A file that cannot be
  // created leaves no handle, and the worker fails without one.
  Storage().OpenImageFile(image, FileMode::CreateLocked, &ImageHandle);
  Status s = StartOperation(job);
  EXPECT_TRUE(s.ok()) << s.message();
}

namespace {

// A recovery or a verification: the image as the command's examination found it.
void BeginImageOperation(OperationKind kind, int disk, const std::string& image, bool compressed,
                         uint8_t card_kind, uint32_t startup_mode, uint64_t startup_size,
                         bool verify) {
  // Unlike BeginBackup, this opens no image handle: the image is passed on by its path in the job.
  OperationJob job;
  if (!PrepareOperation(kind, disk, image, compressed, card_kind, startup_mode, startup_size,
                        verify, &job)) {
    return;
  }
  if (compressed) {
    // What the command's examination of the file found, stored by the test (as
    // ProbeForRecovery does) where ExamineImage stores it.
    job.image_size = ImageSize.load();
    job.compressed_size = CompressedSize.load();
    job.compressed_offset = CompressedOffset.load();
    job.form = ExaminedForm;
  } else {
    // A raw image needs no examination, as its size is simply the length of the file.
    Storage().FileLength(image, &job.image_size);
  }
  Status s = StartOperation(job);
  EXPECT_TRUE(s.ok()) << s.message();
}

}  // namespace

void BeginRecovery(int disk, const std::string& image, bool compressed, uint8_t card_kind,
                   uint32_t startup_mode, uint64_t startup_size, bool verify) {
  BeginImageOperation(OperationKind::Recovery, disk, image, compressed, card_kind, startup_mode,
                      startup_size, verify);
}

void BeginVerify(int disk, const std::string& image, bool compressed, uint8_t card_kind,
                 uint32_t startup_mode, uint64_t startup_size) {
  BeginImageOperation(OperationKind::Verify, disk, image, compressed, card_kind, startup_mode,
                      startup_size, true);
}

// Each of these must follow the Begin function of its own kind. Another one would look at a
// different thread and counter, then release the handles the running worker may still be using.
Outcome WaitForBackup() { return Finish(BackupThread, BackupRemaining); }
Outcome WaitForRecovery() { return Finish(RecoveryThread, RecoveryRemaining); }
Outcome WaitForVerify() { return Finish(VerifyThread, VerifyRemaining); }

Outcome RunBackup(int disk, const std::string& image, bool compressed, uint8_t card_kind,
                  uint32_t startup_mode, uint64_t startup_size, bool verify) {
  // Nothing can happen between the start and the wait here. A test that pauses or stalls the
  // worker calls the two halves itself.
  BeginBackup(disk, image, compressed, card_kind, startup_mode, startup_size, verify);
  return WaitForBackup();
}

Outcome RunRecovery(int disk, const std::string& image, bool compressed, uint8_t card_kind,
                    uint32_t startup_mode, uint64_t startup_size, bool verify) {
  BeginRecovery(disk, image, compressed, card_kind, startup_mode, startup_size, verify);
  return WaitForRecovery();
}

}  // namespace orvane::testing
