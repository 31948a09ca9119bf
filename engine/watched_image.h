// A backup's image file as its worker is handed it: every call goes through to the file,
// and the first failure is kept, so that the end can tell a backup stopped by the image's
// volume (full, gone, read-only) from one stopped by the card it reads.
#pragma once

#include <memory>

#include "stream/byte_stream.h"

namespace orvane {

// `image` watched; it must outlive the result. Starts a new watch: forgets the failure an
// earlier backup's image had.
std::unique_ptr<ByteStream> WatchBackupImage(ByteStream& image);

// The first failure of the watched image file (a write, a flush, a seek, a read of it or
// of its read-back) that came while the backup had not failed otherwise: the reason the
// backup failed, when it failed on its image. Ok when the image never failed first. Read
// after the worker has ended.
Status BackupImageFailure();

}  // namespace orvane
