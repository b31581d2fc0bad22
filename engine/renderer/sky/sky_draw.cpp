// The sky box's points and texture coordinates, the cloud layer's tables,
// and the sky's stage iterator: the box images drawn around the viewer,
// then the cloud layer handed to the generic iterator.
#include "engine/crt/crt.h"
#include "engine/common/image_data.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shading/shading.h"
#include "engine/renderer/sky/sky.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer;
using namespace renderer::sky;
using shading::kViewOrigin;

namespace {

const ImageF64 kBoxScale{0x4d6090};
const ImageF64 kOneDouble{kOneD};
const ImageF32 kGridStep{kSubdivisionScale};
const ImageF32 kCloudBias{0x4d609c};
const ImageF32 kCloudRadius{0x4d6098};
const ImageF32 kCloudLift{0x4d5794};
const ImageF32 kGridScale{kLightSortLimit};
const ImageF64 kGridRound{kQuarterD};
const ImageF32 kNoClouds{kZeroF};
const ImageF32 kCloudTLimit{0x4d6088};
constexpr Address kTooManyCloudVertexesText = 0x4fb7e4;

struct SideRange {
  i32 smin, smax, tmin, tmax;
};

i32 clamp4(i32 v) { return v < -4 ? -4 : v > 4 ? 4 : v; }

// Rounds side a's bounds outward in place and turns them into grid ranges;
// false when the side is not covered.
template <Address Caller>
bool prepare_side(Machine& m, u32 a, bool clouds, SideRange& out) {
  using C = Calls<Caller>;
  const double r = kGridScale(m), q = kGridRound(m);
  const Address smin = kSMin + 4 * a, tmin = kTMin + 4 * a, smax = kSMax + 4 * a, tmax = kTMax + 4 * a;
  m.set_f32(smin, to_f32(C::call(m, crt_floor, m.f32(smin) * r) * q));
  m.set_f32(tmin, to_f32(C::call(m, crt_floor, m.f32(tmin) * r) * q));
  m.set_f32(smax, to_f32(C::call(m, crt_ceil, m.f32(smax) * r) * q));
  const double top = C::call(m, crt_ceil, m.f32(tmax) * r) * q;
  const bool empty_t = clouds ? greater_equal_ordered(m.f32(tmin), top) : greater_equal_ordered(m.f32(tmin), to_f32(top));
  m.set_f32(tmax, to_f32(top));
  if (greater_equal_ordered(m.f32(smin), m.f32(smax)) || empty_t) return false;
  const auto whole = [&](Address bound) {
    const double v = double(m.f32(bound)) * r;
    return clouds ? C::call(m, render_round_float_to_int, to_f32(v)) : ftol(v);
  };
  out = {clamp4(whole(smin)), clamp4(whole(smax)), whole(tmin), whole(tmax)};
  const auto clamp_t = [&](i32 v) {
    if (!clouds) return clamp4(v);
    if (less_ordered(double(v), kCloudTLimit(m))) return -4;
    return v > 4 ? 4 : v;
  };
  out.tmin = clamp_t(out.tmin);
  out.tmax = clamp_t(out.tmax);
  return true;
}

template <Address Caller, class... Args>
void gl(Machine& m, Address entry, const Args&... args) {
  Calls<Caller>::template call_slot<Stdcall, void>(m, entry, args...);
}

}  // namespace

GUEST_CDECL(0x492500, render_sky_make_vertex, void, (float s, float t, i32 side, Ptr tc, Ptr out)) {
  const double scale = double(m.f32(shading::kFarDistance)) * kBoxScale(m);
  const float b[3] = {to_f32(s * scale), to_f32(t * scale), to_f32(scale)};
  for (u32 j = 0; j < 3; ++j) {
    const i32 code = m.i32(kStToVec + 12 * u32(side) + 4 * j);
    m.set_f32(out + 4 * j, code > 0 ? b[code - 1] : -b[-code - 1]);
  }
  double s2 = (double(s) + m.f32(kOneF)) * m.f64(kHalfD);
  float t2 = to_f32((double(t) + m.f32(kOneF)) * m.f64(kHalfD));
  const float low = m.f32(kTcMin), high = m.f32(kTcMax);
  if (less_ordered(s2, low)) s2 = low;
  else if (greater_ordered(s2, high)) s2 = high;
  if (less_ordered(t2, low)) t2 = low;
  else if (greater_ordered(t2, high)) t2 = high;
  if (tc != 0) {
    m.set_f32(tc, to_f32(s2));
    m.set_f32(tc + 4, to_f32(kOneDouble(m) - t2));
  }
}

