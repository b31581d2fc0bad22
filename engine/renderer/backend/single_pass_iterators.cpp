// The two single-pass stage iterators: one texture lit per vertex, and a
// base texture times a lightmap on the second unit. Both take the texture
// coordinates straight from the batch's vertex records.
#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;
using namespace renderer::backend;

namespace {

template <class... Args>
void run(Machine& m, Address caller, Address target, const Args&... args) {
  routines::call_routine<u32>(m, caller, target, args...);
}

void log_shader(Machine& m, Address caller, Address format, Ptr shader) {
  if (cvar_int(m, cvar::kGlLog) == 0) return;
  const Ptr line = routines::call_routine<u32>(m, caller, routines::kStringFormatRotating, format, shader + shader::kName);
  run(m, caller, routine::kGlLogComment, line);
}

Ptr first_stage(const Machine& m) { return m.u32(m.u32(batch::kStages)); }

}  // namespace

GUEST_CDECL(0x47dd10, render_stage_iterator_vertex_lit, void, ()) {
  const Ptr shader = m.u32(batch::kShader);
  const Ptr p = first_stage(m);
  const Address lighting = m.u32(kColourCallback);
  run(m, self, lighting != 0 ? lighting : routine::kLightVertexColours, batch::kStageColours);
  log_shader(m, self, kVertexLitShaderText, shader);
  run(m, self, routine::kCull, m.u32(shader + shader::kCullMode));

  call_gl(m, self, gl_call::glEnableClientState, gl::kColorArray);
  call_gl(m, self, gl_call::glEnableClientState, gl::kTexCoordArray);
  call_gl(m, self, gl_call::glColorPointer, 4, gl::kUnsignedByte, 0, batch::kStageColours);
  call_gl(m, self, gl_call::glTexCoordPointer, 2, gl::kFloat, 16, batch::kTexcoords);
  call_gl(m, self, gl_call::glVertexPointer, 3, gl::kFloat, 16, batch::kPositions);
  lock_arrays(m, self);

  bind_bundle_frame(m, self, p + stage::kBundle0);
  run(m, self, routine::kApplyStateBits, m.u32(p + stage::kStateBits));
  draw_indexes(m, self, m.i32(batch::kIndexCount), batch::kIndexes);
  finish_lights_and_unlock(m, self);
}

GUEST_CDECL(0x47df20, render_stage_iterator_lightmapped, void, ()) {
  const Ptr shader = m.u32(batch::kShader);
  const Ptr p = first_stage(m);
  log_shader(m, self, kLightmappedShaderText, shader);
  run(m, self, routine::kCull, m.u32(shader + shader::kCullMode));
  run(m, self, routine::kApplyStateBits, 0x100u);

  call_gl(m, self, gl_call::glVertexPointer, 3, gl::kFloat, 16, batch::kPositions);
  call_gl(m, self, gl_call::glEnableClientState, gl::kColorArray);
  call_gl(m, self, gl_call::glColorPointer, 4, gl::kUnsignedByte, 0, batch::kWhiteColours);

  run(m, self, routine::kTextureUnit, 0);
  call_gl(m, self, gl_call::glEnableClientState, gl::kTexCoordArray);
  bind_bundle_frame(m, self, p + stage::kBundle0);
  call_gl(m, self, gl_call::glTexCoordPointer, 2, gl::kFloat, 16, batch::kTexcoords);

  run(m, self, routine::kTextureUnit, 1);
  call_gl(m, self, gl_call::glEnable, gl::kTexture2d);
  run(m, self, routine::kTexEnv, cvar_int(m, cvar::kLightmapMode) != 0 ? gl::kReplace : gl::kModulate);
  bind_bundle_frame(m, self, p + stage::kBundle1);
  call_gl(m, self, gl_call::glEnableClientState, gl::kTexCoordArray);
  call_gl(m, self, gl_call::glTexCoordPointer, 2, gl::kFloat, 16, batch::kLightmapTexcoords);

  lock_arrays(m, self);
  draw_indexes(m, self, m.i32(batch::kIndexCount), batch::kIndexes);

  call_gl(m, self, gl_call::glDisable, gl::kTexture2d);
  call_gl(m, self, gl_call::glDisableClientState, gl::kTexCoordArray);
  run(m, self, routine::kTextureUnit, 0);
  finish_lights_and_unlock(m, self);
}

}  // namespace engine
