// Two small routines of the tessellation batch: the vertex-normal overlay
// and the stage iterator that runs the shader's own with one extra state
// bit held in the cached GL state word.
#include "engine/common/engine_routines.h"
#include "engine/renderer/front/front.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/renderer_routines.h"

namespace engine {

using namespace renderer;
using namespace renderer::front;

namespace {

constexpr u32 kShaderStageIterator = 0x20c;
constexpr u32 kFlaggedBit = 0x8000;

constexpr u32 kBatchPositions = 0x5dc0;
constexpr u32 kBatchNormals = 0x9c40;
constexpr u32 kBatchVertexCount = 0x1a5f4;
constexpr u32 kBatchVectorBytes = 16;
constexpr u32 GL_LINES = 1;

}  // namespace

GUEST_CDECL(0x47c3f0, render_draw_batch_normals, void, (Ptr batch, i32 depth_tested)) {
  routines::call_routine<u32>(m, self, kBindTexture, m.u32(images::kWhiteImage));
  call_gl(m, self, gl_call::glColor3f, 1.0f, 1.0f, 1.0f);
  if (depth_tested != 0) {
    routines::call_routine<u32>(m, self, kApplyStateBits, 0x200u);
  } else {
    // Drawn at the nearest depth so the lines lie over everything.
    routines::call_routine<u32>(m, self, kApplyStateBits, 0x300u);
    call_gl(m, self, gl_call::glDepthRange, 0.0, 0.0);
  }
  const StackBuffer tip(m, 12);
  call_gl(m, self, gl_call::glBegin, GL_LINES);
  const i32 count = m.i32(batch + kBatchVertexCount);
  for (i32 i = 0; i < count; ++i) {
    const Ptr position = batch + kBatchPositions + kBatchVectorBytes * u32(i);
    const Ptr normal = batch + kBatchNormals + kBatchVectorBytes * u32(i);
    call_gl(m, self, gl_call::glVertex3fv, position);
    for (u32 a = 0; a < 3; ++a)
      m.set_f32(tip + 4 * a, to_f32(double(m.f32(position + 4 * a)) + 2.0 * double(m.f32(normal + 4 * a))));
    call_gl(m, self, gl_call::glVertex3fv, tip.address());
  }
  call_gl(m, self, gl_call::glEnd);
  if (depth_tested == 0) call_gl(m, self, gl_call::glDepthRange, 0.0, 1.0);
}

GUEST_CDECL(0x47c4e0, render_stage_iterator_flagged, void, ()) {
  m.set_u32(backend::kForcedBits, m.u32(backend::kForcedBits) | kFlaggedBit);
  routines::call_routine<u32>(m, self, m.u32(m.u32(backend::batch::kShader) + kShaderStageIterator));
  m.set_u32(backend::kForcedBits, m.u32(backend::kForcedBits) & ~kFlaggedBit);
}

}  // namespace engine
