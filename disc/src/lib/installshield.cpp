#include "disc/src/lib/installshield.h"

#include <algorithm>

#include "disc/src/lib/archive_bytes.h"
#include "disc/src/lib/archive_text.h"
#include "disc/src/lib/inflate.h"

namespace disc {

namespace {

constexpr std::uint32_t kSignature = 0x28635349;  // "ISc("
constexpr std::uint64_t kRecordSize = 87;
constexpr std::uint32_t kMaxTableCount = 65536;
constexpr std::uint64_t kLongestName = 259;
constexpr std::uint64_t kMaxFileBytes = 67108864;

constexpr const char* kCutShort = "the setup's tables are cut short";

std::string hex_word(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return "0x" + digits;
}

// The NUL-terminated name at `at` into `name`; none, or a message.
const char* setup_read_name(std::span<const std::uint8_t> header, std::uint64_t at, std::string& name) {
  if (at >= header.size()) return "a name is outside the setup's tables";
  for (std::uint64_t end = at; end < header.size() && end <= at + kLongestName; ++end)
    if (header[end] == 0) {
      name = latin1_to_string(std::string_view(reinterpret_cast<const char*>(header.data() + at), end - at));
      return nullptr;
    }
  return "a name in the setup has no end";
}

bool name_is_safe(std::string_view name) {
  return !name.empty() && name != ".." && name.find_first_of("/\\:") == std::string_view::npos;
}

}  // namespace

std::variant<std::vector<SetupFileEntry>, std::string> setup_read_header(std::span<const std::uint8_t> header) {
  const std::uint64_t size = header.size();
  if (size < 4) return std::string(kCutShort);
  if (read_u32(header, 0) != kSignature) return std::string("not an InstallShield setup");
  if (size < 8) return std::string(kCutShort);
  const std::uint32_t version = read_u32(header, 4);
  if ((version & 0xF000) != 0x6000) return "InstallShield version " + hex_word(version) + " isn't known";
  if (size < 16) return std::string(kCutShort);
  const std::uint64_t descriptor = read_u32(header, 12);
  if (!fits(descriptor, 48, size)) return std::string(kCutShort);
  const std::uint64_t table = descriptor + read_u32(header, descriptor + 12);
  const std::uint32_t directory_count = read_u32(header, descriptor + 28);
  const std::uint32_t file_count = read_u32(header, descriptor + 40);
  const std::uint64_t first_record = table + read_u32(header, descriptor + 44);
  if (directory_count > kMaxTableCount || file_count > kMaxTableCount)
    return std::string("the setup's tables are too big");

  std::vector<SetupFileEntry> entries;
  for (std::uint32_t i = 0; i < file_count; ++i) {
    const std::uint64_t record = first_record + kRecordSize * i;
    if (!fits(record, kRecordSize, size)) return std::string("a file entry is outside the setup's tables");
    const std::uint16_t flags = read_u16(header, record);
    const std::uint32_t name_offset = read_u32(header, record + 58);
    if ((flags & SETUP_FILE_INVALID) || name_offset == 0) continue;
    if (read_u16(header, record + 62) >= directory_count) return std::string("a file entry's folder isn't there");
    std::string text;
    if (const char* error = setup_read_name(header, table + name_offset, text)) return std::string(error);
    if (!name_is_safe(text)) return "the setup has a name that isn't safe: " + text;
    entries.push_back({std::move(text), read_u64(header, record + 2), read_u64(header, record + 10),
                       read_u64(header, record + 18), read_u16(header, record + 85), flags});
  }
  return entries;
}

std::variant<std::vector<std::uint8_t>, std::string> setup_extract_file(const SetupFileEntry& entry,
                                                                        std::span<const std::uint8_t> volume) {
  const std::string in_setup = entry.name + " in the setup ";
  if (entry.flags & (SETUP_FILE_SPLIT | SETUP_FILE_OBFUSCATED)) return in_setup + "is split or obfuscated";
  if (entry.expanded_size > kMaxFileBytes) return in_setup + "is too big";
  if (entry.data_offset == 0) return in_setup + "isn't inside a cabinet";
  const bool compressed = entry.flags & SETUP_FILE_COMPRESSED;
  const std::uint64_t stored_size = compressed ? entry.compressed_size : entry.expanded_size;
  if (!fits(entry.data_offset, stored_size, volume.size()))
    return in_setup + "is outside its cabinet: it's cut short or damaged";
  const std::span<const std::uint8_t> stored = volume.subspan(entry.data_offset, stored_size);

  std::vector<std::uint8_t> output;
  output.reserve(entry.expanded_size);
  if (!compressed) {
    output.assign(stored.begin(), stored.end());
  } else {
    std::uint64_t at = 0;
    while (at < stored.size()) {
      if (stored.size() - at < 2) return in_setup + "has half a chunk";
      const std::uint16_t length = read_u16(stored, at);
      if (!fits(at + 2, length, stored.size())) return in_setup + "has a chunk past its end";
      // Every chunk is a stream of its own: window 0 keeps it from
      // reaching into the chunks before.
      const std::uint64_t room = entry.expanded_size - std::min<std::uint64_t>(output.size(), entry.expanded_size);
      if (auto error = inflate_append(stored.subspan(at + 2, length), room, output, 0))
        return in_setup + "is damaged: " + *error;
      at += 2 + std::uint64_t(length);
    }
  }
  if (output.size() != entry.expanded_size) return in_setup + "has the wrong size";
  return output;
}

}  // namespace disc
