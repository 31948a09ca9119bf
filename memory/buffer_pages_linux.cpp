#include <sys/mman.h>

#include <cerrno>
#include <cstdint>

#include "memory/buffer_pages.h"

namespace orvane {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;  // a transparent huge page on x86-64 and arm64
constexpr int kPopulateWrite = 23;             // MADV_POPULATE_WRITE, from Linux 5.14

size_t Mapped(size_t size) { return (size + kHugePage - 1) / kHugePage * kHugePage; }

// Writes one byte into each page: what MADV_POPULATE_WRITE does in one call, for kernels
// older than 5.14 that refuse it.
void TouchEachPage(uint8_t* pages, size_t size) {
  for (size_t at = 0; at < size; at += 4096) static_cast<volatile uint8_t*>(pages)[at] = 0;
}

}  // namespace

void* AllocateBufferPages(size_t size) {
  if (size == 0) size = 1;
  const size_t mapped = Mapped(size);
  // One huge page more than needed, so that the mapping can start on a huge page's boundary:
  // only whole aligned 2 MiB ranges can be backed by huge pages.
  const size_t reserved = mapped + kHugePage;
  void* raw = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  const size_t head = aligned - start;
  const size_t tail = reserved - head - mapped;
  if (head != 0) ::munmap(raw, head);
  if (tail != 0) ::munmap(reinterpret_cast<void*>(aligned + mapped), tail);
  auto* pages = reinterpret_cast<uint8_t*>(aligned);
  // Advisory: where transparent huge pages are off the pages stay 4 KiB ones.
  ::madvise(pages, mapped, MADV_HUGEPAGE);
  if (::madvise(pages, mapped, kPopulateWrite) == 0) return pages;
  // ENOMEM: the memory is not there, and saying so now is kinder than a fault mid-copy.
  // EINVAL: an older kernel, whose pages are touched one by one instead.
  if (errno != EINVAL) {
    ::munmap(pages, mapped);
    return nullptr;
  }
  TouchEachPage(pages, mapped);
  return pages;
}

void FreeBufferPages(void* pages, size_t size) {
  if (pages) ::munmap(pages, Mapped(size == 0 ? 1 : size));
}

}  // namespace orvane
