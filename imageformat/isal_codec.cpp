// The fast codec: Intel ISA-L's isal_deflate at level 1 with a 32 KiB window, isal_inflate
// and crc32_gzip_refl (the reflected CRC-32 that ZIP uses, same values as zlib's crc32).
#include <isa-l.h>

#include <new>
#include <vector>

#include "imageformat/codec.h"

namespace orvane {

namespace {

class IsalDeflate : public DeflateStream {
 public:
  Status Init() {
    Setup();
    return Status::Ok();
  }
  CodecResult Deflate(CodecBuffers& io, bool finish) override {
    z_.flush = NO_FLUSH;
    return Call(io, finish);
  }
  Status Restart(const uint8_t* dictionary, uint32_t len) override {
    Setup();
    if (len == 0) return Status::Ok();
    if (isal_deflate_set_dict(&z_, const_cast<uint8_t*>(dictionary), len) != COMP_OK) {
      return Status::Error("the ISA-L compressor refused the dictionary");
    }
    return Status::Ok();
  }
  CodecResult DeflatePiece(CodecBuffers& io, bool last) override {
    z_.flush = last ? NO_FLUSH : SYNC_FLUSH;
    const CodecResult r = Call(io, last);
    if (r != CodecResult::Progress || last) return r;
    // The flush is done once the input is taken and the compressor waits for a new block.
    const bool flushed = io.avail_in == 0 && io.avail_out != 0 &&
                         z_.internal_state.state == ZSTATE_NEW_HDR;
    return flushed ? CodecResult::StreamEnd : CodecResult::Progress;
  }

 private:
  void Setup() {
    // Level 1 keeps its hash tables in a caller-supplied buffer, allocated once here.
    if (level_buffer_.empty()) level_buffer_.resize(ISAL_DEF_LVL1_DEFAULT);
    isal_deflate_init(&z_);
    z_.level = 1;
    z_.level_buf = level_buffer_.data();
    z_.level_buf_size = static_cast<uint32_t>(level_buffer_.size());
    z_.hist_bits = ISAL_DEF_MAX_HIST_BITS;  // 32 KiB window
    z_.gzip_flag = IGZIP_DEFLATE;           // raw deflate
    z_.flush = NO_FLUSH;
  }
  CodecResult Call(CodecBuffers& io, bool finish) {
    z_.next_in = const_cast<uint8_t*>(io.next_in);
    z_.avail_in = io.avail_in;
    z_.next_out = io.next_out;
    z_.avail_out = io.avail_out;
    z_.end_of_stream = finish ? 1 : 0;
    const int rc = isal_deflate(&z_);
    io.next_in = z_.next_in;
    io.avail_in = z_.avail_in;
    io.next_out = z_.next_out;
    io.avail_out = z_.avail_out;
    if (rc != COMP_OK) return CodecResult::Error;
    return z_.internal_state.state == ZSTATE_END ? CodecResult::StreamEnd : CodecResult::Progress;
  }

  std::vector<uint8_t> level_buffer_;
  isal_zstream z_{};
};

class IsalInflate : public InflateStream {
 public:
  Status Init() {
    isal_inflate_init(&state_);
    state_.crc_flag = ISAL_DEFLATE;  // raw deflate, no wrapper
    state_.hist_bits = ISAL_DEF_MAX_HIST_BITS;
    return Status::Ok();
  }
  CodecResult Inflate(CodecBuffers& io) override {
    state_.next_in = const_cast<uint8_t*>(io.next_in);
    state_.avail_in = io.avail_in;
    state_.next_out = io.next_out;
    state_.avail_out = io.avail_out;
    const int rc = isal_inflate(&state_);
    io.next_in = state_.next_in;
    io.avail_in = state_.avail_in;
    io.next_out = state_.next_out;
    io.avail_out = state_.avail_out;
    if (rc < 0) return CodecResult::Error;
    if (state_.block_state != ISAL_BLOCK_FINISH) return CodecResult::Progress;
    // The decoder loads its bit buffer ahead: the whole bytes left in it lie past the end.
    if (state_.read_in_length >= 8) {
      const uint32_t ahead = static_cast<uint32_t>(state_.read_in_length) / 8;
      io.next_in -= ahead;
      io.avail_in += ahead;
      state_.read_in_length %= 8;
    }
    return CodecResult::StreamEnd;
  }
  Status Restart() override { return Init(); }  // the state holds no allocation

 private:
  inflate_state state_{};
};

class Isal : public Codec {
 public:
  CodecKind kind() const override { return CodecKind::Isal; }
  const char* name() const override { return "isal"; }
  Status NewDeflateStream(std::unique_ptr<DeflateStream>* stream) const override {
    auto z = std::unique_ptr<IsalDeflate>(new (std::nothrow) IsalDeflate);
    if (!z) return Status::Error("start the ISA-L compressor: out of memory");
    Status s = z->Init();
    if (s.ok()) *stream = std::move(z);
    return s;
  }
  Status NewInflateStream(std::unique_ptr<InflateStream>* stream) const override {
    auto z = std::unique_ptr<IsalInflate>(new (std::nothrow) IsalInflate);
    if (!z) return Status::Error("start the ISA-L decompressor: out of memory");
    Status s = z->Init();
    if (s.ok()) *stream = std::move(z);
    return s;
  }
  uint32_t Crc32(uint32_t crc, const uint8_t* data, uint64_t len) const override {
    return crc32_gzip_refl(crc, data, len);
  }
};

}  // namespace

const Codec* IsalCodecIfBuilt() {
  static const Isal codec;
  return &codec;
}

}  // namespace orvane
