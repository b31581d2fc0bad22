#include "host/glide/software_triangle.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "host/glide/software_pixel.h"

namespace host::software {

namespace {

using u32 = std::uint32_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

// The interpolated values at one pixel, in the vertex record's order.
struct Attributes {
  float r = 0, g = 0, b = 0, a = 0, oow = 0, sow = 0, tow = 0;
};

Attributes vertex_attributes(const DrawVertex& v) { return {v.r, v.g, v.b, v.a, v.oow, v.sow, v.tow}; }

// q0 x0 + q1 x1 + q2 x2 for every attribute, or only for those texturing
// reads (the rest left 0).
template <bool TexturingOnly = false>
[[gnu::always_inline]] inline Attributes weighted_sum(const Attributes (&q)[3], const float (&x)[3]) {
  auto sum = [&](float Attributes::*field) { return q[0].*field * x[0] + q[1].*field * x[1] + q[2].*field * x[2]; };
  if constexpr (TexturingOnly)
    return {0, 0, 0, 0, sum(&Attributes::oow), sum(&Attributes::sow), sum(&Attributes::tow)};
  else
    return {sum(&Attributes::r), sum(&Attributes::g),   sum(&Attributes::b),  sum(&Attributes::a),
            sum(&Attributes::oow), sum(&Attributes::sow), sum(&Attributes::tow)};
}

// How the fast path tests depth: not at all, by the general comparison,
// or by the two comparisons games use most, each one instruction.
enum class DepthRule { kNone, kGeneral, kLess, kLessOrEqual };

DepthRule depth_rule_of(bool depth_test, std::int32_t function) {
  if (!depth_test) return DepthRule::kNone;
  if (function == 1) return DepthRule::kLess;
  if (function == 3) return DepthRule::kLessOrEqual;
  return DepthRule::kGeneral;
}

// What one triangle's pixels read, worked out once per triangle and band.
struct PixelContext {
  const GlideRenderState* state = nullptr;
  Compare depth_test{7}, alpha_test{7};
  LevelView level;
  float scale_s = 1, scale_t = 1;
  float constant_r = 0, constant_g = 0, constant_b = 0, constant_a = 0;
  float fog_r = 0, fog_g = 0, fog_b = 0;
  i32 fog_kind = 0;         // 1: iterated alpha, 2: table; 0 and 3: none
  bool plain_write = true;  // blend 4/0: the source replaces the frame
};

float byte_of(u32 word, int shift) { return static_cast<float>((word >> shift) & 0xFFu); }

float clamp_channel(float c) { return c < 0.0f ? 0.0f : (c > 255.0f ? 255.0f : c); }

u32 channel_byte(float c) { return static_cast<u32>(truncate_to_i32(clamp_channel(c))); }

// The factor of a combine unit; `local` is per channel in the colour unit.
float combine_factor(i32 factor, float local, float local_alpha, float other_alpha, float texel_alpha) {
  switch (factor) {
    case 0: return 0.0f;
    case 1: return local / 255.0f;
    case 2: return other_alpha / 255.0f;
    case 3: return local_alpha / 255.0f;
    case 4: return texel_alpha / 255.0f;
    case 9: return (255.0f - local) / 255.0f;
    case 10: return (255.0f - other_alpha) / 255.0f;
    case 11: return (255.0f - local_alpha) / 255.0f;
    case 12: return (255.0f - texel_alpha) / 255.0f;
    default: return 1.0f;
  }
}

float combine(i32 function, float f, float local, float local_alpha, float other) {
  switch (function) {
    case 0: return 0.0f;
    case 1: return local;
    case 2: return local_alpha;
    case 3: return other * f;
    case 4: return other * f + local;
    case 5: return other * f + local_alpha;
    case 6: return (other - local) * f;
    case 7: return (other - local) * f + local;
    case 8: return (other - local) * f + local_alpha;
    case 9: return -local * f;
    case 16: return local - f * local;
    case 17: return local_alpha - f * local;
    default: return local;
  }
}

float source_blend_factor(i32 factor, float source_alpha, float destination) {
  switch (factor) {
    case 0: return 0.0f;
    case 1: return source_alpha;
    case 2: return destination / 255.0f;
    case 5: return 1.0f - source_alpha;
    case 6: return 1.0f - destination / 255.0f;
    case 7: return 0.0f;
    default: return 1.0f;
  }
}

float destination_blend_factor(i32 factor, float source_alpha, float source) {
  switch (factor) {
    case 0: return 0.0f;
    case 1: return source_alpha;
    case 2: return source / 255.0f;
    case 5: return 1.0f - source_alpha;
    case 6: return 1.0f - source / 255.0f;
    case 7: return 0.0f;
    case 15: return source / 255.0f;
    default: return 1.0f;
  }
}

template <bool Bilinear>
[[gnu::always_inline]] inline u32 fetch_texel(const PixelContext& px, float sow, float tow, float w) {
  const float u = sow * w * px.scale_s;
  const float v = tow * w * px.scale_t;
  if constexpr (Bilinear)
    return sample_bilinear(px.level, u, v);
  else
    return sample_point(px.level, u, v);
}

// Everything after the depth test for a state off the fast path.
template <bool Textured, bool Bilinear>
void general_pixel(const PixelContext& px, const Attributes& at, float w, u32& colour, float& depth) {
  const GlideRenderState& st = *px.state;
  u32 texel = 0xFFFFFFFFu;
  if constexpr (Textured) texel = fetch_texel<Bilinear>(px, at.sow, at.tow, w);
  if (st.chroma_key_on && (texel & 0xFFFFFFu) == (st.chroma_key_value & 0xFFFFFFu)) return;
  const float texel_a = byte_of(texel, 24);

  const float a_local = st.alpha_local == 1 ? px.constant_a : at.a;
  const float a_other = st.alpha_other == 2 ? px.constant_a : (st.alpha_other == 1 ? texel_a : at.a);
  float af = combine(st.alpha_function, combine_factor(st.alpha_factor, a_local, a_local, a_other, texel_a), a_local,
                     a_local, a_other);
  af = clamp_channel(af);
  if (st.alpha_invert) af = 255.0f - af;
  if (!px.alpha_test.passes(af, st.alpha_reference)) return;

  const bool constant_local = st.colour_local == 1;
  const float c_local_alpha = constant_local ? px.constant_a : at.a;
  float c_other_alpha = at.a;
  float other[3] = {at.r, at.g, at.b};
  if (st.colour_other == 2) {
    other[0] = px.constant_r, other[1] = px.constant_g, other[2] = px.constant_b;
    c_other_alpha = px.constant_a;
  } else if (st.colour_other == 1) {
    other[0] = byte_of(texel, 16), other[1] = byte_of(texel, 8), other[2] = byte_of(texel, 0);
    c_other_alpha = texel_a;
  }
  const float local[3] = {constant_local ? px.constant_r : at.r, constant_local ? px.constant_g : at.g,
                          constant_local ? px.constant_b : at.b};
  float c[3];
  for (int i = 0; i < 3; ++i) {
    const float f = combine_factor(st.colour_factor, local[i], c_local_alpha, c_other_alpha, texel_a);
    c[i] = clamp_channel(combine(st.colour_function, f, local[i], c_local_alpha, other[i]));
    if (st.colour_invert) c[i] = 255.0f - c[i];
  }

  float fog = 0.0f;
  if (px.fog_kind == 1)
    fog = at.a / 255.0f;
  else if (px.fog_kind == 2)
    fog = table_fog_value(st.fog_table, w) / 255.0f;
  if (fog > 0.0f) {
    c[0] = c[0] + (px.fog_r - c[0]) * fog;
    c[1] = c[1] + (px.fog_g - c[1]) * fog;
    c[2] = c[2] + (px.fog_b - c[2]) * fog;
  }

  if (st.colour_mask) {
    if (!px.plain_write) {
      const u32 frame = colour;
      const float source_alpha = af / 255.0f;
      const float d[3] = {byte_of(frame, 16), byte_of(frame, 8), byte_of(frame, 0)};
      for (int i = 0; i < 3; ++i)
        c[i] = c[i] * source_blend_factor(st.blend_src, source_alpha, d[i]) +
               d[i] * destination_blend_factor(st.blend_dst, source_alpha, c[i]);
    }
    colour = channel_byte(c[0]) << 16 | channel_byte(c[1]) << 8 | channel_byte(c[2]);
  }
  if (st.depth_mask) depth = w;
}

#if defined(__SSE2__)
// Texel coordinates of four pixels wrapped, or clamped to [0, last].
[[gnu::always_inline]] inline __m128i wrap_or_clamp4(__m128i coordinate, __m128i last, bool clamp) {
  if (!clamp) return _mm_and_si128(coordinate, last);
  const __m128i at_least_zero = _mm_andnot_si128(_mm_srai_epi32(coordinate, 31), coordinate);
  const __m128i above = _mm_cmpgt_epi32(at_least_zero, last);
  return _mm_or_si128(_mm_and_si128(above, last), _mm_andnot_si128(above, at_least_zero));
}

// The texels at four indexes.
[[gnu::always_inline]] inline __m128i gather4(const u32* texels, __m128i index) {
  alignas(16) u32 at[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
  return _mm_setr_epi32(static_cast<int>(texels[at[0]]), static_cast<int>(texels[at[1]]),
                        static_cast<int>(texels[at[2]]), static_cast<int>(texels[at[3]]));
}

// The texels at four indexes and the ones just after them.
[[gnu::always_inline]] inline void gather_pairs4(const u32* texels, __m128i index, __m128i& first, __m128i& second) {
  alignas(16) u32 at[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
  auto pair = [&](int k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + at[k])); };
  const __m128i low = _mm_unpacklo_epi32(pair(0), pair(1));   // first 0, first 1, second 0, second 1
  const __m128i high = _mm_unpacklo_epi32(pair(2), pair(3));  // the same for pixels 2 and 3
  first = _mm_unpacklo_epi64(low, high);
  second = _mm_unpackhi_epi64(low, high);
}

// A weight of pixels 0 and 1 (or 2 and 3), given in both 16-bit halves
// of its pixel's lane, in every 16-bit lane of its pixel's four channels.
[[gnu::always_inline]] inline __m128i spread_weights(__m128i doubled, bool upper) {
  return upper ? _mm_unpackhi_epi32(doubled, doubled) : _mm_unpacklo_epi32(doubled, doubled);
}

// (a (256 - f) + b f) >> 8 per 16-bit lane, for channels a, b of 0..255
// and f of 0..255 given as 2 f: that sum is 256 a + (b - a) f, so it is
// a + floor((b - a) f / 256), and the signed high product of (b - a) 128
// and 2 f is exactly that floor.
[[gnu::always_inline]] inline __m128i lerp_channels(__m128i a, __m128i b, __m128i twice_f) {
  return _mm_add_epi16(a, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(b, a), 7), twice_f));
}

