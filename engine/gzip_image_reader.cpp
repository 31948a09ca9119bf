#include "engine/gzip_image_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/decode_ahead.h"
#include "engine/hex_text.h"
#include "engine/transfer_state.h"
#include "imageformat/codec.h"
#include "imageformat/gzip_layout.h"
#include "imageformat/little_endian.h"
#include "stream/exact_io.h"

namespace orvane {

namespace {

Status Damaged(const std::string& why) { return Status::Error("the gzip file is damaged: " + why); }

class GzipImageReader : public ImageReader {
 public:
  GzipImageReader(ByteStream& file, uint64_t limit, const ReaderBuffers& buffers)
      : file_(file),
        limit_(limit),
        in_(buffers.first),
        turns_(buffers),
        codec_(ActiveCodec()) {}

  Status Open() {
    Status s = codec_.NewInflateStream(&inflater_);
    if (s.ok()) s = file_.Seek(0, SeekFrom::Begin);
    return s;
  }

  // Fills the block across member boundaries: the members' lengths do not show in the
  // blocks given.
  Status Next(const uint8_t** data, uint32_t* len) override {
    *len = 0;
    if (!failure_.ok()) return failure_;
    out_ = turns_.Take();
    const uint64_t allowed = limit_ - given_;
    // Room for one byte past the limit, so that a longer stream shows itself.
    const uint32_t room =
        allowed >= TransferChunkSize ? TransferChunkSize : static_cast<uint32_t>(allowed) + 1;
    uint32_t produced = 0;
    while (stage_ != Stage::Finished && produced < room) {
      Status s = Step(room, &produced);
      if (!s.ok()) return failure_ = s;
      if (produced > allowed) {
        return failure_ = Status::Error("the image is longer than the " + std::to_string(limit_) +
                                        " bytes the card can take");
      }
    }
    given_ += produced;
    *data = out_;
    *len = produced;
    return Status::Ok();
  }

  uint64_t file_bytes_read() const override { return file_read_ - io_.avail_in; }

 private:
  enum class Stage { Header, Data, Trailer, AfterMember, Finished };

  Status Step(uint32_t room, uint32_t* produced) {
    switch (stage_) {
      case Stage::Header:
        return ReadHeader();
      case Stage::Data:
        return Inflate(room, produced);
      case Stage::Trailer:
        return ReadTrailer();
      case Stage::AfterMember:
        return LookPastMember();
      case Stage::Finished:
        break;
    }
    return Status::Ok();
  }

  std::string Member() const { return "member " + std::to_string(member_); }

  // The file's next bytes, when the ones read are used up. At the end of the file nothing
  // arrives and avail_in stays 0. The last bytes used stay in front of the new ones: the
  // decoder may give them back at a member's end (imageformat/codec.h).
  Status Refill() {
    if (io_.avail_in != 0) return Status::Ok();
    const auto used = static_cast<uint32_t>(io_.next_in ? io_.next_in - in_ : 0);
    const uint32_t kept = std::min(used, kInflateTakesAhead);
    std::memmove(in_, in_ + used - kept, kept);
    uint32_t got = 0;
    Status s = ReadUpTo(file_, in_ + kept, TransferChunkSize - kept, &got);
    if (!s.ok()) return s;
    file_read_ += got;
    io_.next_in = in_ + kept;
    io_.avail_in = got;
    return Status::Ok();
  }

  // Consumes `n` bytes of header (or trailer), copying them to `to` unless it is null and
  // adding them to the header's CRC. `where` names the part for a file that ends inside it.
  Status Consume(uint8_t* to, uint64_t n, const std::string& where) {
    while (n > 0) {
      Status s = Refill();
      if (!s.ok()) return s;
      if (io_.avail_in == 0) return Damaged("the file ends inside " + where);
      const auto part = static_cast<uint32_t>(std::min<uint64_t>(n, io_.avail_in));
      if (to) {
        std::memcpy(to, io_.next_in, part);
        to += part;
      }
      TakeInput(part);
      n -= part;
    }
    return Status::Ok();
  }

  // Consumes a zero-terminated field, its zero included.
  Status ConsumeString(const std::string& where) {
    for (;;) {
      Status s = Refill();
      if (!s.ok()) return s;
      if (io_.avail_in == 0) return Damaged("the file ends inside " + where);
      const void* zero = std::memchr(io_.next_in, 0, io_.avail_in);
      if (zero) {
        TakeInput(static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - io_.next_in) + 1);
        return Status::Ok();
      }
      TakeInput(io_.avail_in);
    }
  }

  void TakeInput(uint32_t n) {
    header_crc_ = codec_.Crc32(header_crc_, io_.next_in, n);
    io_.next_in += n;
    io_.avail_in -= n;
  }

