// The batch's room check and the viewer-facing quad writer.
#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/surfaces/surfaces.h"

namespace engine {

using namespace renderer;
using namespace renderer::surfaces;
namespace batch = renderer::backend::batch;

namespace renderer::surfaces {

void ensure_room(Machine& m, Address caller, i32 n, i32 indexes, bool errors) {
  if (m.i32(batch::kVertexCount) + n < i32(batch::kMaxVertexes) &&
      m.i32(batch::kIndexCount) + indexes < i32(batch::kMaxIndexes))
    return;
  routines::call_dispatched(m, caller, render_batch_flush);
  if (errors) {
    if (n >= i32(batch::kMaxVertexes)) renderer_error(m, caller, 1, kVertexErrorText, n, i32(batch::kMaxVertexes));
    if (indexes >= i32(batch::kMaxIndexes))
      renderer_error(m, caller, 1, kIndexErrorText, indexes, i32(batch::kMaxIndexes));
  }
  routines::call_dispatched(m, caller, render_batch_start, m.u32(batch::kShader), m.i32(batch::kFogNumber));
}

bool normals_needed(const Machine& m) {
  const Ptr shader = m.u32(batch::kShader);
  return m.u32(shader + kShaderNormals) != 0 || m.u32(shader + kShaderLightPass) != 0 || m.u32(kSceneLightCount) != 0;
}

void merge_light_bits(Machine& m, u32 bits) {
  m.set_u32(batch::kLightBits, m.u32(batch::kLightBits) | bits);
  if ((m.u32(m.u32(batch::kShader) + kShaderFlags) & kNoDlightFlags) != 0) m.set_u32(batch::kLightBits, 0);
}

}  // namespace renderer::surfaces

GUEST_CDECL(0x48f590, render_batch_ensure_room, void, (i32 n, i32 indexes)) { ensure_room(m, self, n, indexes, true); }

GUEST_CDECL(0x48f620, render_batch_add_quad, void,
            (Ptr centre, Ptr left, Ptr up, Ptr colour, float s1, float t1, float s2, float t2)) {
  ensure_room(m, self, 4, 6, false);
  const u32 v = m.u32(batch::kVertexCount), i = m.u32(batch::kIndexCount);
  const u32 indexes[6] = {v, v + 1, v + 3, v + 3, v + 1, v + 2};
  for (u32 k = 0; k < 6; ++k) m.set_u32(batch::kIndexes + 4 * (i + k), indexes[k]);
  const double sign_left[4] = {1, -1, -1, 1}, sign_up[4] = {1, 1, -1, -1};
  const float s[4] = {s1, s2, s2, s1}, t[4] = {t1, t1, t2, t2};
  const u32 rgba = m.u32(colour);
  for (u32 corner = 0; corner < 4; ++corner) {
    const Ptr position = batch::kPositions + 16 * (v + corner), normal = batch::kNormals + 16 * (v + corner);
    const Ptr texcoord = batch::kTexcoords + 16 * (v + corner);
    for (u32 axis = 0; axis < 3; ++axis) {
      const double p = double(m.f32(centre + 4 * axis)) + sign_left[corner] * m.f32(left + 4 * axis) +
                       sign_up[corner] * m.f32(up + 4 * axis);
      m.set_f32(position + 4 * axis, to_f32(p));
      m.set_f32(normal + 4 * axis,
                to_f32(double(m.f32(kOriginVector + 4 * axis)) - m.f32(kBackendView + 0xc + 4 * axis)));
    }
    m.set_f32(texcoord, s[corner]);
    m.set_f32(texcoord + 4, t[corner]);
    m.set_f32(texcoord + 8, s[corner]);
    m.set_f32(texcoord + 12, t[corner]);
    m.set_u32(batch::kVertexColours + 4 * (v + corner), rgba);
  }
  m.set_u32(batch::kVertexCount, v + 4);
  m.set_u32(batch::kIndexCount, i + 6);
  m.set_u32(batch::kHasVertexColours, 1);
}

GUEST_CDECL(0x48f8f0, render_batch_add_quad_full, void, (Ptr centre, Ptr left, Ptr up, Ptr colour)) {
  call(m, render_batch_add_quad, centre, left, up, colour, 0.0f, 0.0f, 1.0f, 1.0f);
}

GUEST_CDECL(0x491760, render_tess_message_only, void, (Ptr)) {
  constexpr Address kMessageText = 0x4fb2f0;
  renderer_print(m, self, 0, kMessageText);
}

GUEST_CDECL(0x491780, render_tess_display_list, void, (Ptr record)) {
  call_gl(m, self, gl_call::glCallList, m.u32(record + 4));
}

}  // namespace engine
