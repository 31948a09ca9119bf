// Helpers for the compressed-image tests: what the recovery command does with the probe,
// and archive bytes read with zlib itself.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/image_reader.h"
#include "imageformat/codec.h"
#include "tests/support/card_like_bytes.h"
#include "tests/support/simulated_cards.h"

namespace orvane::testing {

// Probes `image` as the recovery command does and stores ImageSize, CompressedSize and
// CompressedOffset. Returns the probe's answer.
bool ProbeForRecovery(const std::string& image);

// Probes, then runs the compressed recovery as the window would.
Outcome RunCompressedRecovery(int disk, const std::string& image, uint8_t card_kind,
                              uint32_t startup_mode, uint64_t startup_size, bool verify = true);

// Inflates a raw deflate stream with zlib directly; false when it is not one whole stream.
bool InflateWithZlib(const uint8_t* data, size_t size, std::vector<uint8_t>* out);
uint32_t ZipCrc(const std::vector<uint8_t>& data);

uint64_t LittleEndian(const std::vector<uint8_t>& bytes, size_t at, int width);

// The codecs this build has: ISA-L where it was found (not on Windows), and zlib.
std::vector<CodecKind> BuiltCodecKinds();

// Uses one codec for the duration of a scope.
class CodecScope {
 public:
  explicit CodecScope(CodecKind kind);
  ~CodecScope();

 private:
  CodecKind previous_;
};

// An image file held in memory.
class MemoryFile : public ByteStream {
 public:
  explicit MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  Status Read(void* buffer, uint32_t len, uint32_t* got) override;
  Status Write(const void*, uint32_t, uint32_t*) override { return Status::Error("read only"); }
  Status Seek(int64_t distance, SeekFrom from, uint64_t* position = nullptr) override;
  Status Flush() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t at_ = 0;
};

// What a reader gave before its end or its failure.
struct Reading {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> blocks;
  Status end;  // the status of the last call
  uint64_t file_bytes_read = 0;  // as the reader said at its end
};

// Opens the reader for `image` in `file` with `limit` (through the recovery's transfer
// buffers) and takes every block until the end or a failure, checking that each block stays
// as it was until the next call. It does so twice, the second time with a third buffer (a
// compressed image then decoded ahead on a thread), expects both readings to be the same,
// and returns the second.
Reading ReadThrough(ByteStream& file, const ImageClass& image, uint64_t limit);

}  // namespace orvane::testing

namespace orvane {
// GoogleTest shows a codec by its name where it is part of a case.
inline void PrintTo(CodecKind kind, std::ostream* out) {
  *out << (kind == CodecKind::Isal ? "isal" : "zlib");
}
}  // namespace orvane
