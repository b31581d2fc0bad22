// Disc images: finding the data file and the sector layout, reading
// sectors, and the ISO 9660 file system on them.
#include <algorithm>
#include <cstring>

#include "disc/src/lib/disc.h"
#include "disc/src/lib/disc_text.h"
#include "disc/src/lib/iso_listing.h"
#include "sys/disc_drive.h"
#include "sys/platform.h"

namespace disc {

namespace fs = std::filesystem;

namespace {

// a * b + c, or none when that passes 64 bits.
std::optional<std::uint64_t> multiply_add(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  std::uint64_t product, sum;
  if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum)) return std::nullopt;
  return sum;
}

std::string beyond_the_end(std::uint64_t sector) {
  return "sector " + std::to_string(sector) + " lies beyond the end of the image";
}

class MemoryBytes final : public ImageBytes {
 public:
  explicit MemoryBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::variant<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    if (offset >= bytes_.size()) return std::size_t{0};
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bytes_.size() - offset));
    std::memcpy(buffer.data(), bytes_.data() + offset, n);
    return n;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

class FileBytes final : public ImageBytes {
 public:
  explicit FileBytes(sys::FileHandle file) : file_(file) {}
  ~FileBytes() override { sys::close_file(file_); }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  std::variant<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    if (!sys::set_file_position(file_, offset)) return sys::last_error_text();
    std::size_t done = 0;
    while (done < buffer.size()) {
      const std::optional<std::size_t> got = sys::file_read(file_, buffer.data() + done, buffer.size() - done);
      if (!got) return sys::last_error_text();
      if (*got == 0) break;
      done += *got;
    }
    return done;
  }

 private:
  sys::FileHandle file_;
};

struct Layout {
  std::uint32_t sector_size;
  std::uint32_t data_offset;
};

// In the order they are tried.
constexpr Layout kLayouts[] = {
    {2048, 0},   // user data only: ISO files, drives, cooked images
    {2352, 16},  // raw Mode 1: sync and header before the data
    {2352, 24},  // raw Mode 2 Form 1: sync, header and subheader
    {2336, 8},   // Mode 2 without sync and header: subheader first
};

constexpr std::uint64_t kVolumeDescriptorSector = 16;

// Stored sectors read at once: big reads for big files, bounded memory.
constexpr std::uint64_t kSectorsAtOnce = 256;

// Appends `count` bytes of user data from logical sector `first` on to
// `out`, a bounded run of sectors at a time, so that memory grows only with
// what the image really holds. None, or why not.
std::optional<std::string> append_user_data(DiscImage& image, std::uint64_t first, std::uint64_t count,
                                            std::vector<std::uint8_t>& out) {
  const std::uint64_t sector_size = image.sector_size();
  const std::uint64_t data_offset = image.data_offset();
  std::vector<std::uint8_t> stored;
  std::uint64_t sector = first;
  while (count > 0) {
    const std::uint64_t sectors = std::min(kSectorsAtOnce, count / kSectorBytes + (count % kSectorBytes != 0));
    // From the first sector's data to the end of the last one's.
    const std::optional<std::uint64_t> start = multiply_add(sector, sector_size, data_offset);
    if (!start) return beyond_the_end(sector);
    const std::uint64_t span = (sectors - 1) * sector_size + kSectorBytes;
    stored.resize(static_cast<std::size_t>(span));
    auto read = image.bytes().read_at(*start, stored);
    if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
    const std::uint64_t got = std::get<std::size_t>(read);
    for (std::uint64_t i = 0; i < sectors; ++i) {
      const std::uint64_t at = i * sector_size;
      if (got < at + kSectorBytes) return beyond_the_end(sector + i);
      const std::uint64_t take = std::min<std::uint64_t>(kSectorBytes, count);
      out.insert(out.end(), stored.begin() + static_cast<std::ptrdiff_t>(at),
                 stored.begin() + static_cast<std::ptrdiff_t>(at + take));
      count -= take;
    }
    sector += sectors;
  }
  return std::nullopt;
}

// The text between the first double quote and the next (or the line's end).
std::string quoted_name(std::string_view line) {
  const std::size_t open = line.find('"');
  const std::size_t close = line.find('"', open + 1);
  return std::string(line.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
}

// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, lowest = 0x10000;
    }
    bool good = length > 0 && i + length <= text.size();
    std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; good && k < length; ++k) {
      good = (byte(i + k) & 0xC0) == 0x80;
      code = code << 6 | (byte(i + k) & 0x3F);
    }
    good = good && code >= lowest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (good) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// A cue sheet is a few lines; what lies past this is not read.
constexpr std::size_t kLargestCueSheet = 1u << 20;