// blend_four for two pixels at once: each row across, then down, each
// step cut to whole values as blend_four does.
[[gnu::always_inline]] inline __m128i blend_two(__m128i c00, __m128i c10, __m128i c01, __m128i c11, __m128i fx,
                                                __m128i fy) {
  return lerp_channels(lerp_channels(c00, c10, fx), lerp_channels(c01, c11, fx), fy);
}

// Four texels sampled from coordinates in 1/256 texels, as
// sample_point_fixed and sample_bilinear_fixed do one at a time.
template <bool Bilinear>
[[gnu::always_inline]] inline __m128i sample4(const LevelView& level, __m128i iu, __m128i iv) {
  const __m128i last_x = _mm_set1_epi32(level.last_x), last_y = _mm_set1_epi32(level.last_y);
  const __m128i row_shift = _mm_cvtsi32_si128(static_cast<int>(level.row_shift));
  const __m128i x0 = _mm_srai_epi32(iu, 8), y0 = _mm_srai_epi32(iv, 8);
  const __m128i xa = wrap_or_clamp4(x0, last_x, level.clamp_s);
  const __m128i row_a = _mm_sll_epi32(wrap_or_clamp4(y0, last_y, level.clamp_t), row_shift);
  if constexpr (!Bilinear) {
    return gather4(level.texels, _mm_add_epi32(row_a, xa));
  } else {
    const __m128i one = _mm_set1_epi32(1);
    const __m128i xb = wrap_or_clamp4(_mm_add_epi32(x0, one), last_x, level.clamp_s);
    const __m128i row_b = _mm_sll_epi32(wrap_or_clamp4(_mm_add_epi32(y0, one), last_y, level.clamp_t), row_shift);
    __m128i c00, c10, c01, c11;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(xb, _mm_add_epi32(xa, one))) == 0xFFFF) {
      // Each pixel's two texels of a row side by side: one load for both.
      gather_pairs4(level.texels, _mm_add_epi32(row_a, xa), c00, c10);
      gather_pairs4(level.texels, _mm_add_epi32(row_b, xa), c01, c11);
    } else {
      c00 = gather4(level.texels, _mm_add_epi32(row_a, xa));
      c10 = gather4(level.texels, _mm_add_epi32(row_a, xb));
      c01 = gather4(level.texels, _mm_add_epi32(row_b, xa));
      c11 = gather4(level.texels, _mm_add_epi32(row_b, xb));
    }
    // Twice each fraction, in both 16-bit halves of its pixel's lane.
    const __m128i low_byte = _mm_set1_epi32(255);
    auto doubled = [](__m128i f) { return _mm_or_si128(_mm_slli_epi32(f, 1), _mm_slli_epi32(f, 17)); };
    const __m128i fx = doubled(_mm_and_si128(iu, low_byte)), fy = doubled(_mm_and_si128(iv, low_byte));
    const __m128i zero = _mm_setzero_si128();
    const __m128i first = blend_two(_mm_unpacklo_epi8(c00, zero), _mm_unpacklo_epi8(c10, zero),
                                    _mm_unpacklo_epi8(c01, zero), _mm_unpacklo_epi8(c11, zero),
                                    spread_weights(fx, false), spread_weights(fy, false));
    const __m128i second = blend_two(_mm_unpackhi_epi8(c00, zero), _mm_unpackhi_epi8(c10, zero),
                                     _mm_unpackhi_epi8(c01, zero), _mm_unpackhi_epi8(c11, zero),
                                     spread_weights(fx, true), spread_weights(fy, true));
    return _mm_packus_epi16(first, second);
  }
}

