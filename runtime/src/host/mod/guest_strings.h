// Guest text and COM interface tables.
//
// Guest strings are NUL-terminated, 8-bit (Latin-1: byte n is the character
// of code point n) or 16-bit (one unit per character, lone surrogates read
// as "?"). Host text is UTF-8. Guest address 0 is an absent string and
// reads as empty. Reads and writes stop at the top of the 4 GiB guest
// space: a string with no terminator below 4 GiB ends there.
//
// A COM interface table is a guest-heap block of 4-byte slots, each holding
// the thunk of an import-table entry named "<interface> method 0x<offset>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cpu/machine_state.h"
#include "sys/guest_memory.h"
#include "sys/utf8.h"

namespace host {

// Whether [address, address + length) lies wholly in the 4 GiB guest space.
inline bool fits_guest_space(cpu::GuestAddress address, std::uint64_t length) {
  return std::uint64_t{address} + length <= sys::kGuestSpaceSize;
}

std::string read_guest_cstr(const cpu::MachineState& m, cpu::GuestAddress address);
// The raw bytes of the 8-bit string at `address`, at most `limit` of them
// (empty for address 0).
std::string read_guest_bytes(const cpu::MachineState& m, cpu::GuestAddress address,
                             std::size_t limit = SIZE_MAX);
// Writes `bytes` and a NUL at `address` when all of it lies below 4 GiB;
// nothing otherwise. Whether it wrote.
bool write_guest_bytes(cpu::MachineState& m, cpu::GuestAddress address, std::string_view bytes);
std::string read_guest_wstr(const cpu::MachineState& m, cpu::GuestAddress address);

// Writes `text` as 16-bit units (the low 16 bits of each code point) and a
// 0 unit, nothing more; the caller provides room.
void write_guest_wstr(cpu::MachineState& m, cpu::GuestAddress address, std::string_view text);

// Two lower-case hexadecimal digits per byte, no separator.
void append_hex(std::span<const std::uint8_t> bytes, std::string& text);

// One method of an interface description. `arguments` (stdcall words with
// the interface pointer) documents the method; the implementation removes
// its own arguments.
struct ComSlotEntry {
  std::uint32_t offset;  // byte offset of the slot: 0 QueryInterface, 4 AddRef, 8 Release...
  std::uint32_t arguments;
  cpu::ImportImplementation method;
};

// A new table of `slot_count` slots on the guest heap. Slots without an
// entry get a thunk without implementation: calling one stops the run
// naming that method. Every call makes new entries and a new table.
cpu::GuestAddress build_guest_vtable(cpu::MachineState& m, std::string_view interface_name,
                                     std::uint32_t slot_count, std::span<const ComSlotEntry> entries);

// A new 8-byte guest interface object whose first word is `vtable`.
cpu::GuestAddress new_guest_com_object(cpu::MachineState& m, cpu::GuestAddress vtable);

// Latin-1 bytes as UTF-8 text, and UTF-8 text decoded into code points
// (a byte that starts no valid sequence decodes as U+FFFD).
std::string latin1_to_utf8(std::string_view bytes);
void append_utf8(std::string& text, char32_t code_point);
std::u32string decode_utf8(std::string_view text);
using sys::is_valid_utf8;

}  // namespace host
