/*
 * Carries the steps the transfer workers share, from the start checks to the failure end. Sizes,
 * handles and flags travel through the global transfer state, while the last error and the message
 * box sit here behind one mutex. TakeWholeImage drives the data: it passes the gate, pulls a block
 * from the reader and hands it to a callback. RecoveryLayout has to accept the image's size before
 * that data has a place on the card.
 */
#include "engine/worker_support.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "engine/transfer_geometry.h"
#include "engine/transfer_state.h"
#include "engine/watched_image.h"
#include "resources/strings/string_table.h"

namespace orvane {

namespace {
std::mutex g_mutex;  // guards the two values below
WorkerMessageBox g_message_box;
std::string g_last_error;
// Atomic and outside the mutex, so that polling the gate takes no lock.
std::atomic<uint64_t> g_paused_polls{0};
}  // namespace

void SetWorkerMessageBox(WorkerMessageBox show) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_message_box = std::move(show);
}

void ShowWorkerError(int id, const Status& why) {
  WorkerMessageBox show;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Copied under the lock and called outside it: a box may stay open for long, and a callback
    // that came back into SetWorkerMessageBox or LastWorkerError would deadlock on the held mutex.
    show = g_message_box;
  }
  const std::string text = TextWithReason(LoadText(id), why.ok() ? "" : why.message());
  if (show) {
    show(text, "Error");
  } else {
    std::fprintf(stderr, "Error: %s\n", text.c_str());
  }
}

void RecordWorkerError(const Status& status) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_last_error = status.message();
}

std::string LastWorkerError() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_last_error;
}

void ClearWorkerError() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_last_error.clear();
}

Gate PollGate() {
  // With both flags set the answer is Cancelled, which lets PassGate leave its loop while the
  // transfer is still paused.
  if (CancelEvent.IsSet()) return Gate::Cancelled;
  if (TransferPaused.load() == 1) {
    g_paused_polls.fetch_add(1);
    return Gate::Paused;
  }
  return Gate::Go;
}

uint64_t GatePausedPolls() { return g_paused_polls.load(); }

void SleepOneMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

Status PassGate() {
  Gate gate;
  while ((gate = PollGate()) == Gate::Paused) SleepOneMillisecond();
  if (gate == Gate::Cancelled) return Status::Error("cancelled by the user");
  return Status::Ok();
}

Status TakeWholeImage(ImageReader& reader, const ImageExtent& extent, const ImageBlockTaker& take,
                      uint64_t* taken) {
  const uint64_t size = extent.most;
  uint64_t done = 0;
  *taken = 0;
  for (;;) {
    if (done != size) {
      Status s = PassGate();
      if (!s.ok()) return s;
    }
    const uint8_t* data = nullptr;
    uint32_t len = 0;
    // Also called once done has reached size, because only a zero length says that the reader has
    // accepted the image's end.
    Status s = reader.Next(&data, &len);
    if (!s.ok()) return s;
    if (len == 0) break;
    // done never passes size, so the subtraction cannot wrap. With size 100 and done 96, a block
    // of 8 fails against the 4 left, before `take` sees it.
    if (len > size - done) {
      return Status::Error(extent.exact ? "the image holds more than the " + std::to_string(size) +
                                              " bytes it was examined at"
                                        : "the image holds more than the planned " +
                                              std::to_string(size) + " bytes");
    }
    s = take(data, len);
    if (!s.ok()) return s;
    done += len;
    SleepOneMillisecond();
  }
  // No bytes at all is a failure even for an inexact extent. An image of 60 bytes against a most
  // of 100 passes only when exact is false.
  if (done == 0 || (extent.exact && done != size)) {
    return Status::Error("the image ended after " + std::to_string(done) + " of " +
                         std::to_string(size) + " bytes");
  }
  *taken = done;
  return Status::Ok();
}

void MarkFailed(std::atomic<uint64_t>& counter, const Status& why) {
  // The text goes first and the counter last: whoever sees this zero already finds the flag and
  // the reason in place.
  RecordWorkerError(why);
  TransferFailed.store(1);
  counter.store(0);
}

bool WorkerCanStart(std::atomic<uint64_t>& counter, std::initializer_list<const uint8_t*> buffers) {
  for (const uint8_t* buffer : buffers) {
    if (!buffer) {
      MarkFailed(counter, Status::Error("no memory for the transfer buffers"));
      return false;
    }
  }
  if (!DiskHandle) {
    MarkFailed(counter, Status::Error("no disk is open"));
    return false;
  }
  return true;
}

void RecoveryImageCannotBeOpened(const Status& why) {
  RecordWorkerError(why);
  // Unlocked before the box is shown, so that the locks are not held for as long as it stays open.
  if (VolumeHandle) VolumeHandle->Unlock();
  if (DiskHandle) DiskHandle->Unlock();
  ShowWorkerError(IDS_RECOVERY_FAILED, why);
  // Stored only after the box has returned; the counter comes last, with the failure flag already
  // set.
  TransferState.store(StateFinished);
  TransferFailed.store(1);
  RecoveryRemaining.store(0);
}

std::unique_ptr<ByteStream> HandedOverBackupImage() {
  if (!ImageHandle) {
    MarkFailed(BackupRemaining, Status::Error("no image file was created for the backup"));
    return nullptr;
  }
  return WatchBackupImage(*ImageHandle);
}

bool OpenRecoveryImage(std::unique_ptr<ByteStream>* image) {
  Status s = Storage().OpenImageFile(ImagePath, FileMode::OpenExistingRead, image);
  if (!s.ok()) RecoveryImageCannotBeOpened(s);
  return s.ok();
}

TransferPlan PlannedRecovery() {
  TransferPlan plan;
  // Three separate loads, not one snapshot, so the values must stay unchanged while the worker
  // runs.
  plan.planned_size = RecoverySize.load();
  plan.tail_size = TailSize.load();
  plan.gap_size = GapSize.load();
  return plan;
}

Status RecoveryLayout(uint64_t image_size, TransferLayout* layout) {
  const TransferPlan plan = PlannedRecovery();
  const std::string image = "the image (" + std::to_string(image_size) + " bytes)";
  switch (FitImageToPlan(image_size, plan)) {
    case ImageFit::Fits:
    case ImageFit::ShorterThanTail:  // the layout refuses it, saying why
      break;
    case ImageFit::Empty:
      return Status::Error("the image is empty");
    case ImageFit::NotPlannedSize:
      return Status::Error(image + " is not the planned " + std::to_string(plan.planned_size) +
                           " bytes, so its tail would not land on the card's last sectors");
    case ImageFit::LargerThanPlan:
      return Status::Error(image + " is larger than the " +
                           std::to_string(WritableImageSize(plan)) + " bytes it may fill");
  }
  // Without a tail the gap is what the image leaves of the card, never passed over.
  const uint64_t gap = plan.tail_size != 0 ? plan.gap_size : WritableImageSize(plan) - image_size;
  // With no tail, room for 1000 bytes and an image of 700 make a gap of 300. The subtraction
  // counts on larger images having been turned away above.
  return TransferLayout::Make(image_size, gap, plan.tail_size, layout);
}

}  // namespace orvane
