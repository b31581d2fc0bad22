#include "host/mod/guest_strings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/mod/guest_heap.h"
#include "host/mod/imports.h"
#include "sys/fatal.h"
#include "sys/guest_memory.h"

namespace host {

void append_utf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

// Length of the valid UTF-8 sequence at text[i] with its code point in
// `c`, or 0 when none starts there.
unsigned decode_one(std::string_view text, std::size_t i, char32_t& c) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  const unsigned length = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (unsigned k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((length == 2 && c < 0x80) || (length == 3 && c < 0x800) || (length == 4 && c < 0x10000) ||
      (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
    return 0;
  return length;
}

}  // namespace

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const unsigned length = decode_one(text, i, c);
    out += length ? c : U'\uFFFD';
    i += length ? length : 1;
  }
  return out;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char b : bytes) append_utf8(text, static_cast<unsigned char>(b));
  return text;
}

std::string read_guest_bytes(const cpu::MachineState& m, cpu::GuestAddress address, std::size_t limit) {
  if (address == 0) return {};
  // Never past the top of the guest space, terminator or not.
  const std::size_t room =
      static_cast<std::size_t>(std::min<std::uint64_t>(limit, sys::kGuestSpaceSize - address));
  const auto* start = reinterpret_cast<const char*>(m.ptr(address));
  const void* nul = std::memchr(start, 0, room);
  return std::string(start, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : room);
}

bool write_guest_bytes(cpu::MachineState& m, cpu::GuestAddress address, std::string_view bytes) {
  if (!fits_guest_space(address, std::uint64_t{bytes.size()} + 1)) return false;
  if (!bytes.empty()) std::memcpy(m.ptr(address), bytes.data(), bytes.size());
  m.set_u8(address + static_cast<cpu::GuestAddress>(bytes.size()), 0);
  return true;
}

std::string read_guest_cstr(const cpu::MachineState& m, cpu::GuestAddress address) {
  return latin1_to_utf8(read_guest_bytes(m, address));
}

std::string read_guest_wstr(const cpu::MachineState& m, cpu::GuestAddress address) {
  std::string text;
  if (address == 0) return text;
  // Whole units below 4 GiB only.
  for (std::uint64_t at = address; at + 2 <= sys::kGuestSpaceSize; at += 2) {
    const std::uint16_t unit = m.u16(static_cast<cpu::GuestAddress>(at));
    if (unit == 0) break;
    append_utf8(text, unit >= 0xD800 && unit <= 0xDFFF ? U'?' : char32_t{unit});
  }
  return text;
}

void write_guest_wstr(cpu::MachineState& m, cpu::GuestAddress address, std::string_view text) {
  std::uint64_t at = address;
  auto put = [&](std::uint16_t unit) {
    if (at + 2 > sys::kGuestSpaceSize) return;
    m.set_u16(static_cast<cpu::GuestAddress>(at), unit);
    at += 2;
  };
  for (char32_t c : decode_utf8(text)) put(static_cast<std::uint16_t>(c & 0xFFFF));
  put(0);
}

void append_hex(std::span<const std::uint8_t> bytes, std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  text.reserve(text.size() + 2 * bytes.size());
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
}

cpu::GuestAddress build_guest_vtable(cpu::MachineState& m, std::string_view interface_name,
                                     std::uint32_t slot_count, std::span<const ComSlotEntry> entries) {
  if (slot_count > UINT32_MAX / 4) sys::fatal_error("the game's heap is full");
  const cpu::GuestAddress table = guest_heap_alloc(m, slot_count * 4);
  for (std::uint32_t i = 0; i < slot_count; ++i) {
    const std::uint32_t offset = 4 * i;
    cpu::ImportImplementation method = nullptr;
    for (const ComSlotEntry& entry : entries) {
      if (entry.offset == offset) {
        method = entry.method;
        break;
      }
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", offset);
    const cpu::GuestAddress thunk =
        add_thunk(m, std::string(interface_name) + " method " + hex, method);
    m.set_u32(table + offset, thunk);
  }
  return table;
}

cpu::GuestAddress new_guest_com_object(cpu::MachineState& m, cpu::GuestAddress vtable) {
  const cpu::GuestAddress object = guest_heap_alloc(m, 8);
  m.set_u32(object, vtable);
  return object;
}

}  // namespace host
