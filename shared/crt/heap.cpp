#include "shared/crt/heap.h"

#include <algorithm>
#include <cstring>

namespace crt {

Ptr heap_allocate(Machine& m, u32 size) {
  if (size > kLargestRequest) return 0;
  return services(m).allocate(m, size);
}

Ptr heap_allocate_zeroed(Machine& m, u32 count, u32 size) {
  const u64 total = u64(count) * size;
  if (total > kLargestRequest) return 0;
  const Ptr block = heap_allocate(m, static_cast<u32>(total));
  // Reused heap memory keeps what its previous owner left.
  if (block != 0) std::memset(m.ptr(block), 0, static_cast<std::size_t>(total));
  return block;
}

void heap_free(Machine& m, Ptr block) {
  if (block != 0) services(m).release(m, block);
}

Ptr heap_reallocate(Machine& m, Ptr block, u32 size) {
  if (block == 0) return heap_allocate(m, size);
  const Ptr moved = heap_allocate(m, size);
  if (moved == 0) return 0;
  const u32 keep = std::min(size, services(m).block_size(m, block));
  std::memmove(m.ptr(moved), m.ptr(block), keep);
  heap_free(m, block);
  return moved;
}

}  // namespace crt
