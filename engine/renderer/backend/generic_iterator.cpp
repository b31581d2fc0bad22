// The generic stage iterator: every stage of the batch's shader in its own
// pass, on one texture unit or two, then the dynamic lights; and the choice
// of an animated bundle's frame.
#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;
using namespace renderer::backend;

namespace {

constexpr i32 kViewFog = 9999;
constexpr u32 kVertexAlphaBlend = 0x4000;
constexpr u32 k2dStateBit = 0x400;
constexpr i32 kFadeInAlpha = 19, kFadeOutAlpha = 20;

template <class... Args>
void run(Machine& m, Address caller, Address target, const Args&... args) {
  routines::call_routine<u32>(m, caller, target, args...);
}

void tex_env(Machine& m, Address caller, u32 name, u32 value) {
  call_gl(m, caller, gl_call::glTexEnvf, gl::kTextureEnv, name, float(value));
}

void report_bad_multitexture(Machine& m, Address caller, Ptr shader) {
  renderer_print(m, caller, 3, kBadMultitextureText, shader + shader::kName);
}

// Unit 0's combiner for the blend of two textures by the vertex alpha.
void unit0_combine(Machine& m, Address caller, Ptr shader, u32 mode) {
  m.set_u32(kBlendModeWord, kVertexAlphaBlend);
  m.set_u32(kBlendCombineWord, mode);
  if (mode == 1) {
    const u32 pairs[][2] = {{gl::kCombineRgb, gl::kModulate},  {gl::kSource0Rgb, gl::kTexture0},
                            {gl::kOperand0Rgb, gl::kSrcColor}, {gl::kSource1Rgb, gl::kTexture1},
                            {gl::kOperand1Rgb, gl::kSrcColor}};
    for (const auto& [name, value] : pairs) tex_env(m, caller, name, value);
  } else if (mode == 2) {
    const u32 pairs[][2] = {{gl::kCombineRgb, gl::kAdd},           {gl::kSource0Rgb, gl::kTexture0},
                            {gl::kOperand0Rgb, gl::kSrcColor},     {gl::kSource1Rgb, gl::kZero},
                            {gl::kOperand1Rgb, gl::kOneMinusSrcColor}, {gl::kSource2Rgb, gl::kTexture1},
                            {gl::kOperand2Rgb, gl::kSrcColor},     {gl::kSource3RgbNv, gl::kZero},
                            {gl::kOperand3RgbNv, gl::kOneMinusSrcColor}};
    for (const auto& [name, value] : pairs) tex_env(m, caller, name, value);
  } else {
    report_bad_multitexture(m, caller, shader);
  }
}

void unit1_environment(Machine& m, Address caller, Ptr shader, Ptr p) {
  if ((m.u32(p + stage::kStateBits) & kVertexAlphaBlend) != 0) {
    m.set_u32(kBlendModeWord, kVertexAlphaBlend);
    run(m, caller, routine::kTexEnv, gl::kCombine);
    const u32 pairs[][2] = {{gl::kCombineRgb, gl::kInterpolate},  {gl::kSource0Rgb, gl::kPrimaryColor},
                            {gl::kOperand0Rgb, gl::kSrcColor},    {gl::kSource1Rgb, gl::kPrevious},
                            {gl::kOperand1Rgb, gl::kSrcColor},    {gl::kSource2Rgb, gl::kPrimaryColor},
                            {gl::kOperand2Rgb, gl::kSrcAlpha}};
    for (const auto& [name, value] : pairs) tex_env(m, caller, name, value);
    return;
  }
  if (cvar_int(m, cvar::kLightmapMode) != 0 && m.u32(p + stage::kBundle1Lightmap) != 0)
    return run(m, caller, routine::kTexEnv, gl::kReplace);
  switch (m.u32(p + stage::kMultitexture) & 3) {
    case 1:
      return run(m, caller, routine::kTexEnv, gl::kModulate);
    case 2:
      return run(m, caller, routine::kTexEnv, gl::kAdd);
    default:
      return report_bad_multitexture(m, caller, shader);
  }
}

void draw_two_textures(Machine& m, Address caller, Ptr shader, Ptr p) {
  const u32 bits = m.u32(p + stage::kStateBits);
  run(m, caller, routine::kApplyStateBits, bits);
  call_gl(m, caller, gl_call::glTexCoordPointer, 2, gl::kFloat, 0, batch::kStageTexcoords0);
  bind_bundle_frame(m, caller, p + stage::kBundle0);
  if ((bits & kVertexAlphaBlend) != 0) unit0_combine(m, caller, shader, m.u32(p + stage::kMultitexture) & 3);

  run(m, caller, routine::kTextureUnit, 1);
  call_gl(m, caller, gl_call::glEnable, gl::kTexture2d);
  call_gl(m, caller, gl_call::glEnableClientState, gl::kTexCoordArray);
  unit1_environment(m, caller, shader, p);
  call_gl(m, caller, gl_call::glTexCoordPointer, 2, gl::kFloat, 0, batch::kStageTexcoords1);
  bind_bundle_frame(m, caller, p + stage::kBundle1);
  draw_indexes(m, caller, m.i32(batch::kIndexCount), batch::kIndexes);

  call_gl(m, caller, gl_call::glDisable, gl::kTexture2d);
  call_gl(m, caller, gl_call::glDisableClientState, gl::kTexCoordArray);
  run(m, caller, routine::kTextureUnit, 0);
}

void draw_one_texture(Machine& m, Address caller, Ptr p, bool arrays_once) {
  if (!arrays_once) call_gl(m, caller, gl_call::glTexCoordPointer, 2, gl::kFloat, 0, batch::kStageTexcoords0);
  const bool vertex_light = cvar_int(m, cvar::kVertexLight) != 0 || m.i32(kHardwareType) == 4;
  if (m.u32(p + stage::kBundle0VertexLightmap) != 0 && vertex_light && cvar_int(m, cvar::kLightmapMode) != 0)
    run(m, caller, routine::kBindTexture, m.u32(images::kWhiteImage));
  else
    bind_bundle_frame(m, caller, p + stage::kBundle0);
  const u32 bits = m.u32(p + stage::kStateBits) | (m.u32(kBackend2dMode) != 0 ? k2dStateBit : 0);
  run(m, caller, routine::kApplyStateBits, bits);
  draw_indexes(m, caller, m.i32(batch::kIndexCount), batch::kIndexes);
}

bool skipped_by_fade(const Machine& m, Ptr p) {
  const double fade = m.f32(kSceneFade);
  switch (m.i32(p + stage::kAlphaGen)) {
    case kFadeInAlpha:
      return less_ordered(fade, m.f32(kFadeShowAbove));
    case kFadeOutAlpha:
      return greater_ordered(fade, m.f32(kFadeShowBelow));
    default:
      return false;
  }
}

}  // namespace

