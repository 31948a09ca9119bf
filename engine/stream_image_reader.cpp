#include "engine/stream_image_reader.h"

#include <algorithm>
#include <string>

#include "engine/decode_ahead.h"
#include "engine/transfer_state.h"
#include "imageformat/stream_formats.h"
#include "stream/exact_io.h"

namespace orvane {

namespace {

class StreamImageReader : public ImageReader {
 public:
  StreamImageReader(ByteStream& file, const ImageClass& image, uint64_t limit,
                    const ReaderBuffers& buffers)
      : file_(file),
        size_known_(image.size_known),
        bound_(image.size_known ? image.image_size : limit),
        in_(buffers.first),
        turns_(buffers) {}

  Status Open(ImageFormat format) {
    Status s = NewStreamDecoder(format, &decoder_);
    if (s.ok()) s = file_.Seek(0, SeekFrom::Begin);
    return s;
  }

  Status Next(const uint8_t** data, uint32_t* len) override {
    *len = 0;
    if (!failure_.ok()) return failure_;
    if (ended_) return CheckWhole();
    out_ = turns_.Take();
    // One byte of room past the bound, where it is near: a stream that fills it is longer
    // than the image may be, and nothing of that block is given.
    const uint64_t left = bound_ - given_;
    const uint32_t room = left >= TransferChunkSize ? TransferChunkSize : static_cast<uint32_t>(left) + 1;
    io_.next_out = out_;
    io_.avail_out = room;
    for (;;) {
      if (io_.avail_in == 0 && !input_ended_) {
        uint32_t got = 0;
        Status s = ReadUpTo(file_, in_, TransferChunkSize, &got);
        if (!s.ok()) return failure_ = s;
        read_ += got;
        input_ended_ = got == 0;
        io_.next_in = in_;
        io_.avail_in = got;
      }
      const uint32_t in_before = io_.avail_in, out_before = io_.avail_out;
      Status s = decoder_->Decode(io_, input_ended_, &ended_);
      if (!s.ok()) return failure_ = s;
      const uint32_t produced = room - io_.avail_out;
      if (produced > left) return failure_ = TooLong();
      if (ended_ || io_.avail_out == 0) {
        given_ += produced;
        if (produced == 0) return CheckWhole();
        *data = out_;
        *len = produced;
        return Status::Ok();
      }
      if (input_ended_ && io_.avail_in == in_before && io_.avail_out == out_before) {
        // A decoder that can go no further with all of the file given, and has not ended.
        return failure_ = Status::Error("the compressed image ends before its stream does");
      }
    }
  }

  uint64_t file_bytes_read() const override { return read_ - io_.avail_in; }

 private:
  Status TooLong() const {
    if (size_known_) {
      return Status::Error("the compressed image is damaged: its data is longer than the " +
                           std::to_string(bound_) + " bytes it records");
    }
    return Status::Error("the compressed image is longer than the " + std::to_string(bound_) +
                         " bytes that can be written");
  }

  // The stream has ended and everything it held was given: an image of known size must
  // have given all of it.
  Status CheckWhole() {
    if (size_known_ && given_ != bound_) {
      return failure_ = Status::Error("the compressed image is damaged: it holds " +
                                      std::to_string(given_) + " of the " +
                                      std::to_string(bound_) + " bytes it records");
    }
    return Status::Ok();
  }

  ByteStream& file_;
  const bool size_known_;
  const uint64_t bound_;  // the most the image may give: its size, or the limit
  uint8_t* const in_;
  DecodeTurns turns_;
  uint8_t* out_ = nullptr;  // the block being decoded
  std::unique_ptr<StreamDecoder> decoder_;
  CodecBuffers io_;
  bool input_ended_ = false;
  bool ended_ = false;
  uint64_t read_ = 0;   // bytes read from the file
  uint64_t given_ = 0;  // image bytes given
  Status failure_;
};

}  // namespace

Status NewStreamImageReader(ByteStream& file, const ImageClass& image, uint64_t limit,
                            const ReaderBuffers& buffers, std::unique_ptr<ImageReader>* reader) {
  auto stream = std::make_unique<StreamImageReader>(file, image, limit, buffers);
  Status s = stream->Open(image.format);
  if (!s.ok()) return s;
  *reader = std::move(stream);
  return DecodeAheadWhereAllowed(buffers, reader);
}

}  // namespace orvane
