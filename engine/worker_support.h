// What every worker does the same way: the gate before each chunk, whole reads and writes,
// the read-back comparison, the failure end and the one message box a worker may show.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "engine/image_reader.h"
#include "engine/transfer_geometry.h"
#include "engine/transfer_layout.h"
#include "storage/storage_device.h"
#include "stream/exact_io.h"

namespace orvane {

// Shows a worker's message box (no owner window). The application installs it; a test
// observes it. Without one the text goes to standard error.
using WorkerMessageBox = std::function<void(const std::string& text, const std::string& caption)>;
void SetWorkerMessageBox(WorkerMessageBox show);
// Loads string `id` and shows it with the caption "Error", with the reason `why` under it
// when there is one.
void ShowWorkerError(int id, const Status& why = Status());

// Why the last worker failed, for front ends that can say more than the status line.
void RecordWorkerError(const Status& status);
std::string LastWorkerError();
void ClearWorkerError();

enum class Gate { Go, Paused, Cancelled };
// Polled once before every chunk: the cancel event first, then the pause flag.
Gate PollGate();
// How many polls have found the pause flag set since the program started. A worker that is
// holding still at its check point makes it grow once a millisecond, so a caller can see
// that the worker has stopped moving data instead of guessing how long that takes.
uint64_t GatePausedPolls();
// The pause after each chunk, and the wake-up interval while paused.
void SleepOneMillisecond();
// The check point before a chunk: waits while paused (looking at the cancel event every
// millisecond) and returns a cancelled status once the event is set. A worker passes it
// only before moving data: once its last byte has moved it ends whatever the pause flag
// says, since a window may already be waiting for it.
Status PassGate();

// The image file cannot be opened (recovery): the worker lets go of the locks it was
// handed, shows its one box (109), and ends the operation as failed and finished.
void RecoveryImageCannotBeOpened(const Status& why);

// A worker's first check: every buffer it needs was allocated and the window handed it an
// open disk. Otherwise the operation fails at once (counter zero) and false is returned.
bool WorkerCanStart(std::atomic<uint64_t>& counter, std::initializer_list<const uint8_t*> buffers);

// A backup worker's image file: the handle the command created, locked and handed over in
// ImageHandle, watched (engine/watched_image.h) so that the end can tell a failure of the
// image from one of the card. The worker writes and flushes it but never closes it: the
// end gives the file its name, or deletes it, while the lock still keeps every other
// backup out. Without a handle the operation fails at once (counter zero) and nullptr is
// returned.
std::unique_ptr<ByteStream> HandedOverBackupImage();
// Opens ImagePath for reading for a recovery worker. On failure it runs
// RecoveryImageCannotBeOpened and returns false.
bool OpenRecoveryImage(std::unique_ptr<ByteStream>* image);

// The plan of the running recovery or verification, as the command made it (RecoverySize,
// TailSize, GapSize).
TransferPlan PlannedRecovery();

// The layout a recovery (or a verification) places the image through: the plan of
// RecoverySize, TailSize and GapSize, which the image must fit as the command checked it
// (FitImageToPlan). Otherwise nothing is written, and the status says why.
Status RecoveryLayout(uint64_t image_size, TransferLayout* layout);

// How many bytes the worker takes from the reader: `most`, the layout's image size, and
// exactly that many (an image of known length; one with a tail planned, whose last bytes
// belong on the card's last sectors), or, where the length is not known and no tail is
// planned, up to that many: a shorter image is a good, shorter image.
struct ImageExtent {
  uint64_t most = 0;
  bool exact = true;
};

// The chunk loop of a worker that reads an image (a recovery, a verification): the check
// point before each block, `take` for each block in image order, the pause of a millisecond
// after it, until the reader has found the image whole (its end, engine/image_reader.h)
// after giving the bytes `extent` asks for. Once every byte has been taken no check point
// comes: what is left only reads the image's end, and a pause must not hold a worker whose
// data has all moved. A block past extent.most fails before it is taken, and so does an
// end short of an exact extent. Returns the first failure of the reader or of `take`, or
// the cancel; *taken is the image's length once it succeeds.
using ImageBlockTaker = std::function<Status(const uint8_t* data, uint32_t len)>;
Status TakeWholeImage(ImageReader& reader, const ImageExtent& extent, const ImageBlockTaker& take,
                      uint64_t* taken);

// The failure end's first act: TransferFailed before the zero counter, in that order.
void MarkFailed(std::atomic<uint64_t>& counter, const Status& why);

}  // namespace orvane
