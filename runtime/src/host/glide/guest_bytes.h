// Guest memory as the Glide calls touch it: records, tables and texel data
// at addresses the guest passes. Whatever would lie past the top of the
// 4 GiB guest space reads as zero and is not written, so no address the
// guest passes reaches outside its space.
#pragma once

#include <cstdint>
#include <span>

#include "cpu/machine_state.h"

namespace host {

void read_guest_block(const cpu::MachineState& m, cpu::GuestAddress address, std::span<std::uint8_t> out);
std::uint32_t read_guest_word(const cpu::MachineState& m, cpu::GuestAddress address);
void write_guest_block(cpu::MachineState& m, cpu::GuestAddress address, std::span<const std::uint8_t> bytes);
void write_guest_word(cpu::MachineState& m, cpu::GuestAddress address, std::uint32_t value);

}  // namespace host
