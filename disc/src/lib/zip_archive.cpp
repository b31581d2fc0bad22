#include "disc/src/lib/zip_archive.h"

#include <algorithm>

#include "disc/src/lib/archive_bytes.h"
#include "disc/src/lib/archive_text.h"
#include "disc/src/lib/inflate.h"

namespace disc {

namespace {

constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint32_t kDirectoryEntrySignature = 0x02014b50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kLongestComment = 65535;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;

constexpr const char* kDamaged = "the zip is cut short or damaged";

struct DirectoryEntry {
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t uncompressed_size = 0;
  std::uint64_t local_header = 0;  // shifted by the bytes placed in front
  std::string_view stored_name;
};

// Every directory entry in order, or the damaged message.
std::optional<std::vector<DirectoryEntry>> read_directory(std::span<const std::uint8_t> archive) {
  const std::optional<std::size_t> end = zip_find_end_record(archive);
  if (!end || !fits(*end, 20, archive.size())) return std::nullopt;
  const std::uint16_t total = read_u16(archive, *end + 10);
  const std::uint64_t directory_size = read_u32(archive, *end + 12);
  const std::uint64_t directory_offset = read_u32(archive, *end + 16);
  if (*end < directory_offset + directory_size) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  if (total == 0) return entries;

  // The directory is found back from the end record, not at its stated
  // offset, so that bytes placed in front (a self-extracting program) are
  // allowed for; local header offsets move by the same amount.
  const std::uint64_t shift = *end - (directory_offset + directory_size);
  std::uint64_t at = *end - directory_size;
  entries.reserve(total);
  for (unsigned i = 0; i < total; ++i) {
    if (!fits(at, kDirectoryEntrySize, archive.size()) || read_u32(archive, at) != kDirectoryEntrySignature)
      return std::nullopt;
    const std::uint16_t name_length = read_u16(archive, at + 28);
    const std::uint16_t extra_length = read_u16(archive, at + 30);
    const std::uint16_t comment_length = read_u16(archive, at + 32);
    if (!fits(at + kDirectoryEntrySize, name_length, archive.size())) return std::nullopt;
    DirectoryEntry entry;
    entry.flags = read_u16(archive, at + 8);
    entry.method = read_u16(archive, at + 10);
    entry.compressed_size = read_u32(archive, at + 20);
    entry.uncompressed_size = read_u32(archive, at + 24);
    entry.local_header = read_u32(archive, at + 42) + shift;
    entry.stored_name = std::string_view(reinterpret_cast<const char*>(archive.data() + at + kDirectoryEntrySize),
                                         name_length);
    entries.push_back(entry);
    at += kDirectoryEntrySize + std::uint64_t(name_length) + extra_length + comment_length;
  }
  return entries;
}

ZipMember read_member(std::span<const std::uint8_t> archive, const DirectoryEntry& entry, std::string_view name,
                      std::uint64_t max_size) {
  const std::string asked(name);
  if (entry.flags & 1) return asked + " in the zip is encrypted";
  if (entry.uncompressed_size > max_size) return asked + " in the zip is too big";
  const std::uint64_t header = entry.local_header;
  if (!fits(header, kLocalHeaderSize, archive.size()) || read_u32(archive, header) != kLocalHeaderSignature)
    return std::string(kDamaged);
  const std::uint64_t data_start =
      header + kLocalHeaderSize + read_u16(archive, header + 26) + read_u16(archive, header + 28);
  if (!fits(data_start, entry.compressed_size, archive.size())) return std::string(kDamaged);
  const std::span<const std::uint8_t> data = archive.subspan(data_start, entry.compressed_size);

  std::vector<std::uint8_t> bytes;
  if (entry.method == 0) {
    if (entry.compressed_size != entry.uncompressed_size) return asked + " in the zip is packed in a way this can't read";
    bytes.assign(data.begin(), data.end());
  } else if (entry.method == 8) {
    // Deflate packs at most 1,032 bytes into one: a size claimed past that
    // is not reserved for.
    bytes.reserve(std::min<std::uint64_t>(entry.uncompressed_size, 1032 * std::uint64_t(entry.compressed_size)));
    if (auto error = inflate_append(data, entry.uncompressed_size, bytes, 0)) return *error;
  } else {
    return asked + " in the zip is packed in a way this can't read";
  }
  if (bytes.size() != entry.uncompressed_size) return std::string(kDamaged);
  return bytes;
}

}  // namespace

std::optional<std::size_t> zip_find_end_record(std::span<const std::uint8_t> archive) {
  if (archive.size() < kEndRecordSize) return std::nullopt;
  const std::size_t last = archive.size() - kEndRecordSize;
  const std::size_t first = last > kLongestComment ? last - kLongestComment : 0;
  for (std::size_t at = last + 1; at-- > first;)
    if (read_u32(archive, at) == kEndRecordSignature) return at;
  return std::nullopt;
}

std::variant<std::vector<std::string>, std::string> zip_list_names(std::span<const std::uint8_t> archive) {
  const auto entries = read_directory(archive);
  if (!entries) return std::string(kDamaged);
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : *entries) {
    const std::string_view base = archive_base_name(entry.stored_name);
    if (!base.empty()) names.push_back(latin1_to_string(base));
  }
  return names;
}

ZipMember zip_read_entry(std::span<const std::uint8_t> archive, std::string_view name, std::uint64_t max_size) {
  const auto entries = read_directory(archive);
  if (!entries) return std::string(kDamaged);
  // Names are compared as listed, so that every listed name can be read.
  for (const DirectoryEntry& entry : *entries)
    if (names_equal_ignoring_ascii_case(latin1_to_string(archive_base_name(entry.stored_name)), name))
      return read_member(archive, entry, name, max_size);
  return ZipMemberMissing{};
}

}  // namespace disc
