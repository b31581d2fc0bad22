// The model table and the asset registration: models are found by name or
// loaded on first request, stamped by the registration that asked for them,
// and cleared when a registration ends without asking for them again.
#include <cstring>

#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/renderer/models/models.h"
#include "engine/renderer/renderer_services.h"
#include "engine/text/strings.h"
#include "engine/utilities/byte_order.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace renderer;
using namespace renderer::models;

namespace {

constexpr Address kNoNameText = 0x4f85b8;
constexpr Address kNameTooLongText = 0x4f870c;
constexpr Address kTableFullFormat = 0x4f86d8;
constexpr Address kShaderModelExtension = 0x4f86d4;
constexpr Address kDefinitionExtension = kTextModelFileEnding;
constexpr Address kLevelSuffixFormat = 0x4f86cc;
constexpr Address kUnknownIdentFormat = 0x4f85d8;
constexpr Address kDefaultModelName = 0x4f8780;
constexpr Address kListModelFormat = 0x4f87a4;
constexpr Address kListTotalFormat = 0x4f8790;
constexpr u32 kGlConfigBytes = 5188;
constexpr u32 kNameBufferBytes = 1024;
constexpr u32 kSuffixBufferBytes = 80;

template <class R = u32, class... Args>
R call_at(Machine& m, Address caller, Address target, const Args&... args) {
  return routines::call_routine<R>(m, caller, target, args...);
}

template <class R = u32, class... Args>
R service(Machine& m, Address caller, u32 slot, const Args&... args) {
  return call_service<R>(m, caller, Service(slot), args...);
}

void clear_record(Machine& m, Ptr record) { std::memset(m.ptr(record), 0, ModelRecord::size); }

i32 model_count(const Machine& m) { return m.i32(kModelCount); }

bool named(const Machine& m, Ptr record) { return m.u8(record) != 0; }

// The first free record, or a new one at the end; 0 when all are in use.
Ptr allocate_record(Machine& m) {
  const i32 count = model_count(m);
  Ptr record = 0;
  for (i32 i = 0; i < count; ++i) {
    if (!named(m, model_at(u32(i)))) {
      record = model_at(u32(i));
      break;
    }
  }
  if (record == 0) {
    if (count >= i32(kModelCapacity)) return 0;
    m.set_i32(kModelCount, count + 1);
    record = model_at(u32(count));
  }
  set(m, record, ModelRecord::Index{}, i32((record - kModelTable) / ModelRecord::size));
  set(m, record, ModelRecord::Stamp{}, m.i32(kRegistrationSequence));
  return record;
}

// Looks up the shaders of every surface of a definition model again and
// stores their indexes; empty names store 0 on a load and are skipped on a
// touch.
void register_definition_shaders(Machine& m, Address caller, i32 handle, bool load) {
  const Ptr definition = service<Ptr>(m, caller, kModelDefinitionForHandle, handle);
  if (definition == 0) return;
  const i32 surfaces = m.i32(definition + kDefinitionSurfaceCount);
  Ptr surface = definition + m.u32(definition + kDefinitionSurfacesOffset);
  for (i32 s = 0; s < surfaces; ++s, surface += kDefinitionSurfaceBytes) {
    const u32 flags = m.u32(surface + kDefinitionSurfaceFlags);
    const i32 names = m.i32(surface + kDefinitionShaderNameCount);
    for (i32 k = 0; k < names && k < 4; ++k) {
      const Ptr name = surface + kDefinitionShaderNames + 64 * u32(k);
      const Ptr index = surface + kDefinitionShaderIndexes + 4 * u32(k);
      if (m.u8(name) == 0) {
        if (load) m.set_i32(index, 0);
        continue;
      }
      const Ptr shader = call_at<Ptr>(m, caller, kShaderLookupOrCreate, name, -1, (flags & 0x100) ? 0 : 1,
                                      (flags & 0x200) ? 0 : 1, 1);
      m.set_u32(index, m.u32(shader + kShaderIndex));
    }
  }
}

// The last '.' of a name, or 0.
Ptr extension_dot(const Machine& m, Ptr name) { return crt::strrchr(m, name, '.'); }

// The state of a load between levels, kept so that the loader's second
// entry can go on where a weighted-mesh level was interrupted.
struct LevelLoop {
  Ptr record;
  Ptr name;
  i32 loaded = 0;
};

enum class Pass { kLoaded, kMissing, kFailedLevel, kFailedModel };

// The file of one level: the name itself at level 0, otherwise the name
// without its extension followed by the level suffix.
void level_file_name(Machine& m, Address caller, Ptr out, Ptr name, i32 level) {
  routines::call_direct(m, caller, string_copy_bounded, out, name, i32(kNameBufferBytes));
  if (level == 0) return;
  const Ptr dot = extension_dot(m, out);
  if (dot != 0) m.set_u8(dot, 0);
  const StackBuffer suffix(m, kSuffixBufferBytes);
  routines::call_direct(m, caller, string_format_bounded, suffix.address(), i32(kSuffixBufferBytes),
                        kLevelSuffixFormat, level);
  const u32 used = crt::text_length(m, out, kNameBufferBytes);
  const u32 room = kNameBufferBytes - 1 - used;
  const u32 add = crt::text_length(m, suffix.address(), room);
  std::memmove(m.ptr(out + used), m.ptr(suffix.address()), add);
  m.set_u8(out + used + add, 0);
}

Pass load_level(Machine& m, Address caller, const LevelLoop& loop, i32 level, bool& weighted) {
  const StackBuffer file_name(m, kNameBufferBytes);
  level_file_name(m, caller, file_name.address(), loop.name, level);
  const StackBuffer file_word(m, 4);
  m.set_u32(file_word, 0);
  const i32 length = call_service<i32>(m, caller, kLoadFile, file_name.address(), file_word.address());
  const Ptr file = m.u32(file_word);
  if (file == 0) return Pass::kMissing;
  m.set_u32(kLoadingModel, loop.record);
  const u32 bytes = length < 0 ? 0 : u32(length);
  const u32 ident = bytes >= 4 ? routines::call_direct(m, caller, byteorder_le32, m.u32(file)) : 0;
  bool ok;
  if (ident == kWeightedIdent) {
    weighted = true;
    ok = decode_weighted(m, caller, loop.record, file, bytes, loop.name);
  } else if (ident == kMeshIdent) {
    weighted = false;
    ok = decode_mesh(m, caller, loop.record, level, file, bytes, loop.name);
  } else {
    renderer_print(m, caller, 3, kUnknownIdentFormat, loop.name);
    call_service(m, caller, kReleaseLoadedFile, file);
    return Pass::kFailedModel;
  }
  call_service(m, caller, kReleaseLoadedFile, file);
  if (!ok) return weighted || level == 0 ? Pass::kFailedModel : Pass::kFailedLevel;
  return Pass::kLoaded;
}

i32 fail_model(Machine& m, Ptr record) {
  set(m, record, ModelRecord::Kind{}, i32(kBad));
  return 0;
}

void add_level(Machine& m, Ptr record) {
  set(m, record, ModelRecord::LevelCount{}, get(m, record, ModelRecord::LevelCount{}) + 1);
}

// Levels from `level` down to 0; then the lower levels take the data of the
// level above them. `level` 3 stands for a weighted mesh that just loaded.
i32 run_levels(Machine& m, Address caller, LevelLoop& loop, i32 level) {
  const Ptr record = loop.record;
  i32 end_level = -1;
  bool end_failed = false;
  while (level >= 0 && level <= 2) {
    bool weighted = false;
    const Pass pass = load_level(m, caller, loop, level, weighted);
    if (pass == Pass::kFailedModel) return fail_model(m, record);
    if (pass == Pass::kFailedLevel) {
      end_level = level;
      end_failed = true;
      break;
    }
    if (pass == Pass::kLoaded) {
      add_level(m, record);
      ++loop.loaded;
      if (weighted) {
        end_level = 3;
        break;
      }
      if (level <= cvar_int(m, kLodBias)) {
        end_level = level;
        break;
      }
    }
    --level;
  }
  if (level == 3) end_level = 3;  // the second entry's weighted mesh
  if (loop.loaded == 0) return fail_model(m, record);
  if (end_level >= 0) {
    for (i32 l = end_failed ? end_level : end_level - 1; l >= 0; --l) {
      add_level(m, record);
      set(m, record, ModelRecord::Levels{}, get(m, record, ModelRecord::Levels{}, u32(l + 1)), u32(l));
    }
  }
  return get(m, record, ModelRecord::Index{});
}

}  // namespace

