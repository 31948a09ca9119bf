#include "engine/transfer_buffers.h"

#include <cstring>
#include <new>

#include "engine/transfer_state.h"
#include "storage/storage_device.h"

namespace orvane {

namespace {
// Whole units of the direct-transfer alignment.
constexpr size_t Allocated(size_t size) {
  return (size + kDirectAlignment - 1) / kDirectAlignment * kDirectAlignment;
}
}  // namespace

TransferBuffer BackupInBuffer;
TransferBuffer RecoveryInBuffer;
TransferBuffer VerifyBuffer;
TransferBuffer DeflateOutBuffer;
TransferBuffer InflateOutBuffer;

TransferBuffer::TransferBuffer() : size_(TransferBufferSize) {}
TransferBuffer::TransferBuffer(size_t size) : size_(size) {}

TransferBuffer::~TransferBuffer() {
  if (data_) ::operator delete(data_, std::align_val_t(kDirectAlignment));
}

uint8_t* TransferBuffer::data() {
  if (!data_) {
    data_ = static_cast<uint8_t*>(
        ::operator new(Allocated(size_), std::align_val_t(kDirectAlignment), std::nothrow));
    if (data_) std::memset(data_, 0, Allocated(size_));
  }
  return data_;
}

void TransferBuffer::Clear() {
  if (uint8_t* p = data()) std::memset(p, 0, size_);
}

}  // namespace orvane
