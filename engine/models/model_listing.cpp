// The console listing of one model, and the map-start tidying of every
// loaded model's alias list.
#include "engine/common/image_data.h"
#include "engine/models/model_definition.h"
#include "engine/models/model_slots.h"
#include "engine/models/model_support.h"
#include "engine/models/skeleton_eval.h"
#include "engine/utilities/choice_list.h"

namespace engine {

namespace {

using D = ModelDefinition;

constexpr Address kNoModel = 0x4ef748;
constexpr Address kNameLine = 0x4ef73c;         // (definition)
constexpr Address kNoSkeletonLine = 0x4ef720;
constexpr Address kAnimationCountLine = 0x4ef70c;  // (count)
constexpr Address kNoAnimationLine = 0x4ef658;     // (index)
constexpr Address kAnimationLine = 0x4ef6cc;  // (name, file name, frames, time, bytes, delta x, y, z)
constexpr Address kSurfaceCountLine = 0x4ef6bc;    // (count)
constexpr Address kSkeletalSurfaceLine = 0x4ef69c;  // (name, triangles)
constexpr Address kMeshSurfaceLine = 0x4ef62c;      // (name, triangles, triangles)
constexpr Address kBoneCountLine = 0x4ef690;        // (count)
constexpr Address kBoneLine = 0x4ef67c;             // (index, name, parent)
constexpr Address kTagCountLine = 0x4ef620;         // (count)
constexpr Address kTagLine = 0x4ef618;              // (name)
constexpr Address kTrianglesTotal = 0x4ef600;
constexpr Address kBytesTotal = 0x4ef5e8;
constexpr Address kFramesTotal = 0x4ef5cc;

}  // namespace

GUEST_CDECL(0x451f30, model_print_info, void, (i32 handle)) {
  const Ptr def = call(m, model_definition_for_handle, handle);
  if (def == 0) {
    engine_print(m, self, kNoModel);
    return;
  }
  engine_print(m, self, kNameLine, def);
  const bool skeletal = get(m, def, D::skeleton_handle) >= 0;
  Ptr skeleton = 0;
  if (skeletal) {
    skeleton = call(m, skeleton_get_header, get(m, def, D::skeleton_handle));
    if (skeleton == 0) {
      engine_print(m, self, kNoSkeletonLine);
      return;
    }
  }
  i32 triangles = 0, bytes = 0, frames = 0;
  const i32 animations = get(m, def, D::animation_count);
  engine_print(m, self, kAnimationCountLine, animations);
  for (i32 i = 0; i < animations; ++i) {
    const Ptr animation = definition_animation(m, def, i);
    const i32 h = get(m, animation, ModelAnimation::anim_handle);
    const Ptr header = call(m, anim_cache_get_header, h);
    if (header == 0) {
      engine_print(m, self, kNoAnimationLine, i);
      return;
    }
    const bool skan = skeletal;
    const i32 count = skan ? get(m, header, SkeletalAnimationFile::frame_count) : get(m, header, AnimatedMeshFile::frame_count);
    const Ptr delta = header + (skan ? 92u : 88u);
    const i32 length = get(m, animation_entry(h), FileCacheEntry::length);
    engine_print(m, self, kAnimationLine, animation, Ptr(header + 8), count, double(m.f32(header + 84)), length,
                 double(m.f32(delta)), double(m.f32(delta + 4)), double(m.f32(delta + 8)));
    bytes += length;
    frames += count;
  }
  const i32 surfaces = get(m, def, D::surface_count);
  engine_print(m, self, kSurfaceCountLine, surfaces);
  Ptr file_surface = 0;
  if (skeletal) {
    file_surface = skeleton + u32(get(m, skeleton, SkeletalModelFile::surfaces_offset));
  } else if (animations > 0) {
    const Ptr mesh = call(m, anim_cache_get_header, get(m, definition_animation(m, def, 0), ModelAnimation::anim_handle));
    if (mesh != 0) file_surface = mesh + u32(get(m, mesh, AnimatedMeshFile::surfaces_offset));
  }
  // Without a mesh file to read, the surface blocks are left out.
  for (i32 j = 0; j < surfaces && file_surface != 0; ++j) {
    const Ptr surface = def + u32(get(m, def, D::surfaces_offset)) + ModelSurface::size * u32(j);
    i32 count;
    if (skeletal) {
      count = get(m, file_surface, SkeletalSurface::triangle_count);
      engine_print(m, self, kSkeletalSurfaceLine, surface, count);
    } else {
      count = get(m, file_surface, AnimatedMeshSurface::triangle_count);
      engine_print(m, self, kMeshSurfaceLine, surface, count, count);
    }
    for (i32 k = 0; k < get(m, surface, ModelSurface::shader_count); ++k)
      engine_print(m, self, kTextSpacedWordFormat, ModelSurface::shaders.at(surface, kShaderNameBytes * u32(k)));
    engine_print(m, self, kTextLineEnd);
    triangles += count;
    file_surface += m.u32(file_surface + (skeletal ? SkeletalSurface::end_offset.offset : AnimatedMeshSurface::end_offset.offset));
  }
  if (skeletal) {
    const i32 bones = get(m, skeleton, SkeletalModelFile::bone_count);
    engine_print(m, self, kBoneCountLine, bones);
    const Ptr records = skeleton + u32(get(m, skeleton, SkeletalModelFile::bones_offset));
    for (i32 b = 0; b < bones; ++b) {
      const Ptr bone = records + SkeletalBone::size * u32(b);
      engine_print(m, self, kBoneLine, b, SkeletalBone::name.at(bone), get(m, bone, SkeletalBone::parent));
    }
  } else {
    const i32 tags = get(m, def, D::bone_count);
    engine_print(m, self, kTagCountLine, tags);
    for (i32 b = 0; b < tags; ++b) engine_print(m, self, kTagLine, call(m, model_bone_name, handle, b));
  }
  engine_print(m, self, kTextLineEnd);
  engine_print(m, self, kTrianglesTotal, triangles);
  engine_print(m, self, kTextLineEnd);
  engine_print(m, self, kBytesTotal, bytes);
  engine_print(m, self, kTextLineEnd);
  engine_print(m, self, kFramesTotal, frames);
}

GUEST_CDECL(0x4525a0, model_alias_lists_reset, void, ()) {
  i32 budget = m.i32(kModelLoadedCount);
  for (i32 s = 0; s < kModelSlots; ++s) {
    const Ptr def = get(m, model_slot(s), ModelSlot::definition);
    if (def == 0) continue;
    if (const Ptr list = get(m, def, D::choice_list)) {
      call(m, choicelist_free_key_usage, list);
      call(m, choicelist_sort, list);
    }
    if (budget == 0) return;
    --budget;
  }
}

}  // namespace engine