std::optional<std::string> read_cue_sheet(const fs::path& path) {
  const std::optional<sys::FileHandle> file = sys::open_regular_file(path, nullptr);
  if (!file) return std::nullopt;
  FileBytes bytes(*file);
  std::vector<std::uint8_t> text(kLargestCueSheet);
  auto read = bytes.read_at(0, text);
  if (std::holds_alternative<std::string>(read)) return std::nullopt;
  return std::string(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::get<std::size_t>(read)));
}

// Windows opens these names as devices whatever their extension.
bool is_windows_device_name(std::string_view name) {
  std::string base = lower_ascii(std::string(name.substr(0, name.find('.'))));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base == "con" || base == "prn" || base == "aux" || base == "nul" || base == "conin$" || base == "conout$")
    return true;
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' &&
         base[3] <= '9';
}

std::uint32_t u32_at(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

class IsoWalk {
 public:
  explicit IsoWalk(DiscImage& image) : image_(image) {}

  IsoListing run() {
    auto descriptor = disc_read_sectors(image_, kVolumeDescriptorSector, kSectorBytes);
    if (auto* error = std::get_if<std::string>(&descriptor)) {
      listing_.left_out.emplace("the volume descriptor", std::move(*error));
      return std::move(listing_);
    }
    const std::uint8_t* root = std::get<std::vector<std::uint8_t>>(descriptor).data() + 156;
    const std::uint64_t start = std::uint64_t{u32_at(root + 2)} + root[1];
    walk(start, u32_at(root + 10), "", 0);
    return std::move(listing_);
  }

 private:
  void leave_out(std::string where, std::string why) {
    if (!listing_.left_out) listing_.left_out.emplace(std::move(where), std::move(why));
  }

  void walk(std::uint64_t start, std::uint64_t length, const std::string& prefix, int depth) {
    const std::string where = prefix.empty() ? std::string("the root folder") : prefix;
    if (length > kLargestDirectory) {
      leave_out(where, "the folder claims " + std::to_string(length) + " bytes, more than a disc folder holds");
      return;
    }
    if (directory_bytes_ + length > kMostDirectoryBytes) {
      leave_out(where, "its folders hold more than " + std::to_string(kMostDirectoryBytes) + " bytes");
      return;
    }
    directory_bytes_ += length;
    if (length <= 33) return;  // nothing to read
    std::vector<std::uint8_t> bytes;
    if (auto error = append_user_data(image_, start, length, bytes)) {
      leave_out(where, std::move(*error));
      return;
    }
    path_extents_.push_back(start);

    std::uint64_t at = 0;
    while (at < length) {
      const std::uint64_t record_length = bytes[at];
      const std::uint64_t next =
          record_length == 0 ? (at / kSectorBytes + 1) * kSectorBytes : at + record_length;
      if (record_length > 0) take_record(bytes.data() + at, std::min(length, at + record_length) - at, prefix, depth);
      if (stopped_) break;
      at = next;
      if (at + 34 > length) break;
    }
    path_extents_.pop_back();
  }

  void take_record(const std::uint8_t* record, std::uint64_t usable, const std::string& prefix, int depth) {
    const std::uint64_t identifier_length = record[32];
    if (usable < 34 || usable < 33 + identifier_length) return;
    if (identifier_length == 1 && record[33] <= 1) return;  // the folder itself and its parent
    const auto name =
        disc_name_of_identifier({reinterpret_cast<const char*>(record + 33), static_cast<std::size_t>(identifier_length)});
    if (!name) return;
    if (++records_ > kMostRecords) {
      leave_out(prefix.empty() ? std::string("the root folder") : prefix,
                "the disc holds more than " + std::to_string(kMostRecords) + " files and folders");
      stopped_ = true;
      return;
    }
    const std::uint64_t start = std::uint64_t{u32_at(record + 2)} + record[1];
    const std::uint64_t size = u32_at(record + 10);
    std::string path = prefix.empty() ? *name : prefix + "/" + *name;
    if (record[25] & 2) {
      // A folder that leads back to one the walk is in would go round forever.
      if (std::find(path_extents_.begin(), path_extents_.end(), start) != path_extents_.end()) return;
      if (depth < kDeepestDirectory) walk(start, size, path, depth + 1);
      return;
    }
    listing_.files.push_back({std::move(path), start, size});
  }

  DiscImage& image_;
  IsoListing listing_;
  std::vector<std::uint64_t> path_extents_;
  std::uint64_t records_ = 0;
  std::uint64_t directory_bytes_ = 0;
  bool stopped_ = false;
};

}  // namespace

std::unique_ptr<ImageBytes> image_bytes_in_memory(std::vector<std::uint8_t> bytes) {
  return std::make_unique<MemoryBytes>(std::move(bytes));
}

