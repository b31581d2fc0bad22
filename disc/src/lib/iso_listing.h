// The walk of an ISO 9660 directory tree, with what it could not read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disc/src/lib/disc.h"

namespace disc {

// Bounds on what a damaged or hostile disc can make the walk do.
inline constexpr std::uint64_t kMostRecords = 100000;               // files and folders in all
inline constexpr std::uint64_t kLargestDirectory = 8u << 20;        // bytes of one directory
inline constexpr std::uint64_t kMostDirectoryBytes = 64u << 20;     // bytes of all directories
inline constexpr int kDeepestDirectory = 16;                        // levels below the root

struct IsoListing {
  std::vector<DiscEntry> files;
  // Where the walk left something out and why, as "<where>", "<why>": an
  // unreadable volume descriptor or directory, or a bound reached. A
  // directory leading back to one it lies in is no loss and not noted.
  std::optional<std::pair<std::string, std::string>> left_out;
};

IsoListing list_iso_files(DiscImage& image);

// A file identifier as a file name: Latin-1 to UTF-8, the version suffix
// and trailing dots cut. None for names that can't be a file name in any
// folder: empty, holding a control character, a separator or a colon, or
// a device name of Windows ("CON", "nul.txt").
std::optional<std::string> disc_name_of_identifier(std::string_view identifier);

// Whether a UTF-8 name is one that disc_name_of_identifier can give.
bool is_clean_disc_name(std::string_view name);

}  // namespace disc
