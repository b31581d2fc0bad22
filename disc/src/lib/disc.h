// The disc library: disc image paths and CD drives, the files on a disc,
// writable folders, and copying a read-only game folder to a writable
// place. Reading images sector by sector is not here yet: until it is, no
// image opens, no drive reads as a disc and no folder offers an image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace disc {

// One file of a disc's file system: its path ("/"-separated, as written on
// the disc), where its data starts and its length.
struct DiscEntry {
  std::string path;
  std::uint64_t extent = 0;
  std::uint64_t size = 0;
};

// An opened disc image or drive.
class DiscImage {
 public:
  DiscImage(DiscImage&&) = default;
  DiscImage& operator=(DiscImage&&) = default;

 private:
  DiscImage() = default;
};

// Told (bytes done, bytes in all) after each file; answers whether to go on.
using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// "\\.\X:" or "//./X:" exactly.
bool is_raw_drive_path(std::string_view path);

// An existing regular file whose extension (any case) is iso, bin, img,
// mdf, cue or ccd, or a raw drive path.
bool disc_is_image_path(const std::filesystem::path& path);

// The raw device path of a CD drive given by its root ("E:", "E:\").
std::optional<std::string> disc_drive_of_path(const std::filesystem::path& path);

// Whether a file can be created in the folder (it is deleted again).
bool disc_probe_writable(const std::filesystem::path& folder);

// The disc image in the folder to use.
std::optional<std::filesystem::path> disc_find_images(const std::filesystem::path& folder);

std::variant<DiscImage, std::string> disc_open_image(const std::filesystem::path& path);
std::vector<DiscEntry> disc_list_files(DiscImage& image);
// The file's bytes, or the system's error text.
std::variant<std::vector<std::uint8_t>, std::string> disc_read_file(DiscImage& image, const DiscEntry& entry);

// Unpacks every file of the image under `destination`; none, or a message.
std::optional<std::string> disc_unpack(const std::filesystem::path& image,
                                       const std::filesystem::path& destination, const Progress& progress);

// Copies every file under `source` into `destination` (which must not
// exist), through a staging folder beside it that is renamed at the end,
// so that the destination exists only once everything was written. None,
// or a message.
std::optional<std::string> folder_copy(const std::filesystem::path& source,
                                       const std::filesystem::path& destination, const Progress& progress);

// `destination` with the extension of its last name set to `extension`
// ("Games.old" gives "Games.<extension>"; trailing separators are ignored).
std::filesystem::path staging_folder(const std::filesystem::path& destination, std::string_view extension);

}  // namespace disc
