// xz files through liblzma: the length from the index of every stream (the file-info
// decoder reads the ends of the file through seeks, across concatenated streams and their
// padding), the data through the multi-threaded stream decoder.
#include <lzma.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "imageformat/stream_formats.h"
#include "stream/exact_io.h"

namespace orvane {

namespace {

constexpr uint64_t MiB = 1024 * 1024;
// The memory the decoder may take for its threads (blocks held in flight); above it the
// decoder runs fewer threads, down to one.
constexpr uint64_t kThreadingMemory = 256 * MiB;
// The memory no file may make the decoder take, even on one thread: far above what the
// xz tool's strongest preset needs (a 64 MiB dictionary).
constexpr uint64_t kMemoryStop = 1024 * MiB;
// The memory the index of every block may take while the length is read.
constexpr uint64_t kIndexMemory = 256 * MiB;
// The piece of the file read at a time while the index is read.
constexpr uint32_t kIndexReadSize = 64 * 1024;
constexpr uint32_t kMaxThreads = 16;

std::string LzmaText(lzma_ret r) {
  switch (r) {
    case LZMA_DATA_ERROR:
      return "its data is damaged (a check or a record does not match)";
    case LZMA_FORMAT_ERROR:
      return "it holds something other than xz streams";
    case LZMA_BUF_ERROR:
      return "it ends before its stream does";
    case LZMA_OPTIONS_ERROR:
      return "it uses options this program cannot decode";
    case LZMA_UNSUPPORTED_CHECK:
      return "its integrity check is of a kind this program cannot verify";
    case LZMA_MEM_ERROR:
      return "memory ran out while decoding it";
    case LZMA_MEMLIMIT_ERROR:
      return "it needs more than " + std::to_string(kMemoryStop / MiB) + " MiB of memory to decode";
    default:
      return "liblzma failed with code " + std::to_string(static_cast<int>(r));
  }
}

Status Damaged(lzma_ret r) { return Status::Error("the xz image is damaged: " + LzmaText(r)); }

// The file-info decoder run over `file`: each call reads where it asks. False where the
// file's index cannot be read; *failure holds a read that failed.
bool ReadIndex(ByteStream& file, uint64_t file_length, uint64_t* uncompressed, Status* failure) {
  lzma_stream strm = LZMA_STREAM_INIT;
  lzma_index* index = nullptr;
  if (lzma_file_info_decoder(&strm, &index, kIndexMemory, file_length) != LZMA_OK) {
    *failure = Status::Error("liblzma cannot start reading the index");
    return false;
  }
  std::vector<uint8_t> piece(kIndexReadSize);
  uint64_t position = 0;
  bool read = false;
  bool at_end = false;  // the file gave nothing more where the decoder asked
  for (;;) {
    if (strm.avail_in == 0) {
      *failure = file.Seek(static_cast<int64_t>(position), SeekFrom::Begin);
      uint32_t got = 0;
      if (failure->ok()) *failure = ReadUpTo(file, piece.data(), kIndexReadSize, &got);
      if (!failure->ok()) break;
      position += got;
      strm.next_in = piece.data();
      strm.avail_in = got;
      at_end = got == 0;
    }
    const lzma_ret r = lzma_code(&strm, at_end ? LZMA_FINISH : LZMA_RUN);
    if (r == LZMA_SEEK_NEEDED) {
      position = strm.seek_pos;
      strm.avail_in = 0;
      continue;
    }
    if (r == LZMA_STREAM_END) {
      *uncompressed = lzma_index_uncompressed_size(index);
      lzma_index_end(index, nullptr);
      read = true;
      break;
    }
    if (r != LZMA_OK || at_end) break;  // damaged, or shorter than its length says
  }
  lzma_end(&strm);
  return read;
}

class XzDecoder : public StreamDecoder {
 public:
  ~XzDecoder() override { lzma_end(&strm_); }

  Status Start() {
    lzma_mt mt{};
    // CONCATENATED: streams one after the other (and the padding between them) are one
    // image. TELL_UNSUPPORTED_CHECK: a check liblzma cannot compute would go unchecked.
    mt.flags = LZMA_CONCATENATED | LZMA_TELL_UNSUPPORTED_CHECK;
    const unsigned cores = std::thread::hardware_concurrency();
    mt.threads = std::clamp<uint32_t>(cores == 0 ? 2 : cores, 2, kMaxThreads);
    mt.timeout = 0;  // a call returns once its input is used or its output room is full
    mt.memlimit_threading = kThreadingMemory;
    mt.memlimit_stop = kMemoryStop;
    const lzma_ret r = lzma_stream_decoder_mt(&strm_, &mt);
    if (r != LZMA_OK) return Status::Error("cannot start the xz decoder: " + LzmaText(r));
    return Status::Ok();
  }

  Status Decode(CodecBuffers& io, bool input_ended, bool* ended) override {
    *ended = false;
    strm_.next_in = io.next_in;
    strm_.avail_in = io.avail_in;
    strm_.next_out = io.next_out;
    strm_.avail_out = io.avail_out;
    // FINISH once the input has ended: with concatenated streams, the decoder ends only
    // when told that no further stream follows.
    const lzma_ret r = lzma_code(&strm_, input_ended ? LZMA_FINISH : LZMA_RUN);
    io.next_in = strm_.next_in;
    io.avail_in = static_cast<uint32_t>(strm_.avail_in);
    io.next_out = strm_.next_out;
    io.avail_out = static_cast<uint32_t>(strm_.avail_out);
    if (r == LZMA_STREAM_END) {
      *ended = true;
      return Status::Ok();
    }
    if (r != LZMA_OK) return Damaged(r);
    return Status::Ok();
  }

 private:
  lzma_stream strm_ = LZMA_STREAM_INIT;
};

}  // namespace

Status MeasureXzImage(ByteStream& file, ImageClass* image) {
  uint64_t uncompressed = 0;
  Status failure;
  if (!ReadIndex(file, image->file_length, &uncompressed, &failure)) {
    if (!failure.ok()) return failure;
    *image = NotUsableImage(*image, NotUsableReason::XzIndexUnreadable);
    return Status::Ok();
  }
  image->size_known = true;
  image->image_size = uncompressed;
  return Status::Ok();
}

Status NewXzDecoder(std::unique_ptr<StreamDecoder>* decoder) {
  auto xz = std::make_unique<XzDecoder>();
  Status s = xz->Start();
  if (s.ok()) *decoder = std::move(xz);
  return s;
}

}  // namespace orvane
