#include "engine/transfer_buffers.h"

#include <cstring>
#include <new>

#include "engine/transfer_state.h"
#include "storage/storage_device.h"

namespace orvane {

namespace {
constexpr size_t kAllocatedSize =
    (TransferBufferSize + kDirectAlignment - 1) / kDirectAlignment * kDirectAlignment;
}  // namespace

TransferBuffer BackupInBuffer;
TransferBuffer RecoveryInBuffer;
TransferBuffer VerifyBuffer;
TransferBuffer DeflateOutBuffer;
TransferBuffer InflateOutBuffer;

TransferBuffer::~TransferBuffer() {
  if (data_) ::operator delete(data_, std::align_val_t(kDirectAlignment));
}

uint8_t* TransferBuffer::data() {
  if (!data_) {
    data_ = static_cast<uint8_t*>(
        ::operator new(kAllocatedSize, std::align_val_t(kDirectAlignment), std::nothrow));
    if (data_) std::memset(data_, 0, kAllocatedSize);
  }
  return data_;
}

void TransferBuffer::Clear() {
  if (uint8_t* p = data()) std::memset(p, 0, TransferBufferSize);
}

}  // namespace orvane
