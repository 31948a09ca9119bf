/*
 * Defines the globals that the window and the workers share, with their values at process start.
 * ResetTransferState repeats those values by hand, so a field added or given another start value
 * here must be changed there too. It waits for all three workers before it touches anything, since
 * a running one may still be using the counters and handles.
 */
#include "engine/transfer_state.h"

namespace orvane {

std::atomic<uint8_t> TransferState{StateIdle};
std::atomic<uint32_t> TransferFailed{0};
std::atomic<uint32_t> TransferPaused{0};
std::atomic<uint32_t> VerifyEnabled{1};

std::atomic<uint64_t> DriveSize{0};
std::atomic<uint64_t> BackupRemaining{0};
std::atomic<uint64_t> RecoveryRemaining{0};
std::atomic<uint64_t> VerifyRemaining{0};
// Zero would not do as the empty value, because a card can differ at disk offset 0.
std::atomic<uint64_t> MismatchOffset{NoMismatch};
std::atomic<uint64_t> ImageCheckRemaining{0};
std::atomic<bool> CardWritten{false};
std::atomic<bool> WipeLayoutFirst{false};
std::atomic<bool> ImageProofRefused{false};
std::atomic<uint64_t> ImageSize{0};
std::atomic<uint64_t> CompressedSize{0};
std::atomic<uint64_t> CompressedOffset{0};
std::atomic<uint64_t> BackupSize{0};
std::atomic<uint64_t> RecoverySize{0};
std::atomic<uint64_t> TailSize{0};
std::atomic<uint64_t> GapSize{0};
std::atomic<uint64_t> StartupSize{0};
std::atomic<uint32_t> StartupMode{StartupModeDefault};
std::atomic<uint8_t> CardKind{CardKindSd};

ImageForm ExaminedForm;
std::string ImagePath;
std::unique_ptr<DeviceHandle> DiskHandle;
std::unique_ptr<DeviceHandle> VolumeHandle;
std::unique_ptr<ByteStream> ImageHandle;
std::string ImageDigest;

ManualResetEvent CancelEvent;
WorkerThread BackupThread;
WorkerThread RecoveryThread;
WorkerThread VerifyThread;

std::atomic<uint32_t> StartTime{0};
std::atomic<uint32_t> PausedTime{0};
std::atomic<int> LastPercent{0};

namespace {
// Borrowed, not owned: nothing here deletes it, and ResetTransferState leaves it installed.
StorageSystem* g_storage = nullptr;
}  // namespace

// SetStorage must have been called with a valid pointer first, as the pointer is dereferenced
// unchecked.
StorageSystem& Storage() { return *g_storage; }
void SetStorage(StorageSystem* storage) { g_storage = storage; }

void ResetTransferState() {
  // These waits do not signal CancelEvent, so a worker that was not cancelled beforehand is waited
  // for until it ends by itself.
  BackupThread.Wait();
  RecoveryThread.Wait();
  VerifyThread.Wait();
  TransferState = StateIdle;
  TransferFailed = 0;
  TransferPaused = 0;
  VerifyEnabled = 1;
  MismatchOffset = NoMismatch;
  ImageCheckRemaining = 0;
  CardWritten = false;
  WipeLayoutFirst = false;
  ImageProofRefused = false;
  // Only the 64-bit fields that start at zero belong in this list; MismatchOffset starts at
  // NoMismatch and is set above.
  for (auto* v : {&DriveSize, &BackupRemaining, &RecoveryRemaining, &VerifyRemaining, &ImageSize,
                  &CompressedSize, &CompressedOffset, &BackupSize, &RecoverySize, &TailSize,
                  &GapSize, &StartupSize}) {
    v->store(0);
  }
  StartupMode = StartupModeDefault;
  CardKind = CardKindSd;
  ExaminedForm = ImageForm();
  ImagePath.clear();
  ImageDigest.clear();
  DiskHandle.reset();
  VolumeHandle.reset();
  ImageHandle.reset();
  // Cleared only after the waits, so a worker that is still stopping cannot miss its cancel, and
  // the next operation does not start out cancelled.
  CancelEvent.Reset();
  StartTime = 0;
  PausedTime = 0;
  LastPercent = 0;
}

}  // namespace orvane
