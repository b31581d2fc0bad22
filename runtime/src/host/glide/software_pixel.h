// The pieces of the processor's pixel pipeline that every span shares:
// saturating conversions, the compare functions, texel sampling and the
// table fog. All arithmetic is single precision and written in the order
// the picture depends on; the area is built without contraction, so the
// results are the same with every compiler and target.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host::software {

// Toward zero, saturating at the 32-bit range; NaN gives 0.
[[gnu::always_inline]] inline std::int32_t truncate_to_i32(float value) {
#if defined(__SSE2__)
  // The instruction answers the lowest integer for anything out of range;
  // only then does the value need a second look.
  const std::int32_t quick = _mm_cvttss_si32(_mm_set_ss(value));
  if (quick != std::numeric_limits<std::int32_t>::min()) [[likely]]
    return quick;
#endif
  if (value != value) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

inline std::int32_t truncate_to_i32(double value) {
  if (value != value) return 0;
  if (value >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Glide's compare functions (depth and alpha tests): 0 never, 1 less,
// 2 equal, 3 less or equal, 4 greater, 5 not equal, 6 greater or equal, 7
// and above always. A comparison with NaN fails except "not equal" and
// "always". Tested without branches: which of less, equal, greater and
// unordered pass is worked out once.
struct Compare {
  bool less = false, equal = false, greater = false, unordered = false;

  explicit Compare(std::int32_t function)
      : less(function >= 7 || function == 1 || function == 3 || function == 5),
        equal(function >= 7 || function == 2 || function == 3 || function == 6),
        greater(function >= 7 || function == 4 || function == 5 || function == 6),
        unordered(function >= 5 && function != 6) {}

  bool passes(float value, float reference) const {
    const bool lt = value < reference, eq = value == reference, gt = value > reference;
    return (lt & less) | (eq & equal) | (gt & greater) | (!(lt | eq | gt) & unordered);
  }
};

// One mip level as the samplers read it. Sides are powers of two, so the
// wrap is a mask and the row offset a shift.
struct LevelView {
  const std::uint32_t* texels = nullptr;
  std::int32_t last_x = 0, last_y = 0;  // width - 1, height - 1
  std::uint32_t row_shift = 0;          // log2 of the width
  bool clamp_s = false, clamp_t = false;
};

inline std::int32_t wrap_or_clamp(std::int32_t coordinate, std::int32_t last, bool clamp) {
  if (clamp) return coordinate < 0 ? 0 : (coordinate > last ? last : coordinate);
  return coordinate & last;
}

[[gnu::always_inline]] inline std::uint32_t texel_at(const LevelView& level, std::int32_t x, std::int32_t y) {
  return level.texels[(static_cast<std::uint32_t>(y) << level.row_shift) + static_cast<std::uint32_t>(x)];
}

// Point sampling from coordinates in 1/256 texels, truncated.
[[gnu::always_inline]] inline std::uint32_t sample_point_fixed(const LevelView& level, std::int32_t iu,
                                                               std::int32_t iv) {
  const std::int32_t x = wrap_or_clamp(iu >> 8, level.last_x, level.clamp_s);
  const std::int32_t y = wrap_or_clamp(iv >> 8, level.last_y, level.clamp_t);
  return texel_at(level, x, y);
}

// u and v are in texels of the level.
[[gnu::always_inline]] inline std::uint32_t sample_point(const LevelView& level, float u, float v) {
  return sample_point_fixed(level, truncate_to_i32(u * 256.0f), truncate_to_i32(v * 256.0f));
}

// The four texels around (u, v) blended with 8-bit weights. Two channels at
// a time in 32-bit words, or all four at once in 16-bit lanes: per channel
// both are ((c00 gx + c10 fx) >> 8) gy + ((c01 gx + c11 fx) >> 8) fy, over
// 256, and no sum reaches the next lane.
[[gnu::always_inline]] inline std::uint32_t blend_four(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11,
                                std::uint32_t fx, std::uint32_t fy) {
  const std::uint32_t gx = 256u - fx, gy = 256u - fy;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i horizontal = _mm_setr_epi16(static_cast<short>(gx), static_cast<short>(gx), static_cast<short>(gx),
                                            static_cast<short>(gx), static_cast<short>(fx), static_cast<short>(fx),
                                            static_cast<short>(fx), static_cast<short>(fx));
  const __m128i vertical = _mm_setr_epi16(static_cast<short>(gy), static_cast<short>(gy), static_cast<short>(gy),
                                          static_cast<short>(gy), static_cast<short>(fy), static_cast<short>(fy),
                                          static_cast<short>(fy), static_cast<short>(fy));
  const __m128i texels = _mm_setr_epi32(static_cast<int>(c00), static_cast<int>(c10), static_cast<int>(c01),
                                        static_cast<int>(c11));
  const __m128i top = _mm_mullo_epi16(_mm_unpacklo_epi8(texels, zero), horizontal);
  const __m128i bottom = _mm_mullo_epi16(_mm_unpackhi_epi8(texels, zero), horizontal);
  // Each row's two weighted texels summed, then the two rows side by side.
  const __m128i rows = _mm_srli_epi16(_mm_unpacklo_epi64(_mm_add_epi16(top, _mm_srli_si128(top, 8)),
                                                         _mm_add_epi16(bottom, _mm_srli_si128(bottom, 8))),
                                      8);
  const __m128i weighted = _mm_mullo_epi16(rows, vertical);
  const __m128i out = _mm_srli_epi16(_mm_add_epi16(weighted, _mm_srli_si128(weighted, 8)), 8);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(out, zero)));
#else
  constexpr std::uint32_t kPair = 0xFF00FFu;
  const std::uint32_t p_top = (((c00 & kPair) * gx + (c10 & kPair) * fx) >> 8) & kPair;
  const std::uint32_t p_bottom = (((c01 & kPair) * gx + (c11 & kPair) * fx) >> 8) & kPair;
  const std::uint32_t p_out = ((p_top * gy + p_bottom * fy) >> 8) & kPair;
  const std::uint32_t q_top = ((((c00 >> 8) & kPair) * gx + ((c10 >> 8) & kPair) * fx) >> 8) & kPair;
  const std::uint32_t q_bottom = ((((c01 >> 8) & kPair) * gx + ((c11 >> 8) & kPair) * fx) >> 8) & kPair;
  const std::uint32_t q_out = (q_top * gy + q_bottom * fy) & 0xFF00FF00u;
  return p_out | q_out;
#endif
}

// Bilinear sampling from the texel-centre-relative coordinates in 1/256
// texels, truncated.
[[gnu::always_inline]] inline std::uint32_t sample_bilinear_fixed(const LevelView& level, std::int32_t iu,
                                                                  std::int32_t iv) {
  const std::int32_t x0 = iu >> 8, y0 = iv >> 8;
  const std::int32_t xa = wrap_or_clamp(x0, level.last_x, level.clamp_s);
  const std::int32_t xb = wrap_or_clamp(x0 + 1, level.last_x, level.clamp_s);
  const std::int32_t ya = wrap_or_clamp(y0, level.last_y, level.clamp_t);
  const std::int32_t yb = wrap_or_clamp(y0 + 1, level.last_y, level.clamp_t);
  return blend_four(texel_at(level, xa, ya), texel_at(level, xb, ya), texel_at(level, xa, yb),
                    texel_at(level, xb, yb), static_cast<std::uint32_t>(iu) & 255u,
                    static_cast<std::uint32_t>(iv) & 255u);
}

[[gnu::always_inline]] inline std::uint32_t sample_bilinear(const LevelView& level, float u, float v) {
  return sample_bilinear_fixed(level, truncate_to_i32((u - 0.5f) * 256.0f), truncate_to_i32((v - 0.5f) * 256.0f));
}

// The depth each fog table entry stands for: four entries per power of
// two, at 8/8, 8/7, 8/6 and 8/5 of it.
inline constexpr std::array<float, 64> kFogTableDepths = [] {
  std::array<float, 64> depths{};
  for (int j = 0; j < 64; ++j)
    depths[j] = static_cast<float>(1u << (3 + (j >> 2))) / static_cast<float>(8 - (j & 3));
  return depths;
}();

// The fog table's value (0..255 scale) at depth w, interpolated between
// the two entries around it.
inline float table_fog_value(const std::array<std::uint8_t, 64>& table, float w) {
  const float clamped = w >= 1.0f ? w : 1.0f;  // NaN counts as 1
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(clamped);
  const std::int32_t exponent = static_cast<std::int32_t>(bits >> 23) - 127;
  const float mantissa = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u);
  const std::int32_t step = (mantissa >= 1.1428572f) + (mantissa >= 1.3333334f) + (mantissa >= 1.6f);
  std::int32_t i = 4 * exponent + step;
  if (i > 62) i = 62;
  const float near = kFogTableDepths[i];
  float t = (w - near) / (kFogTableDepths[i + 1] - near);
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  const float low = table[i];
  return low + (static_cast<float>(table[i + 1]) - low) * t;
}

}  // namespace host::software