GUEST_CDECL(0x492620, render_sky_build_cloud_tables, void, (float h)) {
  m.set_f32(shading::kFarDistance, 1024.0f);
  const double height2 = double(h) * h;
  const float height2_f = to_f32(height2);
  const float a = to_f32(double(kCloudBias(m)) + height2);
  StackBuffer v(m, 12);
  for (u32 side = 0; side < 6; ++side)
    for (i32 r = 0; r < 9; ++r)
      for (i32 c = 0; c < 9; ++c) {
        const u32 index = 81 * side + 9 * u32(r) + u32(c);
        const float s = to_f32(double(c - 4) * kGridStep(m)), t = to_f32(double(r - 4) * kGridStep(m));
        call(m, render_sky_make_vertex, s, t, i32(side), Ptr(0), Ptr(v));
        const double x = m.f32(v), y = m.f32(v + 4), z = m.f32(v + 8);
        const double q = x * x + y * y, l = q + z * z;
        const double d = double(a) * (z * z) + (double(height2_f) * q + double(kCloudRadius(m)) * (double(h) * l));
        const double root = std::sqrt(d);
        const double p = (double(m.f32(kOneF)) / (l + l)) * ((root + root) - double(kCloudRadius(m)) * z);
        m.set_f32(kCloudDistances + 4 * index, to_f32(p));
        m.set_f32(v, to_f32(x * p));
        m.set_f32(v + 4, to_f32(y * p));
        m.set_f32(v + 8, to_f32(z * p + double(kCloudLift(m))));
        call(m, vec3_normalize, Ptr(v));
        for (u32 k = 0; k < 2; ++k) {
          m.fpush(m.f32(v + 4 * k));  // the C runtime's acos takes and leaves its value on the x87 stack
          m.set_f32(kCloudTexcoords + 8 * index + 4 * k, to_f32(call(m, crt_acos)));
        }
      }
}

GUEST_CDECL(0x4927a0, render_sky_stage_iterator, void, ()) {
  if (m.i32(m.u32(shading::kSkyOffCvar) + kCvarInteger) != 0) return;
  const Ptr shader = m.u32(shading::kBatchShader);
  call(m, render_sky_clip_batch, Ptr(shading::kBatchIndexes));
  const double depth = m.i32(m.u32(shading::kSkyNearCvar) + kCvarInteger) != 0 ? 0.0 : 1.0;
  gl<self>(m, shading::kGlDepthRange, depth, depth);
  const Ptr first_image = m.u32(shader + 0x6c);
  if (first_image != 0 && first_image != m.u32(images::kDefaultImage)) {
    const float light = m.f32(shading::kLightScale);
    gl<self>(m, shading::kGlColor3f, light, light, light);
    gl<self>(m, shading::kGlPushMatrix);
    call_address<Cdecl, void>(m, kApplyStateBits, 0u);
    gl<self>(m, shading::kGlTranslatef, m.f32(kViewOrigin), m.f32(kViewOrigin + 4), m.f32(kViewOrigin + 8));
    for (u32 k = 0; k < 648; k += 4) m.set_u32(kTexcoords + k, 0);
    for (u32 a = 0; a < 6; ++a) {
      SideRange range;
      if (!prepare_side<self>(m, a, false, range)) continue;
      for (i32 t = range.tmin; t <= range.tmax; ++t)
        for (i32 s = range.smin; s <= range.smax; ++s)
          call(m, render_sky_make_vertex, to_f32(double(s) * kGridStep(m)), to_f32(double(t) * kGridStep(m)), i32(a),
               texcoord_at(t, s), point_at(t, s));
      call_address<Cdecl, void>(m, shading::kBindTexture, m.u32(shader + 0x6c + 4 * m.u32(kSideImageOrder + 4 * a)));
      if (range.tmin >= range.tmax) continue;
      for (i32 t = range.tmin; t < range.tmax; ++t) {
        gl<self>(m, shading::kGlBegin, 5u);
        for (i32 s = range.smin; s <= range.smax; ++s) {
          gl<self>(m, shading::kGlTexCoord2fv, texcoord_at(t, s));
          gl<self>(m, shading::kGlVertex3fv, point_at(t, s));
          gl<self>(m, shading::kGlTexCoord2fv, texcoord_at(t + 1, s));
          gl<self>(m, shading::kGlVertex3fv, point_at(t + 1, s));
        }
        gl<self>(m, shading::kGlEnd);
      }
    }
    gl<self>(m, shading::kGlPopMatrix);
  }
  m.set_f32(kTcMin, 0.00390625f);
  m.set_f32(kTcMax, 0.99609375f);
  m.set_i32(shading::kBatchIndexCount, 0);
  m.set_i32(shading::kBatchVertexCount, 0);
  if (m.f32(shader + 0x68) != kNoClouds(m)) {
    const Ptr stages = m.u32(shading::kBatchStages);
    for (i32 i = 0; i < 8 && m.u32(stages + 4 * u32(i)) != 0; ++i) call(m, render_sky_fill_cloud_box, shader, i);
  }
  call_address<Cdecl, void>(m, kGenericStageIterator);
  gl<self>(m, shading::kGlDepthRange, 0.0, 1.0);
  m.set_i32(shading::kSkyDrawn, 1);
}

