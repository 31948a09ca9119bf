// The one way an operation begins, for every front end (window, command line, benchmarks,
// fuzzer, tests): the job is described whole in an OperationJob and StartOperation hands it
// to the worker through the transfer state (engine/transfer_state.h), which the worker reads
// and the window polls. The disk, the volumes and a backup's image file are not part of the
// job: the command opens and locks them into DiskHandle, VolumeHandle and ImageHandle
// before it starts the operation, and the end lets go of them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/transfer_geometry.h"
#include "engine/transfer_state.h"
#include "stream/status.h"

namespace orvane {

// What the worker does. Each kind has its phase (TransferState), its counter, its thread
// and its planned-size field; see StartOperation.
enum class OperationKind {
  Backup,    // card -> image: StateBackup, BackupRemaining (from drive_size), BackupThread
  Recovery,  // image -> card: StateRecovery, RecoveryRemaining (from image_size), RecoveryThread
  Verify,    // image vs card: StateVerify, VerifyRemaining (from image_size), VerifyThread;
             // nothing is written, the image is compared where a recovery would put it
};

struct OperationJob {
  OperationKind kind = OperationKind::Backup;
  bool compressed = false;  // a one-entry ZIP archive instead of a raw image
  bool verify = true;       // read every block back and compare
  std::string image_path;
  uint64_t drive_size = 0;
  // The part of the card the operation covers (PlanTransfer): its planned size goes to
  // BackupSize or RecoverySize (recovery, verification) by kind.
  TransferPlan plan;
  // The image a recovery or verification reads: its uncompressed length (the counter starts
  // there) and, for a compressed image, where its deflate data lies in the file. Zero for a
  // backup.
  uint64_t image_size = 0;
  uint64_t compressed_size = 0;
  uint64_t compressed_offset = 0;
  // The rest of what the examination found (ExaminedForm). A compressed job that leaves the
  // format Raw reads a ZIP entry, the compressed image this program writes. Where the size
  // is not known, image_size is the least length and the counter counts the file's bytes.
  ImageForm form;
  // A recovery or verification whose image has a SHA-256 file beside it: the image file's
  // length, which the worker hashes and compares before it touches the card
  // (ImageCheckRemaining); 0 without such a file.
  uint64_t check_first = 0;
  // A recovery removes the card's partition layout and switches its write cache off before
  // its first write (WipeLayoutFirst): what every command asks for.
  bool wipe_layout = false;
  // What the plan was made from, kept for the window and the end.
  uint8_t card_kind = CardKindSd;
  uint32_t startup_mode = StartupModeDefault;
  uint64_t startup_size = 0;
};

// Starts `job` on the window's thread, while no worker runs (one operation at a time):
//  - stores every field of the job into the transfer state (TransferState, ImagePath,
//    VerifyEnabled, DriveSize, BackupSize or RecoverySize (the other one zero), TailSize,
//    GapSize, ImageSize, CompressedSize, CompressedOffset, ExaminedForm, CardKind,
//    StartupMode, StartupSize, ImageCheckRemaining), so that nothing of an earlier operation
//    is left for this one to read;
//  - resets what an earlier operation may have left: TransferFailed, CancelEvent,
//    MismatchOffset, CardWritten, ImageProofRefused, LastPercent and the worker's last error. TransferPaused is left as it is: a pause
//    asked for before the start holds the worker at its first check point;
//  - loads the kind's counter with its total (CounterTotal) before the thread exists, so
//    that a poll never sees the value of an earlier operation;
//  - starts the worker (raw or compressed) on the kind's thread, which keeps the machine
//    from sleeping while it runs (power/awake_hold.h: taken before the first chunk, let go
//    when the worker returns; where the system offers no hold it runs without one).
// A thread that cannot be started ends the operation as failed at once: the reason becomes
// the worker's last error, TransferFailed is set, then the counter zeroed, and the reason
// is returned. The front end then ends the operation as after a failed worker.
Status StartOperation(const OperationJob& job);

// What the counter of `job` counts down from: the drive for a backup; the image's bytes, or
// the file's bytes where the image's length shows only once it is read (never 0, which
// would mean the end).
uint64_t CounterTotal(const OperationJob& job);

}  // namespace orvane
