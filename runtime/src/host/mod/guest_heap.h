// The guest heap: the one allocator for small pieces of guest memory (the
// kernel32 heap functions, COM objects, guest copies of process strings).
// Size classes of 16 bytes over 0x20000000 .. 0x60000000, a bump pointer
// for fresh memory, per-class free lists, and a queue that holds every
// freed block back for 4096 further frees, so a block the game still reads
// just after freeing it keeps its contents.
//
// Each block has a 16-byte header before its 16-byte-aligned data: the
// size class at data - 16 and the requested length at data - 12 (HeapSize
// and the re-allocation functions read them there).
#pragma once

#include <cstdint>

#include "cpu/machine_state.h"

namespace host {

inline constexpr std::uint32_t kHeapHeaderSize = 16;
inline constexpr std::size_t kHeapFreeDelay = 4096;

// A block of at least `length` bytes; never 0. A request that cannot fit
// below 0x60000000 stops the run with "the game's heap is full".
std::uint32_t guest_heap_alloc(cpu::MachineState& m, std::uint32_t length);

// As guest_heap_alloc, but 0 when the request cannot fit: for allocators
// whose callers are told of a refusal (the guest C runtime's malloc).
std::uint32_t guest_heap_try_alloc(cpu::MachineState& m, std::uint32_t length);

// The length a block was asked with; 0 for an address the heap cannot have
// handed out.
std::uint32_t guest_heap_length(const cpu::MachineState& m, std::uint32_t address);

// Queues the block for reuse; 0, and addresses the heap cannot have handed
// out, are ignored.
void guest_heap_free(cpu::MachineState& m, std::uint32_t address);

// The size class of a request: the length rounded up to 16, 0 counted as 1.
inline std::uint64_t heap_size_class(std::uint32_t length) {
  return (std::uint64_t{length == 0 ? 1u : length} + 15) & ~std::uint64_t{15};
}

}  // namespace host