GUEST_CDECL(0x4740e0, render_model_record, Ptr, (i32 handle)) {
  if (handle < 1 || handle >= model_count(m)) return model_at(0);
  return model_at(u32(handle));
}

GUEST_CDECL(0x474110, render_model_alloc, Ptr, ()) { return allocate_record(m); }

GUEST_CDECL(0x474170, render_models_clear, void, ()) {
  const i32 count = model_count(m);
  for (i32 i = 0; i < count; ++i) {
    const Ptr record = model_at(u32(i));
    if (named(m, record) && get(m, record, ModelRecord::Kind{}) != kDefinition) clear_record(m, record);
  }
}

GUEST_CDECL(0x4741b0, render_model_touch, void, (Ptr record)) {
  set(m, record, ModelRecord::Stamp{}, m.i32(kRegistrationSequence));
  if (get(m, record, ModelRecord::Kind{}) == kDefinition && get(m, record, ModelRecord::DefinitionHandle{}) >= 0)
    register_definition_shaders(m, self, get(m, record, ModelRecord::DefinitionHandle{}), false);
}

GUEST_CDECL(0x4742b0, render_load_model_by_name, i32, (Ptr name)) {
  if (name == 0 || m.u8(name) == 0) {
    renderer_print(m, self, 0, kNoNameText);
    return 0;
  }
  if (crt::text_length(m, name, 64) >= 64) {
    engine_print(m, self, kNameTooLongText);
    return 0;
  }
  const i32 count = model_count(m);
  for (i32 i = 1; i < count; ++i) {
    const Ptr record = model_at(u32(i));
    if (crt::strncmp(m, record, name, 64) != 0) continue;
    if (m.u32(kRegistrationOpen) != 0 && get(m, record, ModelRecord::Stamp{}) != m.i32(kRegistrationSequence))
      call(m, render_model_touch, record);
    return get(m, record, ModelRecord::Kind{}) != kBad ? i : 0;
  }
  const Ptr record = allocate_record(m);
  if (record == 0) {
    renderer_print(m, self, 3, kTableFullFormat, name);
    return 0;
  }
  call(m, string_copy_bounded, record, name, 64);
  call_at(m, self, kSubmitCommands);
  set(m, record, ModelRecord::Stamp{}, m.i32(kRegistrationSequence));
  const i32 handle = get(m, record, ModelRecord::Index{});

  const Ptr dot = extension_dot(m, name);
  if (dot != 0) {
    if (call(m, string_icompare, dot + 1, kShaderModelExtension) == 0) {
      const Ptr body = call_at<Ptr>(m, self, kModelFromShader, name);
      set(m, record, ModelRecord::ShaderBody{}, body);
      if (body == 0) return fail_model(m, record);
      set(m, record, ModelRecord::DataSize{}, 0);
      set(m, record, ModelRecord::Kind{}, i32(kShaderModel));
      return handle;
    }
    if (call(m, string_icompare, dot + 1, kDefinitionExtension) == 0) {
      const i32 definition = service<i32>(m, self, kModelRegister, name);
      set(m, record, ModelRecord::DefinitionHandle{}, definition);
      if (definition < 0) return fail_model(m, record);
      register_definition_shaders(m, self, definition, true);
      set(m, record, ModelRecord::Kind{}, i32(kDefinition));
      set(m, record, ModelRecord::DataSize{}, 0);
      return handle;
    }
  }
  LevelLoop loop{record, name};
  return run_levels(m, self, loop, 2);
}