  Status ReadHeader() {
    ++member_;
    header_crc_ = 0;
    const std::string header = Member() + "'s header";
    uint8_t fixed[gzip::kFixedHeaderSize];
    Status s = Consume(fixed, sizeof fixed, header);
    if (!s.ok()) return s;
    if (fixed[gzip::kId1Offset] != gzip::kId1 || fixed[gzip::kId2Offset] != gzip::kId2) {
      return OtherDataAfter(member_ - 1);
    }
    if (fixed[gzip::kMethodOffset] != gzip::kMethodDeflate) {
      return Damaged(Member() + " uses compression method " +
                     std::to_string(fixed[gzip::kMethodOffset]) + ", not deflate");
    }
    const uint8_t flags = fixed[gzip::kFlagsOffset];
    if (flags & gzip::kFlagsReserved) return Damaged(header + " sets reserved flags");
    if (flags & gzip::kFlagExtra) {
      uint8_t length[gzip::kExtraLengthSize];
      s = Consume(length, sizeof length, header);
      if (s.ok()) s = Consume(nullptr, GetLe16(length), header);
    }
    if (s.ok() && (flags & gzip::kFlagName)) s = ConsumeString(header);
    if (s.ok() && (flags & gzip::kFlagComment)) s = ConsumeString(header);
    if (s.ok() && (flags & gzip::kFlagHeaderCrc)) {
      const uint16_t computed = static_cast<uint16_t>(header_crc_);
      uint8_t recorded[gzip::kHeaderCrcSize];
      s = Consume(recorded, sizeof recorded, header);
      if (s.ok() && GetLe16(recorded) != computed) {
        return Damaged(header + " has the CRC-16 " + Hex32(computed).substr(4) +
                       " where it records " + Hex32(GetLe16(recorded)).substr(4));
      }
    }
    if (s.ok() && member_ > 1) s = inflater_->Restart();
    if (!s.ok()) return s;
    member_crc_ = 0;
    member_size_ = 0;
    stage_ = Stage::Data;
    return Status::Ok();
  }

  Status Inflate(uint32_t room, uint32_t* produced) {
    Status s = Refill();
    if (!s.ok()) return s;
    if (io_.avail_in == 0) return Damaged("the file ends inside " + Member() + "'s deflate data");
    io_.next_out = out_ + *produced;
    io_.avail_out = room - *produced;
    const uint32_t in_before = io_.avail_in, out_before = io_.avail_out;
    const CodecResult result = inflater_->Inflate(io_);
    if (result == CodecResult::Error)
      return Damaged(Member() + "'s deflate data cannot be decoded");
    const uint32_t made = out_before - io_.avail_out;
    member_crc_ = codec_.Crc32(member_crc_, out_ + *produced, made);
    member_size_ += made;
    *produced += made;
    if (result == CodecResult::StreamEnd) {
      stage_ = Stage::Trailer;
    } else if (made == 0 && io_.avail_in == in_before) {
      // With input and room for output, a decoder that moves nothing is stuck.
      return Damaged(Member() + "'s deflate data cannot be decoded");
    }
    return Status::Ok();
  }

  Status ReadTrailer() {
    uint8_t trailer[gzip::kTrailerSize];
    Status s = Consume(trailer, sizeof trailer, Member() + "'s trailer");
    if (!s.ok()) return s;
    const uint32_t recorded_crc = GetLe32(trailer + gzip::kTrailerCrc32);
    const uint32_t recorded_size = GetLe32(trailer + gzip::kTrailerIsize);
    if (member_crc_ != recorded_crc) {
      return Damaged(Member() + " has the CRC-32 " + Hex32(member_crc_) + " where it records " +
                     Hex32(recorded_crc));
    }
    if (static_cast<uint32_t>(member_size_) != recorded_size) {
      return Damaged(Member() + " holds " + std::to_string(member_size_) +
                     " bytes where it records " + std::to_string(recorded_size) + " (modulo 2^32)");
    }
    stage_ = Stage::AfterMember;
    return Status::Ok();
  }

  // After a member: the end of the file, another member, or zero bytes up to the end (the
  // padding that gzip accepts, as a tape or a block device leaves it).
  Status LookPastMember() {
    Status s = Refill();
    if (!s.ok()) return s;
    if (io_.avail_in == 0) {
      stage_ = Stage::Finished;
      return Status::Ok();
    }
    if (io_.next_in[0] == gzip::kId1) {
      stage_ = Stage::Header;
      return Status::Ok();
    }
    if (io_.next_in[0] != 0) return OtherDataAfter(member_);
    for (;;) {
      for (uint32_t i = 0; i < io_.avail_in; ++i) {
        if (io_.next_in[i] != 0) return OtherDataAfter(member_);
      }
      TakeInput(io_.avail_in);
      s = Refill();
      if (!s.ok()) return s;
      if (io_.avail_in == 0) break;
    }
    stage_ = Stage::Finished;
    return Status::Ok();
  }

  static Status OtherDataAfter(uint32_t member) {
    return Damaged("after member " + std::to_string(member) +
                   " it holds data that is not a gzip member");
  }

  ByteStream& file_;
  const uint64_t limit_;
  uint8_t* const in_;
  DecodeTurns turns_;
  uint8_t* out_ = nullptr;  // the block being filled
  const Codec& codec_;
  std::unique_ptr<InflateStream> inflater_;
  CodecBuffers io_;
  Stage stage_ = Stage::Header;
  uint64_t file_read_ = 0;   // bytes read from the file; io_.avail_in of them not yet used
  uint64_t given_ = 0;       // image bytes given
  uint32_t member_ = 0;      // the member being read, from 1
  uint32_t header_crc_ = 0;  // of the member's header bytes so far
  uint32_t member_crc_ = 0;  // of the member's bytes inflated so far
  uint64_t member_size_ = 0;
  Status failure_;
};

}  // namespace

Status NewGzipImageReader(ByteStream& file, uint64_t limit, const ReaderBuffers& buffers,
                          std::unique_ptr<ImageReader>* reader) {
  auto gz = std::make_unique<GzipImageReader>(file, limit, buffers);
  Status s = gz->Open();
  if (!s.ok()) return s;
  *reader = std::move(gz);
  return DecodeAheadWhereAllowed(buffers, reader);
}

}  // namespace orvane
