// Risk: a codec that writes streams other tools cannot read, that the other codec cannot
// read, pieces compressed apart that do not join into one stream, a CRC-32 that is not
// ZIP's, a damaged stream accepted as good, or a decoder that keeps the bytes after a
// stream's end (a gzip trailer) to itself.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imageformat/codec.h"

namespace orvane {
namespace {

std::vector<uint8_t> CardLikeData(size_t size) {
  std::vector<uint8_t> data(size, 0);
  std::mt19937 random(42);
  for (size_t i = 0; i < size; ++i) {
    const size_t region = (i / 65536) % 3;  // zeros, text-like, random
    if (region == 1) data[i] = static_cast<uint8_t>("FAT32 boot sector "[i % 18]);
    if (region == 2) data[i] = static_cast<uint8_t>(random());
  }
  return data;
}

// Drives a whole stream through `codec` with small buffers, so that every call boundary
// (input used up, output full) is crossed many times.
std::vector<uint8_t> Compress(const Codec& codec, const std::vector<uint8_t>& data) {
  std::unique_ptr<DeflateStream> z;
  EXPECT_TRUE(codec.NewDeflateStream(&z).ok());
  std::vector<uint8_t> out;
  uint8_t block[4096];
  size_t fed = 0;
  CodecBuffers io;
  for (int calls = 0; calls < 1000000; ++calls) {
    if (io.avail_in == 0 && fed < data.size()) {
      const size_t piece = std::min<size_t>(10000, data.size() - fed);
      io.next_in = data.data() + fed;
      io.avail_in = static_cast<uint32_t>(piece);
      fed += piece;
    }
    io.next_out = block;
    io.avail_out = sizeof block;
    const CodecResult r = z->Deflate(io, fed == data.size());
    EXPECT_NE(r, CodecResult::Error);
    out.insert(out.end(), block, io.next_out);
    if (r != CodecResult::Progress) break;
  }
  return out;
}

CodecResult Decompress(const Codec& codec, const std::vector<uint8_t>& stream,
                       std::vector<uint8_t>* out) {
  std::unique_ptr<InflateStream> z;
  EXPECT_TRUE(codec.NewInflateStream(&z).ok());
  uint8_t block[3000];
  CodecBuffers io;
  io.next_in = stream.data();
  io.avail_in = static_cast<uint32_t>(stream.size());
  for (;;) {
    io.next_out = block;
    io.avail_out = sizeof block;
    const uint32_t in_before = io.avail_in;
    const CodecResult r = z->Inflate(io);
    out->insert(out->end(), block, io.next_out);
    if (r != CodecResult::Progress) return r;
    if (io.avail_in == in_before && io.avail_out == sizeof block) return CodecResult::Progress;
  }
}

std::vector<const Codec*> BuiltCodecs() {
  std::vector<const Codec*> codecs{&ZlibCodec()};
  if (const Codec* isal = IsalCodecIfBuilt()) codecs.push_back(isal);
  return codecs;
}

// Compresses `data` in pieces of the given sizes, each restarted with the 32 KiB before it as
// the dictionary (or none), through small output buffers, and joins the outputs.
std::vector<uint8_t> CompressInPieces(const Codec& codec, const std::vector<uint8_t>& data,
                                      const std::vector<size_t>& sizes, bool dictionary) {
  std::unique_ptr<DeflateStream> z;
  EXPECT_TRUE(codec.NewDeflateStream(&z).ok());
  std::vector<uint8_t> out;
  uint8_t block[4096];
  size_t at = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const size_t window = dictionary ? std::min<size_t>(at, 32768) : 0;
    EXPECT_TRUE(z->Restart(data.data() + at - window, static_cast<uint32_t>(window)).ok());
    CodecBuffers io;
    io.next_in = data.data() + at;
    io.avail_in = static_cast<uint32_t>(sizes[i]);
    CodecResult r = CodecResult::Progress;
    for (int calls = 0; calls < 100000 && r == CodecResult::Progress; ++calls) {
      io.next_out = block;
      io.avail_out = sizeof block;
      r = z->DeflatePiece(io, i + 1 == sizes.size());
      out.insert(out.end(), block, io.next_out);
    }
    EXPECT_EQ(r, CodecResult::StreamEnd) << codec.name() << " piece " << i;
    EXPECT_EQ(io.avail_in, 0u);
    at += sizes[i];
  }
  EXPECT_EQ(at, data.size());
  return out;
}

TEST(Codec, PiecesCompressedApartJoinIntoOneStreamThatReachesAcrossThem) {
  // A random 20000-byte block over and over: past the first copy every byte is a match,
  // also at the start of a piece when the dictionary gives the piece before.
  std::vector<uint8_t> data;
  const auto block = CardLikeData(3 * 65536);
  while (data.size() < 600000) {
    data.insert(data.end(), block.begin() + 2 * 65536, block.begin() + 2 * 65536 + 20000);
  }
  data.resize(600000);
  // Pieces shorter than the window and an empty last piece included.
  const std::vector<size_t> sizes{150001, 1000, 200000, 20000, 228999, 0};
  for (const Codec* maker : BuiltCodecs()) {
    const auto joined = CompressInPieces(*maker, data, sizes, true);
    const auto apart = CompressInPieces(*maker, data, sizes, false);
    // Without the dictionary the random block is stored again at each piece's start.
    EXPECT_LT(joined.size() + 3 * 15000, apart.size()) << maker->name();
    for (const Codec* reader : BuiltCodecs()) {
      std::vector<uint8_t> back;
      EXPECT_EQ(Decompress(*reader, joined, &back), CodecResult::StreamEnd)
          << maker->name() << " -> " << reader->name();
      EXPECT_TRUE(back == data) << maker->name() << " -> " << reader->name();
    }
  }
}

TEST(Codec, IsalIsBuiltWhereTheBuildFoundIt) {
  EXPECT_EQ(IsalCodecIfBuilt() != nullptr, ORVANE_ISAL_BUILT != 0);
  EXPECT_EQ(FindCodec(CodecKind::Isal), IsalCodecIfBuilt());
}

TEST(Codec, Crc32IsZipsCrc) {
  const std::string check = "123456789";
  for (const Codec* codec : BuiltCodecs()) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(check.data());
    EXPECT_EQ(codec->Crc32(0, bytes, check.size()), 0xCBF43926u) << codec->name();
    // Continued over pieces, as the workers feed it.
    EXPECT_EQ(codec->Crc32(codec->Crc32(0, bytes, 4), bytes + 4, 5), 0xCBF43926u);
  }
}

