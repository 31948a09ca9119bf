// Risk: a compressed backup whose archive holds other bytes than the raw backup would, whose
// records carry wrong fields, that reports a failed or corrupted archive as success, leaves
// an unfinished archive behind, or moves data while paused.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "engine/image_file_probe.h"
#include "imageformat/image_probe.h"
#include "tests/compressed/compressed_support.h"

namespace orvane {
namespace {

using testing::CardLikeBytes;
using testing::CodecScope;
using testing::LittleEndian;
using testing::CardManifest;
using testing::ExpectedImage;
using testing::Outcome;
using testing::PatternBytes;
using testing::SimulatedCards;

constexpr uint64_t MiB = 1024 * 1024;

// The archive's parts, found through its end record as an extracting tool finds them.
struct Archive {
  std::vector<uint8_t> bytes;
  uint64_t directory = 0;
  bool complete = false;
};

// Looks for the end record only in the last 22 bytes, so an archive with a trailing comment is not
// recognised. `complete` stays false unless the end record's signature is there and its 32-bit
// directory offset leads to a central directory header. An offset of 0xFFFFFFFF, the ZIP64 marker,
// is not resolved through the ZIP64 records.
Archive ReadArchive(const SimulatedCards& cards, const std::string& name) {
  Archive a{cards.ReadWholeFile(name)};
  // Without this return, the unsigned subtraction below would wrap for a file shorter than an end
  // record.
  if (a.bytes.size() < 22) return a;
  const size_t end = a.bytes.size() - 22;
  if (LittleEndian(a.bytes, end, 4) != 0x06054B50) return a;
  a.directory = LittleEndian(a.bytes, end + 16, 4);
  // The range test comes first, so an offset beyond the file is never used for a read.
  a.complete = a.directory < a.bytes.size() && LittleEndian(a.bytes, a.directory, 4) == 0x02014B50;
  return a;
}

// Inflates the entry's data as zlib reads it, from the offset the probe gives.
std::vector<uint8_t> EntryContent(const SimulatedCards& cards, const std::string& name) {
  // These checks are EXPECT, not ASSERT, because gtest's fatal assertions need a function that
  // returns void. A failed probe is therefore reported and the function still runs on to its
  // return.
  ZipRecord record{};
  uint64_t offset = 0;
  EXPECT_TRUE(ProbeImageFile(Storage(), cards.Path(name), &record, &offset));
  const auto bytes = cards.ReadWholeFile(name);
  std::vector<uint8_t> content;
  EXPECT_LE(offset + record.compressed_size, bytes.size());
  EXPECT_TRUE(testing::InflateWithZlib(bytes.data() + offset, record.compressed_size, &content));
  return content;
}

// Every field of a small plain archive, byte for byte.
TEST(CompressedBackupArchive, PlainRecordsCarryEveryFieldAtItsOffset) {
  const uint64_t size = 3 * MiB + 4096;
  SimulatedCards cards(CardManifest(size));
  const auto disk = CardLikeBytes(size, 3);
  cards.WriteFile("card.img", 0, disk);

  Outcome outcome = testing::RunBackup(1, cards.Path("Drive.bin"), true, CardKindSd,
                                       StartupModeAll, 0);
  ASSERT_FALSE(outcome.failed) << outcome.error;
  ASSERT_EQ(outcome.counter, 0u);

  const auto b = cards.ReadWholeFile("Drive.bin");
  const std::string name = "Drive.bin.0";
  const size_t n = name.size();
  // The compressed size is what remains after the fixed records: local header 30 + n, directory
  // header 46 + n, end record 22. With the 11-character name that is the file size less 41 + 57 +
  // 22 = 120 bytes. An unexpected extra field or data descriptor would make this value too large,
  // and the comparison with the header's size field would fail.
  const uint64_t csize = b.size() - (30 + n) - (46 + n) - 22;
  const uint32_t crc = testing::ZipCrc(disk);

  // Local file header.
  EXPECT_EQ(LittleEndian(b, 0, 4), 0x04034B50u);
  // Version 4.5 of the format, the one that brought ZIP64, is expected as the version needed even
  // though this archive has the plain form.
  EXPECT_EQ(LittleEndian(b, 4, 2), 45u);
  // Flag bit 3 must be clear: the CRC and sizes stand in this header, not in a descriptor after
  // the data. They are known only once the data has been compressed, so the header has to be
  // filled in afterwards.
  EXPECT_EQ(LittleEndian(b, 6, 2), 0u);
  EXPECT_EQ(LittleEndian(b, 8, 2), 8u);
  // DOS time and date: the hour is in the top five bits of the time, and the year, counted from
  // 1980, in the top seven bits of the date. 2024 is thus stored as 44. The exact stamp varies
  // from run to run, so only its plausibility is checked here, and its equality with the
  // directory's copy below.
  const uint64_t time = LittleEndian(b, 10, 2), date = LittleEndian(b, 12, 2);
  EXPECT_GE(date >> 9, 2024u - 1980);  // a year that has been
  EXPECT_LE(time >> 11, 23u);
  EXPECT_EQ(LittleEndian(b, 14, 4), crc);
  EXPECT_EQ(LittleEndian(b, 18, 4), csize);
  EXPECT_EQ(LittleEndian(b, 22, 4), size);
  EXPECT_EQ(LittleEndian(b, 26, 2), n);
  EXPECT_EQ(LittleEndian(b, 28, 2), 0u);
  EXPECT_EQ(std::string(b.begin() + 30, b.begin() + 30 + static_cast<long>(n)), name);

  std::vector<uint8_t> content;
  ASSERT_TRUE(testing::InflateWithZlib(b.data() + 30 + n, csize, &content));
  EXPECT_TRUE(content == disk);

  // Central directory file header.
  const size_t c = 30 + n + csize;
  EXPECT_EQ(LittleEndian(b, c + 0, 4), 0x02014B50u);
  EXPECT_EQ(LittleEndian(b, c + 4, 2), 45u);
  EXPECT_EQ(LittleEndian(b, c + 6, 2), 45u);
  EXPECT_EQ(LittleEndian(b, c + 8, 2), 0u);
  EXPECT_EQ(LittleEndian(b, c + 10, 2), 8u);
  EXPECT_EQ(LittleEndian(b, c + 12, 2), time);
  EXPECT_EQ(LittleEndian(b, c + 14, 2), date);
  EXPECT_EQ(LittleEndian(b, c + 16, 4), crc);
  EXPECT_EQ(LittleEndian(b, c + 20, 4), csize);
  EXPECT_EQ(LittleEndian(b, c + 24, 4), size);
  EXPECT_EQ(LittleEndian(b, c + 28, 2), n);
  EXPECT_EQ(LittleEndian(b, c + 30, 2), 0u);
  EXPECT_EQ(LittleEndian(b, c + 32, 2), 0u);
  EXPECT_EQ(LittleEndian(b, c + 34, 2), 0u);
  EXPECT_EQ(LittleEndian(b, c + 36, 2), 0u);
  // External attributes: 0x20 is the DOS archive bit. It reads as a DOS attribute because the
  // upper byte of the version-made-by field above is zero.
  EXPECT_EQ(LittleEndian(b, c + 38, 4), 0x20u);
  // Offset of the local header: the single entry starts at the first byte of the file.
  EXPECT_EQ(LittleEndian(b, c + 42, 4), 0u);
  EXPECT_EQ(std::string(b.begin() + static_cast<long>(c + 46), b.begin() + static_cast<long>(c + 46 + n)), name);

  // End of central directory record.
  const size_t e = c + 46 + n;
  ASSERT_EQ(e + 22, b.size());
  EXPECT_EQ(LittleEndian(b, e + 0, 4), 0x06054B50u);
  EXPECT_EQ(LittleEndian(b, e + 4, 2), 0u);
  EXPECT_EQ(LittleEndian(b, e + 6, 2), 0u);
  EXPECT_EQ(LittleEndian(b, e + 8, 2), 1u);
  EXPECT_EQ(LittleEndian(b, e + 10, 2), 1u);
  EXPECT_EQ(LittleEndian(b, e + 12, 4), 46 + n);
  EXPECT_EQ(LittleEndian(b, e + 16, 4), c);
  EXPECT_EQ(LittleEndian(b, e + 20, 2), 0u);

  ZipRecord record{};
  uint64_t offset = 0;
  ASSERT_TRUE(ProbeImageFile(Storage(), cards.Path("Drive.bin"), &record, &offset));
  EXPECT_EQ(offset, 30 + n);
  EXPECT_EQ(record.uncompressed_size, size);
  EXPECT_EQ(record.compressed_size, csize);
}

// A disk of 0xFFFFFFFF bytes or more gives the ZIP64 form even for a small planned size.
TEST(CompressedBackupArchive, LargeDiskGivesZip64FormEvenForSmallPlannedSize) {
  const uint64_t drive = 0x100000000ull;  // sparse: only the first MiBs are read
  const uint64_t planned = 2 * MiB;
  SimulatedCards cards(CardManifest(drive));
  const auto start = CardLikeBytes(planned, 5);
  cards.WriteFile("card.img", 0, start);

  Outcome outcome = testing::RunBackup(1, cards.Path("cf.img"), true, CardKindCFast,
                                       StartupModeSize, planned);
  ASSERT_FALSE(outcome.failed) << outcome.error;

  const auto b = cards.ReadWholeFile("cf.img");
  const size_t n = std::string("cf.img.0").size();
  // Both headers grow by a 20-byte ZIP64 extra field: 30 + 20 + n and 46 + 20 + n. With the
  // 8-character name the records take 58 + 74 + 22 = 154 bytes.
  const uint64_t csize = b.size() - (50 + n) - (66 + n) - 22;
  const uint32_t crc = testing::ZipCrc(start);

  EXPECT_EQ(LittleEndian(b, 14, 4), crc);
  // All ones in a 32-bit size field tells a reader to take the value from the ZIP64 extra field,
  // although both sizes here would fit in 32 bits.
  EXPECT_EQ(LittleEndian(b, 18, 4), 0xFFFFFFFFu);
  EXPECT_EQ(LittleEndian(b, 22, 4), 0xFFFFFFFFu);
  EXPECT_EQ(LittleEndian(b, 26, 2), n);
  // The extra field is a 2-byte id, a 2-byte length and 16 bytes of payload, 20 in all. The
  // payload holds two 8-byte sizes, with the uncompressed one first as the format demands.
  EXPECT_EQ(LittleEndian(b, 28, 2), 20u);
  EXPECT_EQ(LittleEndian(b, 30 + n, 2), 1u);
  EXPECT_EQ(LittleEndian(b, 32 + n, 2), 16u);
  EXPECT_EQ(LittleEndian(b, 34 + n, 8), planned);
  EXPECT_EQ(LittleEndian(b, 42 + n, 8), csize);

  const size_t c = 50 + n + csize;
  EXPECT_EQ(LittleEndian(b, c + 0, 4), 0x02014B50u);
  EXPECT_EQ(LittleEndian(b, c + 16, 4), crc);
  EXPECT_EQ(LittleEndian(b, c + 20, 4), 0xFFFFFFFFu);
  EXPECT_EQ(LittleEndian(b, c + 24, 4), 0xFFFFFFFFu);
  EXPECT_EQ(LittleEndian(b, c + 30, 2), 20u);
  // The header offset is a real zero, not the all-ones marker, so the extra field must not carry
  // an offset. That is why its payload is 16 bytes here and not 24.
  EXPECT_EQ(LittleEndian(b, c + 42, 4), 0u);
  EXPECT_EQ(LittleEndian(b, c + 46 + n, 2), 1u);
  EXPECT_EQ(LittleEndian(b, c + 48 + n, 2), 16u);
  EXPECT_EQ(LittleEndian(b, c + 50 + n, 8), planned);
  EXPECT_EQ(LittleEndian(b, c + 58 + n, 8), csize);

  const size_t e = c + 66 + n;  // directory below 4 GiB: no ZIP64 end records
  ASSERT_EQ(e + 22, b.size());
  EXPECT_EQ(LittleEndian(b, e, 4), 0x06054B50u);
  EXPECT_EQ(LittleEndian(b, e + 12, 4), 66 + n);
  EXPECT_EQ(LittleEndian(b, e + 16, 4), c);

  ZipRecord record{};
  uint64_t offset = 0;
  ASSERT_TRUE(ProbeImageFile(Storage(), cards.Path("cf.img"), &record, &offset));
  EXPECT_EQ(offset, 50 + n);
  EXPECT_TRUE(EntryContent(cards, "cf.img") == start);
}

TEST(CompressedBackupArchive, DiskJustUnderFourGibKeepsThePlainForm) {
  // 4 GiB less one 512-byte sector, the largest whole number of such sectors below the 0xFFFFFFFF
  // limit. Together with the test above it pins the switch between the forms from both sides.
  const uint64_t drive = 0xFFFFFE00ull;
  SimulatedCards cards(CardManifest(drive));
  Outcome outcome = testing::RunBackup(1, cards.Path("sd.img"), true, CardKindCFast,
                                       StartupModeSize, MiB);
  ASSERT_FALSE(outcome.failed) << outcome.error;
  const auto b = cards.ReadWholeFile("sd.img");
  EXPECT_EQ(LittleEndian(b, 22, 4), MiB);
  EXPECT_EQ(LittleEndian(b, 28, 2), 0u);
}

// `mode` and `size` are what the backup is asked for; `planned` and `tail` describe the image
// expected from it. They are written out separately so that the expectation does not come from the
// code under test. With StartupModeAll `size` is 0 and `planned` is the whole disk.
struct SequenceCase {
  const char* name;
  uint64_t disk_size;
  uint8_t card;
  uint32_t mode;
  uint64_t size;
  uint64_t planned, tail;
  bool verify;
  bool incompressible;
};

// The sizes are chosen against the 16 MiB chunk: 32 MiB ends exactly on a chunk boundary, while 40
// MiB + 4096 leaves a last chunk of 8 MiB + 4096 bytes.
const SequenceCase kSequences[] = {
    {"ChunkMultipleWithoutTailSkipsGap", 40 * MiB, CardKindCFast, StartupModeSize, 32 * MiB,
     32 * MiB, 0, true, false},
    {"WholeDiskEndsWithShortLastChunk", 40 * MiB + 4096, CardKindSd, StartupModeAll, 0,
     40 * MiB + 4096, 0, true, false},
    {"SdTailIsReadFromLastSector", 48 * MiB, CardKindSd, StartupModeSize, 20 * MiB + 1536,
     20 * MiB + 1536, 512, true, false},
    // Random data outgrows each 16 MiB output block: the stream is finished over several
    // calls after the counter reached zero.
    {"IncompressibleDataFillsSeveralOutputBlocks", 40 * MiB, CardKindSd, StartupModeSize,
     36 * MiB + 512, 36 * MiB + 512, 512, true, true},
    {"IncompressibleWithoutVerify", 40 * MiB, CardKindSd, StartupModeAll, 0, 40 * MiB, 0,
     false, true},
};

class CompressedBackupSequence
    : public ::testing::TestWithParam<std::tuple<SequenceCase, CodecKind>> {};

TEST_P(CompressedBackupSequence, EntryHoldsTheRawBackupsBytes) {
  const auto& [c, codec] = GetParam();
  CodecScope scope(codec);
  SimulatedCards cards(CardManifest(c.disk_size));
  const auto disk = c.incompressible ? PatternBytes(c.disk_size, 7) : CardLikeBytes(c.disk_size, 7);
  cards.WriteFile("card.img", 0, disk);

  Outcome outcome = testing::RunBackup(1, cards.Path("image.zip"), true, c.card, c.mode, c.size,
                                       c.verify);
  ASSERT_FALSE(outcome.failed) << outcome.error;
  EXPECT_EQ(outcome.counter, 0u);
  EXPECT_TRUE(EntryContent(cards, "image.zip") == ExpectedImage(disk, c.planned, c.tail));
  EXPECT_TRUE(ReadArchive(cards, "image.zip").complete);
}

// Every case runs once with each codec in the build. The codec goes into the test name because
// gtest requires names to be unique within a suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompressedBackupSequence,
    ::testing::Combine(::testing::ValuesIn(kSequences),
                       ::testing::ValuesIn(testing::BuiltCodecKinds())),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == CodecKind::Isal ? "_isal" : "_zlib");
    });

