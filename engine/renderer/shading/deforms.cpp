// The waveform evaluator and the vertex deforms every batch runs before its
// stages are shaded: waves along the normals, noisy normals, ripples and
// shifts, and the deforms that rebuild the batch's quads from the view.
#include "engine/renderer/renderer_services.h"
#include "engine/common/image_data.h"
#include "engine/renderer/front/front.h"
#include "engine/renderer/shading/shading.h"
#include "engine/utilities/math.h"
#include "sys/fatal.h"

namespace engine {

using namespace renderer;
using namespace renderer::shading;

namespace {

const ImageF32 kMarkerScale{0x4d60a0};
const ImageF32 kMarkerBias{kFacingEpsilon};
const ImageF32 kCyclesToIndex{kAnimationScale};
const ImageF32 kNoiseScale{0x4d60a8};
const ImageF32 kNoiseOffsetY{kDebugHeight};
const ImageF32 kNoiseOffsetZ{0x4d60a4};
const ImageF64 kRippleTimeScale{kMsToSecondsD};
const ImageF32 kRippleToIndex{0x4d60ac};
const ImageF64 kQuadRadius{0x4d60c8};
const ImageF64 kStampWidth{0x4d60b8};
const ImageF64 kGlyphStep{0x4d60b0};
const ImageF32 kGlyphSize{0x4d60a0};
const ImageF32 kStampTop{0x4d60c0};

constexpr Address kBadFormText = 0x4fb91c;
constexpr Address kBadVertexCountText = 0x4fb988;
constexpr Address kBadIndexCountText = 0x4fb95c;
constexpr Address kEdgeTable = 0x4fb814;

constexpr Address kValueJumps = 0x493260;
constexpr Address kValueBlocks[5] = {0x49314c, 0x493153, 0x49315a, 0x493161, 0x493168};
constexpr Address kNormalsJumps = 0x4934a4;
constexpr Address kNormalsBlocks[5] = {0x4933cd, 0x4933d4, 0x4933db, 0x4933e2, 0x4933e9};

constexpr Address kDeformKindBytes = 0x493bcc;
constexpr Address kDeformJumps = 0x493bac;
enum DeformBlock : Address {
  kWaveNormalsBlock = 0x493879,
  kNoiseNormalsBlock = 0x49386e,
  kRippleBlock = 0x493884,
  kShiftBlock = 0x493911,
  kFlattenBlock = 0x493979,
  kCameraQuadsBlock = 0x493983,
  kAxialBlock = 0x493b66,
  kTextBlock = 0x493b6d,
};

// Base, amplitude, phase and frequency of a waveform, with marked fields
// taken from the entity's bytes.
struct WaveParameters {
  double base, amplitude, phase, frequency;
};

double parameter(const Machine& m, Ptr field, u32 which) {
  if (m.u32(field) != kEntityMarker) return m.f32(field);
  const double byte = m.u8(m.u32(kBackEntity) + EntityRecord::WaveBytes::offset + which);
  const double value = byte * double(kMarkerScale(m));
  return which == 0 || which == 2 ? value - double(kMarkerBias(m)) : value;
}

WaveParameters resolve(const Machine& m, Ptr wave) {
  return {to_f32(parameter(m, WaveRecord::Base::at(wave), 0)), to_f32(parameter(m, WaveRecord::Amplitude::at(wave), 1)),
          parameter(m, WaveRecord::Phase::at(wave), 2), parameter(m, WaveRecord::Frequency::at(wave), 3)};
}

[[noreturn]] void bad_form(Machine& m, Address caller, i32 form) {
  renderer_error(m, caller, kErrorDrop, kBadFormText, form, m.u32(kBatchShader));
}

double table_value(Machine& m, Address table, double x) {
  return m.f32(table + 4 * (u32(round_through_scratch(m, x)) & 1023));
}

void add_scaled_normal(Machine& m, u32 i, double s, bool round_x, bool round_y, bool round_z) {
  const Ptr p = position(i), n = normal(i);
  const bool rounded[3] = {round_x, round_y, round_z};
  for (u32 k = 0; k < 3; ++k) {
    const double product = double(m.f32(n + 4 * k)) * s;
    m.set_f32(p + 4 * k, to_f32(double(m.f32(p + 4 * k)) + (rounded[k] ? double(to_f32(product)) : product)));
  }
}

// Scratch vectors on the guest stack.
struct Vec3Buffer {
  explicit Vec3Buffer(Machine& m) : buffer(m, 12), m_(m) {}
  StackBuffer buffer;
  Machine& m_;
  Ptr at() const { return buffer; }
  double operator[](u32 k) const { return m_.f32(buffer + 4 * k); }
  void set(u32 k, double v) { m_.set_f32(buffer + 4 * k, to_f32(v)); }
  void copy_from(Ptr from) {
    for (u32 k = 0; k < 3; ++k) m_.set_u32(buffer + 4 * k, m_.u32(from + 4 * k));
  }
};

void check_quads(Machine& m, Address caller, bool fatal) {
  const i32 count = vertex_count(m);
  const Ptr shader = m.u32(kBatchShader);
  const auto complain = [&](Address text) {
    if (fatal) renderer_error(m, caller, kErrorDrop, text, shader);
    renderer_print(m, caller, 3, text, shader);
  };
  if ((count & 3) != 0) complain(kBadVertexCountText);
  if (m.i32(kBatchIndexCount) != (count >> 2) * 6) complain(kBadIndexCountText);
}

using DeformCalls = Calls<0x493820>;

void camera_facing_quads(Machine& m, Address caller) {
  check_quads(m, caller, true);
  const i32 n = vertex_count(m);
  m.set_i32(kBatchVertexCount, 0);
  m.set_i32(kBatchIndexCount, 0);
  Vec3Buffer left(m), up(m);
  if (m.u32(kBackEntity) == kWorldEntity) {
    left.copy_from(kViewAxis + 12);
    up.copy_from(kViewAxis + 24);
  } else {
    DeformCalls::call(m, render_vector_to_entity_space, Ptr(kViewAxis + 12), left.at());
    DeformCalls::call(m, render_vector_to_entity_space, Ptr(kViewAxis + 24), up.at());
  }
  if (n <= 0) return;
  Vec3Buffer mid(m), d(m), left_q(m), up_q(m);
  const double quarter = m.f64(kQuarterD);
  for (i32 q = 0; q < (n + 3) >> 2; ++q) {
    const Ptr p0 = position(4 * u32(q)), p1 = p0 + 16, p2 = p0 + 32, p3 = p0 + 48;
    for (u32 k = 0; k < 3; ++k) {
      const u32 o = 4 * k;
      mid.set(k, (((double(m.f32(p1 + o)) + m.f32(p3 + o)) + m.f32(p2 + o)) + m.f32(p0 + o)) * quarter);
    }
    for (u32 k = 0; k < 3; ++k) d.set(k, double(m.f32(p0 + 4 * k)) - mid[k]);
    const double r = DeformCalls::call(m, vec3_length, d.at()) * kQuadRadius(m);
    for (u32 k = 0; k < 3; ++k) {
      left_q.set(k, left[k] * r);
      up_q.set(k, up[k] * r);
    }
    if (m.i32(kViewMirrored) != 0)
      for (u32 k = 0; k < 3; ++k) left_q.set(k, double(m.f32(kZeroVector + 4 * k)) - left_q[k]);
    DeformCalls::call_address<Cdecl, void>(m, kAddQuad, mid.at(), left_q.at(), up_q.at(), Ptr(kBatchColours + 16 * u32(q)));
  }
}

}  // namespace

GUEST_CDECL(0x493130, render_wave_value, double, (Ptr wave)) {
  const i32 form = get(m, wave, WaveRecord::Form{});
  const Address table = wave_table(m, form, kValueJumps, kValueBlocks);
  if (table == 0) bad_form(m, self, form);
  const WaveParameters w = resolve(m, wave);
  const float x = to_f32((double(m.f32(kShaderTime)) * w.frequency + w.phase) * double(kCyclesToIndex(m)));
  return w.base + table_value(m, table, x) * w.amplitude;
}

GUEST_CDECL(0x493280, render_deform_wave_normals, void, (Ptr deform)) {
  const Ptr wave = deform + DeformRecord::kWave;
  const WaveParameters p = resolve(m, wave);
  const float base = to_f32(p.base), amplitude = to_f32(p.amplitude), phase = to_f32(p.phase),
              frequency = to_f32(p.frequency);
  const i32 count = vertex_count(m);
  if (frequency == m.f32(kZeroF)) {
    const float s = to_f32(call(m, render_wave_value, wave));
    for (i32 i = 0; i < count; ++i) add_scaled_normal(m, u32(i), s, false, true, true);
    return;
  }
  const i32 form = get(m, wave, WaveRecord::Form{});
  const Address table = wave_table(m, form, kNormalsJumps, kNormalsBlocks);
  if (table == 0) bad_form(m, self, form);
  const double spread = get(m, deform, DeformRecord::Spread{});
  const double time = m.f32(kShaderTime);
  for (i32 i = 0; i < count; ++i) {
    const Ptr pv = position(u32(i));
    const double sum = (double(m.f32(pv)) + m.f32(pv + 4)) + m.f32(pv + 8);
    const float x = to_f32((double(frequency) * time + (double(phase) + spread * sum)) * double(kCyclesToIndex(m)));
    const double s = double(base) + table_value(m, table, x) * amplitude;
    add_scaled_normal(m, u32(i), s, true, true, false);
  }
}

GUEST_CDECL(0x4934c0, render_deform_noise_normals, void, (Ptr deform)) {
  const double amplitude = get(m, deform, DeformRecord::Amplitude{});
  const i32 count = vertex_count(m);
  for (i32 i = 0; i < count; ++i) {
    const Ptr p = position(u32(i)), n = normal(u32(i));
    const double scale = kNoiseScale(m);
    const double offsets[3] = {0.0, kNoiseOffsetY(m), kNoiseOffsetZ(m)};
    for (u32 k = 0; k < 3; ++k) {
      const float t = to_f32(double(get(m, deform, DeformRecord::Frequency{})) * m.f32(kShaderTime));
      const float x = k == 0 ? to_f32(scale * m.f32(p)) : to_f32(scale * m.f32(p) + offsets[k]);
      const double noise =
          call(m, render_noise_4d, x, to_f32(scale * m.f32(p + 4)), to_f32(scale * m.f32(p + 8)), t);
      m.set_f32(n + 4 * k, to_f32(double(m.f32(n + 4 * k)) + amplitude * noise));
    }
    call(m, vec3_normalize_fast, n);
  }
}

GUEST_CDECL(0x493820, render_apply_deforms, void, ()) {
  for (i32 d = 0;; ++d) {
    const Ptr shader = m.u32(kBatchShader);
    if (d >= m.i32(shader + 0xf0)) return;
    const Ptr deform = shader + 0xf4 + DeformRecord::size * u32(d);
    const i32 kind = get(m, deform, DeformRecord::Kind{});
    if (u32(kind - 1) >= 15) continue;
    const Address block = m.u32(kDeformJumps + 4 * m.u8(kDeformKindBytes + u32(kind - 1)));
    switch (block) {
      case kWaveNormalsBlock:
        call(m, render_deform_wave_normals, deform);
        break;
      case kNoiseNormalsBlock:
        call(m, render_deform_noise_normals, deform);
        break;
      case kRippleBlock: {
        const float now = to_f32(double(m.i32(kSceneIntTime)) * get(m, deform, DeformRecord::RippleSpeed{}) *
                                 kRippleTimeScale(m));
        const double width = get(m, deform, DeformRecord::RippleWidth{});
        const double height = get(m, deform, DeformRecord::RippleHeight{});
        for (i32 i = 0; i < vertex_count(m); ++i) {
          const double s = m.f32(texcoord(u32(i)));
          const double h = sine(m, u32(ftol(double(kRippleToIndex(m)) * (now + width * s)))) * height;
          add_scaled_normal(m, u32(i), h, false, false, false);
        }
        break;
      }
      case kShiftBlock: {
        const double w = call(m, render_wave_value, deform + DeformRecord::kWave);
        float offset[3];
        for (u32 k = 0; k < 3; ++k) offset[k] = to_f32(w * get(m, deform, DeformRecord::Vector{}, k));
        for (i32 i = 0; i < vertex_count(m); ++i)
          for (u32 k = 0; k < 3; ++k) {
            const Ptr at = position(u32(i)) + 4 * k;
            m.set_f32(at, to_f32(double(m.f32(at)) + offset[k]));
          }
        break;
      }
      case kFlattenBlock:
        call_address<Cdecl, void>(m, kFlattenToGround);
        break;
      case kCameraQuadsBlock:
        camera_facing_quads(m, self);
        break;
      case kAxialBlock:
        call(m, render_deform_axial_sprites);
        break;
      case kTextBlock:
        call(m, render_deform_text_stamp, Ptr(kDeformTexts + 32 * u32(kind - 8)));
        break;
      default:
        break;
    }
  }
}

GUEST_CDECL(0x493be0, render_vector_to_entity_space, void, (Ptr in, Ptr out)) {
  for (u32 k = 0; k < 3; ++k) {
    const Ptr row = kEntityAxis + 12 * k;
    const double x = m.f32(in), y = m.f32(in + 4), z = m.f32(in + 8);
    m.set_f32(out + 4 * k, to_f32((x * m.f32(row) + z * m.f32(row + 8)) + y * m.f32(row + 4)));
  }
}

GUEST_CDECL(0x493c50, render_deform_axial_sprites, void, ()) {
  check_quads(m, self, false);
  Vec3Buffer forward(m);
  if (m.u32(kBackEntity) == kWorldEntity) {
    forward.copy_from(kViewAxis);
  } else {
    for (u32 k = 0; k < 3; ++k) {
      const Ptr row = kEntityAxis + 12 * k;
      forward.set(k, double(m.f32(row)) * m.f32(kViewAxis) +
                         (double(m.f32(row + 4)) * m.f32(kViewAxis + 4) + double(m.f32(row + 8)) * m.f32(kViewAxis + 8)));
    }
  }
  const double half = m.f64(kHalfD);
  Vec3Buffer major(m), minor(m);
  for (i32 i = 0; i < vertex_count(m); i += 4) {
    const Ptr indexes = kBatchIndexes + 4 * u32(6 * (i / 4));
    float lengths[2] = {999999.0f, 999999.0f};
    i32 edges[2] = {0, 0};
    for (i32 e = 0; e < 6; ++e) {
      const Ptr pa = position(u32(i + m.i32(kEdgeTable + 8 * u32(e)))), pb = position(u32(i + m.i32(kEdgeTable + 8 * u32(e) + 4)));
      double l = 0;
      for (u32 k = 0; k < 3; ++k) {
        const double dk = to_f32(double(m.f32(pa + 4 * k)) - m.f32(pb + 4 * k));
        l += dk * dk;
      }
      if (less_ordered(l, lengths[0])) {
        lengths[1] = lengths[0];
        edges[1] = edges[0];
        lengths[0] = to_f32(l);
        edges[0] = e;
      } else if (less_ordered(l, lengths[1])) {
        lengths[1] = to_f32(l);
        edges[1] = e;
      }
    }
    i32 a[2], b[2];
    float mid[2][3];
    for (int j = 0; j < 2; ++j) {
      a[j] = m.i32(kEdgeTable + 8 * u32(edges[j]));
      b[j] = m.i32(kEdgeTable + 8 * u32(edges[j]) + 4);
      for (u32 k = 0; k < 3; ++k)
        mid[j][k] = to_f32((double(m.f32(position(u32(i + b[j])) + 4 * k)) + m.f32(position(u32(i + a[j])) + 4 * k)) * half);
    }
    for (u32 k = 0; k < 3; ++k) major.set(k, double(mid[1][k]) - mid[0][k]);
    call(m, vec3_cross, major.at(), forward.at(), minor.at());
    call(m, vec3_normalize, minor.at());
    for (int j = 0; j < 2; ++j) {
      const double length = std::sqrt(double(lengths[j])) * half;
      bool found = false;
      for (u32 k = 0; k < 5 && !found; ++k)
        found = m.i32(indexes + 4 * k) == i + a[j] && m.i32(indexes + 4 * k + 4) == i + b[j];
      const double sign = found ? -1.0 : 1.0;
      for (u32 k = 0; k < 3; ++k) {
        m.set_f32(position(u32(i + a[j])) + 4 * k, to_f32(mid[j][k] + sign * (minor[k] * length)));
        m.set_f32(position(u32(i + b[j])) + 4 * k, to_f32(mid[j][k] - sign * (minor[k] * length)));
      }
    }
  }
}

GUEST_CDECL(0x4935f0, render_deform_text_stamp, void, (Ptr text)) {
  Vec3Buffer width(m), down(m), origin(m), height(m), colour(m);
  down.set(0, 0.0);
  down.set(1, 0.0);
  down.set(2, -1.0);
  call(m, vec3_cross, normal(0), down.at(), width.at());
  float sums[3] = {m.f32(kZeroF), m.f32(kZeroF), m.f32(kZeroF)};
  float bottom = 999999.0f, top = kStampTop(m);
  for (u32 v = 0; v < 4; ++v) {
    const Ptr p = position(v);
    for (u32 k = 0; k < 3; ++k) sums[k] = to_f32(double(sums[k]) + m.f32(p + 4 * k));
    const float z = m.f32(p + 8);
    if (less_ordered(z, bottom)) bottom = z;
    if (less_ordered(top, z)) top = z;
  }
  const double quarter = m.f64(kQuarterD), half = m.f64(kHalfD);
  const double origin_z = sums[2] * quarter;
  origin.set(0, sums[0] * quarter);
  origin.set(1, sums[1] * quarter);
  height.set(0, 0.0);
  height.set(1, 0.0);
  height.set(2, (double(top) - bottom) * half);
  const double widen = ((double(top) - bottom) * half) * kStampWidth(m);
  for (u32 k = 0; k < 3; ++k) width.set(k, width[k] * widen);
  u32 length = 0;
  while (m.u8(text + length) != 0) ++length;
  const double steps = double(i32(length) - 1);
  origin.set(0, origin[0] + width[0] * steps);
  origin.set(1, origin[1] + width[1] * steps);
  origin.set(2, width[2] * steps + origin_z);
  m.set_i32(kBatchIndexCount, 0);
  m.set_i32(kBatchVertexCount, 0);
  m.set_u32(colour.at(), 0xffffffffu);
  for (u32 c = 0; c < length; ++c) {
    const u8 ch = m.u8(text + c);
    if (ch != 32) {
      const float t1 = to_f32(double(ch >> 4) * kGlyphStep(m)), s1 = to_f32(double(ch & 15) * kGlyphStep(m));
      const double size = kGlyphSize(m);
      call_address<Cdecl, void>(m, kAddQuadTextured, origin.at(), width.at(), height.at(), colour.at(), s1, t1,
                                to_f32(s1 + size), to_f32(t1 + size));
    }
    for (u32 k = 0; k < 3; ++k) origin.set(k, origin[k] - (width[k] + width[k]));
  }
}

}  // namespace engine
