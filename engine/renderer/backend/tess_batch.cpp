// The tessellation batch: opening it for a shader and fog number (which
// fixes the stage set and the iterator) and flushing it (limit checks,
// counters, the iterator, the debug overlays).
#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;
using namespace renderer::backend;

namespace {

constexpr i32 kViewFog = 9999;

void routine_call(Machine& m, Address caller, Address target) { routines::call_routine<u32>(m, caller, target); }

// The model axes through the origin, each from -K to +K.
void draw_axes(Machine& m, Address caller) {
  const float k = m.f32(kAxisLength);
  call_gl(m, caller, gl_call::glBegin, gl::kLines);
  const struct {
    float r, g, b;
    u32 axis;
  } lines[] = {{1, 0, 0, 2}, {0, 1, 0, 1}, {0, 0, 1, 0}};
  StackBuffer ends(m, 24);
  for (const auto& line : lines) {
    for (u32 i = 0; i < 6; ++i) m.set_f32(ends + 4 * i, 0.0f);
    m.set_f32(ends + 4 * line.axis, -k);
    m.set_f32(ends + 12 + 4 * line.axis, k);
    call_gl(m, caller, gl_call::glColor4f, line.r, line.g, line.b, 1.0f);
    call_gl(m, caller, gl_call::glVertex3fv, Ptr(ends));
    call_gl(m, caller, gl_call::glVertex3fv, Ptr(ends) + 12);
  }
  call_gl(m, caller, gl_call::glEnd);
}

void draw_overlays(Machine& m, Address caller) {
  if ((m.u8(kSceneOverlayFlags) & 1) != 0 || m.i32(kBackend2dMode) != 0) return;
  const i32 level = cvar_int(m, cvar::kShowTriangles);
  if (level != 0) {
    routines::call_routine<u32>(m, caller, routine::kBindTexture, m.u32(images::kWhiteImage));
    call_gl(m, caller, gl_call::glColor3f, 1.0f, 1.0f, 1.0f);
    if (level == 1) {
      routines::call_routine<u32>(m, caller, routine::kApplyStateBits, 0x200u);
    } else {
      routines::call_routine<u32>(m, caller, routine::kApplyStateBits, 0x300u);
      call_gl(m, caller, gl_call::glDepthRange, 0.0, 0.0);
    }
    if (level < 3) {
      call_gl(m, caller, gl_call::glDisableClientState, gl::kColorArray);
      call_gl(m, caller, gl_call::glDisableClientState, gl::kTexCoordArray);
      call_gl(m, caller, gl_call::glVertexPointer, 3, gl::kFloat, 16, batch::kPositions);
      lock_arrays(m, caller);
      draw_indexes(m, caller, m.i32(batch::kIndexCount), batch::kIndexes);
      if (m.u32(kGlUnlockArrays) != 0) {
        call_gl(m, caller, kGlUnlockArrays);
        routines::call_routine<u32>(m, caller, routine::kGlLogComment, kUnlockedText);
      }
      // A negative level would otherwise leave every later surface drawn at depth 0.
      if (level < 0) call_gl(m, caller, gl_call::glDepthRange, 0.0, 1.0);
    }
    if (level >= 2) {
      routines::call_routine<u32>(m, caller, routine::kApplyStateBits, 0x300u);
      call_gl(m, caller, gl_call::glDepthRange, 0.0, 0.0);
      call_gl(m, caller, gl_call::glDisable, gl::kTexture2d);
      draw_axes(m, caller);
      call_gl(m, caller, gl_call::glEnable, gl::kTexture2d);
      call_gl(m, caller, gl_call::glDepthRange, 0.0, 1.0);
    }
  }
  const i32 normals = cvar_int(m, cvar::kShowNormals);
  if (normals != 0)
    routines::call_routine<u32>(m, caller, routine::kDrawBatchNormals, batch::kBase, normals > 1 ? 1 : 0);
}

}  // namespace

GUEST_CDECL(0x47c510, render_batch_start, void, (Ptr shader, i32 fog)) {
  m.set_i32(batch::kIndexCount, 0);
  m.set_i32(batch::kVertexCount, 0);
  m.set_u32(batch::kShader, shader);
  m.set_u32(batch::kLightBits, 0);
  const bool vertex_colours = cvar_int(m, cvar::kVertexLight) != 0 || m.i32(kHardwareType) == 4;
  m.set_i32(batch::kHasVertexColours, vertex_colours ? 1 : 0);

  const bool sky = m.u32(shader + shader::kSky) != 0;
  if (m.u32(kViewFogSwitch) != 0 && m.u32(batch::kInScreenEffect) == 0 && (!sky || m.u32(kViewSkyFogSwitch) != 0) &&
      m.u32(kBackend2dMode) == 0)
    fog = kViewFog;
  m.set_i32(batch::kFogNumber, fog);

  auto choose = [&](u32 count, u32 list, Address iterator) {
    m.set_u32(batch::kStages, shader + list);
    m.set_u32(batch::kPassCount, m.u32(shader + count));
    m.set_u32(batch::kStageIterator, iterator);
  };
  if (fog == 0) return choose(shader::kStageCount, shader::kStageList, m.u32(shader + shader::kStageIterator));
  if (fog == kViewFog && m.u32(shader + shader::kAllowsFlagged) != 0 && cvar_int(m, cvar::kFlaggedIterator) != 0)
    return choose(shader::kStageCount, shader::kStageList, routine::kIteratorFlagged);
  const Address iterator = sky ? m.u32(shader + shader::kStageIterator) : render_stage_iterator_generic().address;
  if (fog == kViewFog) return choose(shader::kViewFogStageCount, shader::kViewFogStageList, iterator);
  choose(shader::kFogStageCount, shader::kFogStageList, iterator);
}

GUEST_CDECL(0x47e210, render_batch_flush, void, ()) {
  const i32 indexes = m.i32(batch::kIndexCount);
  if (indexes == 0) return;
  if (m.u32(batch::kIndexSentinel) != 0) renderer_error(m, self, kErrorDrop, kIndexOverflowText);
  if (!(double(m.f32(batch::kVertexSentinel)) == double(m.f32(kZeroF))))
    renderer_error(m, self, kErrorDrop, kVertexOverflowText);

  const Ptr shader = m.u32(batch::kShader);
  if (shader == m.u32(kShadowShader)) return routine_call(m, self, routine::kShadowBatchEnd);
  const i32 sort_limit = cvar_int(m, cvar::kDebugSort);
  if (sort_limit != 0 && greater_ordered(m.f32(shader + shader::kSort), double(float(sort_limit)))) return;

  m.set_u32(kCountBatches, m.u32(kCountBatches) + 1);
  m.set_u32(kCountVertexes, m.u32(kCountVertexes) + m.u32(batch::kVertexCount));
  m.set_u32(kCountIndexes, m.u32(kCountIndexes) + u32(indexes));
  m.set_u32(kCountIndexPasses, m.u32(kCountIndexPasses) + u32(indexes) * m.u32(batch::kPassCount));

  routine_call(m, self, m.u32(batch::kStageIterator));
  draw_overlays(m, self);

  m.set_i32(batch::kIndexCount, 0);
  routines::call_routine<u32>(m, self, routine::kGlLogComment, kFlushedText);
}

}  // namespace engine
