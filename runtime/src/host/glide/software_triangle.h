// One queued triangle drawn into one band of rows by the processor:
// rejection, culling, the pixel rectangle, the covered span of every row,
// the attributes at each pixel and the texture level, then the pixel
// pipeline for every covered pixel. Geometry is double precision, the
// interpolated attributes single precision.
#pragma once

#include <cstdint>
#include <span>

#include "host/glide/glide_state.h"

namespace host::software {

// A band of whole rows: its parts of the colour and depth buffers, which
// start at frame row `first_row` and have `width` pixels a row.
struct BandJob {
  std::span<std::uint32_t> colour;
  std::span<float> depth;
  std::uint64_t width = 0;
  std::uint64_t first_row = 0;
  std::uint64_t row_count = 0;
  float scale = 1.0f;
};

// The mip level a triangle samples and the texel scales from texture
// coordinates to that level's texels.
struct TextureLevelChoice {
  std::uint64_t level = 0;
  float scale_s = 1.0f, scale_t = 1.0f;
};

// `twice_area` is the triangle's doubled signed area in frame pixels; the
// texture has at least one level.
TextureLevelChoice choose_texture_level(const DecodedTexture& texture, const std::array<DrawVertex, 3>& vertices,
                                        double twice_area);

// Draws the triangle's pixels that lie in the band, over what is there.
void draw_triangle_in_band(const DrawQueue& queue, const QueuedTriangle& triangle, const BandJob& band);

}  // namespace host::software
