#include "host/script/png_writer.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "sys/platform.h"

namespace host {

namespace {

constexpr std::size_t kStoredBlockMax = 65'535;

std::array<std::uint32_t, 256> crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  static const std::array<std::uint32_t, 256> table = crc_table();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : bytes) {
    a = (a + byte) % 65'521;
    b = (b + a) % 65'521;
  }
  return (b << 16) | a;
}

void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void write_png_chunk(std::vector<std::uint8_t>& file, const char (&type)[5], std::span<const std::uint8_t> data) {
  put_u32_be(file, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  put_u32_be(file, crc32(std::span(file).subspan(type_at)));
}

std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> z = {0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t length = std::min(kStoredBlockMax, data.size() - at);
    const bool last = at + length == data.size();
    z.push_back(last ? 1 : 0);
    const auto len = static_cast<std::uint16_t>(length), nlen = static_cast<std::uint16_t>(~len);
    z.insert(z.end(), {static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8),
                       static_cast<std::uint8_t>(nlen), static_cast<std::uint8_t>(nlen >> 8)});
    z.insert(z.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
             data.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < data.size());
  put_u32_be(z, adler32(data));
  return z;
}

}  // namespace

std::vector<std::uint8_t> png_file_bytes(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> rgb) {
  // Rows of width x 3 bytes, the product taken in 32 bits; a width of 0
  // makes one row of whatever there is rather than no end of empty rows.
  const std::size_t row_bytes = static_cast<std::uint32_t>(width * 3u);
  std::vector<std::uint8_t> raw;
  for (std::size_t at = 0; at < rgb.size();) {
    const std::size_t length = row_bytes == 0 ? rgb.size() - at : std::min(row_bytes, rgb.size() - at);
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + static_cast<std::ptrdiff_t>(at),
               rgb.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }

  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> header;
  put_u32_be(header, width);
  put_u32_be(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  write_png_chunk(file, "IHDR", header);
  write_png_chunk(file, "IDAT", zlib_stored(raw));
  write_png_chunk(file, "IEND", {});
  return file;
}

std::optional<std::string> picture_fault(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
  if (width == 0 || height == 0)
    return "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels has nothing to show";
  const bool whole = bytes % 3 == 0 && (bytes / 3) % width == 0 && (bytes / 3) / width == height;
  if (!whole)
    return "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels takes 3 bytes a pixel, not " + std::to_string(bytes) + " bytes";
  return std::nullopt;
}

void write_png(const std::string& path, std::uint32_t width, std::uint32_t height,
               std::span<const std::uint8_t> rgb) {
  if (const std::optional<std::string> fault = picture_fault(width, height, rgb.size())) {
    std::printf("couldn't write %s: %s\n", path.c_str(), fault->c_str());
    std::fflush(stdout);
    return;
  }
  const std::vector<std::uint8_t> bytes = png_file_bytes(width, height, rgb);
  const std::filesystem::path file_path(std::u8string(path.begin(), path.end()));  // the text is UTF-8
  const auto file = sys::open_file(file_path, {.write = true, .create = true, .truncate = true});
  std::string why;
  if (!file) {
    why = sys::last_error_text();
  } else {
    if (sys::file_write(*file, bytes.data(), bytes.size()) != bytes.size()) why = sys::last_error_text();
    sys::close_file(*file);
  }
  if (!why.empty()) {
    std::printf("couldn't write %s: %s\n", path.c_str(), why.c_str());
    std::fflush(stdout);
  }
}

}  // namespace host
