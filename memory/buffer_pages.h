// Memory for the large transfer buffers, taken from the system in whole pages and made
// present at once: a buffer touched page by page as the first transfer runs pays one fault
// per 4 KiB page on the copy's critical path (on a virtual machine a few microseconds each,
// a quarter of a second for 80 MiB), where a mapping populated in one request, on huge
// pages where the system gives them, costs a few milliseconds.
#pragma once

#include <cstddef>

namespace orvane {

// At least `size` bytes, aligned to 4096 bytes, zeroed, every page present; nullptr when the
// memory cannot be had. Give it back with FreeBufferPages and the same size.
void* AllocateBufferPages(size_t size);
void FreeBufferPages(void* pages, size_t size);

}  // namespace orvane