namespace renderer::backend {

void bind_bundle_frame(Machine& m, Address caller, Ptr u) {
  const i32 n = m.i32(u + bundle::kImageCount);
  if (n <= 1) return run(m, caller, routine::kBindTexture, m.u32(u));
  i32 k;
  if (m.u32(u + bundle::kEntityFrame) != 0) {
    k = i16(m.u16(m.u32(kBackendEntity) + 0x5a));
  } else {
    const double product = double(m.f32(u + bundle::kSpeed)) * double(m.f32(kShaderTime));
    const float scaled = to_f32(double(m.f32(kAnimationScale)) * product);
    k = routines::call_routine<i32>(m, caller, routine::kRoundToInt, scaled) >> 10;
    if (k < 0) k = 0;
  }
  if ((m.u8(u + bundle::kFlags) & 1) != 0) {
    if (k >= n) k = n - 1;
  } else {
    k %= n;
  }
  // A negative entity frame would pick a word before the image list.
  if (k < 0) k = 0;
  run(m, caller, routine::kBindTexture, m.u32(u + 4 * u32(k)));
}

void finish_lights_and_unlock(Machine& m, Address caller) {
  const Ptr shader = m.u32(batch::kShader);
  if (m.u32(batch::kLightBits) != 0 && m.u32(batch::kNoLights) == 0 &&
      less_equal_ordered(m.f32(shader + shader::kSort), m.f32(kLightSortLimit)))
    routines::call_direct(m, caller, render_project_dynamic_lights);
  if (m.u32(kGlUnlockArrays) != 0) {
    call_gl(m, caller, kGlUnlockArrays);
    run(m, caller, routine::kGlLogComment, kUnlockedText);
  }
}

}  // namespace renderer::backend

