// Turns the collected parse state into one exactly sized definition block:
// header, surfaces, the two initialisation command lists, then the
// animations in name order with their frame commands, and the bounds over
// every frame of every animation. Nothing in the block points into the
// parse pool.
#include <cstring>
#include <string>

#include "engine/crt/crt.h"
#include "engine/memory/tagged_memory.h"
#include "engine/models/model_definition.h"
#include "engine/models/model_parse.h"
#include "engine/models/model_services.h"
#include "engine/models/model_support.h"
#include "engine/text/strings.h"
#include "engine/utilities/math.h"

namespace engine {

namespace {

using C = ModelParseContext;
using D = ModelDefinition;

constexpr Address kEverySurfaceWord = 0x4ee09c;
constexpr Address kNotSkeletal = 0x4ee194;          // (skeleton name)
constexpr Address kSkeletalNotSkan = 0x4ee134;      // (animation name, skeleton name)
constexpr Address kSkeletalBoneCount = 0x4ee0d8;    // (animation name, skeleton name)
constexpr Address kFirstNotTan = 0x4ee2dc;          // (animation name, definition)
constexpr Address kMeshNotTan = 0x4ee28c;           // (animation name, definition)
constexpr Address kMeshSurfaceCount = 0x4ee234;     // (animation name, definition)
constexpr Address kMeshTagCount = 0x4ee1e0;         // (animation name, definition)
constexpr Address kSkeletalNoSurface = 0x4ee060;    // (pattern, definition)
constexpr Address kMeshNoSurface = 0x4ee0a0;        // (pattern, definition)
constexpr Address kSurfaceShadersFull = 0x4ee014;   // (pattern, definition)

constexpr u32 kNameWidth = 128;

u32 text_bytes(const Machine& m, Ptr text) { return u32(crt::read_text(m, text).size()) + 1; }

// Bytes of the command records at `list` (word counts at `count_at` from
// each record, the word addresses after them) with their texts.
u32 commands_bytes(const Machine& m, Ptr list, i32 count, u32 count_at) {
  u32 bytes = 0;
  for (i32 k = 0; k < count; ++k) {
    const Ptr record = m.u32(list + 4 * u32(k));
    const i32 words = m.i32(record + count_at);
    for (i32 w = 0; w < words; ++w) bytes += text_bytes(m, m.u32(record + count_at + 4 + 4 * u32(w)));
  }
  return bytes + ModelCommand::size * u32(count);
}

// Writes `count` commands at `at`, records first, then their texts; gives
// the position after the last text. Frame command records carry a frame
// before the word count.
Ptr write_commands(Machine& m, Ptr at, Ptr list, i32 count, bool frame_commands) {
  Ptr text = at + ModelCommand::size * u32(count);
  const u32 count_at = frame_commands ? 4 : 0;
  for (i32 k = 0; k < count; ++k) {
    const Ptr record = m.u32(list + 4 * u32(k));
    const Ptr command = at + ModelCommand::size * u32(k);
    if (frame_commands) set(m, command, ModelCommand::frame, m.i32(record));
    const i32 words = m.i32(record + count_at);
    set(m, command, ModelCommand::arg_count, words);
    for (i32 w = 0; w < words; ++w) {
      set(m, command, ModelCommand::arg_offsets, i32(text - command), u32(w));
      const std::string s = crt::read_text(m, m.u32(record + count_at + 4 + 4 * u32(w)));
      crt::write_text(m, text, s, true);
      text += u32(s.size()) + 1;
    }
  }
  return text;
}

void adjust_ref_count(Machine& m, Ptr entry, i32 by) {
  set(m, entry, FileCacheEntry::ref_count, get(m, entry, FileCacheEntry::ref_count) + by);
}

bool cached_animation(i32 handle) { return handle >= 0 && handle < kAnimationCacheEntries; }

// A rejected block gives back the references its animations took.
void discard_block(Machine& m, Address caller, Ptr block) {
  for (i32 a = 0; a < get(m, block, D::animation_count); ++a) {
    const i32 handle = get(m, definition_animation(m, block, a), ModelAnimation::anim_handle);
    if (cached_animation(handle)) adjust_ref_count(m, animation_entry(handle), -1);
  }
  routines::call_dispatched(m, caller, tagmem_free, block);
}

// Widens the block's bounds over every frame of an animation file.
void widen_bounds(Machine& m, Address caller, Ptr block, i32 frame_count, Ptr first_frame, u32 frame_bytes) {
  const StackBuffer point(m, 12);
  for (i32 f = 0; f < frame_count; ++f) {
    const Ptr frame = first_frame + frame_bytes * u32(f);
    for (u32 corner : {0u, 12u}) {
      for (u32 k = 0; k < 3; ++k)
        m.set_f32(point + 4 * k, m.f32(frame + corner + 4 * k) + get(m, block, D::origin_offset, k));
      routines::call_direct(m, caller, bounds_extend, Ptr(point), D::mins.at(block), D::maxs.at(block));
    }
  }
}

Ptr animation_header(Machine& m, Address caller, Ptr context, i32 index) {
  const Ptr record = get(m, context, C::animations, u32(index));
  return routines::call_direct(m, caller, anim_cache_get_header, get(m, record, ModelAnimationRecord::anim_handle));
}

// The surfaces of a model file: the chain from `first`, `end_offset` at
// `end_at` of each surface.
void surfaces_from(Machine& m, Address caller, Ptr block, Ptr first, i32 count, u32 end_at, Ptr context,
                   Address no_match) {
  const Ptr keyword = kEverySurfaceWord;
  const Ptr records = block + u32(get(m, block, D::surfaces_offset));
  for (i32 t = 0; t < get(m, context, C::surface_statement_count); ++t) {
    const Ptr statement = surface_statement(context, t);
    const Ptr pattern = ModelSurfaceStatement::name.at(statement);
    const Ptr star = routines::call_direct(m, caller, crt_strchr, pattern, i32('*'));
    const i32 prefix = star == 0 ? 0 : i32(star - pattern);
    const bool every = routines::call_direct(m, caller, string_icompare, pattern, keyword) == 0;
    Ptr surface = first;
    if (star == 0 && !every) {
      bool found = false;
      for (i32 j = 0; j < count && !found; ++j, surface += m.u32(surface + end_at)) {
        if (routines::call_direct(m, caller, string_icompare, surface + 4, pattern) != 0) continue;
        routines::call_direct(m, caller, model_surface_apply_statement, block, records + ModelSurface::size * u32(j),
                              surface + 4, statement);
        found = true;
      }
      if (!found) model_print(m, caller, no_match, pattern, block);
      continue;
    }
    for (i32 j = 0; j < count; ++j, surface += m.u32(surface + end_at)) {
      const bool match =
          every || (prefix > 0 && routines::call_direct(m, caller, string_icompare_n, pattern, surface + 4, prefix) == 0);
      if (match)
        routines::call_direct(m, caller, model_surface_apply_statement, block, records + ModelSurface::size * u32(j),
                              surface + 4, statement);
    }
  }
}

}  // namespace

GUEST_CDECL(0x44a4c0, model_definition_block_size, i32, (Ptr context)) {
  const i32 animations = get(m, context, C::animation_count);
  u32 size = kAnimationOffsets + 4 * u32(animations) + ModelSurface::size * u32(get(m, context, C::surface_count));
  size += commands_bytes(m, C::server_init_commands.at(context), get(m, context, C::server_init_count), 0);
  size += commands_bytes(m, C::client_init_commands.at(context), get(m, context, C::client_init_count), 0);
  for (i32 a = 0; a < animations; ++a) {
    const Ptr record = get(m, context, C::animations, u32(a));
    size += ModelAnimation::size;
    size += commands_bytes(m, ModelAnimationRecord::server_commands.at(record),
                           get(m, record, ModelAnimationRecord::server_command_count), 4);
    size += commands_bytes(m, ModelAnimationRecord::client_commands.at(record),
                           get(m, record, ModelAnimationRecord::client_command_count), 4);
  }
  return i32(size);
}

GUEST_CDECL(0x44a6a0, model_definition_block_create, Ptr, (Ptr context, Ptr name, i32 size)) {
  const Ptr block = routines::call_dispatched(m, self, tagmem_alloc, size, kModelTag);
  std::memset(m.ptr(block), 0, u32(size));
  const i32 animations = get(m, context, C::animation_count);
  set(m, block, D::animation_count, animations);
  set(m, block, D::scale, get(m, context, C::scale));
  set(m, block, D::value_168, get(m, context, C::value_168));
  set(m, block, D::value_172, get(m, context, C::value_172));
  set(m, block, D::client_init_count, get(m, context, C::client_init_count));
  set(m, block, D::server_init_count, get(m, context, C::server_init_count));
  set(m, block, D::surface_count, get(m, context, C::surface_count));
  set(m, block, D::bone_count, get(m, context, C::bone_count));
  set(m, block, D::skeleton_handle, -1);
  write_cut(m, D::name.at(block), crt::read_text(m, name, kNameWidth), kNameWidth);
  for (u32 k = 0; k < 3; ++k) {
    set(m, block, D::vector_176, get(m, context, C::vector_176, k), k);
    set(m, block, D::origin_offset, get(m, context, C::origin_offset, k), k);
  }
  call(m, bounds_clear, D::mins.at(block), D::maxs.at(block));
  const i32 surfaces_at = i32(kAnimationOffsets + 4 * u32(animations));
  set(m, block, D::surfaces_offset, surfaces_at);
  const i32 server_at = surfaces_at + i32(ModelSurface::size) * get(m, context, C::surface_count);
  set(m, block, D::server_init_offset, server_at);
  const Ptr client = write_commands(m, block + u32(server_at), C::server_init_commands.at(context),
                                    get(m, context, C::server_init_count), false);
  set(m, block, D::client_init_offset, i32(client - block));
  const Ptr after = write_commands(m, client, C::client_init_commands.at(context), get(m, context, C::client_init_count),
                                   false);
  m.set_u32(block + kAnimationOffsets, after - block);
  return block;
}

GUEST_CDECL(0x44aed0, model_command_order, void, (Ptr, i32 count, Ptr order)) {
  for (i32 i = 0; i < count; ++i) m.set_i32(order + 4 * u32(i), i);
}

GUEST_CDECL(0x44aea0, model_animation_compare_names, i32, (Ptr a, Ptr b)) {
  const auto name = [&](Ptr index) {
    return get(m, get(m, kModelParseContext, C::animations, m.u32(index)), ModelAnimationRecord::name);
  };
  return call(m, string_icompare, name(a), name(b));
}

GUEST_CDECL(0x44ae50, model_animation_sort_order, void, (Ptr, Ptr order)) {
  const i32 count = get(m, kModelParseContext, C::animation_count);
  for (i32 i = 0; i < count; ++i) m.set_i32(order + 4 * u32(i), i);
  call(m, crt_qsort, order, u32(count), 4u, Ptr(decltype(model_animation_compare_names())::address));
}

GUEST_CDECL(0x44af00, model_definition_write_animations, void, (Ptr block, Ptr context)) {
  const i32 count = get(m, context, C::animation_count);
  const StackBuffer order(m, 4 * kMostParsedAnimations);
  const StackBuffer command_order(m, 4 * kMostClientFrameCommands);
  call(m, model_animation_sort_order, context, Ptr(order));
  Ptr at = block + m.u32(block + kAnimationOffsets);
  for (i32 k = 0; k < count; ++k) {
    const Ptr record = get(m, context, C::animations, m.u32(order + 4 * u32(k)));
    const Ptr entry = at;
    m.set_u32(block + kAnimationOffsets + 4 * u32(k), entry - block);
    write_cut(m, ModelAnimation::name.at(entry), crt::read_text(m, get(m, record, ModelAnimationRecord::name)),
              ModelAnimation::name.count);
    write_cut(m, ModelAnimation::file.at(entry), crt::read_text(m, ModelAnimationRecord::file.at(record), 128), 128);
    set(m, entry, ModelAnimation::weight, get(m, record, ModelAnimationRecord::weight));
    set(m, entry, ModelAnimation::value_180, get(m, record, ModelAnimationRecord::value_180));
    const i32 handle = get(m, record, ModelAnimationRecord::anim_handle);
    set(m, entry, ModelAnimation::anim_handle, handle);
    set(m, entry, ModelAnimation::flags, get(m, record, ModelAnimationRecord::flags));
    const i32 servers = get(m, record, ModelAnimationRecord::server_command_count);
    const i32 clients = get(m, record, ModelAnimationRecord::client_command_count);
    set(m, entry, ModelAnimation::server_command_count, servers);
    set(m, entry, ModelAnimation::client_command_count, clients);
    if (cached_animation(handle)) adjust_ref_count(m, animation_entry(handle), 1);
    const Ptr servers_list = ModelAnimationRecord::server_commands.at(record);
    const Ptr clients_list = ModelAnimationRecord::client_commands.at(record);
    call(m, model_command_order, servers_list, servers, Ptr(command_order));
    set(m, entry, ModelAnimation::server_command_offset, i32(ModelAnimation::size));
    at = write_commands(m, entry + ModelAnimation::size, servers_list, servers, true);
    call(m, model_command_order, clients_list, clients, Ptr(command_order));
    set(m, entry, ModelAnimation::client_command_offset, i32(at - entry));
    at = write_commands(m, at, clients_list, clients, true);
  }
}

GUEST_CDECL(0x44aa40, model_surface_apply_statement, void, (Ptr block, Ptr surface, Ptr file_name, Ptr statement)) {
  for (i32 i = 0; i < get(m, statement, ModelSurfaceStatement::shader_count); ++i) {
    const i32 shaders = get(m, surface, ModelSurface::shader_count);
    if (shaders >= kMostShaders) {
      model_print(m, self, kSurfaceShadersFull, ModelSurfaceStatement::name.at(statement), block);
      continue;
    }
    write_cut(m, ModelSurface::name.at(surface), crt::read_text(m, file_name, 64), 64);
    write_cut(m, ModelSurface::shaders.at(surface, kShaderNameBytes * u32(shaders)),
              crt::read_text(m, ModelSurfaceStatement::shaders.at(statement, kShaderNameBytes * u32(i)), 64),
              kShaderNameBytes);
    set(m, surface, ModelSurface::shader_count, shaders + 1);
  }
  set(m, surface, ModelSurface::flags, get(m, surface, ModelSurface::flags) | i32(get(m, statement, ModelSurfaceStatement::flags)));
  set(m, surface, ModelSurface::value_344, get(m, statement, ModelSurfaceStatement::value));
}

GUEST_CDECL(0x44ab30, model_surfaces_from_skeleton, void, (Ptr block, Ptr skeleton, Ptr context)) {
  surfaces_from(m, self, block, skeleton + u32(get(m, skeleton, SkeletalModelFile::surfaces_offset)),
                get(m, skeleton, SkeletalModelFile::surface_count), SkeletalSurface::end_offset.offset, context,
                kSkeletalNoSurface);
}

GUEST_CDECL(0x44acc0, model_surfaces_from_mesh, void, (Ptr block, Ptr mesh, Ptr context)) {
  surfaces_from(m, self, block, mesh + u32(get(m, mesh, AnimatedMeshFile::surfaces_offset)),
                get(m, mesh, AnimatedMeshFile::surface_count), AnimatedMeshSurface::end_offset.offset, context,
                kMeshNoSurface);
}

GUEST_CDECL(0x44b330, model_definition_finish_skeletal, Ptr, (Ptr context, Ptr name, Ptr size_out)) {
  const i32 skeleton_handle = get(m, context, C::skeleton_handle);
  const Ptr skeleton = call(m, skeleton_get_header, skeleton_handle);
  if (skeleton == 0) return 0;
  if (m.u32(skeleton) != kSklIdent) {
    model_print(m, self, kNotSkeletal, SkeletalModelFile::name.at(skeleton));
    return 0;
  }
  set(m, context, C::surface_count, get(m, skeleton, SkeletalModelFile::surface_count));
  set(m, context, C::bone_count, get(m, skeleton, SkeletalModelFile::bone_count));
  const i32 size = call(m, model_definition_block_size, context);
  m.set_i32(size_out, size);
  const Ptr block = call(m, model_definition_block_create, context, name, size);
  set(m, block, D::skeleton_handle, skeleton_handle);
  call(m, crt_strncpy, D::skeleton_file.at(block), C::skeleton_file.at(context), 128u);
  call(m, model_surfaces_from_skeleton, block, skeleton, context);
  call(m, model_definition_write_animations, block, context);
  for (i32 a = 0; a < get(m, context, C::animation_count); ++a) {
    const Ptr header = animation_header(m, self, context, a);
    bool fits = header != 0;
    if (fits && m.u32(header) != kSkanIdent) {
      model_print(m, self, kSkeletalNotSkan, SkeletalAnimationFile::name.at(header), SkeletalModelFile::name.at(skeleton));
      fits = false;
    } else if (fits && get(m, header, SkeletalAnimationFile::bone_count) != get(m, skeleton, SkeletalModelFile::bone_count)) {
      model_print(m, self, kSkeletalBoneCount, SkeletalAnimationFile::name.at(header),
                  SkeletalModelFile::name.at(skeleton));
      fits = false;
    }
    if (!fits) {
      discard_block(m, self, block);
      return 0;
    }
    const i32 bones = get(m, header, SkeletalAnimationFile::bone_count);
    widen_bounds(m, self, block, get(m, header, SkeletalAnimationFile::frame_count),
                 header + u32(get(m, header, SkeletalAnimationFile::frames_offset)), skan_frame_size(bones));
  }
  adjust_ref_count(m, skeleton_entry(skeleton_handle), 1);
  return block;
}

GUEST_CDECL(0x44b560, model_definition_finish_mesh, Ptr, (Ptr context, Ptr name, Ptr size_out)) {
  const Ptr mesh = animation_header(m, self, context, 0);
  if (mesh == 0) return 0;
  if (m.u32(mesh) != kTanIdent) {
    model_print(m, self, kFirstNotTan, AnimatedMeshFile::name.at(mesh), name);
    return 0;
  }
  set(m, context, C::surface_count, get(m, mesh, AnimatedMeshFile::surface_count));
  set(m, context, C::bone_count, get(m, mesh, AnimatedMeshFile::tag_count));
  const i32 size = call(m, model_definition_block_size, context);
  m.set_i32(size_out, size);
  const Ptr block = call(m, model_definition_block_create, context, name, size);
  call(m, model_surfaces_from_mesh, block, mesh, context);
  call(m, model_definition_write_animations, block, context);
  for (i32 a = 0; a < get(m, context, C::animation_count); ++a) {
    const Ptr header = animation_header(m, self, context, a);
    Address problem = 0;
    if (header == 0) {
      problem = 1;
    } else if (m.u32(header) != kTanIdent) {
      problem = kMeshNotTan;
    } else if (get(m, header, AnimatedMeshFile::surface_count) != get(m, block, D::surface_count)) {
      problem = kMeshSurfaceCount;
    } else if (get(m, header, AnimatedMeshFile::tag_count) != get(m, block, D::bone_count)) {
      problem = kMeshTagCount;
    }
    if (problem != 0) {
      if (header != 0) model_print(m, self, problem, AnimatedMeshFile::name.at(header), block);
      discard_block(m, self, block);
      return 0;
    }
    widen_bounds(m, self, block, get(m, header, AnimatedMeshFile::frame_count),
                 header + u32(get(m, header, AnimatedMeshFile::frames_offset)), AnimatedMeshFrame::size);
  }
  return block;
}

}  // namespace engine
