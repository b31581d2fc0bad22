// Compiled definition files: a version word and the definition block as it
// lies in memory. A block read back is checked against its size, converted
// on a big-endian host, and registers the skeleton and animation files it
// names, taking one reference on each.
#include <string>

#include "engine/crt/crt.h"
#include "engine/memory/tagged_memory.h"
#include "engine/models/model_definition.h"
#include "engine/models/model_files.h"
#include "engine/models/model_services.h"
#include "engine/utilities/byte_order.h"
#include "shared/crt/strings.h"

namespace engine {

namespace {

constexpr Address kBadVersionMessage = 0x4eeadc;  // (definition name)
const Literal kDamagedDefinition{"The compiled model definition of %s is damaged.\n"};
constexpr u32 kNameBuffer = 128;

template <class... Args>
void print(Machine& m, Address caller, Address format, const Args&... args) {
  perform_call<Cdecl, void>(m, caller, [&] { decltype(model_print_developer())::entry(m); }, format, args...);
}

// The compiled file's name in `out` (128 bytes): the definition name up to
// its first '.', then the extension. False when it does not fit.
bool compiled_name(Machine& m, Ptr name, Ptr out) {
  std::string stem = crt::read_text(m, name, kNameBuffer);
  stem = stem.substr(0, stem.find('.'));
  const std::string full = stem + crt::read_text(m, kCompiledDefinitionExtension, kNameBuffer);
  if (full.size() >= kNameBuffer) return false;
  crt::write_text(m, out, full, true);
  return true;
}

struct Extent {
  u64 size;
  bool holds(i64 offset, i64 bytes) const {
    return offset >= 0 && bytes >= 0 && u64(offset) <= size && u64(bytes) <= size - u64(offset);
  }
};

bool terminated(const Machine& m, Ptr at, u32 width) {
  for (u32 i = 0; i < width; ++i)
    if (m.u8(at + i) == 0) return true;
  return false;
}

// A command list at block offset `at`: its entries and their texts.
bool commands_fit(const Machine& m, Ptr block, Extent extent, i64 at, i32 count) {
  if (count < 0 || !extent.holds(at, i64(count) * ModelCommand::size)) return false;
  for (i32 c = 0; c < count; ++c) {
    const i64 command = at + i64(c) * ModelCommand::size;
    const i32 words = stored_i32(m, ModelCommand::arg_count.at(block + u32(command)));
    if (words < 0 || words > i32(ModelCommand::arg_offsets.count)) return false;
    for (i32 w = 0; w < words; ++w) {
      const i64 text = command + stored_i32(m, ModelCommand::arg_offsets.at(block + u32(command), u32(w)));
      if (!extent.holds(text, 1) || !terminated(m, block + u32(text), u32(extent.size - u64(text)))) return false;
    }
  }
  return true;
}

}  // namespace

bool definition_block_fits(const Machine& m, Ptr block, u32 size) {
  const Extent extent{size};
  if (!extent.holds(0, ModelDefinition::size)) return false;
  if (!terminated(m, ModelDefinition::name.at(block), 128) ||
      !terminated(m, ModelDefinition::skeleton_file.at(block), 128))
    return false;
  const auto field = [&](auto f) { return stored_i32(m, f.at(block)); };
  const i32 animations = field(ModelDefinition::animation_count);
  if (animations < 0 || !extent.holds(kAnimationOffsets, i64(animations) * 4)) return false;
  const i32 surfaces = field(ModelDefinition::surface_count);
  const i32 surfaces_at = field(ModelDefinition::surfaces_offset);
  if (surfaces < 0 || !extent.holds(surfaces_at, i64(surfaces) * ModelSurface::size)) return false;
  for (i32 s = 0; s < surfaces; ++s) {
    const Ptr surface = block + u32(surfaces_at) + ModelSurface::size * u32(s);
    const i32 shaders = stored_i32(m, ModelSurface::shader_count.at(surface));
    if (shaders < 0 || shaders > kMostShaders || !terminated(m, surface, 64)) return false;
    for (i32 k = 0; k < kMostShaders; ++k)
      if (!terminated(m, ModelSurface::shaders.at(surface, kShaderNameBytes * u32(k)), kShaderNameBytes)) return false;
  }
  if (!commands_fit(m, block, extent, field(ModelDefinition::client_init_offset), field(ModelDefinition::client_init_count)) ||
      !commands_fit(m, block, extent, field(ModelDefinition::server_init_offset), field(ModelDefinition::server_init_count)))
    return false;
  for (i32 a = 0; a < animations; ++a) {
    const i64 at = stored_i32(m, block + kAnimationOffsets + 4 * u32(a));
    if (!extent.holds(at, ModelAnimation::size)) return false;
    const Ptr animation = block + u32(at);
    if (!terminated(m, ModelAnimation::name.at(animation), 48) ||
        !terminated(m, ModelAnimation::file.at(animation), 128))
      return false;
    const auto value = [&](auto f) { return stored_i32(m, f.at(animation)); };
    if (!commands_fit(m, block, extent, at + value(ModelAnimation::client_command_offset),
                      value(ModelAnimation::client_command_count)) ||
        !commands_fit(m, block, extent, at + value(ModelAnimation::server_command_offset),
                      value(ModelAnimation::server_command_count)))
      return false;
  }
  return true;
}

namespace {

struct Converter {
  Machine& m;
  Address caller;
  void word(Ptr at) { m.set_u32(at, routines::call_direct(m, caller, byteorder_le32, m.u32(at))); }
  void real(Ptr at) { m.set_f32(at, to_f32(routines::call_direct(m, caller, byteorder_le_float, m.f32(at)))); }
  void commands(Ptr first, i32 count) {
    for (i32 c = 0; c < count; ++c) {
      const Ptr command = first + ModelCommand::size * u32(c);
      word(ModelCommand::frame.at(command));
      word(ModelCommand::arg_count.at(command));
      for (i32 w = 0; w < get(m, command, ModelCommand::arg_count); ++w) word(ModelCommand::arg_offsets.at(command, u32(w)));
    }
  }
};

}  // namespace

GUEST_CDECL(0x44ce50, model_definition_byte_swap, void, (Ptr block)) {
  Converter c{m, self};
  for (u32 offset : {128u, 132u, 136u, 144u, 148u, 152u, 156u, 160u}) c.word(block + offset);
  for (u32 offset = 164; offset < 228; offset += 4) c.real(block + offset);
  const i32 animations = get(m, block, ModelDefinition::animation_count);
  for (i32 a = 0; a < animations; ++a) c.word(block + kAnimationOffsets + 4 * u32(a));
  c.commands(block + u32(get(m, block, ModelDefinition::client_init_offset)), get(m, block, ModelDefinition::client_init_count));
  c.commands(block + u32(get(m, block, ModelDefinition::server_init_offset)), get(m, block, ModelDefinition::server_init_count));
  const Ptr surfaces = block + u32(get(m, block, ModelDefinition::surfaces_offset));
  for (i32 s = 0; s < get(m, block, ModelDefinition::surface_count); ++s) {
    const Ptr surface = surfaces + ModelSurface::size * u32(s);
    c.real(ModelSurface::value_344.at(surface));
    c.word(ModelSurface::shader_count.at(surface));
    c.word(ModelSurface::flags.at(surface));
  }
  for (i32 a = 0; a < animations; ++a) {
    const Ptr animation = definition_animation(m, block, a);
    c.real(ModelAnimation::weight.at(animation));
    for (u32 offset : {180u, 188u, 192u, 200u, 196u, 204u}) c.word(animation + offset);
    c.commands(animation + u32(get(m, animation, ModelAnimation::client_command_offset)),
               get(m, animation, ModelAnimation::client_command_count));
    c.commands(animation + u32(get(m, animation, ModelAnimation::server_command_offset)),
               get(m, animation, ModelAnimation::server_command_count));
  }
}

GUEST_CDECL(0x44d2f0, model_definition_register_files, i32, (Ptr block)) {
  const Ptr skeleton_file = ModelDefinition::skeleton_file.at(block);
  if (m.u8(skeleton_file) != 0) {
    const i32 handle = call(m, skeleton_register, skeleton_file);
    set(m, block, ModelDefinition::skeleton_handle, handle);
    if (call(m, skeleton_get_header, handle) == 0) return 0;
    const Ptr entry = skeleton_entry(handle);
    set(m, entry, FileCacheEntry::ref_count, get(m, entry, FileCacheEntry::ref_count) + 1);
  }
  for (i32 a = 0; a < get(m, block, ModelDefinition::animation_count); ++a) {
    const Ptr animation = definition_animation(m, block, a);
    const i32 handle = call(m, anim_cache_register, ModelAnimation::file.at(animation));
    set(m, animation, ModelAnimation::anim_handle, handle);
    if (handle >= 0) {
      const Ptr entry = animation_entry(handle);
      set(m, entry, FileCacheEntry::ref_count, get(m, entry, FileCacheEntry::ref_count) + 1);
    }
  }
  set(m, block, ModelDefinition::choice_list, 0u);
  return 1;
}

GUEST_CDECL(0x44d3a0, model_definition_load_compiled, i32, (Ptr name, Ptr out_block, Ptr out_size)) {
  const StackBuffer file_name(m, kNameBuffer);
  if (!compiled_name(m, name, file_name)) return 0;
  const StackBuffer words(m, 8);  // the handle, then the version word
  m.set_u32(words, 0);
  const i32 length = routines::call_routine<i32>(m, self, kVfsOpenFile, Ptr(file_name), Ptr(words), 0, 1);
  const u32 handle = m.u32(words);
  if (handle == 0) return 0;
  const auto close = [&] { routines::call_routine<void>(m, self, kVfsCloseHandle, handle); };
  if (length < 4) {
    close();
    print(m, self, kDamagedDefinition.address(), name);
    return 0;
  }
  routines::call_routine<void>(m, self, kVfsReadBytes, Ptr(words + 4), 4, handle);
  if (call(m, byteorder_le32, m.u32(words + 4)) != kCompiledDefinitionVersion) {
    print(m, self, kBadVersionMessage, name);
    close();
    return 0;
  }
  const i32 size = length - 4;
  if (size < i32(ModelDefinition::size)) {
    close();
    print(m, self, kDamagedDefinition.address(), name);
    return 0;
  }
  const Ptr block = routines::call_routine<Ptr>(m, self, tagmem_alloc().address, size, kModelTag);
  routines::call_routine<void>(m, self, kVfsReadBytes, block, size, handle);
  close();
  if (!definition_block_fits(m, block, u32(size))) {
    print(m, self, kDamagedDefinition.address(), name);
    routines::call_routine<void>(m, self, tagmem_free().address, block);
    return 0;
  }
  if (big_endian_host(m)) call(m, model_definition_byte_swap, block);
  if (call(m, model_definition_register_files, block) == 0) {
    routines::call_routine<void>(m, self, tagmem_free().address, block);
    return 0;
  }
  m.set_u32(out_block, block);
  m.set_i32(out_size, size);
  return 1;
}

GUEST_CDECL(0x44d4d0, model_definition_write_compiled, void, (Ptr name, Ptr block, i32 size)) {
  const StackBuffer file_name(m, kNameBuffer);
  if (!compiled_name(m, name, file_name)) return;
  const u32 handle = routines::call_routine<u32>(m, self, kVfsCreateFile, Ptr(file_name));
  if (handle == 0) return;
  const StackBuffer version(m, 4);
  m.set_u32(version, kCompiledDefinitionVersion);
  routines::call_routine<void>(m, self, kVfsWriteBytes, Ptr(version), 4, handle);
  routines::call_routine<void>(m, self, kVfsWriteBytes, block, size, handle);
  routines::call_routine<void>(m, self, kVfsCloseHandle, handle);
}

GUEST_CDECL(0x44d570, model_definition_compiled_stale, i32, (Ptr name)) {
  const StackBuffer file_name(m, kNameBuffer);
  if (!compiled_name(m, name, file_name)) return 0;
  return routines::call_routine<i32>(m, self, kVfsCompareFileTimes, name, Ptr(file_name)) > 0 ? 1 : 0;
}

}  // namespace engine
