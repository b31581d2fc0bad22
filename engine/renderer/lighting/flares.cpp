// Flares: a pool of 128 records in an active and a free list; each view
// tests the active ones against the depth buffer, fades them in or out and
// draws the lit ones as window-space quads.
#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/lighting/lighting.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;
using namespace renderer::lighting;
namespace batch = renderer::backend::batch;

namespace {

constexpr Address kPool = 0xc9f4c0;
constexpr u32 kPoolSize = 128, kRecordSize = 60;
constexpr Address kActiveList = 0xc9f4a0;
constexpr Address kFreeList = 0xc9f4a4;
constexpr Address kTestCount = 0xcdb2a8;
constexpr Address kDrawCount = 0xcdb2ac;

constexpr Address kDepthTolerance = 0x4d5ff0;
constexpr Address kSizeFactor = 0x4d5ff8;  // double
constexpr Address kDistanceTerm = kFacingEpsilon;  // one float of the image serves both

namespace flare {
constexpr u32 kNext = 0x00, kFrame = 0x04, kPortal = 0x08, kScene = 0x0c, kFog = 0x14, kFadeStart = 0x18;
constexpr u32 kVisible = 0x1c, kIntensity = 0x20, kX = 0x24, kY = 0x28, kEyeZ = 0x2c, kColour = 0x30;
}  // namespace flare

constexpr u32 kGlDepthComponent = 0x1902, kGlFloat = 0x1406, kGlClipPlane0 = 0x3000;
constexpr u32 kGlProjection = 0x1701, kGlModelView = 0x1700;

bool of_this_view(const Machine& m, Ptr f) {
  return m.i32(f + flare::kScene) == m.i32(kBackendSceneNumber) &&
         m.i32(f + flare::kPortal) == m.i32(backend::kBackEndViewPortal);
}

void retire(Machine& m, Ptr link, Ptr f) {
  m.set_u32(link, m.u32(f + flare::kNext));
  m.set_u32(f + flare::kNext, m.u32(kFreeList));
  m.set_u32(kFreeList, f);
}

}  // namespace

GUEST_CDECL(0x48bfe0, render_reset_flares, void, ()) {
  for (u32 i = 0; i < kPoolSize * kRecordSize / 4; ++i) m.set_u32(kPool + 4 * i, 0);
  m.set_u32(kActiveList, 0);
  for (u32 i = 1; i < kPoolSize; ++i) m.set_u32(kPool + kRecordSize * i, kPool + kRecordSize * (i - 1));
  m.set_u32(kFreeList, kPool + kRecordSize * (kPoolSize - 1));
}

GUEST_CDECL(0x48c4a0, render_draw_flares, void, ()) {
  if (cvar_int(m, cvar::kFlares) == 0) return;
  const double zero = m.f32(kZeroF);
  bool any = false;
  Ptr link = kActiveList;
  while (const Ptr f = m.u32(link)) {
    if (m.i32(f + flare::kFrame) < m.i32(kBackendFrameCount) - 1) {
      retire(m, link, f);
      continue;
    }
    m.set_f32(f + flare::kIntensity, 0.0f);
    if (of_this_view(m, f)) {
      call(m, render_flare_test_visibility, f);
      if (double(m.f32(f + flare::kIntensity)) == zero) {
        retire(m, link, f);
        continue;
      }
      any = true;
    }
    link = f + flare::kNext;
  }
  if (!any) return;

  if (m.u32(backend::kBackEndViewPortal) != 0) call_gl(m, self, gl_call::glDisable, kGlClipPlane0);
  call_gl(m, self, gl_call::glPushMatrix);
  call_gl(m, self, gl_call::glLoadIdentity);
  call_gl(m, self, gl_call::glMatrixMode, kGlProjection);
  call_gl(m, self, gl_call::glPushMatrix);
  call_gl(m, self, gl_call::glLoadIdentity);
  const double x = m.i32(kBackendViewport), y = m.i32(kBackendViewport + 4);
  const double width = m.i32(kBackendViewport + 8), height = m.i32(kBackendViewport + 12);
  call_gl(m, self, gl_call::glOrtho, x, x + width, y, y + height, -99999.0, 99999.0);
  for (Ptr f = m.u32(kActiveList); f != 0; f = m.u32(f + flare::kNext))
    if (of_this_view(m, f) && double(m.f32(f + flare::kIntensity)) != zero) call(m, render_flare_draw, f);
  call_gl(m, self, gl_call::glPopMatrix);
  call_gl(m, self, gl_call::glMatrixMode, kGlModelView);
  call_gl(m, self, gl_call::glPopMatrix);
}

