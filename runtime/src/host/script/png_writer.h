// Pictures saved by scripted runs: PNG files of RGB pixels, written without
// a compression library (the image data goes into stored deflate blocks).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

// The whole PNG file: signature, IHDR (the given width and height, 8-bit
// RGB), one IDAT, IEND. Rows are cut from `rgb` at width x 3 bytes; the
// last row is shorter when the bytes run out.
std::vector<std::uint8_t> png_file_bytes(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> rgb);

// Writes the file in one go, creating or replacing it. A failure is printed
// ("couldn't write <path>: <reason>") and the caller goes on.
void write_png(const std::string& path, std::uint32_t width, std::uint32_t height,
               std::span<const std::uint8_t> rgb);

}  // namespace host