GUEST_CDECL(0x475100, render_reset_assets, void, (Ptr config)) {
  call_at(m, self, kSubmitCommands);
  const i32 count = model_count(m);
  for (i32 i = 1; i < count; ++i) {
    const Ptr record = model_at(u32(i));
    if (named(m, record) && get(m, record, ModelRecord::Kind{}) != kDefinition) clear_record(m, record);
  }
  call_service(m, self, kFreeTag11);
  for (u32 i = 0; i < kGlConfigBytes; i += 4) m.set_u32(config + i, m.u32(backend::kGlConfig + i));
  m.set_u32(kRegistrationOpen, 1);
  m.set_i32(kViewCluster, -1);
  m.set_i32(kRegistrationSequence, m.i32(kRegistrationSequence) + 1);
  call_at(m, self, kFlaresReset);
  call_at(m, self, kSceneReset);
  call_at(m, self, kShaderSystemReset);
  call_at(m, self, kScreenEffectsInit);
  m.set_u32(kRenderReady, 1);
}

GUEST_CDECL(0x4751a0, render_finish_asset_loading, void, ()) {
  m.set_u32(kRegistrationOpen, 0);
  call_at(m, self, kSubmitCommands);
  call_at(m, self, kDebugDrawImages, 1);
  const i32 count = model_count(m);
  const i32 sequence = m.i32(kRegistrationSequence);
  for (i32 i = 1; i < count; ++i) {
    const Ptr record = model_at(u32(i));
    if (!named(m, record) || get(m, record, ModelRecord::Stamp{}) == sequence) continue;
    if (get(m, record, ModelRecord::Kind{}) == kDefinition)
      service(m, self, kModelRelease, get(m, record, ModelRecord::DefinitionHandle{}));
    clear_record(m, record);
  }
  call_at(m, self, kImagesFreeUnused);
}