struct FaultCase {
  const char* name;
  std::string fault;
};

// gtest finds this by argument lookup and prints the case by name; without it a failure would show
// the struct as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// 20971520 is 20 MiB, inside the second 16 MiB chunk, so those faults strike after some data has
// gone through. 17000000 lies just past the first 16 MiB (16777216) of the archive, and 7340035 is
// 7 MiB + 3, well inside its first output block.
const FaultCase kFaults[] = {
    {"DiskReadErrorFails", "fault disk=1 read-error-at=20971520"},
    {"DiskEndingEarlyFailsInsteadOfLooping", "fault disk=1 zero-read-at=20971520"},
    {"DiskVanishingMidRunFails", "fault disk=1 vanish-after=20971520"},
    {"ImageWriteErrorFails", "fault image write-error-at=17000000"},
    {"CorruptedOutputBlockIsCaughtByVerify", "fault image flip-on-write-at=7340035"},
};

class CompressedBackupFault : public ::testing::TestWithParam<FaultCase> {};

// Whatever failed, the window sees the failure, and the archive is still completed and
// closed (the window deletes it).
TEST_P(CompressedBackupFault, EndsAsFailureWithACompletedArchive) {
  const FaultCase& c = GetParam();
  SimulatedCards cards(CardManifest(40 * MiB, c.fault + "\n"));
  // Random data keeps the archive near 40 MiB, so the write fault at 17000000 is certain to be
  // reached; data that compresses well could end before it.
  cards.WriteFile("card.img", 0, PatternBytes(40 * MiB, 11));

  Outcome outcome = testing::RunBackup(1, cards.Path("image.zip"), true, CardKindSd,
                                       StartupModeAll, 0, true);
  EXPECT_TRUE(outcome.failed);
  EXPECT_EQ(outcome.counter, 0u);
  EXPECT_FALSE(outcome.error.empty());
  // After a failed image write the end records cannot be counted on, so only the reported failure
  // is checked for that case.
  if (c.fault.find("write-error") == std::string::npos) {
    EXPECT_TRUE(ReadArchive(cards, "image.zip").complete);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CompressedBackupFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Disk bytes that repeat a random 1 KiB block: every byte past the first copy is a match,
// also at the start of each 16 MiB chunk when its piece of the stream sees the chunk before.
class CompressedBackupChunkJoins : public ::testing::TestWithParam<CodecKind> {};

TEST_P(CompressedBackupChunkJoins, RepeatsAcrossChunkBoundariesStayMatchesOfOneStream) {
  CodecScope scope(GetParam());
  // 56 MiB makes chunks at 0, 16, 32 and 48 MiB, the last one 8 MiB long, and so three joins.
  constexpr uint64_t kSize = 56 * MiB;
  const auto block = PatternBytes(1024, 3);
  std::vector<uint8_t> disk;
  disk.reserve(kSize);
  while (disk.size() < kSize) disk.insert(disk.end(), block.begin(), block.end());
  disk.resize(kSize);
  SimulatedCards cards(CardManifest(kSize));
  cards.WriteFile("card.img", 0, disk);

  Outcome outcome = testing::RunBackup(1, cards.Path("image.zip"), true, CardKindSd,
                                       StartupModeAll, 0, false);
  ASSERT_FALSE(outcome.failed) << outcome.error;
  EXPECT_TRUE(EntryContent(cards, "image.zip") == disk);

  // The same chunks compressed without the bytes before them: each begins with the block
  // coded as literals once more.
  const Codec& codec = ActiveCodec();
  // The reference uses the active codec, the same one as the backup, so a difference in size comes
  // from the missing history and not from another compressor.
  std::unique_ptr<DeflateStream> z;
  ASSERT_TRUE(codec.NewDeflateStream(&z).ok());
  std::vector<uint8_t> out(TransferBufferSize);
  uint64_t without_dictionary = 0;
  for (uint64_t at = 0; at < kSize; at += TransferChunkSize) {
    // Restarting with no dictionary makes each piece forget the chunk before it.
    ASSERT_TRUE(z->Restart(nullptr, 0).ok());
    CodecBuffers io;
    io.next_in = disk.data() + at;
    io.avail_in = static_cast<uint32_t>(std::min<uint64_t>(TransferChunkSize, kSize - at));
    io.next_out = out.data();
    io.avail_out = TransferBufferSize;
    // StreamEnd also shows that the piece fitted into the output buffer whole, so the space used
    // up is its full compressed size. The last-piece flag is true only for the chunk at 48 MiB,
    // where 48 + 16 reaches 56. The output is overwritten each time, as only its length counts.
    ASSERT_EQ(z->DeflatePiece(io, at + TransferChunkSize >= kSize), CodecResult::StreamEnd);
    without_dictionary += TransferBufferSize - io.avail_out;
  }
  ZipRecord record{};
  uint64_t offset = 0;
  ASSERT_TRUE(ProbeImageFile(Storage(), cards.Path("image.zip"), &record, &offset));
  // Each of the three joins costs the reference about 1 KiB of literals, since the random block
  // does not compress. Asking for a gain of more than 500 bytes per join, 1500 in all, leaves room
  // for small differences in coding.
  EXPECT_LT(record.compressed_size + 3 * 500, without_dictionary);
}

INSTANTIATE_TEST_SUITE_P(Codecs, CompressedBackupChunkJoins,
                         ::testing::ValuesIn(testing::BuiltCodecKinds()),
                         [](const auto& info) {
                           return std::string(info.param == CodecKind::Isal ? "isal" : "zlib");
                         });

class CompressedBackupSteering : public ::testing::Test {
 protected:
  CompressedBackupSteering() : cards_(CardManifest(kSize)), disk_(PatternBytes(kSize, 5)) {
    cards_.WriteFile("card.img", 0, disk_);
  }
  // Eight chunks of random data, long enough for a test to step in while the worker is still
  // running.
  static constexpr uint64_t kSize = 128 * MiB;
  SimulatedCards cards_;
  std::vector<uint8_t> disk_;
};

TEST_F(CompressedBackupSteering, PausedWorkerReadsNothingAndResumesExactly) {
  const uint64_t header = 30u + std::string("image.zip.0").size();
  // The pause is set before the worker starts, so its first check point already holds it. The poll
  // count is also taken beforehand, so that the wait below is satisfied only by polls made after
  // this moment.
  TransferPaused = 1;
  const uint64_t since = GatePausedPolls();
  testing::BeginBackup(1, cards_.Path("image.zip"), true, CardKindSd, StartupModeAll, 0);
  // The worker first prepares its buffers (slow on fresh memory), writes the local header,
  // and only then reaches its check point.
  ASSERT_TRUE(testing::WaitUntil([&] { return cards_.FileSize("image.zip") == header; }))
      << "the local header was never written";
  ASSERT_TRUE(testing::WaitUntilHeldByPause(since));
  // The counter still at its full value and the file still at 41 bytes, header and name, show that
  // no data moved during the pause.
  EXPECT_EQ(BackupRemaining.load(), kSize);
  EXPECT_EQ(cards_.FileSize("image.zip"), header);
  TransferPaused = 0;
  Outcome outcome = testing::WaitForBackup();
  ASSERT_FALSE(outcome.failed) << outcome.error;
  EXPECT_TRUE(EntryContent(cards_, "image.zip") == disk_);
}

TEST_F(CompressedBackupSteering, CancelMidRunFailsAndStillClosesTheArchive) {
  testing::BeginBackup(1, cards_.Path("image.zip"), true, CardKindSd, StartupModeAll, 0);
  // Waits for the counter to leave its starting value, so that the cancel lands in a run that has
  // made progress and not before its first chunk.
  ASSERT_TRUE(testing::WaitUntil([] { return BackupRemaining.load() != kSize; }));
  BackupRemaining = 0;
  CancelEvent.Set();
  Outcome outcome = testing::WaitForBackup();
  EXPECT_TRUE(outcome.failed);
  EXPECT_EQ(outcome.counter, 0u);
  const Archive archive = ReadArchive(cards_, "image.zip");
  EXPECT_TRUE(archive.complete);
  // Random data does not shrink, so an archive of the whole disk would be larger than kSize. A
  // smaller one proves that the worker stopped early, while `complete` shows that it still wrote
  // the directory and end record.
  EXPECT_LT(archive.bytes.size(), kSize);
}

}  // namespace
}  // namespace orvane
