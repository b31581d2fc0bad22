// Builds small 32-bit PE files for the parser's tests. The default file's
// layout equals its image layout: one section maps file offsets 0x1000 and up
// to the same RVAs, so data a test writes at an RVA lands at that offset of
// the file too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pe_test {

class PeBuilder {
 public:
  static constexpr std::uint32_t kPe = 0x80;  // PE header offset
  static constexpr std::uint32_t kOptionalHeaderSize = 0xE0;
  static constexpr std::uint32_t kSectionTable = kPe + 24 + kOptionalHeaderSize;
  static constexpr std::uint32_t kHeadersSize = 0x400;

  enum Directory { kExport = 0, kImport = 1, kBaseReloc = 5 };

  explicit PeBuilder(std::uint32_t image_size = 0x4000, std::uint32_t image_base = 0x10000000)
      : bytes(image_size, 0) {
    u8(0, 'M').u8(1, 'Z').u32(0x3C, kPe);
    u32(kPe, 0x00004550);
    pe16(0x04, 0x014C);                // i386
    pe16(0x06, 1);                     // NumberOfSections
    pe16(0x14, kOptionalHeaderSize);
    pe16(0x16, 0x2102);                // executable, 32-bit, DLL
    pe16(0x18, 0x010B);                // PE32
    pe32(0x28, 0x1000);                // AddressOfEntryPoint
    pe32(0x34, image_base);
    pe32(0x38, 0x1000).pe32(0x3C, 0x200);
    pe32(0x50, image_size);
    pe32(0x54, kHeadersSize);
    pe32(0x74, 16);                    // NumberOfRvaAndSizes
    section(0, 0x1000, image_size - 0x1000, 0x1000);
  }

  PeBuilder& u8(std::uint64_t at, std::uint8_t v) {
    grow(at + 1);
    bytes[at] = v;
    return *this;
  }
  PeBuilder& u16(std::uint64_t at, std::uint16_t v) {
    return u8(at, static_cast<std::uint8_t>(v)).u8(at + 1, static_cast<std::uint8_t>(v >> 8));
  }
  PeBuilder& u32(std::uint64_t at, std::uint32_t v) {
    return u16(at, static_cast<std::uint16_t>(v)).u16(at + 2, static_cast<std::uint16_t>(v >> 16));
  }
  // Many consecutive 32-bit values.
  PeBuilder& u32s(std::uint64_t at, const std::vector<std::uint32_t>& values) {
    for (std::uint32_t v : values) u32(at, v), at += 4;
    return *this;
  }
  // The text and its terminating zero.
  PeBuilder& str(std::uint64_t at, const std::string& s) {
    for (char c : s) u8(at++, static_cast<std::uint8_t>(c));
    return u8(at, 0);
  }
  // A hint/name entry: 2-byte hint, then the name.
  PeBuilder& hint_name(std::uint64_t at, std::uint16_t hint, const std::string& name) {
    return u16(at, hint).str(at + 2, name);
  }

  PeBuilder& pe16(std::uint32_t field, std::uint16_t v) { return u16(kPe + field, v); }
  PeBuilder& pe32(std::uint32_t field, std::uint32_t v) { return u32(kPe + field, v); }

  PeBuilder& directory(Directory d, std::uint32_t rva, std::uint32_t size) {
    return pe32(0x78 + 8 * d, rva).pe32(0x7C + 8 * d, size);
  }

  // Section header i (the count grows to include it).
  PeBuilder& section(std::uint16_t i, std::uint32_t va, std::uint32_t raw_size,
                     std::uint32_t raw_pointer) {
    const std::uint32_t h = kSectionTable + 40u * i;
    str(h, ".s" + std::to_string(i));
    u32(h + 8, raw_size).u32(h + 12, va).u32(h + 16, raw_size).u32(h + 20, raw_pointer);
    if (section_count() <= i) pe16(0x06, static_cast<std::uint16_t>(i + 1));
    return *this;
  }
  std::uint16_t section_count() const {
    return static_cast<std::uint16_t>(bytes[kPe + 6] | (bytes[kPe + 7] << 8));
  }

  PeBuilder& resize(std::size_t size) {
    bytes.resize(size, 0);
    return *this;
  }

  std::vector<std::uint8_t> bytes;

 private:
  void grow(std::uint64_t size) {
    if (bytes.size() < size) bytes.resize(size, 0);
  }
};

}  // namespace pe_test
