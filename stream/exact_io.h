// Whole transfers over a ByteStream, whose single calls may move fewer bytes than asked:
// the one place that loops over short reads and writes.
#pragma once

#include <cstdint>

#include "stream/byte_stream.h"

namespace orvane {

// Reads until `len` bytes are in or the end is reached (a read of zero bytes); *got says
// how many arrived. Reaching the end early is not a failure here.
Status ReadUpTo(ByteStream& stream, uint8_t* buffer, uint32_t len, uint32_t* got);
// Reads exactly `len` bytes, asking again after a short read. Reaching the end before `len`
// bytes (a read of zero bytes) is a failure: a source that stops giving data must not loop.
// `what` names the transfer in the message.
Status ReadFully(ByteStream& stream, uint8_t* buffer, uint32_t len, const char* what);
// Writes exactly `len` bytes, going on after a partial write; a write of zero bytes fails.
Status WriteFully(ByteStream& stream, const uint8_t* buffer, uint32_t len, const char* what);
// Compares `len` bytes read back into `got` with `expected`: the one failure for bytes that
// did not reach the medium as written.
Status CompareReadBack(const uint8_t* expected, const uint8_t* got, uint32_t len,
                       const char* what);
// Steps back over the `len` bytes just written, reads them into `scratch` and compares them
// with `expected`. Leaves the position at the end of the block again.
Status ReadBackAndCompare(ByteStream& stream, const uint8_t* expected, uint32_t len,
                          uint8_t* scratch, const char* what);

}  // namespace orvane
