#include "disc/src/lib/cab_archive.h"

#include <optional>

#include "disc/src/lib/archive_bytes.h"
#include "disc/src/lib/archive_text.h"
#include "disc/src/lib/inflate.h"

namespace disc {

namespace {

constexpr std::uint16_t kMaxFolders = 64;
constexpr std::uint16_t kMaxFiles = 4096;
constexpr std::uint32_t kMaxBlockBytes = 32768;
constexpr std::uint64_t kMaxUnpackedBytes = 67108864;
constexpr std::uint64_t kLongestName = 255;

constexpr std::uint16_t kPreviousCabinet = 0x1;
constexpr std::uint16_t kNextCabinet = 0x2;
constexpr std::uint16_t kReserveFields = 0x4;

constexpr const char* kDamaged = "the cabinet is cut short or damaged";

// One cabinet starting at its signature; its bytes end at cbCabinet.
std::variant<std::vector<CabFile>, std::string> read_cabinet(std::span<const std::uint8_t> cabinet) {
  const std::uint64_t size = cabinet.size();
  if (size < 32) return std::string(kDamaged);
  const std::uint32_t first_file = read_u32(cabinet, 16);
  const std::uint16_t folder_count = read_u16(cabinet, 26);
  const std::uint16_t file_count = read_u16(cabinet, 28);
  const std::uint16_t flags = read_u16(cabinet, 30);
  if (flags & (kPreviousCabinet | kNextCabinet)) return std::string("the cabinet is one of a set");
  if (folder_count > kMaxFolders || file_count > kMaxFiles) return std::string("the cabinet lists too much");

  std::uint64_t first_folder = 36, folder_reserve = 0, block_reserve = 0;
  if (flags & kReserveFields) {
    if (size < 40) return std::string(kDamaged);
    first_folder = 40 + std::uint64_t(read_u16(cabinet, 36));
    folder_reserve = cabinet[38];
    block_reserve = cabinet[39];
  }

  std::vector<std::vector<std::uint8_t>> folders(folder_count);
  std::uint64_t unpacked = 0;  // all folders so far
  for (std::uint16_t f = 0; f < folder_count; ++f) {
    const std::uint64_t entry = first_folder + f * (8 + folder_reserve);
    if (!fits(entry, 8, size)) return std::string(kDamaged);
    std::uint64_t block = read_u32(cabinet, entry);
    const std::uint16_t block_count = read_u16(cabinet, entry + 4);
    const unsigned method = read_u16(cabinet, entry + 6) & 0xF;
    std::vector<std::uint8_t>& data = folders[f];
    for (std::uint16_t b = 0; b < block_count; ++b) {
      const std::uint64_t header_size = 8 + block_reserve;
      if (!fits(block, 8, size)) return std::string(kDamaged);
      const std::uint16_t stored = read_u16(cabinet, block + 4);
      const std::uint16_t expected = read_u16(cabinet, block + 6);
      if (!fits(block + header_size, stored, size)) return std::string(kDamaged);
      if (expected > kMaxBlockBytes || unpacked + data.size() + expected > kMaxUnpackedBytes)
        return std::string("the cabinet unpacks to too much");
      const std::span<const std::uint8_t> packed = cabinet.subspan(block + header_size, stored);
      const std::size_t before = data.size();
      if (method == 0) {
        if (stored != expected) return std::string(kDamaged);
        data.insert(data.end(), packed.begin(), packed.end());
      } else if (method == 1) {
        if (packed.size() < 2 || packed[0] != 0x43 || packed[1] != 0x4B)
          return std::string("an MSZIP block has no CK");
        // A block may refer back into the end of the folder's earlier blocks.
        if (auto error = inflate_append(packed.subspan(2), expected, data, 32768))
          return "the cabinet is damaged: " + *error;
      } else {
        return std::string("the cabinet is packed in a way this can't read (only MSZIP)");
      }
      if (data.size() - before != expected) return std::string(kDamaged);
      block += header_size + stored;
    }
    unpacked += data.size();
  }

  std::vector<CabFile> files;
  files.reserve(file_count);
  std::uint64_t record = first_file;
  for (std::uint16_t i = 0; i < file_count; ++i) {
    if (!fits(record, 16, size)) return std::string(kDamaged);
    const std::uint32_t file_size = read_u32(cabinet, record);
    const std::uint32_t offset = read_u32(cabinet, record + 4);
    const std::uint16_t folder = read_u16(cabinet, record + 8);
    const std::uint64_t name_start = record + 16;
    std::optional<std::uint64_t> name_end;
    for (std::uint64_t at = name_start; at < size && at <= name_start + kLongestName; ++at)
      if (cabinet[at] == 0) {
        name_end = at;
        break;
      }
    if (!name_end || folder >= folder_count) return std::string(kDamaged);
    const std::vector<std::uint8_t>& data = folders[folder];
    if (!fits(offset, file_size, data.size())) return std::string(kDamaged);
    const std::string_view stored_name(reinterpret_cast<const char*>(cabinet.data() + name_start),
                                       *name_end - name_start);
    files.push_back({latin1_to_string(archive_base_name(stored_name)),
                     std::vector<std::uint8_t>(data.begin() + offset, data.begin() + offset + file_size)});
    record = *name_end + 1;
  }
  return files;
}

}  // namespace

CabResult cab_read_files(std::span<const std::uint8_t> bytes) {
  std::optional<std::string> first_failure;
  for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
    if (bytes[at] != 'M' || bytes[at + 1] != 'S' || bytes[at + 2] != 'C' || bytes[at + 3] != 'F') continue;
    const std::size_t signature = at;
    at += 3;  // whatever happens here, the scan resumes after the signature
    if (!fits(signature, 26, bytes.size())) continue;
    const std::uint32_t cabinet_size = read_u32(bytes, signature + 8);
    if (bytes[signature + 24] != 3 || bytes[signature + 25] != 1 || !fits(signature, cabinet_size, bytes.size()))
      continue;
    auto result = read_cabinet(bytes.subspan(signature, cabinet_size));
    if (auto* files = std::get_if<std::vector<CabFile>>(&result)) return std::move(*files);
    if (!first_failure) first_failure = std::move(std::get<std::string>(result));
  }
  if (first_failure) return *first_failure;
  return NotCabinet{};
}

}  // namespace disc
