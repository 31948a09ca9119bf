// Zstandard files through libzstd: the length from a walk over the frames' headers (each
// block's 3-byte header, the data skipped by seeking), the data through one streaming
// decompression context that checks each frame's content checksum and recorded size.
#include <zstd.h>

#include <algorithm>
#include <vector>

#include "imageformat/little_endian.h"
#include "imageformat/stream_formats.h"
#include "imageformat/zstd_layout.h"
#include "stream/exact_io.h"

namespace orvane {

namespace {

// Small fields at any offset of a file, read through a window so that the headers of many
// small blocks cost one read.
class FieldReader {
 public:
  FieldReader(ByteStream& file, uint64_t file_length)
      : file_(file), file_length_(file_length), window_(kWindowSize) {}

  // *data: the `len` bytes at `offset`, or nullptr where the file ends before them.
  Status Get(uint64_t offset, uint32_t len, const uint8_t** data) {
    *data = nullptr;
    if (offset > file_length_ || len > file_length_ - offset) return Status::Ok();
    if (offset < start_ || offset + len > start_ + held_) {
      Status s = file_.Seek(static_cast<int64_t>(offset), SeekFrom::Begin);
      if (s.ok()) s = ReadUpTo(file_, window_.data(), kWindowSize, &held_);
      if (!s.ok()) return s;
      start_ = offset;
      if (held_ < len) return Status::Ok();  // shorter than its length said
    }
    *data = window_.data() + (offset - start_);
    return Status::Ok();
  }

 private:
  static constexpr uint32_t kWindowSize = 64 * 1024;
  ByteStream& file_;
  const uint64_t file_length_;
  std::vector<uint8_t> window_;
  uint64_t start_ = 0;
  uint32_t held_ = 0;
};

uint32_t GetLe24(const uint8_t* p) { return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16); }

// What the walk found: the content sizes the frames record, and whether every frame did.
struct FrameSizes {
  uint64_t recorded = 0;
  bool all_recorded = true;
};

// Walks one frame from `*at` (its magic read already) past its last block and checksum.
// False where the frame is damaged or runs past the end of the file.
Status WalkFrame(FieldReader& reader, uint64_t file_length, uint64_t* at, FrameSizes* sizes,
                 bool* intact) {
  using namespace zstd;
  *intact = false;
  const uint8_t* p = nullptr;
  Status s = reader.Get(*at, frame::kDescriptor + 1, &p);
  if (!s.ok() || p == nullptr) return s;
  const uint8_t descriptor = p[frame::kDescriptor];
  if (descriptor & frame::kReserved) return Status::Ok();
  const bool single_segment = descriptor & frame::kSingleSegment;
  const uint32_t size_flag = descriptor >> frame::kContentSizeFlagShift;
  const uint32_t size_field = size_flag == 0 && single_segment ? 1 : frame::kContentSizeSizes[size_flag];
  const uint32_t size_at = frame::kDescriptor + 1 + (single_segment ? 0 : 1) +
                           frame::kDictionaryIdSizes[descriptor & frame::kDictionaryIdMask];
  const uint32_t header_size = size_at + size_field;
  s = reader.Get(*at, header_size, &p);
  if (!s.ok() || p == nullptr) return s;
  switch (size_field) {
    case 0:
      sizes->all_recorded = false;
      break;
    case 1:
      sizes->recorded += p[size_at];
      break;
    case 2:
      sizes->recorded += GetLe16(p + size_at) + frame::kTwoByteContentSizeBias;
      break;
    case 4:
      sizes->recorded += GetLe32(p + size_at);
      break;
    default: {
      const uint64_t size = GetLe64(p + size_at);
      if (size > UINT64_MAX - sizes->recorded) return Status::Ok();
      sizes->recorded += size;
    }
  }
  *at += header_size;
  for (bool last = false; !last;) {
    s = reader.Get(*at, block::kHeaderSize, &p);
    if (!s.ok() || p == nullptr) return s;
    const uint32_t header = GetLe24(p);
    const uint32_t type = (header >> block::kTypeShift) & block::kTypeMask;
    const uint32_t size = header >> block::kSizeShift;
    if (type == block::kReservedType || size > block::kMaxSize) return Status::Ok();
    const uint64_t content = type == block::kRle ? 1 : size;
    if (content > file_length - *at - block::kHeaderSize) return Status::Ok();
    *at += block::kHeaderSize + content;
    last = header & block::kLast;
  }
  if (descriptor & frame::kChecksum) {
    if (frame::kChecksumSize > file_length - *at) return Status::Ok();
    *at += frame::kChecksumSize;
  }
  *intact = true;
  return Status::Ok();
}

// Walks every frame of the file. *intact false where one is damaged or cut.
Status WalkFrames(ByteStream& file, uint64_t file_length, FrameSizes* sizes, bool* intact) {
  using namespace zstd;
  FieldReader reader(file, file_length);
  uint64_t at = 0;
  *intact = true;
  while (at < file_length && *intact) {
    const uint8_t* p = nullptr;
    *intact = false;
    Status s = reader.Get(at, kMagicSize, &p);
    if (!s.ok() || p == nullptr) return s;
    const uint32_t magic = GetLe32(p);
    if (magic == kFrameMagic) {
      s = WalkFrame(reader, file_length, &at, sizes, intact);
      if (!s.ok()) return s;
    } else if ((magic & kSkippableMask) == kSkippableMagic) {
      s = reader.Get(at, kSkippableHeaderSize, &p);
      if (!s.ok() || p == nullptr) return s;
      const uint32_t skipped = GetLe32(p + kMagicSize);
      if (skipped > file_length - at - kSkippableHeaderSize) return Status::Ok();
      at += kSkippableHeaderSize + skipped;
      *intact = true;
    }
  }
  return Status::Ok();
}

Status Damaged(const std::string& why) { return Status::Error("the Zstandard image is damaged: " + why); }

class ZstdDecoder : public StreamDecoder {
 public:
  ~ZstdDecoder() override { ZSTD_freeDCtx(dctx_); }

