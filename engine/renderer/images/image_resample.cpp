// Resampling of texel buffers to any size, and halving in place for the
// size reduction and the mip chain.
#include <cstring>
#include <vector>

#include "engine/renderer/images/images.h"
#include "engine/common/image_data.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;
using namespace renderer::images;

namespace {

const ImageF64 kFirstRowOffset{kQuarterD};
const ImageF64 kSecondRowOffset{0x4d5f10};

}  // namespace

GUEST_CDECL(0x46ea10, render_image_resample, void, (Ptr source, i32 source_width, i32 source_height, Ptr target,
                                                     i32 target_width, i32 target_height)) {
  if (target_width <= 0 || target_height <= 0) return;
  // The step tables hold any target width: the upload can ask for more than
  // 1,024 columns of a wide source.
  const u32 step = u32(i32(u32(source_width) * 65536u) / target_width);
  const std::size_t columns = std::size_t(target_width);
  std::vector<u32> first(columns), second(columns);
  u32 frac = step >> 2;
  for (u32& entry : first) {
    entry = (frac >> 14) & ~3u;
    frac += step;
  }
  frac = 3 * (step >> 2);
  for (u32& entry : second) {
    entry = (frac >> 14) & ~3u;
    frac += step;
  }
  const double k1 = kFirstRowOffset(m), k2 = kSecondRowOffset(m);
  u8* out = m.ptr(target);
  for (i32 i = 0; i < target_height; ++i) {
    const i32 r1 = ftol((double(i) + k1) * double(source_height) / double(target_height));
    const i32 r2 = ftol((double(i) + k2) * double(source_height) / double(target_height));
    const u8* row1 = m.ptr(source + u32(r1) * u32(source_width) * 4);
    const u8* row2 = m.ptr(source + u32(r2) * u32(source_width) * 4);
    for (i32 j = 0; j < target_width; ++j) {
      const u8* a = row1 + first[u32(j)];
      const u8* b = row1 + second[u32(j)];
      const u8* c = row2 + first[u32(j)];
      const u8* d = row2 + second[u32(j)];
      for (u32 byte = 0; byte < 4; ++byte) *out++ = u8((a[byte] + b[byte] + c[byte] + d[byte]) >> 2);
    }
  }
}

GUEST_CDECL(0x46ec00, render_image_mipmap_halve, void, (Ptr data, i32 width, i32 height)) {
  const i32 out_width = width >> 1, out_height = height >> 1;
  if (cvar_int(m, images::cvar_word::kSimpleMipmaps) != 0) {
    if (width == 1 && height == 1) return;
    u8* out = m.ptr(data);
    const u8* in = m.ptr(data);
    if (u32(width) < 2 || out_height == 0) {
      // One texel wide or high: pairs along the line.
      for (i32 k = 0; k < out_width + out_height; ++k, out += 4, in += 8)
        for (u32 c = 0; c < 4; ++c) out[c] = u8((in[c] + in[4 + c]) >> 1);
      return;
    }
    const u32 row_bytes = u32(width) * 4;
    for (i32 y = 0; y < out_height; ++y, in += row_bytes) {
      for (i32 x = 0; x < out_width; ++x, out += 4, in += 8)
        for (u32 c = 0; c < 4; ++c) out[c] = u8((in[c] + in[4 + c] + in[row_bytes + c] + in[row_bytes + 4 + c]) >> 2);
    }
    return;
  }

  const Ptr temporary = call_service(m, self, kAllocFile, u32(out_width) * u32(out_height) * 4);
  static constexpr u32 kWeights[4] = {1, 2, 2, 1};
  const u8* in = m.ptr(data);
  u8* out = m.ptr(temporary);
  const u32 row_mask = u32(height - 1), column_mask = u32(width - 1);
  for (i32 y = 0; y < out_height; ++y) {
    u32 rows[4];
    for (u32 k = 0; k < 4; ++k) rows[k] = (u32(2 * y) + k - 1) & row_mask;
    for (i32 x = 0; x < out_width; ++x) {
      u32 columns[4];
      for (u32 k = 0; k < 4; ++k) columns[k] = (u32(2 * x) + k - 1) & column_mask;
      for (u32 c = 0; c < 4; ++c) {
        u32 sum = 0;
        for (u32 r = 0; r < 4; ++r)
          for (u32 q = 0; q < 4; ++q)
            sum += kWeights[r] * kWeights[q] * in[(rows[r] * u32(width) + columns[q]) * 4 + c];
        *out++ = u8(u32((u64(sum) * 0x38E38E39u) >> 35));
      }
    }
  }
  std::memmove(m.ptr(data), m.ptr(temporary), u32(out_width) * u32(out_height) * 4);
  call_service(m, self, kFreeForCgame, temporary);
}

}  // namespace engine
