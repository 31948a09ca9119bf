// The five transfer buffers: TransferBufferSize bytes each, aligned for direct I/O,
// allocated once on first use and kept for the whole run (fresh memory is slow on first
// touch, so no worker allocates per operation).
#pragma once

#include <cstdint>

namespace orvane {

class TransferBuffer {
 public:
  TransferBuffer() = default;
  ~TransferBuffer();
  TransferBuffer(const TransferBuffer&) = delete;
  TransferBuffer& operator=(const TransferBuffer&) = delete;

  // The buffer, allocated and zeroed on the first call; nullptr when memory is exhausted.
  uint8_t* data();
  void Clear();

 private:
  uint8_t* data_ = nullptr;
};

extern TransferBuffer BackupInBuffer;
extern TransferBuffer RecoveryInBuffer;
extern TransferBuffer VerifyBuffer;
extern TransferBuffer DeflateOutBuffer;
extern TransferBuffer InflateOutBuffer;

}  // namespace orvane
