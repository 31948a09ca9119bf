// bzip2 files through libbz2: one or more streams one after the other (as `cat` of bzip2
// files, or a parallel compressor, makes them). bzip2 records no length: the image's length
// shows only once it has been read. libbz2 checks each block's and each stream's CRC.
#include <bzlib.h>

#include "imageformat/stream_formats.h"

namespace orvane {

namespace {

std::string Bz2Text(int r) {
  switch (r) {
    case BZ_DATA_ERROR:
      return "its data is damaged (a CRC does not match)";
    case BZ_DATA_ERROR_MAGIC:
      return "something other than a bzip2 stream follows its last stream";
    case BZ_MEM_ERROR:
      return "memory ran out while decoding it";
    default:
      return "libbz2 failed with code " + std::to_string(r);
  }
}

Status Damaged(const std::string& why) { return Status::Error("the bzip2 image is damaged: " + why); }

class Bzip2Decoder : public StreamDecoder {
 public:
  ~Bzip2Decoder() override {
    if (open_) BZ2_bzDecompressEnd(&strm_);
  }

  Status Start() {
    const int r = BZ2_bzDecompressInit(&strm_, 0, 0);
    if (r != BZ_OK) return Status::Error("cannot start the bzip2 decoder: " + Bz2Text(r));
    open_ = true;
    return Status::Ok();
  }

  Status Decode(CodecBuffers& io, bool input_ended, bool* ended) override {
    *ended = false;
    if (stream_ended_) {
      if (io.avail_in == 0 && input_ended) {
        *ended = true;
        return Status::Ok();
      }
      if (io.avail_in == 0) return Status::Ok();  // the next stream, if any, is still to be read
      // Another stream follows: libbz2 decodes one stream per state, so the state is made
      // again for it.
      BZ2_bzDecompressEnd(&strm_);
      open_ = false;
      strm_ = bz_stream{};
      Status s = Start();
      if (!s.ok()) return s;
      stream_ended_ = false;
    }
    strm_.next_in = const_cast<char*>(reinterpret_cast<const char*>(io.next_in));
    strm_.avail_in = io.avail_in;
    strm_.next_out = reinterpret_cast<char*>(io.next_out);
    strm_.avail_out = io.avail_out;
    const int r = BZ2_bzDecompress(&strm_);
    const uint32_t taken = io.avail_in - strm_.avail_in;
    const uint32_t given = io.avail_out - strm_.avail_out;
    io.next_in += taken;
    io.avail_in -= taken;
    io.next_out += given;
    io.avail_out -= given;
    if (r == BZ_STREAM_END) {
      stream_ended_ = true;
      *ended = io.avail_in == 0 && input_ended;
      return Status::Ok();
    }
    if (r != BZ_OK) return Damaged(Bz2Text(r));
    if (input_ended && io.avail_in == 0 && io.avail_out > 0 && given == 0) {
      return Damaged("it ends before its stream does");
    }
    return Status::Ok();
  }

 private:
  bz_stream strm_{};
  bool open_ = false;
  bool stream_ended_ = false;
};

}  // namespace

Status MeasureBzip2Image(ByteStream&, ImageClass* image) {
  image->size_known = false;
  image->image_size = 0;
  return Status::Ok();
}

Status NewBzip2Decoder(std::unique_ptr<StreamDecoder>* decoder) {
  auto bzip2 = std::make_unique<Bzip2Decoder>();
  Status s = bzip2->Start();
  if (s.ok()) *decoder = std::move(bzip2);
  return s;
}

}  // namespace orvane
