// Written PNG files read back with stb_image, an independent decoder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace png_reading {

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // rows from the top
};

inline std::optional<Decoded> decode(const std::vector<std::uint8_t>& file) {
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels, 3);
  if (pixels == nullptr) return std::nullopt;
  Decoded d{w, h, std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(w) * h * 3)};
  stbi_image_free(pixels);
  return d;
}

inline std::optional<Decoded> decode_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return decode(std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), {}});
}

}  // namespace png_reading
