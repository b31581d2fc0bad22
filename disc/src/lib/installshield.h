// InstallShield 6 setups: the file table of a setup's header file, and
// single files taken out of its cabinet volumes. Files kept split over
// volumes or obfuscated are refused, never decoded.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace disc {

// File record flags.
constexpr std::uint16_t SETUP_FILE_SPLIT = 0x1;
constexpr std::uint16_t SETUP_FILE_OBFUSCATED = 0x2;
constexpr std::uint16_t SETUP_FILE_COMPRESSED = 0x4;
constexpr std::uint16_t SETUP_FILE_INVALID = 0x8;

// One usable file record of a setup header.
struct SetupFileEntry {
  std::string name;  // UTF-8, from Latin-1
  std::uint64_t expanded_size = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t data_offset = 0;  // 0: in no volume
  std::uint16_t volume = 0;       // 1-based; 0: none
  std::uint16_t flags = 0;
};

// The usable records of the header file in table order, or a message.
std::variant<std::vector<SetupFileEntry>, std::string> setup_read_header(std::span<const std::uint8_t> header);

// The file's bytes out of the whole volume its record names (empty for a
// missing volume), or a message naming the file.
std::variant<std::vector<std::uint8_t>, std::string> setup_extract_file(const SetupFileEntry& entry,
                                                                        std::span<const std::uint8_t> volume);

}  // namespace disc
