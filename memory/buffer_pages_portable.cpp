/*
 * Takes page-aligned buffers from the C++ heap and zeroes them at once; the release must name the
 * same alignment as the allocation, but needs no size.
 */
#include <cstring>
#include <new>

#include "memory/buffer_pages.h"

namespace orvane {

namespace {
constexpr size_t kAlignment = 4096;
// Rounds up to whole pages: 5000 becomes 8192.
size_t Allocated(size_t size) { return (size == 0 ? 1 : size + kAlignment - 1) / kAlignment * kAlignment; }
}  // namespace

void* AllocateBufferPages(size_t size) {
  void* pages = ::operator new(Allocated(size), std::align_val_t(kAlignment), std::nothrow);
  if (pages) std::memset(pages, 0, Allocated(size));  // every page made present now
  return pages;
}

void FreeBufferPages(void* pages, size_t) {
  if (pages) ::operator delete(pages, std::align_val_t(kAlignment));
}

}  // namespace orvane
