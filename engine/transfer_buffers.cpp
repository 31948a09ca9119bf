/*
 * Gives each transfer buffer its memory lazily: data() requests the pages once, keeps the pointer,
 * and the destructor frees them with the same size.
 */
#include "engine/transfer_buffers.h"

#include <cstring>

#include "engine/transfer_state.h"
#include "memory/buffer_pages.h"
#include "storage/storage_device.h"

namespace orvane {

static_assert(kDirectAlignment <= 4096, "buffer pages are aligned to 4096 bytes");

TransferBuffer BackupInBuffer;
TransferBuffer RecoveryInBuffer;
TransferBuffer VerifyBuffer;
TransferBuffer DeflateOutBuffer;
TransferBuffer InflateOutBuffer;

TransferBuffer::TransferBuffer() : size_(TransferBufferSize) {}
TransferBuffer::TransferBuffer(size_t size) : size_(size) {}

TransferBuffer::~TransferBuffer() {
  FreeBufferPages(data_, size_);
}

uint8_t* TransferBuffer::data() {
  // A failed request leaves data_ null, so the next call tries again.
  if (!data_) data_ = static_cast<uint8_t*>(AllocateBufferPages(size_));
  return data_;
}

void TransferBuffer::Clear() {
  // Clearing a buffer that was never used allocates it first.
  if (uint8_t* p = data()) std::memset(p, 0, size_);
}

}  // namespace orvane
