/*
 * Repeats single stream calls until a block is complete, with a running count that places the next
 * part in the buffer. ReadFully turns the early end that ReadUpTo accepts into a failure, and
 * ReadBackAndCompare builds on ReadFully and CompareReadBack.
 */
#include "stream/exact_io.h"

#include <cstring>
#include <string>

namespace orvane {

Status ReadUpTo(ByteStream& stream, uint8_t* buffer, uint32_t len, uint32_t* got) {
  *got = 0;
  while (*got < len) {
    uint32_t part = 0;
    // With len 10 and reads of 6, 3 and 0 bytes, *got ends at 9 with ok; after a failed read it
    // still counts the parts before it.
    Status s = stream.Read(buffer + *got, len - *got, &part);
    if (!s.ok()) return s;
    if (part == 0) break;
    *got += part;
  }
  return Status::Ok();
}

Status ReadFully(ByteStream& stream, uint8_t* buffer, uint32_t len, const char* what) {
  uint32_t got = 0;
  Status s = ReadUpTo(stream, buffer, len, &got);
  if (!s.ok()) return s;
  if (got < len) {
    return Status::Error(std::string(what) + ": ended after " + std::to_string(got) + " of " +
                         std::to_string(len) + " bytes");
  }
  return Status::Ok();
}

Status WriteFully(ByteStream& stream, const uint8_t* buffer, uint32_t len, const char* what) {
  uint32_t done = 0;
  while (done < len) {
    uint32_t written = 0;
    Status s = stream.Write(buffer + done, len - done, &written);
    if (!s.ok()) return s;
    if (written == 0) {
      return Status::Error(std::string(what) + ": no room after " + std::to_string(done) +
                           " of " + std::to_string(len) + " bytes");
    }
    done += written;
  }
  return Status::Ok();
}

Status ReadBackAndCompare(ByteStream& stream, const uint8_t* expected, uint32_t len,
                          uint8_t* scratch, const char* what) {
  // Widened before the minus sign: negating an unsigned 4096 would give 4294963200, a seek
  // forward. From position 12288 this goes to 8192, and the full read ends at 12288 again.
  Status s = stream.Seek(-static_cast<int64_t>(len), SeekFrom::Current);
  if (!s.ok()) return s;
  s = ReadFully(stream, scratch, len, what);
  if (!s.ok()) return s;
  return CompareReadBack(expected, scratch, len, what);
}

Status CompareReadBack(const uint8_t* expected, const uint8_t* got, uint32_t len,
                       const char* what) {
  if (std::memcmp(expected, got, len) != 0) {
    return Status::Error(std::string(what) + ": the data read back differs from the data written");
  }
  return Status::Ok();
}

}  // namespace orvane