  Status Start() {
    dctx_ = ZSTD_createDCtx();
    if (dctx_ == nullptr) return Status::Error("cannot start the Zstandard decoder: memory ran out");
    return Status::Ok();
  }

  Status Decode(CodecBuffers& io, bool input_ended, bool* ended) override {
    *ended = false;
    if (io.avail_in == 0 && input_ended && at_frame_end_) {
      *ended = true;
      return Status::Ok();
    }
    ZSTD_inBuffer in{io.next_in, io.avail_in, 0};
    ZSTD_outBuffer out{io.next_out, io.avail_out, 0};
    // 0: a frame has ended and all of its content is given; else more is to come.
    const size_t r = ZSTD_decompressStream(dctx_, &out, &in);
    io.next_in += in.pos;
    io.avail_in -= static_cast<uint32_t>(in.pos);
    io.next_out += out.pos;
    io.avail_out -= static_cast<uint32_t>(out.pos);
    if (ZSTD_isError(r)) return Damaged(ZSTD_getErrorName(r));
    at_frame_end_ = r == 0;
    if (io.avail_in == 0 && input_ended) {
      if (at_frame_end_) {
        *ended = true;
      } else if (out.pos < out.size) {
        // Room for output left and nothing more to read: the frame is cut.
        return Damaged("it ends before its frame does");
      }
    }
    return Status::Ok();
  }

 private:
  ZSTD_DCtx* dctx_ = nullptr;
  bool at_frame_end_ = false;  // the last call ended a frame with all of it given
};

}  // namespace

Status MeasureZstdImage(ByteStream& file, ImageClass* image) {
  FrameSizes sizes;
  bool intact = false;
  Status s = WalkFrames(file, image->file_length, &sizes, &intact);
  if (!s.ok()) return s;
  if (!intact) {
    *image = NotUsableImage(*image, NotUsableReason::ZstdFramesDamaged);
    return Status::Ok();
  }
  image->size_known = sizes.all_recorded;
  image->image_size = sizes.recorded;
  return Status::Ok();
}

Status NewZstdDecoder(std::unique_ptr<StreamDecoder>* decoder) {
  auto zstd = std::make_unique<ZstdDecoder>();
  Status s = zstd->Start();
  if (s.ok()) *decoder = std::move(zstd);
  return s;
}

}  // namespace orvane