// The fast path four pixels at a time, with the same single-precision
// operations as one at a time (no fused operations) and the same integer
// texel arithmetic, so the same bits. A last part-filled four is drawn
// with its outside lanes masked when `room` (the pixels the buffers hold
// from `colour` and `depth` on) reaches past it. Answers how many pixels
// it drew; the rest is left to the caller.
template <bool Bilinear, DepthRule Rule>
[[gnu::always_inline]] inline i32 draw_fast_quads(const PixelContext& px, const Attributes& start,
                                                  const Attributes& step, u32* colour, float* depth, i32 count,
                                                  std::uint64_t room) {
  const GlideRenderState& st = *px.state;
  const bool colour_mask = st.colour_mask, depth_mask = st.depth_mask;
  const __m128 start_oow = _mm_set1_ps(start.oow), step_oow = _mm_set1_ps(step.oow);
  const __m128 start_sow = _mm_set1_ps(start.sow), step_sow = _mm_set1_ps(step.sow);
  const __m128 start_tow = _mm_set1_ps(start.tow), step_tow = _mm_set1_ps(step.tow);
  const __m128 scale_s = _mm_set1_ps(px.scale_s), scale_t = _mm_set1_ps(px.scale_t);
  const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), fixed = _mm_set1_ps(256.0f);
  const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i marker = _mm_set1_epi32(std::numeric_limits<i32>::min());
  const __m128i colour_bits = _mm_set1_epi32(0xFFFFFF);

  // The general comparison's four outcomes, each as a lane mask.
  auto all_or_none = [](bool on) { return _mm_castsi128_ps(_mm_set1_epi32(on ? -1 : 0)); };
  const __m128 pass_less = all_or_none(px.depth_test.less), pass_equal = all_or_none(px.depth_test.equal);
  const __m128 pass_greater = all_or_none(px.depth_test.greater);
  const __m128 pass_unordered = all_or_none(px.depth_test.unordered);
  auto depth_passes = [&](__m128 w, __m128 stored) __attribute__((always_inline)) {
    if constexpr (Rule == DepthRule::kLess) {
      return _mm_cmplt_ps(w, stored);
    } else if constexpr (Rule == DepthRule::kLessOrEqual) {
      return _mm_cmple_ps(w, stored);
    } else {
      return _mm_or_ps(
          _mm_or_ps(_mm_and_ps(_mm_cmplt_ps(w, stored), pass_less), _mm_and_ps(_mm_cmpeq_ps(w, stored), pass_equal)),
          _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(w, stored), pass_greater),
                    _mm_and_ps(_mm_cmpunord_ps(w, stored), pass_unordered)));
    }
  };

  // Pixels i to i + 3, of which the lanes in `pass` are inside the span.
  auto draw_quad = [&](i32 i, __m128i pass) __attribute__((always_inline)) {
    const __m128 fi = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(i), lanes));
    const __m128 w = _mm_div_ps(one, _mm_add_ps(start_oow, _mm_mul_ps(fi, step_oow)));
    if constexpr (Rule != DepthRule::kNone) {
      pass = _mm_and_si128(pass, _mm_castps_si128(depth_passes(w, _mm_loadu_ps(depth + i))));
      if (_mm_movemask_epi8(pass) == 0) return;
    }
    __m128 u = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(start_sow, _mm_mul_ps(fi, step_sow)), w), scale_s);
    __m128 v = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(start_tow, _mm_mul_ps(fi, step_tow)), w), scale_t);
    if constexpr (Bilinear) {
      u = _mm_sub_ps(u, half);
      v = _mm_sub_ps(v, half);
    }
    u = _mm_mul_ps(u, fixed);
    v = _mm_mul_ps(v, fixed);
    __m128i iu = _mm_cvttps_epi32(u), iv = _mm_cvttps_epi32(v);
    // Out of range or NaN: the conversion's marker value; saturate instead.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi32(iu, marker), _mm_cmpeq_epi32(iv, marker))) != 0) {
      alignas(16) float uf[4], vf[4];
      alignas(16) i32 iuf[4], ivf[4];
      _mm_store_ps(uf, u);
      _mm_store_ps(vf, v);
      for (int lane = 0; lane < 4; ++lane) {
        iuf[lane] = truncate_to_i32(uf[lane]);
        ivf[lane] = truncate_to_i32(vf[lane]);
      }
      iu = _mm_load_si128(reinterpret_cast<const __m128i*>(iuf));
      iv = _mm_load_si128(reinterpret_cast<const __m128i*>(ivf));
    }
    // Where all four pass, the frame's pixels are replaced without reading them.
    const bool all_pass = _mm_movemask_epi8(pass) == 0xFFFF;
    if (colour_mask) {
      const __m128i texels = _mm_and_si128(sample4<Bilinear>(px.level, iu, iv), colour_bits);
      __m128i* at = reinterpret_cast<__m128i*>(colour + i);
      _mm_storeu_si128(at, all_pass ? texels
                                    : _mm_or_si128(_mm_and_si128(pass, texels),
                                                   _mm_andnot_si128(pass, _mm_loadu_si128(at))));
    }
    if (depth_mask) {
      const __m128 keep = _mm_castsi128_ps(pass);
      _mm_storeu_ps(depth + i, all_pass ? w
                                        : _mm_or_ps(_mm_and_ps(keep, w), _mm_andnot_ps(keep, _mm_loadu_ps(depth + i))));
    }
  };

  i32 i = 0;
  for (; i + 4 <= count; i += 4) draw_quad(i, _mm_set1_epi32(-1));
  if (i < count && static_cast<std::uint64_t>(i) + 4 <= room) {
    draw_quad(i, _mm_cmpgt_epi32(_mm_set1_epi32(count - i), lanes));
    i = count;
  }
  return i;
}
#endif

