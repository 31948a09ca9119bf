// The raw backup: the disk's first part and tail, back to back, into an image file with no
// framing of any kind. The disk is read in the layout's chunk sequence, one chunk ahead on
// a second thread (engine/read_ahead.h), so that reading overlaps writing the image. Each
// chunk is hashed on a third thread while it is written (engine/image_digest.h), and whole
// blocks of zeros become holes in the image (engine/sparse_image_writer.h). With
// verification each chunk is read back from the image file while the next is written
// (engine/overlapped_read_back.h).
#include <vector>

#include "engine/image_digest.h"
#include "engine/overlapped_read_back.h"
#include "engine/read_ahead.h"
#include "engine/sparse_image_writer.h"
#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "engine/workers.h"

namespace orvane {

namespace {

// Copies the disk's chunks into `image`, with the check point before each chunk. The
// counter runs over the whole disk: after each chunk it shows the disk bytes beyond it, so
// it drops by the gap when the gap is passed, and reaches zero when the copy is complete;
// then the copy ends without another check point. *digest is the image's SHA-256.
Status CopyDiskToImage(const TransferLayout& layout, ByteStream& disk, ByteStream& image,
                       bool verify, uint8_t* buffer, uint8_t* spare, uint8_t* scratch,
                       Sha256Digest* digest) {
  const std::vector<TransferChunk> chunks = layout.Chunks();
  SparseImageWriter writer(image, layout.image_size());
  writer.Start();
  ChunkHasher hasher;
  Status s = hasher.Start();
  if (!s.ok()) return s;
  ReadAhead reader(disk, buffer, spare);
  s = reader.Start();
  if (!s.ok()) return s;
  if (!chunks.empty()) reader.Queue(chunks[0].skip, chunks[0].len);
  const std::unique_ptr<OverlappedReadBack> overlapped =
      verify ? OverlappedReadBack::Open(image, scratch, "verify") : nullptr;
  uint64_t image_offset = 0;

  for (size_t k = 0; k < chunks.size(); ++k) {
    const TransferChunk& chunk = chunks[k];
    s = PassGate();
    if (!s.ok()) return s;
    // The gap, passed on the disk before the tail's chunk, counts as done.
    if (chunk.skip != 0) BackupRemaining.store(layout.disk_size() - chunk.disk_offset);

    if (k + 1 < chunks.size()) reader.Queue(chunks[k + 1].skip, chunks[k + 1].len);
    const uint8_t* data = nullptr;
    s = reader.Next(&data);
    if (!s.ok()) return s;
    // The chunk is hashed while it is written; its buffer is read into again only after
    // the next chunk has been queued, by when the hash is done with it.
    hasher.Add(data, chunk.len);
    s = writer.Write(data, chunk.len);
    if (s.ok() && verify) {
      s = ReadBackWritten(overlapped.get(), image, image_offset, data, chunk.len, scratch,
                          "verify");
    }
    // The last chunk counts as done only once it has been found equal.
    if (s.ok() && overlapped && k + 1 == chunks.size()) s = overlapped->Finish();
    const Status hashed = hasher.Wait();
    if (s.ok()) s = hashed;
    if (!s.ok()) return s;

    image_offset += chunk.len;
    BackupRemaining.store(layout.disk_size() - (chunk.disk_offset + chunk.len));
    SleepOneMillisecond();
  }
  // Without a tail the gap comes last. It moves no data, so no check point comes before it:
  // a worker whose data has all moved ends whatever the pause flag says.
  BackupRemaining.store(0);
  return hasher.Finish(digest);
}

}  // namespace

void RawBackupWorker() {
  BackupRemaining.store(DriveSize.load());
  uint8_t* in = BackupInBuffer.data();
  uint8_t* spare = RecoveryInBuffer.data();  // idle in this direction: holds the chunk read ahead
  uint8_t* verify = VerifyBuffer.data();
  if (!WorkerCanStart(BackupRemaining, {in, spare, verify})) return;
  BackupInBuffer.Clear();
  VerifyBuffer.Clear();

  const std::unique_ptr<ByteStream> image = HandedOverBackupImage();
  if (!image) return;

  TransferLayout layout;
  Sha256Digest digest{};
  Status s = TransferLayout::ForDisk(DriveSize.load(), GapSize.load(), TailSize.load(), &layout);
  if (s.ok()) {
    s = CopyDiskToImage(layout, *DiskHandle, *image, VerifyEnabled.load() != 0, in, spare, verify,
                        &digest);
  }
  // The image counts as written only once it is on stable storage. The end names it (or
  // deletes a failed one) and closes it.
  if (s.ok()) s = image->Flush();
  if (s.ok()) ImageDigest = DigestHex(digest);
  if (!s.ok()) MarkFailed(BackupRemaining, s);
}

}  // namespace orvane
