// Questions about a loaded model by handle: a tag between two frames, the
// bounding box, the radius and the model-system handle of a definition.
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/renderer/models/models.h"
#include "engine/renderer/renderer_services.h"
#include "engine/utilities/math.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace renderer;
using namespace renderer::models;

namespace {

const ImageF64 kTagBlendOne{kOneD};
const ImageF32 kShaderExtentFactor{kHalfF};
const ImageF32 kEmptyRadius{kZeroF};

Ptr record_of(const Machine& m, i32 handle) {
  return handle < 1 || handle >= m.i32(kModelCount) ? model_at(0) : model_at(u32(handle));
}

// The box of frame 0 of a mesh's data (a weighted mesh keeps its frames
// in the same head layout), or 0 when the model has no mesh data.
Ptr first_frame_box(const Machine& m, Ptr record) {
  const Ptr data = get(m, record, ModelRecord::Levels{}, 0);
  if (data == 0) return 0;
  if (get(m, record, ModelRecord::Kind{}) == kWeightedMesh) return data + m.u32(data + 0x50);
  return data + m.u32(data + 0x5c);
}

// A shader model's half extents, in double precision.
std::pair<double, double> shader_extents(const Machine& m, Ptr record) {
  const Ptr body = get(m, record, ModelRecord::ShaderBody{});
  const double scale = get(m, body, ShaderModelBody::Scale{});
  const double factor = kShaderExtentFactor(m);
  return {double(get(m, body, ShaderModelBody::Width{})) * scale * factor,
          double(get(m, body, ShaderModelBody::Height{})) * scale * factor};
}

void identity(Machine& m, Address caller, Ptr orientation) {
  routines::call_direct(m, caller, axis_set_identity, orientation + 0x0c);
  for (u32 i = 0; i < 3; ++i) m.set_f32(orientation + 4 * i, 0.0f);
}

// The tag named `name` of `frame` (the last frame when beyond them), or 0.
Ptr find_tag(const Machine& m, Ptr data, i32 frame, Ptr name) {
  const i32 frames = m.i32(data + 0x4c);
  const i32 tags = m.i32(data + 0x50);
  if (frame >= frames) frame = frames - 1;
  if (frame < 0) frame = 0;
  const Ptr first = data + m.u32(data + 0x60) + MeshTag::size * u32(frame) * u32(tags);
  for (i32 t = 0; t < tags; ++t) {
    const Ptr tag = first + MeshTag::size * u32(t);
    if (crt::strncmp(m, tag, name, 64) == 0) return tag;
  }
  return 0;
}

}  // namespace

GUEST_CDECL(0x475300, render_model_lerp_tag, void,
            (Ptr orientation, i32 handle, i32 start_frame, i32 end_frame, float fraction, Ptr name)) {
  const Ptr record = record_of(m, handle);
  const Ptr data = get(m, record, ModelRecord::Levels{}, 0);
  // A weighted mesh has no tags.
  if (data == 0 || get(m, record, ModelRecord::Kind{}) == kWeightedMesh) return identity(m, self, orientation);
  const Ptr start = find_tag(m, data, start_frame, name);
  const Ptr end = find_tag(m, data, end_frame, name);
  if (start == 0 || end == 0) return identity(m, self, orientation);
  const double back = kTagBlendOne(m) - double(fraction);
  const double front = fraction;
  for (u32 i = 0; i < 12; ++i) {
    const double a = m.f32(start + 0x40 + 4 * i), b = m.f32(end + 0x40 + 4 * i);
    m.set_f32(orientation + 4 * i, to_f32(a * back + b * front));
  }
  for (u32 row = 0; row < 3; ++row) call(m, vec3_normalize, orientation + 0x0c + 12 * row);
}

// The shared last instructions of the tag query.
GUEST_CDECL(0x47534d, render_model_lerp_tag_return, Tail, ()) {
  m.edi = m.pop32();
  m.esi = m.pop32();
  m.ebp = m.pop32();
  m.ebx = m.pop32();
  m.esp += 4;
  return {};
}

GUEST_CDECL(0x475510, render_model_bounds, void, (i32 handle, Ptr mins, Ptr maxs)) {
  const Ptr record = record_of(m, handle);
  Ptr box = get(m, record, ModelRecord::WorldSubmodel{});
  const i32 kind = get(m, record, ModelRecord::Kind{});
  if (box == 0 && kind == kDefinition) {
    call_service(m, self, Service(kModelBoundsScaled), get(m, record, ModelRecord::DefinitionHandle{}), 1.0f, mins,
                 maxs);
    return;
  }
  if (box == 0 && kind == kShaderModel) {
    const auto [a, b] = shader_extents(m, record);
    const float corners[6] = {to_f32(-a), to_f32(-b), 0.0f, to_f32(a), to_f32(b), 0.0f};
    for (u32 i = 0; i < 3; ++i) {
      m.set_f32(mins + 4 * i, corners[i]);
      m.set_f32(maxs + 4 * i, corners[3 + i]);
    }
    return;
  }
  if (box == 0) box = first_frame_box(m, record);
  for (u32 i = 0; i < 3; ++i) {
    m.set_f32(mins + 4 * i, box == 0 ? 0.0f : m.f32(box + 4 * i));
    m.set_f32(maxs + 4 * i, box == 0 ? 0.0f : m.f32(box + 12 + 4 * i));
  }
}

GUEST_CDECL(0x475640, render_model_radius, float, (i32 handle)) {
  const Ptr record = record_of(m, handle);
  Ptr box = get(m, record, ModelRecord::WorldSubmodel{});
  const i32 kind = get(m, record, ModelRecord::Kind{});
  if (box == 0 && kind == kDefinition)
    return to_f32(call_service<double>(m, self, Service(kModelRadius), get(m, record, ModelRecord::DefinitionHandle{})));
  if (box == 0 && kind == kShaderModel) {
    const auto [a, b] = shader_extents(m, record);
    return to_f32(a > b ? a : b);
  }
  if (box == 0) box = first_frame_box(m, record);
  if (box == 0) return kEmptyRadius(m);
  const StackBuffer corner(m, 12);
  float largest = 0.0f;
  for (u32 i = 0; i < 8; ++i) {
    for (u32 axis = 0; axis < 3; ++axis) {
      const bool high = (i >> axis) & 1;
      m.set_f32(corner + 4 * axis, m.f32(box + (high ? 12 : 0) + 4 * axis));
    }
    const double length = call(m, vec3_length, corner.address());
    if (length > largest) largest = to_f32(length);
  }
  return largest;
}

GUEST_CDECL(0x475780, render_model_definition_handle, i32, (i32 handle)) {
  const Ptr record = record_of(m, handle);
  return get(m, record, ModelRecord::Kind{}) == kDefinition ? get(m, record, ModelRecord::DefinitionHandle{}) : -1;
}

}  // namespace engine
