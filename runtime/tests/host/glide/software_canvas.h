// A small frame for the processor rasteriser's tests: colour and depth
// buffers, triangles queued with a chosen state, drawn through the real
// entry, and the covered pixels read back.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "host/glide/software_rasteriser.h"

namespace host::testing {

inline constexpr std::uint32_t kBackground = 0x00ABCDEFu;
inline constexpr float kFarDepth = 1.0e30f;

// An untextured vertex with a colour (0..255 scale) and 1/w.
inline DrawVertex vertex(float x, float y, float r = 0, float g = 0, float b = 0, float a = 255, float oow = 1,
                         float sow = 0, float tow = 0) {
  return {x, y, r, g, b, a, oow, sow, tow};
}

// A texture of one level from texels given row by row.
inline TextureRef one_level_texture(std::uint64_t width, std::uint64_t height, std::vector<std::uint32_t> texels) {
  auto texture = std::make_shared<DecodedTexture>();
  texture->levels.push_back({std::move(texels), width, height});
  const float longer = static_cast<float>(std::max(width, height));
  texture->extent_s = static_cast<float>(width) / longer;
  texture->extent_t = static_cast<float>(height) / longer;
  return texture;
}

struct Canvas {
  std::uint64_t width, height, scale;
  std::vector<std::uint32_t> colour;
  std::vector<float> depth;
  DrawQueue queue;

  Canvas(std::uint64_t w, std::uint64_t h, std::uint64_t s = 1)
      : width(w), height(h), scale(s), colour(w * h, kBackground), depth(w * h, kFarDepth) {}

  void add(const GlideRenderState& state, DrawVertex a, DrawVertex b, DrawVertex c, TextureRef texture = nullptr) {
    if (queue.states.empty() || !(queue.states.back().render == state) || queue.states.back().texture != texture)
      queue.states.push_back({std::move(texture), state});
    queue.triangles.push_back({static_cast<std::uint32_t>(queue.states.size() - 1), {a, b, c}});
  }

  RasterTarget target(const PoolHandle& pool = {}) {
    return {colour, depth, pool, width, height, scale};
  }

  void draw(const PoolHandle& pool = {}) { rasterise_queue(queue, target(pool)); }

  std::uint32_t& at(std::uint64_t x, std::uint64_t y) { return colour[y * width + x]; }
  float& depth_at(std::uint64_t x, std::uint64_t y) { return depth[y * width + x]; }

  // Pixels whose colour is no longer the background.
  std::set<std::pair<std::uint64_t, std::uint64_t>> drawn() const {
    std::set<std::pair<std::uint64_t, std::uint64_t>> pixels;
    for (std::uint64_t y = 0; y < height; ++y)
      for (std::uint64_t x = 0; x < width; ++x)
        if (colour[y * width + x] != kBackground) pixels.insert({x, y});
    return pixels;
  }
};

}  // namespace host::testing
