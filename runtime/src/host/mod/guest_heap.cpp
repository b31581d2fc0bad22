#include "host/mod/guest_heap.h"

#include "host/mod/host_state.h"
#include "sys/fatal.h"

namespace host {

namespace {

std::uint64_t round_up16(std::uint64_t v) { return (v + 15) & ~std::uint64_t{15}; }

}  // namespace

std::uint32_t guest_heap_alloc(cpu::MachineState& m, std::uint32_t length) {
  const std::uint32_t block = guest_heap_try_alloc(m, length);
  if (block == 0) sys::fatal_error("the game's heap is full");
  return block;
}

std::uint32_t guest_heap_try_alloc(cpu::MachineState& m, std::uint32_t length) {
  ::HostState& host = host_of(m);
  // In 64 bits: the class of a length near 4 GiB does not fit in 32.
  const std::uint64_t size_class = heap_size_class(length);

  if (size_class <= UINT32_MAX) {
    const auto list = host.heap_free_lists.find(static_cast<std::uint32_t>(size_class));
    if (list != host.heap_free_lists.end() && !list->second.empty()) {
      const std::uint32_t address = list->second.back();
      list->second.pop_back();
      m.set_u32(address - 12, length);
      return address;
    }
  }

  // Fresh memory, skipping any module image mapped inside the range.
  std::uint64_t start = host.heap_next;
  for (bool moved = true; moved;) {
    moved = false;
    const std::uint64_t end = start + kHeapHeaderSize + size_class;
    for (const GuestModule& module : host.modules) {
      const std::uint64_t image_end = std::uint64_t{module.base} + module.image_size;
      if (module.base < end && start < image_end) {
        start = round_up16(image_end);
        moved = true;
        break;
      }
    }
  }
  const std::uint64_t end = start + kHeapHeaderSize + size_class;
  if (end >= kHeapLimit) return 0;

  host.heap_next = static_cast<std::uint32_t>(end);
  const auto block = static_cast<std::uint32_t>(start);
  m.set_u32(block, static_cast<std::uint32_t>(size_class));
  m.set_u32(block + 4, length);
  return block + kHeapHeaderSize;
}

std::uint32_t guest_heap_length(const cpu::MachineState& m, std::uint32_t address) {
  const ::HostState& host = host_of(m);
  if (address < kHeapStart + kHeapHeaderSize || address >= host.heap_next || address % 16 != 0) return 0;
  return m.u32(address - 12);
}

void guest_heap_free(cpu::MachineState& m, std::uint32_t address) {
  if (address == 0) return;
  ::HostState& host = host_of(m);
  // Only an address the heap can have handed out is queued: anything else
  // would later be handed out as a block over memory the heap doesn't own.
  if (address < kHeapStart + kHeapHeaderSize || address >= host.heap_next || address % 16 != 0) return;

  host.heap_free_queue.push_back(address);
  if (host.heap_free_queue.size() <= kHeapFreeDelay) return;

  const std::uint32_t released = host.heap_free_queue.front();
  host.heap_free_queue.pop_front();
  // Filed under the class its header holds now. A header that cannot be a
  // block of this heap (overwritten by the game) makes the block unusable
  // rather than handing out memory past the heap's end.
  const std::uint32_t size_class = m.u32(released - kHeapHeaderSize);
  if (size_class == 0 || size_class % 16 != 0 || std::uint64_t{released} + size_class > host.heap_next) return;
  host.heap_free_lists[size_class].push_back(released);
}

}  // namespace host
