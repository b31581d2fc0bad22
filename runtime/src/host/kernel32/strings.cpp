#include "host/kernel32/strings.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/kernel32/kernel32_stubs.h"
#include "host/kernel32/memory.h"
#include "sys/guest_memory.h"

namespace host {

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using u32 = std::uint32_t;
using u16 = std::uint16_t;
using u8 = std::uint8_t;
using namespace kernel32_stubs;

constexpr u32 kToEnd = 0xFFFFFFFFu;  // a count of -1
constexpr u32 kLcmapLowercase = 0x100, kLcmapUppercase = 0x200;
constexpr u32 kNormIgnoreCase = 0x1;
constexpr u32 kErrorInvalidFunction = 1;

// Elements before the terminator, never past the top of the guest space;
// `terminated` says whether one was found there.
u32 length_of(const MachineState& m, GuestAddress text, u32 element_size, bool* terminated = nullptr) {
  const u32 room = elements_below_top(text, UINT32_MAX, element_size);
  u32 n = 0;
  if (element_size == 1) {
    const void* nul = std::memchr(m.ptr(text), 0, room);
    n = nul ? static_cast<u32>(static_cast<const u8*>(nul) - m.ptr(text)) : room;
  } else {
    while (n < room && m.u16(text + 2 * n) != 0) ++n;
  }
  if (terminated) *terminated = n < room;
  return n;
}

// Count -1: the text with its terminator (when there is one below the top).
u32 count_with_terminator(const MachineState& m, GuestAddress text, u32 element_size) {
  bool terminated = false;
  const u32 n = length_of(m, text, element_size, &terminated);
  return terminated ? n + 1 : n;
}

u8 ascii_upper(u32 c) { return static_cast<u8>(c >= 'a' && c <= 'z' ? c - 0x20 : c); }
u8 ascii_lower(u32 c) { return static_cast<u8>(c >= 'A' && c <= 'Z' ? c + 0x20 : c); }

// ISO 8859-1 lower-casing: the ASCII capitals and 0xC0..0xDE but 0xD7 (the
// multiplication sign).
u8 latin1_lower(u8 c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<u8>(c + 0x20);
  return c;
}

// --- code pages and locale --------------------------------------------------------

u32 GetCPInfo(MachineState& m, u32 /*code_page*/, GuestAddress record) {
  m.set_u32(record, 1);  // MaxCharSize
  m.set_u8(record + 4, '?');
  m.set_u8(record + 5, 0);
  std::memset(m.ptr(record + 6), 0, 12);  // no lead bytes
  return 1;
}

u32 GetLocaleInfo(MachineState& m, u32 /*locale*/, u32 /*type*/, GuestAddress /*buffer*/, u32 /*size*/) {
  host_of(m).last_error = kErrorInvalidFunction;
  return 0;
}

// --- conversions ---------------------------------------------------------------------

u32 MultiByteToWideChar(MachineState& m, u32 /*code_page*/, u32 /*flags*/, GuestAddress source, u32 source_count,
                        GuestAddress destination, u32 destination_count) {
  const u32 n = source_count == kToEnd ? count_with_terminator(m, source, 1) : source_count;
  if (destination_count == 0) return n;
  u32 written = std::min(n, destination_count);
  written = std::min({written, elements_below_top(source, written), elements_below_top(destination, written, 2)});
  // Through a copy: the guest may convert in place.
  const std::vector<u8> bytes(m.ptr(source), m.ptr(source) + written);
  for (u32 i = 0; i < written; ++i) m.set_u16(destination + 2 * i, bytes[i]);
  return n;
}

u32 WideCharToMultiByte(MachineState& m, u32 /*code_page*/, u32 /*flags*/, GuestAddress source, u32 source_count,
                        GuestAddress destination, u32 destination_count, GuestAddress /*default_char*/,
                        GuestAddress /*used_default*/) {
  if (source_count == 0) return 0;
  const u32 n = source_count == kToEnd ? count_with_terminator(m, source, 2) : source_count;
  if (destination_count == 0) return n;
  u32 written = std::min(n, destination_count);
  written = std::min({written, elements_below_top(source, written, 2), elements_below_top(destination, written)});
  std::vector<u8> bytes(written);
  for (u32 i = 0; i < written; ++i) bytes[i] = static_cast<u8>(m.u16(source + 2 * i));
  if (written != 0) std::memcpy(m.ptr(destination), bytes.data(), written);
  return n;
}

// --- 8-bit text --------------------------------------------------------------------------

u32 lstrlenA(MachineState& m, GuestAddress text) { return text == 0 ? 0 : length_of(m, text, 1); }

// Writes `bytes` and a 0 byte at `at`, stopping at the top of the guest space.
void put_text(MachineState& m, GuestAddress at, const std::vector<u8>& bytes) {
  const u32 fits = elements_below_top(at, bytes.size());
  if (fits != 0) std::memcpy(m.ptr(at), bytes.data(), fits);
  if (fits == bytes.size() && elements_below_top(at + fits, 1) == 1) m.set_u8(at + fits, 0);
}

// The whole source first, so overlapping texts copy as through a buffer.
std::vector<u8> read_text(const MachineState& m, GuestAddress text) {
  if (text == 0) return {};
  return std::vector<u8>(m.ptr(text), m.ptr(text) + length_of(m, text, 1));
}

u32 lstrcpyA(MachineState& m, GuestAddress destination, GuestAddress source) {
  put_text(m, destination, read_text(m, source));
  return destination;
}

u32 lstrcatA(MachineState& m, GuestAddress destination, GuestAddress source) {
  const std::vector<u8> bytes = read_text(m, source);
  bool terminated = false;
  const u32 length = length_of(m, destination, 1, &terminated);
  if (terminated) put_text(m, destination + length, bytes);
  return destination;
}

// --- mapping and comparison ---------------------------------------------------------------------

u32 LCMapStringA(MachineState& m, u32 /*locale*/, u32 flags, GuestAddress source, u32 source_count,
                 GuestAddress destination, u32 destination_count) {
  const u32 n = source_count == kToEnd ? count_with_terminator(m, source, 1) : source_count;
  if (destination_count == 0 || n == 0) return n;
  u32 written = std::min(n, destination_count);
  written = std::min({written, elements_below_top(source, written), elements_below_top(destination, written)});
  std::vector<u8> bytes(m.ptr(source), m.ptr(source) + written);
  for (u8& b : bytes) b = (flags & kLcmapUppercase) ? ascii_upper(b) : (flags & kLcmapLowercase) ? ascii_lower(b) : b;
  if (written != 0) std::memcpy(m.ptr(destination), bytes.data(), written);
  return n;
}

u32 LCMapStringW(MachineState& m, u32 /*locale*/, u32 flags, GuestAddress source, u32 source_count,
                 GuestAddress destination, u32 destination_count) {
  const u32 n = source_count == kToEnd ? count_with_terminator(m, source, 2) : source_count;
  if (destination_count == 0 || n == 0) return n;
  u32 written = std::min(n, destination_count);
  written = std::min({written, elements_below_top(source, written, 2), elements_below_top(destination, written, 2)});
  std::vector<u16> units(written);
  for (u32 i = 0; i < written; ++i) {
    const u16 unit = m.u16(source + 2 * i);
    // A case change keeps only the low byte of the unit (0x0141 lower-cases to 0x0061).
    units[i] = (flags & kLcmapUppercase)   ? ascii_upper(unit & 0xFF)
               : (flags & kLcmapLowercase) ? ascii_lower(unit & 0xFF)
                                           : unit;
  }
  for (u32 i = 0; i < written; ++i) m.set_u16(destination + 2 * i, units[i]);
  return n;
}

// One of the two texts a comparison reads: `count` elements, or up to the
// terminator for -1; never past the top of the guest space.
struct ComparedText {
  GuestAddress address;
  u32 length;
  bool to_terminator;
};

ComparedText compared_text(const MachineState& m, GuestAddress text, u32 count, u32 element_size) {
  if (count == kToEnd) return {text, length_of(m, text, element_size), true};
  return {text, elements_below_top(text, count, element_size), false};
}

template <class Element>
u32 compare(const ComparedText& a, const ComparedText& b, Element element) {
  const u32 common = std::min(a.length, b.length);
  for (u32 i = 0; i < common; ++i) {
    const u32 x = element(a, i), y = element(b, i);
    if (x != y) return x < y ? 1 : 3;
  }
  return a.length < b.length ? 1 : a.length > b.length ? 3 : 2;
}

u32 CompareStringA(MachineState& m, u32 /*locale*/, u32 flags, GuestAddress text1, u32 count1, GuestAddress text2,
                   u32 count2) {
  const bool ignore_case = flags & kNormIgnoreCase;
  return compare(compared_text(m, text1, count1, 1), compared_text(m, text2, count2, 1),
                 [&](const ComparedText& t, u32 i) -> u32 {
                   const u8 c = m.u8(t.address + i);
                   return ignore_case ? latin1_lower(c) : c;
                 });
}

u32 CompareStringW(MachineState& m, u32 /*locale*/, u32 /*flags*/, GuestAddress text1, u32 count1,
                   GuestAddress text2, u32 count2) {
  return compare(compared_text(m, text1, count1, 2), compared_text(m, text2, count2, 2),
                 [&](const ComparedText& t, u32 i) -> u32 {
                   const u16 unit = m.u16(t.address + 2 * i);
                   // Read as text, a lone surrogate is "?"; counted units stay as they are.
                   return t.to_terminator && unit >= 0xD800 && unit <= 0xDFFF ? u32{'?'} : unit;
                 });
}

// --- character classes ------------------------------------------------------------------------------

// A negative count means a terminated text: its classes and the
// terminator's, as many words as Windows sizes the array for. Any other
// count is taken as it is.
u32 classified_count(const MachineState& m, GuestAddress source, u32 count, u32 element_size) {
  if (count & 0x80000000u) return count_with_terminator(m, source, element_size);
  return count;
}

void write_classes(MachineState& m, GuestAddress source, u32 count, u32 element_size, GuestAddress classes) {
  count = std::min(elements_below_top(source, count, element_size), elements_below_top(classes, count, 2));
  for (u32 i = 0; i < count; ++i) {
    const u8 low = element_size == 1 ? m.u8(source + i) : static_cast<u8>(m.u16(source + 2 * i));
    m.set_u16(classes + 2 * i, character_class(low));
  }
}

u32 GetStringTypeA(MachineState& m, u32 /*locale*/, u32 /*info_type*/, GuestAddress source, u32 count,
                   GuestAddress classes) {
  write_classes(m, source, classified_count(m, source, count, 1), 1, classes);
  return 1;
}

u32 GetStringTypeW(MachineState& m, u32 /*info_type*/, GuestAddress source, u32 count, GuestAddress classes) {
  write_classes(m, source, classified_count(m, source, count, 2), 2, classes);
  return 1;
}

constexpr ImportFunction kStrings[] = {
    {"GetACP", kReturns1252NoArguments},
    {"GetOEMCP", kReturns437NoArguments},
    {"IsValidCodePage", kReturns1OneArgument},
    {"GetCPInfo", stdcall_import<GetCPInfo>},
    {"IsValidLocale", kReturns1TwoArguments},
    {"GetUserDefaultLCID", kReturns1033NoArguments},
    {"GetSystemDefaultLangID", kReturns1033NoArguments},
    {"GetLocaleInfoA", stdcall_import<GetLocaleInfo>},
    {"GetLocaleInfoW", stdcall_import<GetLocaleInfo>},
    {"MultiByteToWideChar", stdcall_import<MultiByteToWideChar>},
    {"WideCharToMultiByte", stdcall_import<WideCharToMultiByte>},
    {"lstrlenA", stdcall_import<lstrlenA>},
    {"lstrcpyA", stdcall_import<lstrcpyA>},
    {"lstrcatA", stdcall_import<lstrcatA>},
    {"LCMapStringA", stdcall_import<LCMapStringA>},
    {"LCMapStringW", stdcall_import<LCMapStringW>},
    {"CompareStringA", stdcall_import<CompareStringA>},
    {"CompareStringW", stdcall_import<CompareStringW>},
    {"GetStringTypeA", stdcall_import<GetStringTypeA>},
    {"GetStringTypeW", stdcall_import<GetStringTypeW>},
};

}  // namespace

ImportLibrary kernel32_strings_library() { return {"kernel32.dll", {kStrings}}; }

std::uint16_t character_class(std::uint8_t c) {
  constexpr u16 kUpper = 0x001, kLower = 0x002, kDigit = 0x004, kSpace = 0x008, kPunct = 0x010, kCntrl = 0x020,
                kBlank = 0x040, kXdigit = 0x080, kAlpha = 0x100, kDefined = 0x200;
  if (c >= 0x80) return kDefined;
  if (c >= 0x09 && c <= 0x0D) return kDefined | kCntrl | kSpace;
  if (c < 0x20 || c == 0x7F) return kDefined | kCntrl;
  if (c == 0x20) return kDefined | kSpace | kBlank;
  if (c >= '0' && c <= '9') return kDefined | kDigit | kXdigit;
  if (c >= 'A' && c <= 'Z') return kDefined | kAlpha | kUpper | (c <= 'F' ? kXdigit : 0);
  if (c >= 'a' && c <= 'z') return kDefined | kAlpha | kLower | (c <= 'f' ? kXdigit : 0);
  return kDefined | kPunct;
}

}  // namespace host
