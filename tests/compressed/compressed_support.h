// Helpers for the compressed-image tests: what the recovery command does with the probe,
// and archive bytes read with zlib itself.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "imageformat/codec.h"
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

// Card-like content: runs of zeros, repetitive text and random bytes.
std::vector<uint8_t> CardLikeBytes(size_t size, uint32_t seed);

}  // namespace orvane::testing

namespace orvane {
// GoogleTest shows a codec by its name where it is part of a case.
inline void PrintTo(CodecKind kind, std::ostream* out) {
  *out << (kind == CodecKind::Isal ? "isal" : "zlib");
}
}  // namespace orvane