// One covered span: `count` pixels from `colour` and `depth` on, the
// attributes at the first pixel and their steps per pixel.
template <bool Fast, bool Textured, bool Bilinear, DepthRule Rule>
[[gnu::always_inline]] inline void draw_span(const PixelContext& px, const Attributes& start, const Attributes& step,
                                             u32* colour, float* depth, i32 count, std::uint64_t room) {
  constexpr bool DepthTest = Rule != DepthRule::kNone;
  const GlideRenderState& st = *px.state;
  const Compare depth_test = px.depth_test;
  const bool colour_mask = st.colour_mask, depth_mask = st.depth_mask;
  i32 i = 0;
#if defined(__SSE2__)
  if constexpr (Fast) i = draw_fast_quads<Bilinear, Rule>(px, start, step, colour, depth, count, room);
#else
  (void)room;
#endif
  for (; i < count; ++i) {
    const float fi = static_cast<float>(i);
    const float w = 1.0f / (start.oow + fi * step.oow);
    if constexpr (DepthTest) {
      if (!depth_test.passes(w, depth[i])) continue;
    }
    if constexpr (Fast) {
      const u32 texel = fetch_texel<Bilinear>(px, start.sow + fi * step.sow, start.tow + fi * step.tow, w);
      if (colour_mask) colour[i] = texel & 0xFFFFFFu;
      if (depth_mask) depth[i] = w;
    } else {
      const Attributes at{start.r + fi * step.r,     start.g + fi * step.g,     start.b + fi * step.b,
                          start.a + fi * step.a,     start.oow + fi * step.oow, start.sow + fi * step.sow,
                          start.tow + fi * step.tow};
      general_pixel<Textured, Bilinear>(px, at, w, colour[i], depth[i]);
    }
  }
}

