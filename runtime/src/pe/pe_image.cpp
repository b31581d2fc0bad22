#include "pe/pe_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>

namespace pe {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kFileDll = 0x2000;
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint64_t kImportDescriptorSize = 20;
constexpr unsigned kRelocHighLow = 3;

// What one directory may hold: far beyond any real module (a few thousand
// imports and exports with short names, a relocation entry per pointer),
// small enough that a hostile directory is refused after little work.
constexpr std::uint64_t kMostImportRecords = 0x10000;  // descriptors and entries together
// Ordinals are 16-bit, so neither the export address table nor the name
// tables of a real module have more slots.
constexpr std::uint64_t kMostExportSlots = 0x10000;
constexpr std::uint64_t kMostNameText = 0x100'0000;  // bytes of names, per directory
constexpr std::uint64_t kMostRelocationRecords = 0x100'0000;  // blocks and entries together

// True when [offset, offset + length) lies inside the buffer.
bool fits(Bytes b, std::uint64_t offset, std::uint64_t length) {
  return offset <= b.size() && length <= b.size() - offset;
}

std::optional<std::uint16_t> read_u16(Bytes b, std::uint64_t offset) {
  if (!fits(b, offset, 2)) return std::nullopt;
  const std::uint8_t* p = b.data() + offset;
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::optional<std::uint32_t> read_u32(Bytes b, std::uint64_t offset) {
  if (!fits(b, offset, 4)) return std::nullopt;
  const std::uint8_t* p = b.data() + offset;
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void add_u32(std::span<std::uint8_t> b, std::uint64_t offset, std::uint32_t delta) {
  std::uint8_t* p = b.data() + offset;
  std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                    (static_cast<std::uint32_t>(p[2]) << 16) |
                    (static_cast<std::uint32_t>(p[3]) << 24);
  v += delta;
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

void ascii_lower(std::string& s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// Appends `raw` as UTF-8, each maximal ill-formed subpart replaced by one
// U+FFFD (the usual lossy decoding).
void append_lossy_utf8(std::string& out, Bytes raw) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::size_t i = 0;
  while (i < raw.size()) {
    std::uint8_t lead = raw[i];
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    std::size_t need = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead == 0xE0) {
      need = 2, lo = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
      need = 2;
    } else if (lead == 0xED) {
      need = 2, hi = 0x9F;  // no surrogates
    } else if (lead == 0xF0) {
      need = 3, lo = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      need = 3;
    } else if (lead == 0xF4) {
      need = 3, hi = 0x8F;  // nothing above U+10FFFF
    }
    if (need == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = j < raw.size() && raw[j] >= lo && raw[j] <= hi;
    if (ok) {
      for (++j; j < i + 1 + need; ++j) {
        if (j >= raw.size() || raw[j] < 0x80 || raw[j] > 0xBF) {
          ok = false;
          break;
        }
      }
    }
    if (!ok) {
      out += kReplacement;
      i = std::max(j, i + 1);
      continue;
    }
    out.append(reinterpret_cast<const char*>(raw.data() + i), need + 1);
    i += need + 1;
  }
}

// Length of the text at `offset` (up to the first zero byte or the end of
// the buffer), looking at no more than `limit` bytes.
std::uint64_t image_cstr_length(Bytes image, std::uint64_t offset, std::uint64_t limit) {
  if (offset >= image.size()) return 0;
  Bytes rest = image.subspan(static_cast<std::size_t>(offset));
  rest = rest.first(static_cast<std::size_t>(std::min<std::uint64_t>(rest.size(), limit)));
  return static_cast<std::uint64_t>(std::find(rest.begin(), rest.end(), std::uint8_t{0}) - rest.begin());
}

// Names of one directory count against its text budget before they are
// copied, so names without an end cost no more than the budget.
class TextBudget {
 public:
  explicit TextBudget(Bytes image) : image_(image) {}

  // The text at `offset`, or nothing when it would exceed the budget.
  std::optional<std::string> take(std::uint64_t offset) {
    const std::uint64_t length = image_cstr_length(image_, offset, left_ + 1);
    if (!spend(length)) return std::nullopt;
    return read_image_cstr(image_, offset);
  }
  // Counts `length` bytes of text made some other way.
  bool spend(std::uint64_t length) {
    if (length > left_) return false;
    left_ -= length;
    return true;
  }

 private:
  Bytes image_;
  std::uint64_t left_ = kMostNameText;
};

struct SectionCopy {
  std::uint32_t virtual_address;
  std::uint32_t file_offset;
  std::uint32_t length;
};

// Copies the sections as if in table order, each over the ones before, but
// from the last one back and each image byte at most once: a table of many
// sections over the same range costs no more than the image.
void copy_sections(std::span<std::uint8_t> image, Bytes file, const std::vector<SectionCopy>& copies) {
  std::map<std::uint64_t, std::uint64_t> filled;  // start -> end; disjoint and not touching
  auto copy = [&](const SectionCopy& c, std::uint64_t from, std::uint64_t to) {
    if (from >= to) return;
    std::memcpy(image.data() + from, file.data() + c.file_offset + (from - c.virtual_address), to - from);
  };
  for (auto c = copies.rbegin(); c != copies.rend(); ++c) {
    if (c->length == 0) continue;
    const std::uint64_t start = c->virtual_address, end = start + c->length;
    auto next = filled.upper_bound(start);
    if (next != filled.begin() && std::prev(next)->second >= start) --next;
    std::uint64_t merged_start = start, merged_end = end, cursor = start;
    while (next != filled.end() && next->first <= end) {
      copy(*c, cursor, std::min(next->first, end));
      cursor = std::max(cursor, next->second);
      merged_start = std::min(merged_start, next->first);
      merged_end = std::max(merged_end, next->second);
      next = filled.erase(next);
    }
    copy(*c, cursor, end);
    filled.emplace(merged_start, merged_end);
  }
}

}  // namespace

std::string read_image_cstr(Bytes image, std::uint64_t offset) {
  std::string out;
  if (offset >= image.size()) return out;
  Bytes rest = image.subspan(static_cast<std::size_t>(offset));
  auto zero = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  append_lossy_utf8(out, rest.first(static_cast<std::size_t>(zero - rest.begin())));
  return out;
}

std::optional<PeImage> parse_pe_image(Bytes file, std::uint64_t largest_image) {
  if (file.size() < 64) return std::nullopt;
  const std::uint64_t p = *read_u32(file, 0x3C);

  if (read_u32(file, p) != kPeSignature) return std::nullopt;
  if (read_u16(file, p + 4) != kMachineI386) return std::nullopt;
  if (!fits(file, 0, p + 0x58)) return std::nullopt;
  const std::uint16_t section_count = *read_u16(file, p + 6);
  const std::uint16_t optional_header_size = *read_u16(file, p + 0x14);
  const std::uint16_t characteristics = *read_u16(file, p + 0x16);
  const std::uint32_t entry_rva = *read_u32(file, p + 0x28);
  const std::uint32_t image_base = *read_u32(file, p + 0x34);
  const std::uint32_t image_size = *read_u32(file, p + 0x50);
  const std::uint32_t headers_size = *read_u32(file, p + 0x54);

  if (image_size > largest_image) return std::nullopt;
  if (headers_size > file.size() || headers_size > image_size) return std::nullopt;

  // Every check on the file comes before the image buffer is made, so a
  // truncated file with a large SizeOfImage costs nothing.
  std::vector<SectionCopy> copies;
  const std::uint64_t section_table = p + 24 + optional_header_size;
  for (std::uint64_t i = 0; i < section_count; ++i) {
    const std::uint64_t header = section_table + i * kSectionHeaderSize;
    if (!fits(file, header, kSectionHeaderSize)) return std::nullopt;
    const std::uint32_t va = *read_u32(file, header + 12);
    const std::uint32_t raw_size = *read_u32(file, header + 16);
    const std::uint32_t raw_pointer = *read_u32(file, header + 20);
    const std::uint32_t n = va >= image_size ? 0 : std::min(raw_size, image_size - va);
    if (n == 0 || raw_pointer == 0) continue;
    const std::uint64_t m =
        raw_pointer > file.size() ? 0 : std::min<std::uint64_t>(n, file.size() - raw_pointer);
    if (static_cast<std::uint64_t>(raw_pointer) + m > file.size()) return std::nullopt;
    copies.push_back({va, raw_pointer, static_cast<std::uint32_t>(m)});
  }
  if (!fits(file, 0, p + 0xA8)) return std::nullopt;

  PeImage image;
  image.bytes.assign(image_size, 0);
  if (headers_size != 0) std::memcpy(image.bytes.data(), file.data(), headers_size);
  copy_sections(image.bytes, file, copies);
  image.base = image_base;
  image.entry = entry_rva == 0 ? 0 : image_base + entry_rva;
  image.is_dll = (characteristics & kFileDll) != 0;

  std::optional<std::vector<ImageExport>> exports =
      read_export_directory(image, *read_u32(file, p + 0x78), *read_u32(file, p + 0x7C));
  if (!exports) return std::nullopt;
  image.exports = std::move(*exports);
  std::optional<std::vector<ImageImport>> imports =
      read_import_directory(image, *read_u32(file, p + 0x80), *read_u32(file, p + 0x84));
  if (!imports) return std::nullopt;
  image.imports = std::move(*imports);
  std::optional<std::vector<std::uint32_t>> relocations =
      read_relocations(image, *read_u32(file, p + 0xA0), *read_u32(file, p + 0xA4));
  if (!relocations) return std::nullopt;
  image.relocations = std::move(*relocations);
  return image;
}

std::optional<std::vector<ImageExport>> read_export_directory(const PeImage& image, std::uint32_t rva,
                                                              std::uint32_t size) {
  std::vector<ImageExport> out;
  if (size == 0) return out;
  const Bytes b = image.bytes;
  const std::uint64_t e = rva;
  const std::uint32_t ordinal_base = read_u32(b, e + 16).value_or(1);
  const std::uint32_t function_count = read_u32(b, e + 20).value_or(0);
  const std::uint32_t name_count = read_u32(b, e + 24).value_or(0);
  const std::uint64_t functions = read_u32(b, e + 28).value_or(0);
  const std::uint64_t names = read_u32(b, e + 32).value_or(0);
  const std::uint64_t name_ordinals = read_u32(b, e + 36).value_or(0);
  if (function_count == 0) return out;

  // First name index k for each function index j. Name ordinals are 16-bit,
  // so only j below 65536 can have a name; one pass over the ordinal table
  // instead of a scan per function keeps hostile counts cheap.
  constexpr std::uint32_t kNoName = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> first_name(name_count == 0 ? 0 : 0x10000, kNoName);
  for (std::uint64_t k = 0; k < name_count; ++k) {
    std::optional<std::uint16_t> j = read_u16(b, name_ordinals + 2 * k);
    if (!j) break;  // every later entry is beyond the buffer too
    if (k >= kMostExportSlots) return std::nullopt;
    if (first_name[*j] == kNoName) first_name[*j] = static_cast<std::uint32_t>(k);
  }

  TextBudget text(b);
  for (std::uint64_t j = 0; j < function_count; ++j) {
    std::optional<std::uint32_t> f = read_u32(b, functions + 4 * j);
    if (!f) break;  // every later entry is beyond the buffer too
    if (j >= kMostExportSlots) return std::nullopt;
    if (*f == 0 || (*f >= e && *f < e + size)) continue;  // unused or forwarder
    ImageExport x;
    if (j < first_name.size() && first_name[j] != kNoName) {
      if (std::optional<std::uint32_t> name_rva = read_u32(b, names + 4ull * first_name[j])) {
        x.name = text.take(*name_rva);
        if (!x.name) return std::nullopt;
      }
    }
    x.address = image.base + *f;
    x.ordinal = ordinal_base + static_cast<std::uint32_t>(j);
    out.push_back(std::move(x));
  }
  return out;
}

std::optional<std::vector<ImageImport>> read_import_directory(const PeImage& image, std::uint32_t rva,
                                                              std::uint32_t size) {
  std::vector<ImageImport> out;
  if (size == 0) return out;
  const Bytes b = image.bytes;
  const std::uint64_t directory_end = static_cast<std::uint64_t>(rva) + size;
  std::uint64_t records_left = kMostImportRecords;
  // Every entry's copy of its library name counts again.
  TextBudget text(b);
  for (std::uint64_t d = rva; d + kImportDescriptorSize <= directory_end && fits(b, d, kImportDescriptorSize);
       d += kImportDescriptorSize) {
    const std::uint32_t original_first_thunk = *read_u32(b, d);
    const std::uint32_t name_rva = *read_u32(b, d + 12);
    const std::uint32_t first_thunk = *read_u32(b, d + 16);
    if (first_thunk == 0) break;
    if (records_left-- == 0) return std::nullopt;
    std::optional<std::string> dll = text.take(name_rva);
    if (!dll) return std::nullopt;
    ascii_lower(*dll);
    const std::uint64_t lookup = original_first_thunk != 0 ? original_first_thunk : first_thunk;
    for (std::uint64_t k = 0;; ++k) {
      std::optional<std::uint32_t> entry = read_u32(b, lookup + 4 * k);
      if (!entry || *entry == 0) break;
      if (records_left-- == 0 || !text.spend(dll->size())) return std::nullopt;
      ImageImport x;
      x.dll = *dll;
      if (*entry & 0x80000000u) {
        x.ordinal = static_cast<std::uint16_t>(*entry);
      } else {
        x.name = text.take(static_cast<std::uint64_t>(*entry) + 2);  // past the hint
        if (!x.name) return std::nullopt;
      }
      x.slot = image.base + first_thunk + static_cast<std::uint32_t>(4 * k);
      out.push_back(std::move(x));
    }
  }
  return out;
}

namespace {

// Calls `highlow` with the guest address of every HIGHLOW fix-up. False when
// the blocks and entries add up to more than any module has.
template <typename HighLow>
bool walk_relocations(const PeImage& image, std::uint32_t rva, std::uint32_t size, HighLow highlow) {
  const Bytes b = image.bytes;
  const std::uint64_t end = static_cast<std::uint64_t>(rva) + size;
  std::uint64_t records_left = kMostRelocationRecords;
  std::uint64_t o = rva;
  while (o + 8 <= end) {
    std::optional<std::uint32_t> page = read_u32(b, o);
    std::optional<std::uint32_t> block_size = read_u32(b, o + 4);
    if (!page || !block_size) break;
    if (*block_size < 8) break;
    if (records_left-- == 0) return false;
    // A block claiming to run past the directory ends with it.
    const std::uint64_t length = std::min<std::uint64_t>(*block_size, end - o);
    const std::uint64_t count = (length - 8 + 1) / 2;
    for (std::uint64_t i = 0; i < count; ++i) {
      std::optional<std::uint16_t> entry = read_u16(b, o + 8 + 2 * i);
      if (!entry) break;  // every later entry is beyond the buffer too
      if (records_left-- == 0) return false;
      if ((*entry >> 12) == kRelocHighLow) highlow(image.base + *page + (*entry & 0xFFFu));
    }
    o += *block_size;
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> read_relocations(const PeImage& image, std::uint32_t rva,
                                                           std::uint32_t size) {
  // Counted first, so a refused directory costs no memory and an accepted
  // list is made at its size.
  std::size_t count = 0;
  if (!walk_relocations(image, rva, size, [&](std::uint32_t) { ++count; })) return std::nullopt;
  std::vector<std::uint32_t> out;
  out.reserve(count);
  walk_relocations(image, rva, size, [&](std::uint32_t address) { out.push_back(address); });
  return out;
}

void rebase(PeImage& image, std::uint32_t new_base) {
  const std::uint32_t delta = new_base - image.base;
  if (delta == 0) return;
  for (std::uint32_t address : image.relocations) {
    const std::uint64_t offset = address - image.base;
    if (fits(image.bytes, offset, 4)) add_u32(image.bytes, offset, delta);
  }
  image.base = new_base;
  if (image.entry != 0) image.entry += delta;
  for (std::uint32_t& address : image.relocations) address += delta;
  for (ImageImport& x : image.imports) x.slot += delta;
  for (ImageExport& x : image.exports) x.address += delta;
}

bool images_overlap(const PeImage& a, const PeImage& b) {
  const std::uint64_t a_start = a.base, a_end = a_start + a.bytes.size();
  const std::uint64_t b_start = b.base, b_end = b_start + b.bytes.size();
  return a_start < b_end && b_start < a_end;
}

}  // namespace pe
