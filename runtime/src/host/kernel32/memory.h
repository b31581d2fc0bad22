// kernel32's memory services over the one guest heap and the flat guest
// space: VirtualAlloc ranges from 0x60000000 up, every heap and memory
// handle mapped onto the guest heap, pointer probes that find everything
// readable, and the MEMORYSTATUS and SYSTEM_INFO records of a 64 MiB,
// one-processor machine.
#pragma once

#include <cstdint>

#include "host/mod/imports.h"

namespace host {

ImportLibrary kernel32_memory_library();

// VirtualAlloc ranges stop short of the guest stack.
inline constexpr std::uint32_t kVirtualAllocLimit = 0x6FC00000u;

// How many of `count` elements of `element_size` bytes from `address` lie
// below the top of the guest space: what a guest-supplied count may touch.
std::uint32_t elements_below_top(cpu::GuestAddress address, std::uint64_t count, std::uint32_t element_size = 1);

}  // namespace host
