// Pictures saved by scripted runs: PNG files of RGB pixels, written without
// a compression library (the image data goes into stored deflate blocks).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host {

// The whole PNG file: signature, IHDR (the given width and height, 8-bit
// RGB), one IDAT, IEND. Rows are cut from `rgb` at width x 3 bytes; the
// last row is shorter when the bytes run out.
std::vector<std::uint8_t> png_file_bytes(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> rgb);

// Why a picture can't be written: no pixels across or down, or pixel bytes
// that are not exactly width x height x 3. None when it can.
std::optional<std::string> picture_fault(std::uint32_t width, std::uint32_t height, std::size_t bytes);

// Writes the file in one go, creating or replacing it. A failure, or a
// picture with a fault, is printed ("couldn't write <path>: <reason>") and
// the caller goes on.
void write_png(const std::string& path, std::uint32_t width, std::uint32_t height,
               std::span<const std::uint8_t> rgb);

}  // namespace host
