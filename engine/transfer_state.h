// The state that the window thread and the one worker thread share while an operation runs.
//
// The window fills the inputs before it starts a worker and afterwards writes only
// TransferPaused and, on cancel, the counter and CancelEvent. The worker writes its counter
// and TransferFailed. Every shared scalar is an atomic, so a 64-bit counter is never read
// torn, and a worker stores TransferFailed before it zeroes its counter, so a window that
// sees the zero also sees the flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/cancel_event.h"
#include "engine/worker_thread.h"
#include "imageformat/image_probe.h"
#include "storage/storage_device.h"

namespace orvane {

// TransferState values.
inline constexpr uint8_t StateIdle = 0;
inline constexpr uint8_t StateBackup = 1;
inline constexpr uint8_t StateRecovery = 2;
inline constexpr uint8_t StateFinished = 4;
// A verification is running: an image compared with a card, nothing written. Only the
// command line starts one so far.
inline constexpr uint8_t StateVerify = 8;

// CardKind values.
inline constexpr uint8_t CardKindSd = 0;
inline constexpr uint8_t CardKindCFast = 1;

// StartupMode values.
inline constexpr uint32_t StartupModeDefault = 0;
inline constexpr uint32_t StartupModeAll = 1;
inline constexpr uint32_t StartupModeSize = 2;

// The largest block a worker moves, and the size of each transfer buffer.
inline constexpr uint32_t TransferChunkSize = 16u * 1024 * 1024;
inline constexpr uint32_t TransferBufferSize = TransferChunkSize + 1;

// Phase and flags.
extern std::atomic<uint8_t> TransferState;
extern std::atomic<uint32_t> TransferFailed;
extern std::atomic<uint32_t> TransferPaused;
extern std::atomic<uint32_t> VerifyEnabled;

// Sizes and counters, in bytes.
extern std::atomic<uint64_t> DriveSize;
extern std::atomic<uint64_t> BackupRemaining;
extern std::atomic<uint64_t> RecoveryRemaining;
// Bytes of the image a verification has not yet compared with the disk: loaded with
// ImageSize, lowered by every block compared; 0 = the verification has ended.
extern std::atomic<uint64_t> VerifyRemaining;
// The disk offset of the first byte where the card differs from the image, set by a
// verification before it marks itself failed; NoMismatch when none was found.
inline constexpr uint64_t NoMismatch = UINT64_MAX;
extern std::atomic<uint64_t> MismatchOffset;
// Bytes of the image file a recovery or verification has still to check against the
// SHA-256 file beside it before it touches the card: loaded by StartOperation with the
// file's length when there is such a file (0 otherwise), lowered by the worker as it hashes,
// 0 once the check is over. While it is not 0 the front ends show "Checking the image".
extern std::atomic<uint64_t> ImageCheckRemaining;
// Whether the running recovery has begun to change the card (its layout wiped, its data
// written): false from StartOperation until then. A recovery that fails or is cancelled
// before it has left the card as it was, and says so instead of calling it incomplete.
extern std::atomic<bool> CardWritten;
// Whether the recovery worker removes the card's partition layout before its first write
// (the commands always ask for it; a test of the worker alone may not).
extern std::atomic<bool> WipeLayoutFirst;
// Set by a recovery or verification whose image was found, before the card was touched,
// not to be the file its SHA-256 file records: the operation was refused, not failed.
extern std::atomic<bool> ImageProofRefused;
// The image a recovery or verification reads, as the command's examination found it: the
// bytes it restores to (where its length shows only once it is read, the least length the
// file shows, replaced by the worker with the real length once the image has been read
// whole), and for a ZIP the bytes of its entry's data and where they begin.
extern std::atomic<uint64_t> ImageSize;
extern std::atomic<uint64_t> CompressedSize;
extern std::atomic<uint64_t> CompressedOffset;
extern std::atomic<uint64_t> BackupSize;
extern std::atomic<uint64_t> RecoverySize;
extern std::atomic<uint64_t> TailSize;
extern std::atomic<uint64_t> GapSize;
extern std::atomic<uint64_t> StartupSize;
extern std::atomic<uint32_t> StartupMode;
extern std::atomic<uint8_t> CardKind;

// What else the examination found about that image: the form its bytes are held in,
// whether its length is known before it is read, and the file's length, which is what the
// progress counts where the image's length is not known. Written by the window before a
// worker starts, then only read.
struct ImageForm {
  ImageFormat format = ImageFormat::Raw;
  bool size_known = true;
  uint64_t file_length = 0;
  bool operator==(const ImageForm&) const = default;
};
extern ImageForm ExaminedForm;

// Written by the window before a worker starts; read by the worker and the window after.
extern std::string ImagePath;
// The disk of the running operation, opened and locked by the window; the worker reads or
// writes it at its current position. Empty when none.
extern std::unique_ptr<DeviceHandle> DiskHandle;
// The card's volume, held locked and dismounted during a recovery. Empty otherwise.
extern std::unique_ptr<DeviceHandle> VolumeHandle;
// A backup's image file, created and locked by the command under its partial name
// (engine/partial_image.h) and held until the end; the worker writes and flushes it through
// this handle and never closes it; the end renames or deletes the file, then closes it.
// Empty when none.
extern std::unique_ptr<ByteStream> ImageHandle;

extern ManualResetEvent CancelEvent;
extern WorkerThread BackupThread;
extern WorkerThread RecoveryThread;
extern WorkerThread VerifyThread;

// The SHA-256 of a backup's image file as written, in lower-case hex: set by the backup
// worker before it ends when the image is complete, empty otherwise. The end writes it
// beside the image (engine/image_checksum.h) once it has waited for the worker. A recovery
// or verification that checked its image against the image's SHA-256 file and found it
// whole sets it to that digest before it ends.
extern std::string ImageDigest;

// Window-side fields of the running operation. PausedTime: the milliseconds the operation
// spent paused under the exit question, left out of the time it took.
extern std::atomic<uint32_t> StartTime;
extern std::atomic<uint32_t> PausedTime;
extern std::atomic<int> LastPercent;

// The storage system the workers use to open the image file; installed at start-up.
StorageSystem& Storage();
void SetStorage(StorageSystem* storage);

// Puts every field back to its value at process start (tests run many operations in one
// process). Waits for a running worker first.
void ResetTransferState();

}  // namespace orvane
