// A decoding image reader run one block ahead on a thread of its own: while the caller
// writes (and verifies) block k, the file is read and block k+1 decoded. The decoder gives
// its blocks in two buffers in turn (DecodeTurns), so the block the caller holds stays as it
// is while the next one is made. Failures, the end and its checks come in the order the
// decoder gave them: the end block still only after every check. Only the decoding thread
// calls the decoder (and so touches the file) while this reader lives; destroying it waits
// for the block being decoded, which is bounded, and asks for no more.
#pragma once

#include <memory>

#include "engine/image_reader.h"

namespace orvane {

// Wraps `decoder` (a reader just opened, whose blocks alternate between two buffers) in one
// that decodes ahead; the first block is begun at once. Fails when the thread cannot start.
Status DecodeAhead(std::unique_ptr<ImageReader> decoder, std::unique_ptr<ImageReader>* reader);

// Where the buffers allow it (ReaderBuffers::third), `*reader` is made to decode ahead.
Status DecodeAheadWhereAllowed(const ReaderBuffers& buffers, std::unique_ptr<ImageReader>* reader);

// The third buffer of a worker that reads a compressed image (TransferBufferSize bytes,
// allocated on first use and kept); nullptr when memory is exhausted. A worker reading a raw
// image never asks for it, so it takes no memory then.
uint8_t* DecodeAheadBuffer();

}  // namespace orvane