GUEST_CDECL(0x492c00, render_sky_fill_cloud_box, void, (Ptr shader, i32 stage)) {
  (void)shader;
  for (u32 a = 0; a < 5; ++a) {
    SideRange range;
    if (!prepare_side<self>(m, a, true, range)) continue;
    for (i32 t = range.tmin; t <= range.tmax; ++t)
      for (i32 s = range.smin; s <= range.smax; ++s) {
        call(m, render_sky_make_vertex, to_f32(double(s) * kGridStep(m)), to_f32(double(t) * kGridStep(m)), i32(a),
             Ptr(0), point_at(t, s));
        const Ptr cloud = kCloudTexcoords + 8 * (81 * a + u32(9 * (t + 4) + (s + 4)));
        m.set_u32(texcoord_at(t, s), m.u32(cloud));
        m.set_u32(texcoord_at(t, s) + 4, m.u32(cloud + 4));
      }
    const i32 first = shading::vertex_count(m);
    for (i32 t = range.tmin; t <= range.tmax; ++t)
      for (i32 s = range.smin; s <= range.smax; ++s) {
        const i32 n = shading::vertex_count(m);
        for (u32 k = 0; k < 3; ++k)
          m.set_f32(shading::position(u32(n)) + 4 * k,
                    to_f32(double(m.f32(point_at(t, s) + 4 * k)) + m.f32(kViewOrigin + 4 * k)));
        m.set_u32(shading::texcoord(u32(n)), m.u32(texcoord_at(t, s)));
        m.set_u32(shading::texcoord(u32(n)) + 4, m.u32(texcoord_at(t, s) + 4));
        m.set_i32(shading::kBatchVertexCount, n + 1);
        if (n + 1 >= i32(shading::kBatchVertexLimit)) renderer_error(m, self, kErrorDrop, kTooManyCloudVertexesText);
      }
    if (stage != 0) continue;
    const i32 w = range.smax - range.smin + 1, h = range.tmax - range.tmin + 1;
    for (i32 r = 0; r < h - 1; ++r)
      for (i32 c = 0; c < w - 1; ++c) {
        const i32 v = first + r * w + c;
        for (const i32 index : {v, v + w, v + 1, v + w, v + w + 1, v + 1}) {
          const i32 used = m.i32(shading::kBatchIndexCount);
          m.set_i32(shading::kBatchIndexes + 4 * u32(used), index);
          m.set_i32(shading::kBatchIndexCount, used + 1);
        }
      }
  }
}

}  // namespace engine