TEST(Codec, EveryCodecReadsEveryCodecsStreams) {
  const auto data = CardLikeData(700000);
  for (const Codec* maker : BuiltCodecs()) {
    const auto stream = Compress(*maker, data);
    EXPECT_LT(stream.size(), data.size() * 3 / 4) << maker->name();
    for (const Codec* reader : BuiltCodecs()) {
      std::vector<uint8_t> back;
      EXPECT_EQ(Decompress(*reader, stream, &back), CodecResult::StreamEnd)
          << maker->name() << " -> " << reader->name();
      EXPECT_TRUE(back == data) << maker->name() << " -> " << reader->name();
    }
  }
}

TEST(Codec, EmptyInputGivesAFinishedStream) {
  for (const Codec* codec : BuiltCodecs()) {
    const auto stream = Compress(*codec, {});
    std::vector<uint8_t> back;
    EXPECT_EQ(Decompress(*codec, stream, &back), CodecResult::StreamEnd) << codec->name();
    EXPECT_TRUE(back.empty());
  }
}

TEST(Codec, DamagedStreamIsAnErrorOrNeverEnds) {
  const auto data = CardLikeData(300000);
  for (const Codec* codec : BuiltCodecs()) {
    auto stream = Compress(*codec, data);
    // Garbage: a reserved block type (BTYPE 11) is invalid for every decoder.
    std::vector<uint8_t> garbage{0x07, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> out;
    EXPECT_EQ(Decompress(*codec, garbage, &out), CodecResult::Error) << codec->name();
    // Cut short: never a stream end, whatever the decoder does with what it has.
    std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
    out.clear();
    EXPECT_NE(Decompress(*codec, cut, &out), CodecResult::StreamEnd) << codec->name();
  }
}

// What follows a stream (a gzip member's trailer) is given back at its end, whatever the
// input's pieces: the decoder's bit buffer may have taken it, in this call or the ones before.
TEST(Codec, InputAfterTheStreamsEndIsGivenBack) {
  const auto data = CardLikeData(200000);
  for (const Codec* maker : BuiltCodecs()) {
    std::vector<uint8_t> input = Compress(*maker, data);
    const size_t stream_length = input.size();
    for (uint8_t b : {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18, 0x29}) input.push_back(b);
    for (const Codec* reader : BuiltCodecs()) {
      for (const uint32_t piece : {1u, 3u, 8u, 4096u, 1u << 20}) {
        std::unique_ptr<InflateStream> z;
        ASSERT_TRUE(reader->NewInflateStream(&z).ok());
        std::vector<uint8_t> out(data.size() + 1);
        CodecBuffers io;
        io.next_in = input.data();
        io.next_out = out.data();
        io.avail_out = static_cast<uint32_t>(out.size());
        size_t given = 0;  // input offered so far, in pieces, from one buffer
        CodecResult r = CodecResult::Progress;
        for (int calls = 0; calls < 1000000 && r == CodecResult::Progress; ++calls) {
          if (io.avail_in == 0 && given < input.size()) {
            const size_t more = std::min<size_t>(piece, input.size() - given);
            io.avail_in = static_cast<uint32_t>(more);
            given += more;
          }
          r = z->Inflate(io);
        }
        ASSERT_EQ(r, CodecResult::StreamEnd) << maker->name() << " -> " << reader->name();
        EXPECT_EQ(static_cast<size_t>(io.next_in - input.data()), stream_length)
            << maker->name() << " -> " << reader->name() << " in pieces of " << piece;
        EXPECT_EQ(static_cast<size_t>(io.next_in - input.data()) + io.avail_in, given);
        EXPECT_EQ(static_cast<size_t>(io.next_out - out.data()), data.size());
      }
    }
  }
}

TEST(Codec, SetCodecChoosesTheActiveCodec) {
  ASSERT_TRUE(SetCodec(CodecKind::Zlib));
  EXPECT_EQ(ActiveCodec().kind(), CodecKind::Zlib);
  if (IsalCodecIfBuilt()) {
    ASSERT_TRUE(SetCodec(CodecKind::Isal));
    EXPECT_EQ(ActiveCodec().kind(), CodecKind::Isal);
  } else {
    EXPECT_FALSE(SetCodec(CodecKind::Isal));
    EXPECT_EQ(ActiveCodec().kind(), CodecKind::Zlib);
  }
}

}  // namespace
}  // namespace orvane
