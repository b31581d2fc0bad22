// What the disc image harnesses share: images laid out behind 16 empty
// sectors, the layout an image must open with, files written for the
// readers to open, and the properties every listing and every file read
// must have.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "disc/src/lib/disc.h"
#include "disc/src/lib/disc_text.h"
#include "disc/src/lib/iso_listing.h"
#include "support/fuzz_support.h"
#include "sys/platform.h"

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

struct Layout {
  std::uint32_t sector_size, data_offset;
  bool operator==(const Layout&) const = default;
};
// In the order an image's layout is looked for.
inline constexpr Layout kLayouts[] = {{2048, 0}, {2352, 16}, {2352, 24}, {2336, 8}};

// The layout stored bytes open with: the first whose whole stored sector
// 16 shows "CD001" after the byte of the descriptor's type. Bytes made for
// one layout may well show it for an earlier or later one too.
inline std::optional<Layout> layout_of(const Bytes& stored) {
  for (const Layout& layout : kLayouts) {
    const std::size_t sector = 16 * std::size_t{layout.sector_size};
    if (sector + layout.sector_size <= stored.size() &&
        std::memcmp(stored.data() + sector + layout.data_offset + 1, "CD001", 5) == 0)
      return layout;
  }
  return std::nullopt;
}

inline void check_layout(const disc::DiscImage& image, const Bytes& stored) {
  check(layout_of(stored) == Layout{image.sector_size(), image.data_offset()},
        "an image opened with another layout than the first showing a volume descriptor");
}

// A folder or file the harness can't make (a full disk) says nothing about
// the readers, so the run stops saying so instead of blaming a reader.
[[noreturn]] inline void cannot_prepare(const std::filesystem::path& path, const std::string& why) {
  fail("the harness couldn't write " + disc::text_of(path) + ": " + why);
}

// An empty folder of this name in the harness's temporary folder.
inline std::filesystem::path fresh_folder(const char* name) {
  const std::filesystem::path folder = temporary_folder() / name;
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (!error) std::filesystem::create_directories(folder, error);
  if (error) cannot_prepare(folder, error.message());
  return folder;
}

inline void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const auto file = sys::open_file(path, {.write = true, .create = true, .truncate = true});
  if (!file) cannot_prepare(path, sys::last_error_text());
  const bool written = sys::file_write(*file, bytes.data(), bytes.size()) == bytes.size();
  const std::string why = written ? std::string() : sys::last_error_text();
  sys::close_file(*file);
  if (!written) cannot_prepare(path, why);
}

inline void write_file(const std::filesystem::path& path, std::string_view text) {
  write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// 16 empty stored sectors of `sector_size` bytes, then the input: the
// system area an image starts with, which the fuzzer need not carry.
inline Bytes after_empty_sectors(std::size_t sector_size, const std::uint8_t* data, std::size_t size) {
  Bytes image(16 * sector_size, 0);
  image.insert(image.end(), data, data + size);
  return image;
}

// The image's bytes, lent to a second reader (a DiscFile takes over its image).
class LentBytes final : public disc::ImageBytes {
 public:
  explicit LentBytes(disc::ImageBytes& owner) : owner_(owner) {}
  std::variant<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    return owner_.read_at(offset, buffer);
  }

 private:
  disc::ImageBytes& owner_;
};

// Every listed path is a clean relative path at most 17 names deep.
inline void check_listed_path(const std::string& path) {
  std::size_t names = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    check(disc::is_clean_disc_name(name), "a listed path holds a name that is no file name");
    check(is_valid_utf8(name), "a listed name is not UTF-8");
    ++names;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  check(names <= 17, "a listed file lies more than 17 names deep");
}

// Lists the image and reads its files whole and as a stream, which must
// agree. Bounded, so that a file claiming gigabytes costs little.
inline disc::IsoListing check_image(disc::DiscImage& image) {
  disc::IsoListing listing = disc::list_iso_files(image);
  check(listing.files.size() <= disc::kMostRecords, "more files listed than the walk takes");
  check(listing.files == disc::disc_list_files(image), "two listings of one image differ");
  std::uint64_t budget = 1u << 20;
  std::size_t turn = 0;
  for (const disc::DiscEntry& entry : listing.files) {
    check_listed_path(entry.path);
    if (entry.size > budget) continue;
    budget -= entry.size;
    auto whole = disc::disc_read_file(image, entry);
    disc::DiscFile file = disc::disc_open_file(
        disc::DiscImage(std::make_unique<LentBytes>(image.bytes()), image.sector_size(), image.data_offset()), entry);
    Bytes streamed;
    bool failed = false;
    Bytes buffer(5000);
    for (;;) {
      const std::size_t ask = 1 + (turn++ * 977) % buffer.size();
      const std::uint64_t before = file.position();
      auto got = file.read(std::span(buffer.data(), ask));
      if (std::holds_alternative<std::string>(got)) {
        failed = true;
        break;
      }
      const std::size_t n = std::get<std::size_t>(got);
      check(n <= ask, "a stream read gave more than asked");
      check(before / disc::kSectorBytes == (before + n - (n > 0)) / disc::kSectorBytes,
            "a stream read crossed a sector boundary");
      if (n == 0) break;
      streamed.insert(streamed.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (auto* bytes = std::get_if<Bytes>(&whole)) {
      check(!failed, "a file read whole failed as a stream");
      check(bytes->size() == entry.size, "a file read whole has the wrong size");
      check(streamed == *bytes, "a file read whole and as a stream differ");
    } else {
      check(failed, "a file that can't be read whole streamed to its end");
    }
  }
  return listing;
}

}  // namespace fuzz