GUEST_CDECL(0x48c020, render_flare_test_visibility, void, (Ptr f)) {
  m.set_u32(kTestCount, m.u32(kTestCount) + 1);
  m.set_u32(backend::kFinishDone, 0);
  StackBuffer depth(m, 4);
  m.set_f32(depth, 0.0f);
  call_gl(m, self, gl_call::glReadPixels, m.i32(f + flare::kX), m.i32(f + flare::kY), 1, 1, kGlDepthComponent, kGlFloat,
          Ptr(depth));
  const double unit = m.f32(kOneF);
  const double t = 2.0 * m.f32(depth) - unit;
  const double p10 = m.f32(kBackendProjection + 40), p11 = m.f32(kBackendProjection + 44);
  const double p14 = m.f32(kBackendProjection + 56);
  const double surface = -p14 / (t * p11 - p10);
  const bool visible = less_ordered(-double(m.f32(f + flare::kEyeZ)) - surface, m.f32(kDepthTolerance));

  const i32 now = m.i32(kBackendTimeMs);
  if (visible != (m.i32(f + flare::kVisible) != 0)) {
    m.set_i32(f + flare::kVisible, visible ? 1 : 0);
    m.set_i32(f + flare::kFadeStart, now - 1);
  }
  const double progress = double(now - m.i32(f + flare::kFadeStart)) * m.f32(kMsToSecondsF) *
                          cvar_float(m, cvar::kFlareFade);
  const double v = visible ? progress : m.f64(kUnitDouble) - progress;
  float intensity = to_f32(v);
  if (less_ordered(v, m.f32(kZeroF)))
    intensity = 0.0f;
  else if (greater_ordered(v, unit))
    intensity = 1.0f;
  m.set_f32(f + flare::kIntensity, intensity);
}

GUEST_CDECL(0x48c140, render_flare_draw, void, (Ptr f)) {
  m.set_u32(kDrawCount, m.u32(kDrawCount) + 1);
  const double c = double(m.f32(kLightScale)) * m.f32(f + flare::kIntensity);
  const double top = m.f32(kChannelMax);
  u8 colour[4];
  for (u32 i = 0; i < 3; ++i) colour[i] = u8(ftol(double(m.f32(f + flare::kColour + 4 * i)) * c * top));
  colour[3] = 255;
  const double h = to_f32((double(cvar_float(m, cvar::kFlareSize)) * m.f64(kSizeFactor) -
                           double(m.f32(kDistanceTerm)) / m.f32(f + flare::kEyeZ)) *
                          m.i32(kBackendViewport + 8));
  routines::call_dispatched(m, self, render_batch_start, m.u32(kFlareShader), m.i32(f + flare::kFog));
  const double x = m.i32(f + flare::kX), y = m.i32(f + flare::kY);
  const struct {
    double x, y;
    float s, t;
  } corners[4] = {{x - h, y - h, 0, 0}, {x - h, y + h, 0, 1}, {x + h, y + h, 1, 1}, {x + h, y - h, 1, 0}};
  for (u32 i = 0; i < 4; ++i) {
    m.set_f32(batch::kPositions + 16 * i, to_f32(corners[i].x));
    m.set_f32(batch::kPositions + 16 * i + 4, to_f32(corners[i].y));
    m.set_f32(batch::kTexcoords + 16 * i, corners[i].s);
    m.set_f32(batch::kTexcoords + 16 * i + 4, corners[i].t);
    for (u32 k = 0; k < 4; ++k) m.set_u8(batch::kVertexColours + 4 * i + k, colour[k]);
  }
  const u32 indexes[6] = {0, 1, 2, 0, 2, 3};
  for (u32 i = 0; i < 6; ++i) m.set_u32(batch::kIndexes + 4 * i, indexes[i]);
  m.set_i32(batch::kVertexCount, 4);
  m.set_i32(batch::kIndexCount, 6);
  m.set_u32(batch::kHasVertexColours, 1);
  routines::call_dispatched(m, self, render_batch_flush);
}

}  // namespace engine