// The covered spans of the triangle's rows, in double precision, each
// handed to the span drawer with its attributes.
struct RowSetup {
  i32 xlo = 0, xhi = 0, ylo = 0, yhi = 0;
  i32 top = 0;          // the first row of the triangle's rectangle in any band
  double weights[3]{};  // at the centre of pixel (xlo, top)
  double right[3]{};    // per pixel to the right
  double down[3]{};     // per row down
  Attributes vertex[3];
  Attributes step;
};

template <bool Fast, bool Textured, bool Bilinear, DepthRule Rule>
void draw_rows(const RowSetup& rs, const PixelContext& px, const BandJob& band) {
  const i64 width = static_cast<i64>(rs.xhi) - rs.xlo;
  for (i32 y = rs.ylo; y < rs.yhi; ++y) {
    const double k = static_cast<double>(static_cast<i64>(y) - rs.top);
    double row[3];
    i64 start = 0, end = width;
    bool empty = false;
    for (int i = 0; i < 3; ++i) {
      row[i] = rs.weights[i] + k * rs.down[i];
      const double d = rs.right[i];
      if (d > 0)
        start = std::max<i64>(start, truncate_to_i32(std::ceil(-row[i] / d)));
      else if (d < 0)
        end = std::min<i64>(end, static_cast<i64>(truncate_to_i32(std::floor(row[i] / -d))) + 1);
      else if (row[i] < 0)
        empty = true;
    }
    if (empty || end - start <= 0) continue;
    float at_start[3];
    for (int i = 0; i < 3; ++i)
      at_start[i] = static_cast<float>(std::max(row[i] + static_cast<double>(start) * rs.right[i], 0.0));
    // The fast path reads only the texturing attributes.
    const Attributes first = weighted_sum<Fast>(rs.vertex, at_start);
    const std::uint64_t offset = (static_cast<std::uint64_t>(y) - band.first_row) * band.width +
                                 static_cast<std::uint64_t>(rs.xlo + start);
    // The next row's span lies a frame's width on, about as wide: fetch it
    // while this one is drawn, as the frame is far larger than the caches.
    if (y + 1 < rs.yhi) {
      constexpr i64 kPixelsPerLine = 16;
      const std::uint64_t ahead = offset + band.width;
      const i64 length = end - start + kPixelsPerLine;
      if (ahead + static_cast<std::uint64_t>(length) <= band.colour.size() &&
          ahead + static_cast<std::uint64_t>(length) <= band.depth.size()) {
        for (i64 x = 0; x < length; x += kPixelsPerLine) {
          __builtin_prefetch(band.colour.data() + ahead + x, 1);
          __builtin_prefetch(band.depth.data() + ahead + x, 1);
        }
      }
    }
    const std::uint64_t room = std::min(band.colour.size(), band.depth.size()) - offset;
    draw_span<Fast, Textured, Bilinear, Rule>(px, first, rs.step, band.colour.data() + offset,
                                              band.depth.data() + offset, static_cast<i32>(end - start), room);
  }
}

