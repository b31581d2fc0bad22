// Random numbers, byte clamps, colours and sound-state names. Floats are
// widened to double and rounded only where stored.
#include "engine/common/image_data.h"
#include "engine/utilities/numbers.h"

#include "engine/crt/crt.h"

namespace engine {

namespace {

const ImageF32 kRandomScale{0x4d5778};
const ImageF32 kColorScale{kByteScaleF};
const ImageF32 kZero{kZeroF};
const ImageF32 kOne{kOneF};

// Truncated toward zero, then only the low byte counts: no clamping.
u32 color_byte(const Machine& m, float channel) { return u32(ftol(channel * double(kColorScale(m)))) & 0xff; }

// The difference rounded to a float, or 0 when its sign bit is set.
float positive_part(double difference) {
  const float rounded = to_f32(difference);
  return (f32_bits(rounded) & 0x80000000u) ? 0.0f : rounded;
}

}  // namespace

GUEST_CDECL(0x43bb80, random_next, u32, (Ptr seed)) {
  const u32 next = m.u32(seed) * 69069u + 1u;
  m.set_u32(seed, next);
  return next;
}

GUEST_CDECL(0x43bba0, random_fraction, double, (Ptr seed)) {
  const u32 next = call(m, random_next, seed);
  return double(next & 0xffffu) * kRandomScale(m);
}

GUEST_CDECL(0x43bbd0, clamp_signed_byte, u32, (i32 v)) {
  // Only al carries the result; the rest of eax keeps v's upper bytes.
  const i32 clamped = v < -128 ? -128 : v > 127 ? 127 : v;
  return (u32(v) & 0xffffff00u) | (u32(clamped) & 0xffu);
}

GUEST_CDECL(0x43bbf0, color_pack_rgb, u32, (float r, float g, float b)) {
  return color_byte(m, r) | color_byte(m, g) << 8 | color_byte(m, b) << 16;
}

GUEST_CDECL(0x43bc30, color_pack_rgba, u32, (float r, float g, float b, float a)) {
  return color_byte(m, r) | color_byte(m, g) << 8 | color_byte(m, b) << 16 | color_byte(m, a) << 24;
}

GUEST_CDECL(0x43bc90, color_normalize, double, (Ptr in, Ptr out)) {
  const float r = m.f32(in), g = m.f32(in + 4), b = m.f32(in + 8);
  // The largest channel without branches on values, as max(a - b, 0) + b.
  const float t = positive_part(double(r) - g);
  const float u = positive_part((double(t) + g) - b);
  const double largest = double(u) + b;
  if (equal_or_unordered(largest, kZero(m))) {
    for (u32 i = 0; i < 3; ++i) m.set_u32(out + 4 * i, 0);
  } else {
    const double k = kOne(m) / largest;
    m.set_f32(out, to_f32(r * k));
    m.set_f32(out + 4, to_f32(g * k));
    m.set_f32(out + 8, to_f32(b * k));
  }
  return largest;
}

GUEST_CDECL(0x43d110, audio_state_find, i32, (Ptr name)) {
  if (name == 0) return -1;
  for (u32 i = 0; i < kAudioStateCount; ++i)
    if (call(m, crt_stricmp, name, kAudioStateNames + kAudioStateStride * i) == 0) return i32(i);
  return -1;
}

}  // namespace engine
