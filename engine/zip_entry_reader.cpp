/*
 * Gives the bytes of a ZIP entry block by block and holds their length and CRC-32 against the
 * recorded values. NewZipEntryReader chooses the path by method: a stored entry is read through a
 * raw image reader with a checksum around it, and a deflated one is inflated here and then passed
 * to DecodeAheadWhereAllowed. The caller repeats Next() until it gives a zero length or fails; a
 * failure is kept and returned again by later calls. Both paths set the file's position once, at
 * the start, so nothing else may move it while the entry is read.
 */
#include "engine/zip_entry_reader.h"

#include <algorithm>
#include <string>

#include "engine/decode_ahead.h"
#include "engine/hex_text.h"
#include "engine/raw_image_reader.h"
#include "engine/transfer_state.h"
#include "imageformat/codec.h"
#include "imageformat/zip_layout.h"
#include "stream/exact_io.h"

namespace orvane {

namespace {

Status Damaged(const std::string& why) { return Status::Error("the archive is damaged: " + why); }

// Fills a whole block on each Next() and gives a shorter one only at the stream's end: an entry of
// two and a half blocks comes as two full ones, a half one and then a zero length.
class ZipEntryReader : public ImageReader {
 public:
  ZipEntryReader(ByteStream& file, const ZipRecord& entry, const ReaderBuffers& buffers)
      : file_(file),
        declared_(entry.uncompressed_size),
        recorded_crc_(entry.crc32),
        compressed_size_(entry.compressed_size),
        compressed_left_(entry.compressed_size),
        in_(buffers.first),
        turns_(buffers),
        codec_(ActiveCodec()) {}

  // Must succeed before the first Next(), which uses inflater_ without a check.
  Status Open(uint64_t data_offset) {
    Status s = codec_.NewInflateStream(&inflater_);
    if (s.ok()) s = file_.Seek(static_cast<int64_t>(data_offset), SeekFrom::Begin);
    return s;
  }

  Status Next(const uint8_t** data, uint32_t* len) override {
    *len = 0;
    if (!failure_.ok()) return failure_;
    if (ended_) return CheckWhole();
    // The block given before the last one is done with: the decoder fills its buffer again.
    out_ = turns_.Take();
    io_.next_out = out_;
    io_.avail_out = TransferChunkSize;
    for (;;) {
      // Input left over from the last call stays in in_ with io_ pointing into it, so the buffer
      // is refilled only once it is used up.
      if (io_.avail_in == 0 && compressed_left_ > 0) {
        // Capped at what is left of the entry, so that the read never runs into the bytes that
        // follow it in the file.
        const auto part = static_cast<uint32_t>(std::min<uint64_t>(compressed_left_, TransferChunkSize));
        Status s = ReadFully(file_, in_, part, "read the image file");
        if (!s.ok()) return failure_ = s;
        compressed_left_ -= part;
        io_.next_in = in_;
        io_.avail_in = part;
      }
      const uint32_t in_before = io_.avail_in, out_before = io_.avail_out;
      const CodecResult result = inflater_->Inflate(io_);
      if (result == CodecResult::Error) return failure_ = Damaged("its deflate data cannot be decoded");
      ended_ = result == CodecResult::StreamEnd;
      if (ended_ || io_.avail_out == 0) {
        const uint32_t produced = TransferChunkSize - io_.avail_out;
        // given_ never passes declared_, so the subtraction cannot wrap. With 100 declared and 96
        // given, a block of 8 fails before the caller gets it.
        if (produced > declared_ - given_) {
          return failure_ = Damaged("its data is longer than the " + std::to_string(declared_) +
                                    " bytes it declares");
        }
        crc_ = codec_.Crc32(crc_, out_, produced);
        given_ += produced;
        // The last block can fill up before the decoder reports the end; the next call then
        // produces nothing and goes straight to the check. A zero here implies ended_, since a
        // full block is not empty.
        if (produced == 0) return CheckWhole();
        *data = out_;
        *len = produced;
        return Status::Ok();
      }
      // The refill above has already run, so a call that moves neither count means that the file's
      // part is used up too. Without this exit the loop would never end.
      if (io_.avail_in == in_before && io_.avail_out == out_before) {
        // With room for output, the decoder stalls only when its input is used up.
        return failure_ = Damaged("its deflate data ends before its stream does");
      }
    }
  }

  // Counts compressed bytes when they are read, so part of the last chunk may still be waiting to
  // be inflated.
  uint64_t file_bytes_read() const override { return compressed_size_ - compressed_left_; }

