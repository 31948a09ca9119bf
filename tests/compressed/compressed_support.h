// Helpers for the compressed-image tests: what the recovery command does with the probe,
// archive bytes read with zlib itself, and the archive tools other people wrote.
#pragma once

#include <cstdint>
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

// Runs `command` with /bin/sh; returns its exit status and, in *output, its stdout+stderr.
int Shell(const std::string& command, std::string* output = nullptr);
// Quotes a path for the shell.
std::string Quoted(const std::string& path);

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
