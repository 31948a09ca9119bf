// An image's bytes in order, whatever form the file holds them in: the bytes a card
// receives from it, which a recovery writes and a verification compares. One small reader
// class per format stands behind this interface, chosen by the probe's classification
// (imageformat/image_probe.h): a raw image is read as it is, a ZIP entry is inflated. A
// format whose sizes or checksum come only at its end checks them when it gets there.
#pragma once

#include <cstdint>
#include <memory>

#include "imageformat/image_probe.h"
#include "stream/byte_stream.h"

namespace orvane {

// Contract:
// - Next gives the image's next bytes, at most TransferChunkSize of them, in memory the
//   reader owns, valid until the next call. Blocks come in image order; their lengths are
//   the reader's choice.
// - Never a byte past the size the image declares, nor past the limit it was opened with
//   where its size is not known before it is read (ImageClass::size_known): a longer stream
//   fails before its surplus is given.
// - The end is a block of length 0, given only once the whole image has been read and found
//   to be what the format records: its declared size where it declares one (a stream that
//   ends early fails) and every check the format carries (a ZIP's or gzip's CRC-32, xz's
//   CRC-64 or SHA-256, zstd's checksum). A caller counts an image as read only then.
// - A failure says what is wrong with the image, or which read failed. After a failure the
//   reader gives nothing more.
// - One thread calls it.
class ImageReader {
 public:
  virtual ~ImageReader() = default;
  virtual Status Next(const uint8_t** data, uint32_t* len) = 0;
  // Bytes of the file read so far: the progress of an image whose size is not known
  // before it has been read.
  virtual uint64_t file_bytes_read() const = 0;
};

// What a reader may use: two buffers of TransferBufferSize bytes each, aligned for direct
// transfers, that the caller keeps for the reader's life and does not touch meanwhile.
// Where a third is given, a compressed image is decoded one block ahead on a thread of its
// own (engine/decode_ahead.h), its blocks given in the second and third buffers in turn.
struct ReaderBuffers {
  uint8_t* first = nullptr;
  uint8_t* second = nullptr;
  uint8_t* third = nullptr;
};

// The buffers a decoding reader gives its blocks in, one per call of Next: always the second
// buffer, or the second and the third in turn where a third is given, so that the block
// given last stays as it is while the next one is decoded.
class DecodeTurns {
 public:
  explicit DecodeTurns(const ReaderBuffers& buffers)
      : buffers_{buffers.second, buffers.third ? buffers.third : buffers.second} {}
  uint8_t* Take() {
    turn_ ^= 1;
    return buffers_[turn_];
  }

 private:
  uint8_t* buffers_[2];
  int turn_ = 1;  // the first Take gives the second buffer
};

// The reader for `image` as the probe classified it, reading `file` (positioned at the
// file's start; the reader moves it where it needs). A raw image's size is its
// file_length. `limit` bounds an image whose size is not known before it is read (the
// largest image the plan takes); an image of known size gives exactly image_size bytes.
// Fails when the kind has no reader or the reader cannot start.
Status OpenImageReader(ByteStream& file, const ImageClass& image, uint64_t limit,
                       const ReaderBuffers& buffers, std::unique_ptr<ImageReader>* reader);

}  // namespace orvane