 private:
  // The stream has ended and everything it held was given: it must be the entry whole.
  Status CheckWhole() {
    // Next() has refused anything longer, so a difference here means too few bytes.
    if (given_ != declared_) {
      return failure_ = Damaged("it holds " + std::to_string(given_) + " of the " +
                                std::to_string(declared_) + " bytes it declares");
    }
    if (crc_ != recorded_crc_) {
      return failure_ = Damaged("CRC-32 " + Hex32(crc_) + " where it records " + Hex32(recorded_crc_));
    }
    return Status::Ok();
  }

  ByteStream& file_;
  const uint64_t declared_;
  const uint32_t recorded_crc_;
  const uint64_t compressed_size_;
  uint64_t compressed_left_;  // deflate bytes not yet read from the file
  uint8_t* const in_;
  DecodeTurns turns_;
  uint8_t* out_ = nullptr;  // the block being decoded
  const Codec& codec_;
  std::unique_ptr<InflateStream> inflater_;
  CodecBuffers io_;
  bool ended_ = false;
  uint64_t given_ = 0;  // bytes of the entry given
  uint32_t crc_ = 0;    // of the bytes given
  Status failure_;
};

// A stored entry: its bytes as they are in the file, read as a raw image is, their CRC-32
// taken on the way. The check comes before the last block is given, so that a damaged
// entry never reaches its end.
class StoredEntryReader : public ImageReader {
 public:
  StoredEntryReader(std::unique_ptr<ImageReader> bytes, const ZipRecord& entry)
      : bytes_(std::move(bytes)),
        declared_(entry.uncompressed_size),
        recorded_crc_(entry.crc32),
        codec_(ActiveCodec()) {}

  Status Next(const uint8_t** data, uint32_t* len) override {
    *len = 0;
    if (!failure_.ok()) return failure_;
    const uint8_t* block = nullptr;
    uint32_t length = 0;
    Status s = bytes_->Next(&block, &length);
    if (!s.ok()) return failure_ = s;
    crc_ = codec_.Crc32(crc_, block, length);
    given_ += length;
    // With 10 bytes declared and blocks of 4, 4 and 2, the CRC is compared when given_ goes from 8
    // to 10, and a mismatch withholds the last 2 bytes.
    if (given_ == declared_ && crc_ != recorded_crc_) {
      return failure_ =
                 Damaged("CRC-32 " + Hex32(crc_) + " where it records " + Hex32(recorded_crc_));
    }
    *data = block;
    *len = length;
    return Status::Ok();
  }

  uint64_t file_bytes_read() const override { return bytes_->file_bytes_read(); }

 private:
  std::unique_ptr<ImageReader> bytes_;  // gives exactly declared_ bytes or fails
  const uint64_t declared_;
  const uint32_t recorded_crc_;
  const Codec& codec_;
  uint64_t given_ = 0;
  uint32_t crc_ = 0;
  Status failure_;
};

Status NewStoredEntryReader(ByteStream& file, const ZipRecord& entry, uint64_t data_offset,
                            const ReaderBuffers& buffers, std::unique_ptr<ImageReader>* reader) {
  // Stored data is not compressed, so the two sizes must agree; the raw reader below is told only
  // one of them.
  if (entry.compressed_size != entry.uncompressed_size) {
    return Damaged("its stored entry holds " + std::to_string(entry.compressed_size) +
                   " bytes but records an uncompressed size of " +
                   std::to_string(entry.uncompressed_size));
  }
  // The raw reader is given no offset, so the file must already stand at the entry's data.
  Status s = file.Seek(static_cast<int64_t>(data_offset), SeekFrom::Begin);
  std::unique_ptr<ImageReader> bytes;
  if (s.ok()) s = NewRawImageReader(file, entry.uncompressed_size, buffers, &bytes);
  if (s.ok()) *reader = std::make_unique<StoredEntryReader>(std::move(bytes), entry);
  return s;
}

}  // namespace

Status NewZipEntryReader(ByteStream& file, const ZipRecord& entry, uint64_t data_offset,
                         const ReaderBuffers& buffers, std::unique_ptr<ImageReader>* reader) {
  // Every method other than stored is taken for deflate, so the caller must let only those two
  // through.
  if (entry.method == zip::kMethodStored) {
    return NewStoredEntryReader(file, entry, data_offset, buffers, reader);
  }
  auto zip = std::make_unique<ZipEntryReader>(file, entry, buffers);
  // Opened before DecodeAheadWhereAllowed gets the reader, so that decoding cannot begin without
  // an inflater or at the wrong position. On failure *reader is left as it was.
  Status s = zip->Open(data_offset);
  if (!s.ok()) return s;
  *reader = std::move(zip);
  return DecodeAheadWhereAllowed(buffers, reader);
}

}  // namespace orvane