using RowDrawer = void (*)(const RowSetup&, const PixelContext&, const BandJob&);

// The drawer of fast path, textured and bilinear as bits 2, 1 and 0 of
// `Index`, for one depth rule. Only the fast path has its own code for the
// common comparisons; the others test depth by the general comparison.
template <int Index, DepthRule Rule>
constexpr RowDrawer row_drawer() {
  constexpr bool fast = (Index & 4) != 0;
  constexpr DepthRule rule = fast || Rule == DepthRule::kNone ? Rule : DepthRule::kGeneral;
  return &draw_rows<fast, (Index & 2) != 0, (Index & 1) != 0, rule>;
}

template <int Index>
constexpr std::array<RowDrawer, 4> row_drawers_by_rule() {
  return {row_drawer<Index, DepthRule::kNone>(), row_drawer<Index, DepthRule::kGeneral>(),
          row_drawer<Index, DepthRule::kLess>(), row_drawer<Index, DepthRule::kLessOrEqual>()};
}

// Every combination, picked once per triangle: [fast path, textured,
// bilinear][depth rule].
constexpr std::array<RowDrawer, 4> kRowDrawers[8] = {
    row_drawers_by_rule<0>(), row_drawers_by_rule<1>(), row_drawers_by_rule<2>(), row_drawers_by_rule<3>(),
    row_drawers_by_rule<4>(), row_drawers_by_rule<5>(), row_drawers_by_rule<6>(), row_drawers_by_rule<7>()};