GUEST_CDECL(0x475220, render_models_init, void, ()) {
  const Ptr record = model_at(0);
  std::memmove(m.ptr(record), m.ptr(kDefaultModelName), 16);
  set(m, record, ModelRecord::Kind{}, i32(kBad));
  set(m, record, ModelRecord::Index{}, 0);
  set(m, record, ModelRecord::Stamp{}, m.i32(kRegistrationSequence));
  m.set_i32(kModelCount, 1);
}

GUEST_CDECL(0x475280, render_model_list_command, void, ()) {
  const i32 count = model_count(m);
  i32 total = 0;
  for (i32 i = 1; i < count; ++i) {
    const Ptr record = model_at(u32(i));
    i32 levels = 1;
    for (u32 slot = 1; slot <= 2; ++slot) {
      const u32 data = get(m, record, ModelRecord::Levels{}, slot);
      if (data != 0 && data != get(m, record, ModelRecord::Levels{}, slot - 1)) ++levels;
    }
    const i32 size = get(m, record, ModelRecord::DataSize{});
    renderer_print(m, self, 0, kListModelFormat, size, levels, record);
    total += size;
  }
  renderer_print(m, self, 0, kListTotalFormat, total);
}

GUEST_CDECL(0x4757c0, render_reload_definition_models, void, ()) {
  const StackBuffer name(m, 64);
  for (i32 i = 1; i < model_count(m); ++i) {
    const Ptr record = model_at(u32(i));
    if (!named(m, record) || get(m, record, ModelRecord::Kind{}) != kDefinition) continue;
    call(m, string_copy_bounded, name.address(), record, 64);
    service(m, self, kModelRelease, get(m, record, ModelRecord::DefinitionHandle{}));
    clear_record(m, record);
    call(m, render_load_model_by_name, name.address());
  }
}

// The loader entered in the middle of a weighted mesh's frames: the frame
// at edi has its head in host order; the loader's frame lies at esp.
GUEST_CDECL(0x474858, render_load_model_by_name_entry2, Tail, ()) {
  const Ptr frame = m.esp;
  const Ptr copy = m.ebx;
  const Ptr file = m.u32(frame + 0x20);
  LevelLoop loop{m.u32(frame + 0x2c), m.u32(frame + 0x484), m.i32(frame + 0x18)};
  const u32 size = u32(get(m, copy, WeightedHeader::EndOffset{}));
  const bool ok = convert_weighted_body(m, self, copy, size, m.i32(frame + 0x14), true, loop.name);
  call_service(m, self, kReleaseLoadedFile, file);
  i32 handle;
  if (!ok) {
    handle = fail_model(m, loop.record);
  } else {
    add_level(m, loop.record);
    ++loop.loaded;
    handle = run_levels(m, self, loop, 3);
  }
  m.eax = u32(handle);
  m.edi = m.u32(frame + 0x470);
  m.esi = m.u32(frame + 0x474);
  m.ebp = m.u32(frame + 0x478);
  m.ebx = m.u32(frame + 0x47c);
  m.esp = frame + 0x484;
  return {};
}

}  // namespace engine