GUEST_CDECL(0x47cf40, render_bind_animated_image, void, (Ptr bundle)) { bind_bundle_frame(m, self, bundle); }

GUEST_CDECL(0x47c640, render_stage_iterator_generic, void, ()) {
  const Ptr shader = m.u32(batch::kShader);
  run(m, self, routine::kDeformGeometry);
  const i32 fog = m.i32(batch::kFogNumber);
  const u32 fog_bits = m.u8(shader + shader::kFogFactorBits);
  if (fog != 0 && ((fog == kViewFog && (fog_bits & 4) != 0) || (fog != kViewFog && (fog_bits & 2) != 0)))
    run(m, self, routine::kFogFactors);
  if (cvar_int(m, cvar::kGlLog) != 0) {
    const Ptr line = routines::call_routine<u32>(m, self, routines::kStringFormatRotating, kGenericShaderText,
                                                 shader + shader::kName);
    run(m, self, routine::kGlLogComment, line);
  }
  run(m, self, routine::kCull, m.u32(shader + shader::kCullMode));
  const bool offset = m.u32(shader + shader::kPolygonOffset) != 0;
  if (offset) {
    call_gl(m, self, gl_call::glEnable, gl::kPolygonOffsetFill);
    call_gl(m, self, gl_call::glPolygonOffset, cvar_float(m, cvar::kPolygonOffsetFactor),
            cvar_float(m, cvar::kPolygonOffsetUnits));
  }

  const Ptr stages = m.u32(batch::kStages);
  const Ptr first = m.u32(stages);
  const bool once = m.i32(batch::kPassCount) <= 1 && (first == 0 || m.u32(first + stage::kMultitexture) == 0);
  m.set_u32(kArraysSetOnce, once ? 1 : 0);
  if (once) {
    call_gl(m, self, gl_call::glEnableClientState, gl::kColorArray);
    call_gl(m, self, gl_call::glColorPointer, 4, gl::kUnsignedByte, 0, batch::kStageColours);
    call_gl(m, self, gl_call::glEnableClientState, gl::kTexCoordArray);
    call_gl(m, self, gl_call::glTexCoordPointer, 2, gl::kFloat, 0, batch::kStageTexcoords0);
  } else {
    call_gl(m, self, gl_call::glDisableClientState, gl::kColorArray);
    call_gl(m, self, gl_call::glDisableClientState, gl::kTexCoordArray);
  }
  call_gl(m, self, gl_call::glVertexPointer, 3, gl::kFloat, 16, batch::kPositions);
  lock_arrays(m, self);
  if (!once) {
    call_gl(m, self, gl_call::glEnableClientState, gl::kTexCoordArray);
    call_gl(m, self, gl_call::glEnableClientState, gl::kColorArray);
  }

  for (u32 i = 0; i < 8; ++i) {
    const Ptr p = m.u32(stages + 4 * i);
    if (p == 0) break;
    if (m.u32(p + stage::kDetail) != 0 && cvar_int(m, cvar::kDetail) == 0) continue;
    if (skipped_by_fade(m, p)) continue;
    call(m, render_compute_stage_colours, p);
    call(m, render_compute_stage_texcoords, p);
    if (!once) {
      call_gl(m, self, gl_call::glEnableClientState, gl::kColorArray);
      call_gl(m, self, gl_call::glColorPointer, 4, gl::kUnsignedByte, 0, batch::kStageColours);
    }
    if (m.u32(p + stage::kBundle1) != 0)
      draw_two_textures(m, self, shader, p);
    else
      draw_one_texture(m, self, p, once);
    if (cvar_int(m, cvar::kLightmapMode) != 0 &&
        (m.u32(p + stage::kBundle0Lightmap) != 0 || m.u32(p + stage::kBundle1Lightmap) != 0 ||
         m.u32(p + stage::kBundle0VertexLightmap) != 0))
      break;
  }

  finish_lights_and_unlock(m, self);
  if (offset) call_gl(m, self, gl_call::glDisable, gl::kPolygonOffsetFill);
}

}  // namespace engine
