// The five transfer buffers: TransferBufferSize bytes each, aligned for direct I/O,
// allocated once on first use and kept for the whole run. Their memory comes present and
// zeroed in one request (memory/buffer_pages.h), so no transfer pays for fresh pages one
// fault at a time, and no worker allocates per operation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

class TransferBuffer {
 public:
  TransferBuffer();                     // TransferBufferSize bytes
  explicit TransferBuffer(size_t size);  // a buffer of another size, kept the same way
  ~TransferBuffer();
  TransferBuffer(const TransferBuffer&) = delete;
  TransferBuffer& operator=(const TransferBuffer&) = delete;

  // The buffer, allocated and zeroed on the first call; nullptr when memory is exhausted.
  uint8_t* data();
  void Clear();

 private:
  size_t size_;
  uint8_t* data_ = nullptr;
};

extern TransferBuffer BackupInBuffer;
extern TransferBuffer RecoveryInBuffer;
extern TransferBuffer VerifyBuffer;
extern TransferBuffer DeflateOutBuffer;
extern TransferBuffer InflateOutBuffer;

}  // namespace orvane
