// The colours of a stage's vertexes: the colour generator, the alpha
// generator and the fog adjustment, each chosen through the engine image's
// jump tables.
#include <cstring>

#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/renderer_services.h"
#include "engine/utilities/math.h"
#include "sys/fatal.h"

namespace engine {

using namespace renderer;
using namespace renderer::backend;

namespace {

constexpr Address kColours = batch::kStageColours;
constexpr u32 kFogRecordSize = 92;
constexpr u32 kWorldFogs = 0xb8;
constexpr u32 kFogColour = 0x1c;

template <class... Args>
void run(Machine& m, Address caller, Address target, const Args&... args) {
  routines::call_routine<u32>(m, caller, target, args...);
}

u32 vertex_count(const Machine& m) {
  const i32 n = m.i32(batch::kVertexCount);
  return n > 0 ? u32(n) : 0;
}

void fill_words(Machine& m, u32 word) {
  const u32 n = vertex_count(m);
  for (u32 i = 0; i < n; ++i) m.set_u32(kColours + 4 * i, word);
}

void fill_alpha(Machine& m, u8 alpha) {
  const u32 n = vertex_count(m);
  for (u32 i = 0; i < n; ++i) m.set_u8(kColours + 4 * i + 3, alpha);
}

bool identity_light_is_one(const Machine& m) { return double(m.f32(kIdentityLight)) == double(m.f32(kOneF)); }

[[noreturn]] void unknown_block(const char* table) {
  sys::fatal_error(std::string("The engine's ") + table + " jump table names a block this routine does not have.");
}

void vertex_colours(Machine& m, Address caller) {
  if (m.u32(batch::kHasVertexColours) == 0) {
    renderer_print(m, caller, 3, kNoVertexColoursText, m.u32(batch::kShader) + shader::kName);
    return;
  }
  const u32 n = vertex_count(m);
  if (identity_light_is_one(m)) {
    std::memmove(m.ptr(kColours), m.ptr(batch::kVertexColours), 4 * n);
    return;
  }
  const double factor = m.f32(kIdentityLight);
  for (u32 i = 0; i < n; ++i)
    for (u32 c = 0; c < 3; ++c)
      m.set_u8(kColours + 4 * i + c, u8(ftol(factor * m.u8(batch::kVertexColours + 4 * i + c))));
}

void inverse_vertex_colours(Machine& m) {
  const u32 n = vertex_count(m);
  const bool one = identity_light_is_one(m);
  const double factor = m.f32(kIdentityLight);
  for (u32 i = 0; i < n; ++i)
    for (u32 c = 0; c < 3; ++c) {
      const u32 inverse = 255u - m.u8(batch::kVertexColours + 4 * i + c);
      m.set_u8(kColours + 4 * i + c, one ? u8(inverse) : u8(ftol(factor * inverse)));
    }
}

void colour_step(Machine& m, Address caller, Ptr p, i32 code) {
  if (u32(code - 1) >= 16) return;
  switch (m.u32(kColourGenTable + 4 * u32(code - 1))) {
    case 0x47d422:
      return fill_words(m, 0xffffffffu);
    case 0x47d437:
      return fill_words(m, 0x01010101u * u8(m.u32(kIdentityLightByte)));
    case 0x47d45a:
      if (m.u32(kColourCallback) != 0) run(m, caller, m.u32(kColourCallback), kColours);
      return;
    case 0x47d476:
      return vertex_colours(m, caller);
    case 0x47d543:
      return inverse_vertex_colours(m);
    case 0x47d63a:
      return run(m, caller, routine::kColourFromFog, kColours);
    case 0x47d64c: {
      const Ptr fogs = m.u32(m.u32(kCurrentWorld) + kWorldFogs);
      return fill_words(m, m.u32(fogs + kFogRecordSize * m.u32(batch::kFogNumber) + kFogColour));
    }
    case 0x47d692:
      return run(m, caller, routine::kColourWave, p + stage::kColourWave, kColours, 0u);
    case 0x47d6aa:
      return run(m, caller, routine::kColourWave, p + stage::kColourWave, kColours, p + stage::kConstantColour);
    case 0x47d6c7:
      return run(m, caller, routine::kColourFromEntity, kColours);
    case 0x47d6d6:
      return run(m, caller, routine::kColourOneMinusEntity, kColours);
    case 0x47d6e5:
      return run(m, caller, routine::kColourConstant, kColours, p + stage::kConstantColour);
    case 0x47d6ee:
      return run(m, caller, routine::kColourConstant, kColours, k2dColour);
    default:
      unknown_block("colour generator");
  }
}

void distance_alpha(Machine& m, Address caller) {
  const double range = m.f32(m.u32(batch::kShader) + shader::kDistanceRange);
  const double zero = m.f32(kZeroF), one = m.f32(kOneF), scale = m.f32(kByteScaleF);
  const u32 n = vertex_count(m);
  StackBuffer delta(m, 12);
  for (u32 i = 0; i < n; ++i) {
    for (u32 a = 0; a < 3; ++a)
      m.set_f32(delta + 4 * a, to_f32(double(m.f32(batch::kPositions + 16 * i + 4 * a)) - m.f32(kBackEndView + 4 * a)));
    const double d = routines::call_direct(m, caller, vec3_length, Ptr(delta)) / range;
    u8 alpha;
    if (less_ordered(d, zero))
      alpha = 0;
    else if (greater_ordered(d, one))
      alpha = 255;
    else
      alpha = u8(ftol(d * scale));
    m.set_u8(kColours + 4 * i + 3, alpha);
  }
}

void alpha_step(Machine& m, Address caller, Ptr p, i32 code, i32 colour_code) {
  if (u32(code) >= 21) return;
  const double fade = m.f32(kSceneFade);
  switch (m.u32(kAlphaGenTable + 4 * u32(code))) {
    case 0x47d716:
      if (colour_code == 1 || colour_code == 10 || (colour_code == 6 && identity_light_is_one(m))) return;
      return fill_alpha(m, 255);
    case 0x47d779:
      return run(m, caller, routine::kAlphaWave, p + stage::kAlphaWave, kColours);
    case 0x47d78f:
      return run(m, caller, routine::kAlphaFromLightVector, kColours, m.f32(p + stage::kAlphaParam1),
                 p + stage::kAlphaVector);
    case 0x47d7af:
      return run(m, caller, routine::kAlphaFromEntity, kColours);
    case 0x47d7c1:
      return run(m, caller, routine::kAlphaOneMinusEntity, kColours);
    case 0x47d7d3: {
      const u32 n = vertex_count(m);
      for (u32 i = 0; i < n; ++i) m.set_u8(kColours + 4 * i + 3, m.u8(batch::kVertexColours + 4 * i + 3));
      return;
    }
    case 0x47d802:
      return run(m, caller, routine::kAlphaConstant, kColours, u32(m.u8(p + stage::kConstantColour + 3)));
    case 0x47d80d:
      return run(m, caller, routine::kAlphaConstant, kColours, u32(m.u8(k2dColour + 3)));
    case 0x47d819:
      return run(m, caller, routine::kAlphaViewDot, kColours, m.f32(p + stage::kAlphaParam0),
                 m.f32(p + stage::kAlphaParam1));
    case 0x47d839:
      return run(m, caller, routine::kAlphaViewDotInverse, kColours, m.f32(p + stage::kAlphaParam0),
                 m.f32(p + stage::kAlphaParam1));
    case 0x47d859:
      return distance_alpha(m, caller);
    case 0x47d902:
      return run(m, caller, routine::kAlphaConstant, kColours, ftol(fade * m.f32(kByteScaleF)));
    case 0x47d90a:
      return run(m, caller, routine::kAlphaConstant, kColours,
                 ftol((double(m.f32(kOneF)) - fade) * m.f32(kByteScaleF)));
    default:
      unknown_block("alpha generator");
  }
}

}  // namespace

GUEST_CDECL(0x47d400, render_compute_stage_colours, void, (Ptr p)) {
  const i32 colour_code = m.i32(p + stage::kColourGen);
  colour_step(m, self, p, colour_code);
  alpha_step(m, self, p, m.i32(p + stage::kAlphaGen), colour_code);

  const i32 mode = m.i32(p + stage::kFogMode);
  if (mode == 0) return;
  const bool factors = m.u32(p + stage::kFogSource) != 0;
  switch (mode) {
    case 1:
      return run(m, self, factors ? routine::kFogRgbByFactor : routine::kFogRgbByCoords, kColours);
    case 2:
      return run(m, self, factors ? routine::kFogRgbaByFactor : routine::kFogRgbaByCoords, kColours);
    case 3:
      return run(m, self, factors ? routine::kFogAlphaByFactor : routine::kFogAlphaByCoords, kColours);
    default:
      renderer_error(m, self, kErrorDrop, kBadFogModeText, mode);
  }
}

}  // namespace engine
