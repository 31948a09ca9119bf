#include <windows.h>

#include <cstdint>

#include "memory/buffer_pages.h"

namespace orvane {

void* AllocateBufferPages(size_t size) {
  if (size == 0) size = 1;
  // Committed pages come zeroed and aligned to the allocation granularity (64 KiB).
  auto* pages = static_cast<uint8_t*>(
      ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!pages) return nullptr;
  // Made present now rather than page by page during the first transfer.
  for (size_t at = 0; at < size; at += 4096) static_cast<volatile uint8_t*>(pages)[at] = 0;
  return pages;
}

void FreeBufferPages(void* pages, size_t) {
  if (pages) ::VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace orvane