// Plain opaque textured drawing: the texel's colour, nothing combined.
bool on_fast_path(const GlideRenderState& st) {
  return st.colour_function == 3 && st.colour_factor == 8 && st.colour_other == 1 && !st.colour_invert &&
         st.blend_src == 4 && st.blend_dst == 0 && st.alpha_test_function == 7 && !st.chroma_key_on &&
         (st.fog_mode & 3) == 0;
}

// A level the samplers can index safely: power-of-two sides with all
// their texels.
bool usable_level(const MipLevel& level) {
  return level.width > 0 && level.height > 0 && level.width <= (1u << 16) && level.height <= (1u << 16) &&
         std::has_single_bit(level.width) && std::has_single_bit(level.height) &&
         level.texels.size() >= level.width * level.height;
}

double min3(double a, double b, double c) { return std::min(std::min(a, b), c); }
double max3(double a, double b, double c) { return std::max(std::max(a, b), c); }

}  // namespace

TextureLevelChoice choose_texture_level(const DecodedTexture& texture, const std::array<DrawVertex, 3>& v,
                                        double twice_area) {
  float s[3], t[3];
  for (int k = 0; k < 3; ++k) {
    s[k] = v[k].sow / v[k].oow;
    t[k] = v[k].tow / v[k].oow;
  }
  const float texel_area = std::fabs((s[1] - s[0]) * (t[2] - t[0]) - (t[1] - t[0]) * (s[2] - s[0])) *
                           texture.extent_s * texture.extent_t;
  float ratio = texel_area / std::fabs(static_cast<float>(twice_area));
  if (!(ratio >= 1.0f)) ratio = 1.0f;
  // The logarithm in double rounded to single is the correctly rounded
  // single value, whatever the maths library: the level is the same on
  // every system.
  const float half_log = 0.5f * static_cast<float>(std::log2(static_cast<double>(ratio)));
  const std::uint64_t last = texture.levels.size() - 1;
  const std::uint64_t level =
      half_log >= static_cast<float>(last) ? last : static_cast<std::uint64_t>(half_log);
  const MipLevel& base = texture.levels.front();
  const MipLevel& chosen = texture.levels[level];
  const float longer = static_cast<float>(std::max(base.width, base.height));
  return {level, (longer / 256.0f) * (static_cast<float>(chosen.width) / static_cast<float>(base.width)),
          (longer / 256.0f) * (static_cast<float>(chosen.height) / static_cast<float>(base.height))};
}

