#include "host/glide/guest_bytes.h"

#include <algorithm>
#include <cstring>

#include "sys/guest_memory.h"

namespace host {

namespace {

// How many of `length` bytes from `address` lie below 4 GiB.
std::size_t bytes_in_space(cpu::GuestAddress address, std::size_t length) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(length, sys::kGuestSpaceSize - address));
}

}  // namespace

void read_guest_block(const cpu::MachineState& m, cpu::GuestAddress address, std::span<std::uint8_t> out) {
  const std::size_t inside = bytes_in_space(address, out.size());
  if (inside > 0) std::memcpy(out.data(), m.ptr(address), inside);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(inside), out.end(), std::uint8_t{0});
}

std::uint32_t read_guest_word(const cpu::MachineState& m, cpu::GuestAddress address) {
  std::uint8_t bytes[4];
  read_guest_block(m, address, bytes);
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

void write_guest_block(cpu::MachineState& m, cpu::GuestAddress address, std::span<const std::uint8_t> bytes) {
  const std::size_t inside = bytes_in_space(address, bytes.size());
  if (inside > 0) std::memcpy(m.ptr(address), bytes.data(), inside);
}

void write_guest_word(cpu::MachineState& m, cpu::GuestAddress address, std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  write_guest_block(m, address, bytes);
}

}  // namespace host
