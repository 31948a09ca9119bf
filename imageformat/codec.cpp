/*
 * Remembers the chosen deflate codec in one atomic pointer, which SetCodec overwrites and
 * ActiveCodec fills on first use.
 */
#include "imageformat/codec.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace orvane {

namespace {

std::atomic<const Codec*> g_chosen{nullptr};

const Codec& DefaultCodec() {
  // Only the exact value "zlib" changes the outcome; with any other, "isal" included, ISA-L is
  // taken where built, else zlib.
  const char* wanted = std::getenv("ORVANE_CODEC");
  if (wanted && std::strcmp(wanted, "zlib") == 0) return ZlibCodec();
  if (const Codec* isal = IsalCodecIfBuilt()) return *isal;
  return ZlibCodec();
}

}  // namespace

const Codec* FindCodec(CodecKind kind) {
  return kind == CodecKind::Zlib ? &ZlibCodec() : IsalCodecIfBuilt();
}

bool SetCodec(CodecKind kind) {
  const Codec* codec = FindCodec(kind);
  if (!codec) return false;
  g_chosen.store(codec);
  return true;
}

const Codec& ActiveCodec() {
  const Codec* codec = g_chosen.load();
  if (!codec) {
    codec = &DefaultCodec();
    g_chosen.store(codec);
  }
  return *codec;
}

}  // namespace orvane
