// The deflate codec behind the compressed workers: raw deflate streams (RFC 1951, no zlib
// or gzip wrapper) with a 32 KiB window, and the CRC-32 of ZIP. Two implementations give
// identical formats: Intel ISA-L (fast; the default where it is built) and zlib (the
// portable one). ORVANE_CODEC=zlib|isal in the environment, or SetCodec, chooses.
#pragma once

#include <cstdint>
#include <memory>

#include "stream/status.h"

namespace orvane {

// The buffers of one codec call: the call consumes from next_in/avail_in and appends at
// next_out/avail_out, advancing both.
struct CodecBuffers {
  const uint8_t* next_in = nullptr;
  uint32_t avail_in = 0;
  uint8_t* next_out = nullptr;
  uint32_t avail_out = 0;
};

enum class CodecResult {
  Progress,   // more calls are needed (more input, more room, or both)
  // The final block has been emitted (deflate) or decoded and delivered (inflate). An
  // inflate then gives back the input it took past the stream's end: io.next_in points just
  // after the stream's last byte. That may be up to kInflateTakesAhead bytes before the
  // input of this call, in the input of the calls before: a caller that reads what follows
  // the stream keeps those bytes in place in front of new input.
  StreamEnd,
  Error,      // the stream is damaged or the codec failed; the stream is unusable
};

// A compressor for one stream. The state is allocated once, when the stream is made.
class DeflateStream {
 public:
  virtual ~DeflateStream() = default;
  // One call. `finish` says that no input follows what is in `io`: the stream is then
  // ended, which may take several calls when the output room runs out.
  virtual CodecResult Deflate(CodecBuffers& io, bool finish) = 0;

  // Pieces of one stream compressed apart (on several threads) and joined in order. Restart
  // forgets the state but keeps the allocations, and primes the window with `dictionary`:
  // the input just before the piece (its last 32 KiB are used), so matches reach into it.
  virtual Status Restart(const uint8_t* dictionary, uint32_t len) = 0;
  // Deflates the piece in `io`, all of whose input is given. StreamEnd once the input is
  // taken and the piece's output complete: a non-last piece ends with a sync flush (an
  // empty stored block that leaves the output byte-aligned and the stream open), the last
  // one with the final block.
  virtual CodecResult DeflatePiece(CodecBuffers& io, bool last) = 0;
};

inline constexpr uint32_t kInflateTakesAhead = 8;

// A decompressor for one raw deflate stream.
class InflateStream {
 public:
  virtual ~InflateStream() = default;
  virtual CodecResult Inflate(CodecBuffers& io) = 0;
  // Forgets the stream decoded so far, keeping the allocations, to decode the next one
  // (the next member of a gzip file).
  virtual Status Restart() = 0;
};

enum class CodecKind { Zlib, Isal };

class Codec {
 public:
  virtual ~Codec() = default;
  virtual CodecKind kind() const = 0;
  virtual const char* name() const = 0;
  // Level 1 (the fastest), 32 KiB window.
  virtual Status NewDeflateStream(std::unique_ptr<DeflateStream>* stream) const = 0;
  virtual Status NewInflateStream(std::unique_ptr<InflateStream>* stream) const = 0;
  // The CRC-32 of ZIP continued over `len` bytes; start with 0.
  virtual uint32_t Crc32(uint32_t crc, const uint8_t* data, uint64_t len) const = 0;
};

// The codec the workers use: the one SetCodec chose, else ORVANE_CODEC from the
// environment, else ISA-L where it is built, else zlib.
const Codec& ActiveCodec();
// Chooses the codec for the following operations; false (and no change) when that codec is
// not built into this program.
bool SetCodec(CodecKind kind);
// A codec by kind; nullptr when it is not built in.
const Codec* FindCodec(CodecKind kind);

// The implementations (zlib_codec.cpp; isal_codec.cpp or isal_missing.cpp).
const Codec& ZlibCodec();
const Codec* IsalCodecIfBuilt();

}  // namespace orvane
