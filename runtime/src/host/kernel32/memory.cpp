#include "host/kernel32/memory.h"

#include <algorithm>
#include <cstring>

#include "host/kernel32/kernel32_stubs.h"
#include "host/mod/guest_heap.h"
#include "sys/guest_memory.h"

namespace host {

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using u32 = std::uint32_t;
using namespace kernel32_stubs;

constexpr u32 kHeapZeroMemory = 0x8;
constexpr u32 kErrorNotEnoughMemory = 8;

// A block the heap handed out holds `length` bytes, so zeroing it or
// copying into it stays inside the heap range.
void zero_fill(MachineState& m, GuestAddress block, u32 length) { std::memset(m.ptr(block), 0, length); }

// The length the block's header says was asked for.
u32 requested_length(const MachineState& m, GuestAddress block) { return m.u32(block - 12); }

// Copies up to `length` bytes of a block the guest names (which may be
// anything) into a fresh block of at least that many.
void copy_block(MachineState& m, GuestAddress to, GuestAddress from, u32 length) {
  std::memmove(m.ptr(to), m.ptr(from), elements_below_top(from, length));
}

u32 VirtualAlloc(MachineState& m, GuestAddress address, u32 size, u32 /*type*/, u32 /*protection*/) {
  if (address != 0) return address;  // the whole space is usable already
  HostState& host = host_of(m);
  const u32 start = host.virtual_alloc_next;
  const std::uint64_t next = (std::uint64_t{start} + size + 0xFFFF) & ~std::uint64_t{0xFFFF};
  if (next > kVirtualAllocLimit) {
    // Past this the range would run into the guest stack: refused, as
    // Windows refuses a request it has no room for.
    log_line(host, "VirtualAlloc: no room for " + std::to_string(size) + " bytes");
    host.last_error = kErrorNotEnoughMemory;
    return 0;
  }
  host.virtual_alloc_next = static_cast<u32>(next);
  return start;
}

u32 HeapAlloc(MachineState& m, u32 /*heap*/, u32 flags, u32 size) {
  const GuestAddress block = guest_heap_alloc(m, size);
  if (flags & kHeapZeroMemory) zero_fill(m, block, size);
  return block;
}

u32 HeapFree(MachineState& m, u32 /*heap*/, u32 /*flags*/, GuestAddress block) {
  guest_heap_free(m, block);
  return 1;
}

u32 HeapReAlloc(MachineState& m, u32 /*heap*/, u32 flags, GuestAddress block, u32 size) {
  const GuestAddress fresh = guest_heap_alloc(m, size);
  const u32 old_length = requested_length(m, block);
  if (flags & kHeapZeroMemory) zero_fill(m, fresh, size);
  copy_block(m, fresh, block, std::min(size, old_length));
  guest_heap_free(m, block);
  return fresh;
}

u32 HeapSize(MachineState& m, u32 /*heap*/, u32 /*flags*/, GuestAddress block) { return requested_length(m, block); }

u32 GlobalAlloc(MachineState& m, u32 /*flags*/, u32 size) {
  const GuestAddress block = guest_heap_alloc(m, size);
  zero_fill(m, block, size);
  return block;
}

u32 GlobalReAlloc(MachineState& m, GuestAddress handle, u32 size, u32 /*flags*/) {
  const GuestAddress fresh = guest_heap_alloc(m, size);
  zero_fill(m, fresh, size);
  if (handle != 0) {
    copy_block(m, fresh, handle, std::min(size, requested_length(m, handle)));
    guest_heap_free(m, handle);
  }
  return fresh;
}

u32 GlobalFree(MachineState& m, GuestAddress handle) {
  guest_heap_free(m, handle);
  return 0;
}

u32 GlobalMemoryStatus(MachineState& m, GuestAddress record) {
  constexpr u32 k64MiB = 0x04000000u;
  const u32 words[] = {32, 50, k64MiB, k64MiB, k64MiB, k64MiB, k64MiB, k64MiB};
  for (u32 i = 0; i < 8; ++i) m.set_u32(record + 4 * i, words[i]);
  return 0;
}

u32 GetSystemInfo(MachineState& m, GuestAddress record) {
  std::memset(m.ptr(record), 0, 36);
  m.set_u32(record + 4, 4096);         // page size
  m.set_u32(record + 8, 0x00010000u);  // lowest application address
  m.set_u32(record + 12, 0x7FFF0000u); // highest application address
  m.set_u32(record + 16, 1);           // active processor mask
  m.set_u32(record + 20, 1);           // processors
  m.set_u32(record + 24, 586);         // processor type
  m.set_u32(record + 28, 0x00010000u); // allocation granularity
  return 0;
}

constexpr ImportFunction kMemory[] = {
    {"VirtualAlloc", stdcall_import<VirtualAlloc>},
    {"VirtualFree", kReturns1ThreeArguments},
    {"HeapCreate", kReturns1ThreeArguments},
    {"HeapDestroy", kReturns1OneArgument},
    {"HeapValidate", kReturns1ThreeArguments},
    {"HeapCompact", kReturns0TwoArguments},
    {"HeapAlloc", stdcall_import<HeapAlloc>},
    {"HeapFree", stdcall_import<HeapFree>},
    {"HeapReAlloc", stdcall_import<HeapReAlloc>},
    {"HeapSize", stdcall_import<HeapSize>},
    {"GlobalAlloc", stdcall_import<GlobalAlloc>},
    {"GlobalReAlloc", stdcall_import<GlobalReAlloc>},
    {"GlobalFree", stdcall_import<GlobalFree>},
    {"GlobalLock", returns_its_argument},
    {"GlobalHandle", returns_its_argument},
    {"GlobalUnlock", kReturns1OneArgument},
    {"IsBadReadPtr", kReturns0TwoArguments},
    {"IsBadWritePtr", kReturns0TwoArguments},
    {"IsBadCodePtr", kReturns0OneArgument},
    {"GlobalMemoryStatus", stdcall_import<GlobalMemoryStatus>},
    {"GetSystemInfo", stdcall_import<GetSystemInfo>},
};

}  // namespace

ImportLibrary kernel32_memory_library() { return {"kernel32.dll", {kMemory}}; }

std::uint32_t elements_below_top(cpu::GuestAddress address, std::uint64_t count, std::uint32_t element_size) {
  const std::uint64_t room = (sys::kGuestSpaceSize - address) / element_size;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>({count, room, UINT32_MAX}));
}

}  // namespace host
