// The disc library: disc image paths and CD drives, opening an image and
// finding its sector layout, the files of the ISO 9660 file system on it,
// writable folders, unpacking a disc into a folder and copying a read-only
// game folder to a writable place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace disc {

// One file of a disc's file system: its path ("/"-separated, as written on
// the disc, without version suffix), its first logical sector and length.
struct DiscEntry {
  std::string path;
  std::uint64_t extent = 0;
  std::uint64_t size = 0;
  bool operator==(const DiscEntry&) const = default;
};

// Where an image's stored bytes come from: an image file, a CD drive, or
// memory.
class ImageBytes {
 public:
  virtual ~ImageBytes() = default;
  // Fills `buffer` with the bytes from `offset` on, as far as there are
  // any: the number of bytes read (fewer than asked only where the data
  // ends), or the system's error text.
  virtual std::variant<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;
};

std::unique_ptr<ImageBytes> image_bytes_in_memory(std::vector<std::uint8_t> bytes);

// An opened disc image or drive. Logical sector N (2,048 bytes of user
// data) is stored at byte N x sector_size + data_offset.
class DiscImage {
 public:
  DiscImage(std::unique_ptr<ImageBytes> bytes, std::uint32_t sector_size, std::uint32_t data_offset)
      : bytes_(std::move(bytes)), sector_size_(sector_size), data_offset_(data_offset) {}
  DiscImage(DiscImage&&) = default;
  DiscImage& operator=(DiscImage&&) = default;

  std::uint32_t sector_size() const { return sector_size_; }
  std::uint32_t data_offset() const { return data_offset_; }
  ImageBytes& bytes() { return *bytes_; }

 private:
  std::unique_ptr<ImageBytes> bytes_;
  std::uint32_t sector_size_;
  std::uint32_t data_offset_;
};

inline constexpr std::uint32_t kSectorBytes = 2048;

// A byte reader over one file of an open image; it owns the image.
class DiscFile {
 public:
  DiscFile(DiscImage image, const DiscEntry& entry)
      : image_(std::move(image)), path_(entry.path), extent_(entry.extent), size_(entry.size) {}

  // Up to buffer.size() bytes from the position on, never past the end of
  // the sector the position is in: the count (0 at the end of the file),
  // or the system's error text.
  std::variant<std::size_t, std::string> read(std::span<std::uint8_t> buffer);

  const std::string& path() const { return path_; }
  std::uint64_t size() const { return size_; }
  std::uint64_t position() const { return position_; }

 private:
  DiscImage image_;
  std::string path_;
  std::uint64_t extent_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

// Told (bytes done, bytes in all) after each file. Its answer is not
// asked for: a started unpack or copy runs to its end.
using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// "\\.\X:" or "//./X:" exactly.
bool is_raw_drive_path(std::string_view path);

// An existing regular file whose extension (any case) is iso, bin, img,
// mdf, cue or ccd, or a raw drive path.
bool disc_is_image_path(const std::filesystem::path& path);

// The raw device path ("\\.\E:") of a CD drive given by its root ("E:",
// "E:\", also behind "\\?\") when the disc in it reads as an image.
std::optional<std::string> disc_drive_of_path(const std::filesystem::path& path);

// Whether a file can be created in the folder (it is deleted again).
bool disc_probe_writable(const std::filesystem::path& folder);

// The disc image in the folder to use: the first cue sheet by name, else
// the first CCD file, else the only image; none when that is ambiguous.
std::optional<std::filesystem::path> disc_find_images(const std::filesystem::path& folder);

// The name a cue sheet gives its data file: from the first line beginning
// with FILE that holds a double quote. None when no line does.
std::optional<std::string> cue_sheet_data_file(std::string_view sheet);

// The file holding an image's sectors: the one a cue sheet names (else the
// sheet's name with extension bin), the IMG beside a CCD file, or the path
// itself.
std::filesystem::path disc_data_file(const std::filesystem::path& path);

std::variant<DiscImage, std::string> disc_open_image(const std::filesystem::path& path);
// Finds the sector layout of image bytes; `name` stands for them in the
// message when no layout shows a volume descriptor.
std::variant<DiscImage, std::string> disc_open_bytes(std::unique_ptr<ImageBytes> bytes, std::string_view name);

// `count` bytes of user data from logical sector `first` on, or the
// system's error text.
std::variant<std::vector<std::uint8_t>, std::string> disc_read_sectors(DiscImage& image, std::uint64_t first,
                                                                       std::uint64_t count);

// Every file of the disc's ISO 9660 file system, depth first. Unreadable
// directories, and names no folder could hold, are left out.
std::vector<DiscEntry> disc_list_files(DiscImage& image);

// The file's bytes, or the system's error text.
std::variant<std::vector<std::uint8_t>, std::string> disc_read_file(DiscImage& image, const DiscEntry& entry);

DiscFile disc_open_file(DiscImage image, const DiscEntry& entry);

// Unpacks every file of the image under `destination`, through a staging
// folder beside it that is renamed at the end. None, or a message.
std::optional<std::string> disc_unpack(const std::filesystem::path& image,
                                       const std::filesystem::path& destination, const Progress& progress);

// Copies every regular file under `source` into `destination` (which must
// not exist), through a staging folder beside it that is renamed at the
// end, so that the destination exists only once everything was written.
// None, or a message.
std::optional<std::string> folder_copy(const std::filesystem::path& source,
                                       const std::filesystem::path& destination, const Progress& progress);

// `destination` with the extension of its last name set to `extension`
// ("Games.old" gives "Games.<extension>"; trailing separators are ignored).
std::filesystem::path staging_folder(const std::filesystem::path& destination, std::string_view extension);

// Removes a folder with all it holds; a link inside it (or the folder
// itself being one) is removed as a link, never followed. Failures are
// ignored.
void remove_tree_without_links(const std::filesystem::path& path);

}  // namespace disc
