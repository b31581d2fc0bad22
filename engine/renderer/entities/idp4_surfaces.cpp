// IDP4 models: every surface is queued with its own shader, and drawn by
// blending the bone matrices of the entity's two frames and placing each
// vertex by its bone weights.
#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/entities/entities.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine/renderer/view_records.h"

namespace engine {

using namespace renderer::entities;
namespace batch = renderer::backend::batch;

namespace {

constexpr u32 kBlendBones = 128;
constexpr u32 kMatrixSize = 48, kFrameHead = 0x38;

}  // namespace

GUEST_CDECL(0x48a820, render_add_idp4_model_surfaces, void, (Ptr e)) {
  (void)e;
  const Ptr header = m.u32(m.u32(renderer::kCurrentModel) + 0x5c);
  const Ptr level = header + m.u32(header + 0x58);
  const i32 n = m.i32(level);
  Ptr surface = level + m.u32(level + 4);
  for (i32 i = 0; i < n; ++i) {
    const Ptr shader = routines::call_dispatched(m, self, render_shader_record, m.i32(surface + 0x84));
    routines::call_dispatched(m, self, render_queue_draw_surface, surface, shader, 0, 0u);
    surface += m.u32(surface + 0xa4);
  }
}

GUEST_CDECL(0x48a870, render_tess_skeletal_surface, void, (Ptr surface)) {
  const Ptr e = m.u32(renderer::backend::kBackendEntity);
  const i32 current = i16(m.u16(e + entity::kFrame)), previous = i16(m.u16(e + entity::kOldFrame));
  float back = 0.0f, front = 1.0f;
  if (current != previous) {
    back = m.f32(e + entity::kBackLerp);
    front = to_f32(m.f64(kOneD) - back);
  }
  const Ptr header = surface + m.u32(surface + 0x88);
  const u32 bones = m.u32(header + 0x4c);
  const u32 frame_size = bones * kMatrixSize + kFrameHead;
  const Ptr frames = header + m.u32(header + 0x50);
  const Ptr fcur = frames + u32(current) * frame_size, fprev = frames + u32(previous) * frame_size;

  const i32 vertexes = m.i32(surface + 0x8c), triangles = m.i32(surface + 0x94);
  routines::call_routine<u32>(m, self, kBatchEnsureRoom, vertexes, 3 * triangles);
  const u32 first_index = m.u32(batch::kIndexCount), base = m.u32(batch::kVertexCount);
  const Ptr corners = surface + m.u32(surface + 0x98);
  for (u32 j = 0; j < 3 * u32(triangles); ++j)
    m.set_u32(batch::kIndexes + 4 * (first_index + j), base + m.u32(corners + 4 * j));
  m.set_u32(batch::kIndexCount, first_index + 3 * u32(triangles));

  // Models past the blend array's room are drawn in their current frame.
  const StackBuffer blended(m, kBlendBones * kMatrixSize);
  Ptr matrices = fcur + kFrameHead;
  if (back != m.f32(kLowClamp) && bones <= kBlendBones) {
    for (u32 i = 0; i < bones * 12; ++i)
      m.set_f32(blended + 4 * i, to_f32(double(front) * m.f32(fcur + kFrameHead + 4 * i) +
                                        double(back) * m.f32(fprev + kFrameHead + 4 * i)));
    matrices = blended.address();
  }

  Ptr v = surface + m.u32(surface + 0x90);
  const double zero = m.f32(kLowClamp);
  for (u32 j = 0; j < u32(vertexes); ++j) {
    const double n[3] = {m.f32(v + 0x0c), m.f32(v + 0x10), m.f32(v + 0x14)};
    double position[3] = {zero, zero, zero}, normal[3] = {zero, zero, zero};
    const u32 weights = m.u32(v + 0x20);
    for (u32 w = 0; w < weights; ++w) {
      const Ptr weight = v + 0x24 + 20 * w;
      const Ptr matrix = matrices + kMatrixSize * m.u32(weight);
      const double k = m.f32(weight + 4);
      const double o[3] = {m.f32(weight + 8), m.f32(weight + 12), m.f32(weight + 16)};
      for (u32 r = 0; r < 3; ++r) {
        const auto mr = [&](u32 c) { return double(m.f32(matrix + 16 * r + 4 * c)); };
        position[r] += k * (((mr(0) * o[0] + mr(1) * o[1]) + mr(2) * o[2]) + mr(3));
        normal[r] += k * ((mr(0) * n[0] + mr(1) * n[1]) + mr(2) * n[2]);
      }
    }
    const u32 slot = base + j;
    for (u32 r = 0; r < 3; ++r) {
      m.set_f32(batch::kPositions + 16 * slot + 4 * r, to_f32(position[r]));
      m.set_f32(batch::kNormals + 16 * slot + 4 * r, to_f32(normal[r]));
    }
    m.set_f32(batch::kTexcoords + 16 * slot, m.f32(v + 0x18));
    m.set_f32(batch::kTexcoords + 16 * slot + 4, m.f32(v + 0x1c));
    v += 0x24 + 20 * weights;
  }
  m.set_u32(batch::kVertexCount, base + u32(vertexes));
}

}  // namespace engine
