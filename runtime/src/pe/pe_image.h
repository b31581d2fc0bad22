// 32-bit PE images: the parser that lays a module file out at its relative
// virtual addresses, its export, import and base-relocation lists, and the
// move of a parsed image to another base.
//
// Everything here reads untrusted bytes: every offset is computed in 64 bits
// and checked against the buffer before a read, so a truncated or hostile
// file yields fewer entries or no image, never a read outside the buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pe {

struct ImageExport {
  std::optional<std::string> name;
  std::uint32_t address = 0;  // guest address: base + function RVA
  std::uint32_t ordinal = 0;

  bool operator==(const ImageExport&) const = default;
};

struct ImageImport {
  std::string dll;                  // lower-cased
  std::optional<std::string> name;  // absent for imports by ordinal
  std::uint32_t slot = 0;           // guest address of the import address table entry
  std::uint16_t ordinal = 0;        // 0 for imports by name

  bool operator==(const ImageImport&) const = default;
};

struct PeImage {
  // Headers and section data at their RVAs, zero elsewhere; SizeOfImage long.
  std::vector<std::uint8_t> bytes;
  std::vector<ImageExport> exports;
  std::vector<ImageImport> imports;  // descriptor order, then slot order
  // Guest addresses of every HIGHLOW fix-up.
  std::vector<std::uint32_t> relocations;
  std::uint32_t base = 0;
  std::uint32_t entry = 0;  // 0 when the header's AddressOfEntryPoint is 0
  bool is_dll = false;

  bool operator==(const PeImage&) const = default;
};

// The largest image a 32-bit Windows module can have: the system maps no
// executable image over 2 GiB.
inline constexpr std::uint64_t kLargestImage = 0x8000'0000;

// Nothing when the bytes are not a 32-bit i386 PE file, its headers or
// section table don't fit, its SizeOfImage exceeds `largest_image` (checked
// before the image buffer is made, so a small file can't make it large), or
// one of its directories holds more than any module has (see the readers);
// other directory data outside the image only shortens the lists. Sections
// are laid out in table order, a later one over an earlier one, yet however
// many overlap, no image byte is copied more than once.
std::optional<PeImage> parse_pe_image(std::span<const std::uint8_t> file,
                                      std::uint64_t largest_image = kLargestImage);

// Moves the image to `new_base`: every HIGHLOW word inside the image, the
// entry point and every recorded address shift by the same (wrapping) delta.
void rebase(PeImage& image, std::uint32_t new_base);

// True when the two images' address ranges [base, base + size) share a byte.
bool images_overlap(const PeImage& a, const PeImage& b);

// The directory readers work on image.bytes at the image's current base.
// Each gives nothing when its directory holds more than any module has.
//
// Exports: nothing when the address table or the name tables have more
// readable slots than 16-bit ordinals can reach, or the names add up to more
// text than any module exports.
std::optional<std::vector<ImageExport>> read_export_directory(const PeImage& image, std::uint32_t rva,
                                                              std::uint32_t size);
// Descriptors are read only inside [rva, rva + size). Nothing when the
// descriptors, their entries or their names add up to more than any module
// imports (descriptors sharing one long lookup table, names without an end).
std::optional<std::vector<ImageImport>> read_import_directory(const PeImage& image, std::uint32_t rva,
                                                              std::uint32_t size);
// Blocks and their entries are read only inside [rva, rva + size): a block
// claiming to run past the directory ends with it. Nothing when the blocks
// and entries add up to more than any module's fix-ups.
std::optional<std::vector<std::uint32_t>> read_relocations(const PeImage& image, std::uint32_t rva,
                                                           std::uint32_t size);

// The text at `offset` up to the first zero byte or the end of the buffer
// (empty when the offset is past the end); bytes that are not valid UTF-8
// become U+FFFD.
std::string read_image_cstr(std::span<const std::uint8_t> image, std::uint64_t offset);

}  // namespace pe