bool is_clean_disc_name(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.find_first_of("/\\:;") != std::string_view::npos) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
    // U+0080 to U+009F, the C1 controls
    if (byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0) return false;
  }
  return !is_windows_device_name(name);
}

std::optional<std::string> disc_name_of_identifier(std::string_view identifier) {
  identifier = identifier.substr(0, identifier.find(';'));
  while (!identifier.empty() && identifier.back() == '.') identifier.remove_suffix(1);
  if (identifier.empty()) return std::nullopt;
  std::string name;
  for (const char c : identifier) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0) || c == '/' || c == '\\' || c == ':') return std::nullopt;
    if (byte < 0x80) {
      name.push_back(c);
    } else {  // Latin-1
      name.push_back(static_cast<char>(0xC0 | byte >> 6));
      name.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  if (is_windows_device_name(name)) return std::nullopt;
  return name;
}

std::optional<std::string> cue_sheet_data_file(std::string_view sheet) {
  const std::string text = valid_utf8(sheet);
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = trimmed(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.starts_with("FILE") && line.find('"') != std::string_view::npos) return quoted_name(line);
  }
  return std::nullopt;
}

fs::path disc_data_file(const fs::path& path) {
  if (is_raw_drive_path(text_of(path))) return path;
  const std::string extension = extension_of(path);
  if (extension == "cue") {
    if (const auto sheet = read_cue_sheet(path))
      if (const auto name = cue_sheet_data_file(*sheet)) return fs::path(path).replace_filename(path_of(*name));
    return fs::path(path).replace_extension("bin");
  }
  if (extension == "ccd") return fs::path(path).replace_extension("img");
  return path;
}

std::variant<DiscImage, std::string> disc_open_bytes(std::unique_ptr<ImageBytes> bytes, std::string_view name) {
  std::vector<std::uint8_t> sector;
  for (const Layout& layout : kLayouts) {
    sector.resize(layout.sector_size);
    auto read = bytes->read_at(kVolumeDescriptorSector * layout.sector_size, sector);
    if (!std::holds_alternative<std::size_t>(read) || std::get<std::size_t>(read) != sector.size()) continue;
    if (std::memcmp(sector.data() + layout.data_offset + 1, "CD001", 5) == 0)
      return DiscImage(std::move(bytes), layout.sector_size, layout.data_offset);
  }
  return std::string(name) + " isn't a CD image this can read";
}

std::variant<DiscImage, std::string> disc_open_image(const fs::path& path) {
  const fs::path data_file = disc_data_file(path);
  const std::string name = text_of(data_file);
  std::optional<sys::FileHandle> file;
  std::string why;
  if (is_raw_drive_path(name)) {
    file = sys::open_cd_drive(name);
    if (!file) why = sys::last_error_text();
  } else {
    // Never a pipe or device, whose reads could wait forever.
    file = sys::open_regular_file(data_file, &why);
  }
  if (!file) return name + " can't be opened: " + why;
  return disc_open_bytes(std::make_unique<FileBytes>(*file), name);
}

std::variant<std::vector<std::uint8_t>, std::string> disc_read_sectors(DiscImage& image, std::uint64_t first,
                                                                       std::uint64_t count) {
  std::vector<std::uint8_t> bytes;
  if (auto error = append_user_data(image, first, count, bytes)) return std::move(*error);
  return bytes;
}

std::variant<std::vector<std::uint8_t>, std::string> disc_read_file(DiscImage& image, const DiscEntry& entry) {
  return disc_read_sectors(image, entry.extent, entry.size);
}

IsoListing list_iso_files(DiscImage& image) { return IsoWalk(image).run(); }

std::vector<DiscEntry> disc_list_files(DiscImage& image) { return list_iso_files(image).files; }

DiscFile disc_open_file(DiscImage image, const DiscEntry& entry) { return DiscFile(std::move(image), entry); }

std::variant<std::size_t, std::string> DiscFile::read(std::span<std::uint8_t> buffer) {
  if (position_ >= size_ || buffer.empty()) return std::size_t{0};
  const std::uint64_t within = position_ % kSectorBytes;
  const std::uint64_t sector = position_ / kSectorBytes + extent_;
  const std::optional<std::uint64_t> start = multiply_add(sector, image_.sector_size(), image_.data_offset());
  if (!start) return beyond_the_end(sector);
  std::uint8_t data[kSectorBytes];
  auto read = image_.bytes().read_at(*start, data);
  if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
  if (std::get<std::size_t>(read) != kSectorBytes) return beyond_the_end(sector);
  const std::size_t n = static_cast<std::size_t>(
      std::min<std::uint64_t>({kSectorBytes - within, buffer.size(), size_ - position_}));
  std::memcpy(buffer.data(), data + within, n);
  position_ += n;
  return n;
}

}  // namespace disc
