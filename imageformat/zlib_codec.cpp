// The portable codec: zlib's raw deflate (window bits -15), level 1, memory level 9,
// default strategy, and its crc32.
#include <zlib.h>

#include <algorithm>
#include <string>

#include "imageformat/codec.h"

namespace orvane {

namespace {

// zlib keeps the stream usable after Z_BUF_ERROR, so it counts as Progress: the call can be
// repeated with more input or output room.
CodecResult Judge(int rc) {
  switch (rc) {
    case Z_STREAM_END:
      return CodecResult::StreamEnd;
    case Z_OK:
    case Z_BUF_ERROR:  // no progress possible this call; the caller decides what that means
      return CodecResult::Progress;
    default:
      return CodecResult::Error;
  }
}

// Only the buffer positions are replaced; the compression state in z carries over between calls.
// The cast is needed because zlib may declare next_in non-const, though it only reads there.
void Load(z_stream& z, const CodecBuffers& io) {
  z.next_in = const_cast<Bytef*>(io.next_in);
  z.avail_in = io.avail_in;
  z.next_out = io.next_out;
  z.avail_out = io.avail_out;
}

// Callers run this before judging the code, so io shows what was consumed and written even after
// an error.
void Store(const z_stream& z, CodecBuffers& io) {
  io.next_in = z.next_in;
  io.avail_in = z.avail_in;
  io.next_out = z.next_out;
  io.avail_out = z.avail_out;
}

class ZlibDeflate : public DeflateStream {
 public:
  // Harmless after a failed Init: the state pointer is null then and deflateEnd just returns an
  // error code.
  ~ZlibDeflate() override { deflateEnd(&z_); }
  Status Init() {
    int rc = deflateInit2(&z_, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) return Status::Error("start the zlib compressor: error " + std::to_string(rc));
    return Status::Ok();
  }
  CodecResult Deflate(CodecBuffers& io, bool finish) override {
    Load(z_, io);
    // With Z_FINISH, Progress means the output filled up: call again with finish still true until
    // StreamEnd.
    int rc = deflate(&z_, finish ? Z_FINISH : Z_NO_FLUSH);
    Store(z_, io);
    return Judge(rc);
  }
  Status Restart(const uint8_t* dictionary, uint32_t len) override {
    int rc = deflateReset(&z_);
    // The dictionary must follow the reset, which clears the history. Raw deflate records no
    // dictionary id, so the decoder must already have these bytes in its window.
    if (rc == Z_OK && len != 0) rc = deflateSetDictionary(&z_, dictionary, len);
    if (rc != Z_OK) return Status::Error("restart the zlib compressor: error " + std::to_string(rc));
    return Status::Ok();
  }
  // A piece that is not last ends byte-aligned without a final block, so another can follow it
  // directly. StreamEnd then means the piece is complete, not the deflate stream.
  CodecResult DeflatePiece(CodecBuffers& io, bool last) override {
    if (last) return Deflate(io, true);
    Load(z_, io);
    int rc = deflate(&z_, Z_SYNC_FLUSH);
    Store(z_, io);
    const CodecResult r = Judge(rc);
    // Output room left after the call means the flush has been written completely.
    if (r == CodecResult::Progress && io.avail_in == 0 && io.avail_out != 0) {
      // With 100 bytes of room and 60 left, the piece is done; with 0 left, the caller must call
      // again.
      return CodecResult::StreamEnd;
    }
    return r;
  }

 private:
  // Zeroed so that zlib uses its default allocator. zlib's state points back to this struct, so it
  // must stay at one address.
  z_stream z_{};
};

class ZlibInflate : public InflateStream {
 public:
  ~ZlibInflate() override { inflateEnd(&z_); }
  Status Init() {
    int rc = inflateInit2(&z_, -15);
    if (rc != Z_OK) return Status::Error("start the zlib decompressor: error " + std::to_string(rc));
    return Status::Ok();
  }
  CodecResult Inflate(CodecBuffers& io) override {
    Load(z_, io);
    int rc = inflate(&z_, Z_SYNC_FLUSH);
    Store(z_, io);
    return Judge(rc);
  }
  Status Restart() override {
    // Keeps the window size but drops the history: the next input must begin a new stream.
    const int rc = inflateReset(&z_);
    if (rc != Z_OK) return Status::Error("restart the zlib decompressor: error " + std::to_string(rc));
    return Status::Ok();
  }

 private:
  z_stream z_{};
};

class Zlib : public Codec {
 public:
  CodecKind kind() const override { return CodecKind::Zlib; }
  const char* name() const override { return "zlib"; }
  Status NewDeflateStream(std::unique_ptr<DeflateStream>* stream) const override {
    auto z = std::make_unique<ZlibDeflate>();
    Status s = z->Init();
    if (s.ok()) *stream = std::move(z);
    return s;
  }
  Status NewInflateStream(std::unique_ptr<InflateStream>* stream) const override {
    auto z = std::make_unique<ZlibInflate>();
    Status s = z->Init();
    if (s.ok()) *stream = std::move(z);
    return s;
  }
  uint32_t Crc32(uint32_t crc, const uint8_t* data, uint64_t len) const override {
    // zlib's crc32 takes 32-bit lengths on some builds: feed it in pieces.
    while (len > 0) {
      // For 2.5 GiB the pieces are 1, 1 and 0.5 GiB, each continuing from the previous crc.
      const uInt piece = static_cast<uInt>(std::min<uint64_t>(len, 1u << 30));
      crc = static_cast<uint32_t>(crc32(crc, data, piece));
      data += piece;
      len -= piece;
    }
    return crc;
  }
};

}  // namespace

const Codec& ZlibCodec() {
  static const Zlib codec;
  return codec;
}

}  // namespace orvane