void draw_triangle_in_band(const DrawQueue& queue, const QueuedTriangle& triangle, const BandJob& band) {
  const DrawState& draw_state = queue.states[triangle.state_index];
  const GlideRenderState& st = draw_state.render;
  const auto& v = triangle.vertices;
  const float s = band.scale;
  const double band_top = static_cast<double>(band.first_row);
  const double band_end = static_cast<double>(band.first_row + band.row_count);

  const float ymin = std::min(std::min(v[0].y, v[1].y), v[2].y);
  const float ymax = std::max(std::max(v[0].y, v[1].y), v[2].y);
  if (static_cast<double>(ymin * s) >= band_end || static_cast<double>(ymax * s) < band_top) return;

  const double sd = s;
  double X[3], Y[3];
  for (int k = 0; k < 3; ++k) {
    X[k] = static_cast<double>(v[k].x) * sd;
    Y[k] = static_cast<double>(v[k].y) * sd;
  }
  const double A = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (A == 0 || !std::isfinite(A)) return;
  if ((st.cull_mode == 1 && A < 0) || (st.cull_mode == 2 && A > 0)) return;

  RowSetup rs;
  rs.xlo = truncate_to_i32(std::max({std::floor(min3(X[0], X[1], X[2])), st.clip_min_x * sd, 0.0}));
  rs.xhi = truncate_to_i32(
      std::min({std::ceil(max3(X[0], X[1], X[2])), st.clip_max_x * sd, static_cast<double>(band.width)}));
  // The weights start from the triangle's own top row, not the band's: the
  // rounding of every row's weights is then the same whichever band draws
  // it, and so the picture is the same at every thread count.
  rs.top = truncate_to_i32(std::max(std::floor(min3(Y[0], Y[1], Y[2])), st.clip_min_y * sd));
  rs.ylo = std::max(rs.top, truncate_to_i32(band_top));
  rs.yhi = truncate_to_i32(std::min({std::ceil(max3(Y[0], Y[1], Y[2])), st.clip_max_y * sd, band_end}));
  if (rs.xhi <= rs.xlo || rs.yhi <= rs.ylo) return;

  const double px = rs.xlo + 0.5, py = rs.top + 0.5;
  rs.weights[0] = ((X[1] - px) * (Y[2] - py) - (X[2] - px) * (Y[1] - py)) / A;
  rs.weights[1] = ((X[2] - px) * (Y[0] - py) - (X[0] - px) * (Y[2] - py)) / A;
  rs.weights[2] = ((X[0] - px) * (Y[1] - py) - (X[1] - px) * (Y[0] - py)) / A;
  rs.right[0] = (Y[1] - Y[2]) / A;
  rs.right[1] = (Y[2] - Y[0]) / A;
  rs.right[2] = (Y[0] - Y[1]) / A;
  rs.down[0] = (X[2] - X[1]) / A;
  rs.down[1] = (X[0] - X[2]) / A;
  rs.down[2] = (X[1] - X[0]) / A;
  for (int k = 0; k < 3; ++k) rs.vertex[k] = vertex_attributes(v[k]);
  const float right_single[3] = {static_cast<float>(rs.right[0]), static_cast<float>(rs.right[1]),
                                 static_cast<float>(rs.right[2])};
  rs.step = weighted_sum(rs.vertex, right_single);

  PixelContext px_context;
  px_context.state = &st;
  px_context.depth_test = Compare(st.depth_function);
  px_context.alpha_test = Compare(st.alpha_test_function);
  const DecodedTexture* texture = draw_state.texture.get();
  if (texture != nullptr) {
    // A chain without levels has nothing to sample: the triangle is left out.
    if (texture->levels.empty() || !usable_level(texture->levels.front())) return;
    const TextureLevelChoice choice = choose_texture_level(*texture, v, A);
    const MipLevel& level = texture->levels[choice.level];
    if (!usable_level(level)) return;
    px_context.level = {level.texels.data(), static_cast<i32>(level.width - 1), static_cast<i32>(level.height - 1),
                        static_cast<u32>(std::countr_zero(level.width)), st.clamp_s, st.clamp_t};
    px_context.scale_s = choice.scale_s;
    px_context.scale_t = choice.scale_t;
  }
  px_context.constant_r = byte_of(st.constant_colour, 16);
  px_context.constant_g = byte_of(st.constant_colour, 8);
  px_context.constant_b = byte_of(st.constant_colour, 0);
  px_context.constant_a = byte_of(st.constant_colour, 24);
  px_context.fog_r = byte_of(st.fog_colour, 16);
  px_context.fog_g = byte_of(st.fog_colour, 8);
  px_context.fog_b = byte_of(st.fog_colour, 0);
  px_context.fog_kind = st.fog_mode & 3;
  px_context.plain_write = st.blend_src == 4 && st.blend_dst == 0;

  const bool textured = texture != nullptr;
  const int index = (textured && on_fast_path(st) ? 4 : 0) | (textured ? 2 : 0) | (textured && st.bilinear ? 1 : 0);
  kRowDrawers[index][static_cast<int>(depth_rule_of(st.depth_mode != 0, st.depth_function))](rs, px_context, band);
}

}  // namespace host::software
