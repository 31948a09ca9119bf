/*
 * Gives the compressed-image tests their shared steps: probing an archive into the global sizes a
 * recovery starts from, decoding and checking bytes with zlib directly, switching the active
 * codec, and reading an image to its end. The probe has to come before the recovery, because the
 * sizes travel through globals and not through arguments. Reading runs the same file through two
 * readers in turn, without and with decoding ahead, and compares what they gave. Both share the
 * engine's transfer buffers, so the first reader is gone before the second opens.
 */
#include "tests/compressed/compressed_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "engine/transfer_state.h"
#include "engine/image_file_probe.h"
#include "engine/transfer_buffers.h"
#include "imageformat/image_probe.h"

namespace orvane::testing {

bool ProbeForRecovery(const std::string& image) {
  ZipRecord record{};
  uint64_t offset = 0;
  const bool compressed = ProbeImageFile(Storage(), image, &record, &offset);
  // A failed probe stores zeros, so sizes from an earlier probe can't leak into the next recovery.
  ImageSize = compressed ? record.uncompressed_size : 0;
  CompressedSize = compressed ? record.compressed_size : 0;
  CompressedOffset = compressed ? offset : 0;
  return compressed;
}

Outcome RunCompressedRecovery(int disk, const std::string& image, uint8_t card_kind,
                              uint32_t startup_mode, uint64_t startup_size, bool verify) {
  EXPECT_TRUE(ProbeForRecovery(image)) << image << " is not a compressed image";
  return RunRecovery(disk, image, true, card_kind, startup_mode, startup_size, verify);
}

bool InflateWithZlib(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  z_stream z{};
  // Negative window bits mean raw deflate: zlib expects no header or trailer and checks no
  // checksum.
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  std::vector<uint8_t> block(1 << 20);
  int rc;
  do {
    z.next_out = block.data();
    z.avail_out = static_cast<uInt>(block.size());
    rc = inflate(&z, Z_NO_FLUSH);
    out->insert(out->end(), block.data(), z.next_out);
  } while (rc == Z_OK);
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

uint32_t ZipCrc(const std::vector<uint8_t>& data) {
  return static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

uint64_t LittleEndian(const std::vector<uint8_t>& bytes, size_t at, int width) {
  uint64_t v = 0;
  // Goes from the highest byte down: 02 01 with width 2 gives 0x01, then 0x0102 = 258. An offset
  // past the end throws through at().
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | bytes.at(at + i);
  return v;
}

std::vector<CodecKind> BuiltCodecKinds() {
  std::vector<CodecKind> kinds;
  if (IsalCodecIfBuilt()) kinds.push_back(CodecKind::Isal);
  kinds.push_back(CodecKind::Zlib);
  return kinds;
}

// The previous kind is saved before the switch, so nested scopes restore correctly in reverse
// order.
CodecScope::CodecScope(CodecKind kind) : previous_(ActiveCodec().kind()) {
  EXPECT_TRUE(SetCodec(kind));
}

CodecScope::~CodecScope() { SetCodec(previous_); }

Status MemoryFile::Read(void* buffer, uint32_t len, uint32_t* got) {
  *got = static_cast<uint32_t>(std::min<uint64_t>(len, bytes_.size() - std::min<uint64_t>(at_, bytes_.size())));
  std::memcpy(buffer, bytes_.data() + at_, *got);
  at_ += *got;
  return Status::Ok();
}

Status MemoryFile::Seek(int64_t distance, SeekFrom from, uint64_t* position) {
  // Any origin but Begin counts from the current position; a negative distance works through
  // unsigned wraparound.
  at_ = (from == SeekFrom::Begin ? 0 : at_) + static_cast<uint64_t>(distance);
  if (position) *position = at_;
  return Status::Ok();
}

namespace {

// The third buffer: a compressed image's reader then decodes one block ahead on a thread.
TransferBuffer DecodeAheadBuffer;

Reading ReadWith(ByteStream& file, const ImageClass& image, uint64_t limit,
                 const ReaderBuffers& buffers) {
  Reading r;
  std::unique_ptr<ImageReader> reader;
  r.end = file.Seek(0, SeekFrom::Begin);
  if (r.end.ok()) r.end = OpenImageReader(file, image, limit, buffers, &reader);
  const uint8_t* held = nullptr;  // the block given last, valid until the next call
  uint32_t held_len = 0;
  while (r.end.ok()) {
    // The tail of r.bytes is the copy taken when the block was given, so a difference means the
    // reader reused its buffer too early.
    if (held && !std::equal(held, held + held_len, r.bytes.end() - held_len)) {
      ADD_FAILURE() << "the block given last changed before the next call";
    }
    const uint8_t* data = nullptr;
    uint32_t len = 0;
    r.end = reader->Next(&data, &len);
    if (!r.end.ok() || len == 0) break;
    r.bytes.insert(r.bytes.end(), data, data + len);
    r.blocks.push_back(len);
    held = data;
    held_len = len;
    if (r.bytes.size() > limit + TransferChunkSize) break;  // a reader that never ends
  }
  // No reader exists when the seek or the open failed; the count then stays 0.
  if (reader) r.file_bytes_read = reader->file_bytes_read();
  return r;
}

}  // namespace

Reading ReadThrough(ByteStream& file, const ImageClass& image, uint64_t limit) {
  const Reading plain =
      ReadWith(file, image, limit, ReaderBuffers{RecoveryInBuffer.data(), InflateOutBuffer.data()});
  const Reading ahead = ReadWith(file, image, limit,
                                 ReaderBuffers{RecoveryInBuffer.data(), InflateOutBuffer.data(),
                                               DecodeAheadBuffer.data()});
  // Decoding ahead on a thread gives the same blocks and the same end or failure as reading
  // on the caller's thread, and at a good end has counted the same file bytes (where a
  // decoder fails, how far it had read may depend on its own threads).
  EXPECT_TRUE(ahead.bytes == plain.bytes) << "decoding ahead gave other bytes";
  EXPECT_EQ(ahead.blocks, plain.blocks);
  EXPECT_EQ(ahead.end.ok(), plain.end.ok());
  EXPECT_EQ(ahead.end.message(), plain.end.message());
  if (plain.end.ok()) {
    EXPECT_EQ(ahead.file_bytes_read, plain.file_bytes_read);
  }
  return ahead;
}

}  // namespace orvane::testing
