// The runtime's heap routines over the host's guest heap.
#pragma once

#include "shared/crt/crt.h"

namespace crt {

// Larger requests are refused (the heap's own limit on a request).
inline constexpr u32 kLargestRequest = 0xffffffe0u;

// malloc with a new-handler flag: no handler can be installed in this
// runtime, so a refused request gives 0 whatever the flag.
Ptr heap_allocate(Machine& m, u32 size);
Ptr heap_allocate_zeroed(Machine& m, u32 count, u32 size);  // calloc
void heap_free(Machine& m, Ptr block);                     // 0 ignored
// realloc: the block moved to one of `size` bytes, its contents kept up to
// the smaller size; 0 (and the old block untouched) when none can be had.
Ptr heap_reallocate(Machine& m, Ptr block, u32 size);

}  // namespace crt
