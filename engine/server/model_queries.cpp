// Model indices for the game library: a cache from configuration index to
// the model system's handle, and the model queries reached by index.
#include "engine/crt/crt.h"
#include "engine/common/image_data.h"
#include "engine/models/model_slots.h"
#include "engine/server/internal.h"
#include "engine/common/engine_routines.h"
#include "engine/text/strings.h"
#include "engine/text/tokenizer.h"
#include "engine/utilities/math.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace server_detail;

namespace {

constexpr Address kModelFileEnding = kTextModelFileEnding;
constexpr Address kTextNullModelName = 0x4ed304;
constexpr Address kTextTagBadModel = 0x4ed2b0;
constexpr Address kTextBoneBadModel = 0x4ed2d8;
constexpr u32 kModelNameSize = 128;

// The model system, reached by address.
constexpr Address kModelFindLoaded = 0x44d700;
constexpr Address kModelTagOrientation = 0x44fe40;
constexpr Address kModelBoneOrientation = 0x44fc30;

Address cache_word(i32 index) { return kModelHandleCache + 4 * u32(index); }

// Whether the name ends in the model system's own three-letter ending.
bool has_model_ending(const Machine& m, Ptr name) {
  const u32 length = crt::text_length(m, name);
  if (length < 3) return false;
  return crt::strnicmp(m, name + length - 3, kModelFileEnding, 3) == 0;
}

// Registers a name with the model system when it carries the ending; the
// cache word keeps the handle plus 1, 0 for none. Returns false when the
// model system refused the name.
bool register_index(Machine& m, Address caller, i32 index, Ptr name) {
  if (!has_model_ending(m, name)) {
    m.set_i32(cache_word(index), 0);
    return true;
  }
  if (m.i32(cache_word(index)) != 0) return true;
  const i32 handle = routines::call_dispatched(m, caller, model_register, name);
  m.set_i32(cache_word(index), handle + 1);
  return handle != -1;
}

}  // namespace

GUEST_CDECL(0x444780, server_model_handle_of_index, i32, (i32 index)) {
  StackBuffer name(m, kModelNameSize);
  StackBuffer position(m, 4);
  m.set_u32(position, call(m, config_string_get, kConfigModels + index));
  call(m, string_copy_bounded, Ptr(name), call(m, text_read_token, Ptr(position)), i32(kModelNameSize));
  const i32 cached = m.i32(cache_word(index));
  if (cached == 0) return -1;
  const i32 handle = cached - 1;
  if (call_routine<i32>(m, self, kModelFindLoaded, handle, Ptr(name)) != 0) return handle;
  // The model system let the model go: register the name again.
  const i32 again = routines::call_dispatched(m, self, model_register, Ptr(name));
  m.set_i32(cache_word(index), again + 1);
  return again;
}

namespace {

// A model-system routine reached by configuration index: `target` gets the
// model's handle before the caller's own arguments; an index without a
// model answers `none` (or does nothing).
template <class R, class... Args>
R model_query(Machine& m, Address caller, i32 index, R none, Address target, const Args&... args) {
  const i32 handle = routines::call_direct(m, caller, server_model_handle_of_index, index);
  if (handle < 0) return none;
  return call_routine<R>(m, caller, target, handle, args...);
}

template <class... Args>
void model_action(Machine& m, Address caller, i32 index, Address target, const Args&... args) {
  const i32 handle = routines::call_direct(m, caller, server_model_handle_of_index, index);
  if (handle < 0) return;
  call_routine<void>(m, caller, target, handle, args...);
}

}  // namespace

GUEST_CDECL(0x444830, server_model_handle_cache_clear, void, ()) {
  fill_bytes(m, kModelHandleCache, 0, 4 * kConfigModelCount);
}

GUEST_CDECL(0x444fd0, config_model_index_registered, i32, (Ptr name)) {
  const i32 index = call(m, config_model_index, name);
  return register_index(m, self, index, name) ? index : -1;
}

GUEST_CDECL(0x444850, server_model_index_valid, i32, (i32 index)) {
  return call(m, server_model_handle_of_index, index) >= 0 ? 1 : 0;
}

GUEST_CDECL(0x445050, server_assign_model, void, (Ptr entity, Ptr name)) {
  if (name == 0) com_error(m, self, kErrorDrop, kTextNullModelName);
  if (m.u8(name) == '*') {
    call(m, server_assign_submodel, entity, name);
    return;
  }
  const i32 index = call(m, config_model_index, name);
  set(m, entity, GameEntity::model, index);
  set(m, entity, GameEntity::is_brush_model, 0);
  register_index(m, self, index, name);
}

GUEST_CDECL(0x444890, server_stub_zero, i32, ()) { return 0; }

// The query family: the index becomes the model system's handle, and the
// caller's further words pass on unchanged; an index without a handle gets
// the query's fixed answer.

GUEST_CDECL(0x444870, server_model_animation_count, i32, (i32 index)) {
  return model_query<i32>(m, self, index, 0, 0x44db00);
}

GUEST_CDECL(0x4448a0, server_model_surface_count, i32, (i32 index)) {
  return model_query<i32>(m, self, index, 0, 0x44db20);
}

GUEST_CDECL(0x4448c0, server_model_bone_count, i32, (i32 index)) {
  return model_query<i32>(m, self, index, 0, 0x44db40);
}

GUEST_CDECL(0x444940, server_model_server_init_commands, i32, (i32 index, u32 a)) {
  return model_query<i32>(m, self, index, 0, 0x44db60, a);
}

GUEST_CDECL(0x444970, server_model_bounds_scaled, void, (i32 index, u32 factor, Ptr mins, Ptr maxs)) {
  model_action(m, self, index, 0x44dd60, factor, mins, maxs);
}

GUEST_CDECL(0x4449a0, server_model_animation_name, u32, (i32 index, i32 a)) {
  return model_query<u32>(m, self, index, 0, 0x44ddf0, a);
}

GUEST_CDECL(0x4449d0, server_model_find_animation, i32, (i32 index, Ptr a)) {
  return model_query<i32>(m, self, index, -1, 0x44de40, a);
}

GUEST_CDECL(0x444a00, server_model_pick_animation, i32, (i32 index, Ptr a)) {
  return model_query<i32>(m, self, index, -1, 0x44dea0, a);
}

GUEST_CDECL(0x444a30, server_model_animation_frame_count, i32, (i32 index, i32 a)) {
  return model_query<i32>(m, self, index, 0, 0x44dfd0, a);
}

GUEST_CDECL(0x444a60, server_model_animation_frame_time, double, (i32 index, i32 a)) {
  return model_query<double>(m, self, index, m.f32(kZeroF), 0x44e030, a);
}

GUEST_CDECL(0x444b10, server_model_animation_value_188, i32, (i32 index, i32 a)) {
  return model_query<i32>(m, self, index, 0, 0x44e2c0, a);
}

GUEST_CDECL(0x444b40, server_model_animation_server_commands, u32, (i32 index, i32 a)) {
  return model_query<u32>(m, self, index, 0, 0x44e310, a);
}

GUEST_CDECL(0x444b70, server_model_frame_server_commands, u32, (i32 index, u32 a, u32 b, u32 c)) {
  return model_query<u32>(m, self, index, 0, 0x44e400, a, b, c);
}

GUEST_CDECL(0x444bd0, server_model_animation_frame_vector_a, void, (i32 index, u32 a, u32 b, u32 c)) {
  model_action(m, self, index, 0x44e6a0, a, b, c);
}

GUEST_CDECL(0x444ba0, server_model_animation_frame_value_b, double, (i32 index, u32 a, u32 b)) {
  return model_query<double>(m, self, index, m.f32(kZeroF), 0x44e7d0, a, b);
}

GUEST_CDECL(0x444c00, server_model_animation_frame_vector_d, void, (i32 index, u32 a, u32 b, u32 c, u32 d, u32 e)) {
  model_action(m, self, index, 0x44e950, a, b, c, d, e);
}

GUEST_CDECL(0x444c70, server_model_find_surface, i32, (i32 index, Ptr a)) {
  return model_query<i32>(m, self, index, -1, 0x44eaa0, a);
}

GUEST_CDECL(0x444c40, server_model_surface_name, u32, (i32 index, i32 a)) {
  return model_query<u32>(m, self, index, 0, 0x44eb00, a);
}

GUEST_CDECL(0x4448e0, server_model_surface_value_340, u32, (i32 index, i32 a)) {
  return model_query<u32>(m, self, index, 0, 0x44eb60, a);
}

GUEST_CDECL(0x444910, server_model_surface_value_336, u32, (i32 index, i32 a)) {
  return model_query<u32>(m, self, index, 0, 0x44ebb0, a);
}

GUEST_CDECL(0x444cd0, server_model_find_bone, i32, (i32 index, Ptr a)) {
  return model_query<i32>(m, self, index, -1, 0x44ec00, a);
}

GUEST_CDECL(0x444ca0, server_model_bone_name, u32, (i32 index, i32 a)) {
  return model_query<u32>(m, self, index, 0, 0x44ece0, a);
}

GUEST_CDECL(0x444e70, server_model_choices_add, u32, (i32 index, u32 a, u32 b, u32 c)) {
  return model_query<u32>(m, self, index, 0, 0x44d920, a, b, c);
}

GUEST_CDECL(0x444ea0, server_model_choices_pick, u32, (i32 index, u32 a)) {
  return model_query<u32>(m, self, index, 0, 0x44d9e0, a);
}

GUEST_CDECL(0x444f90, server_model_choices_print, void, (i32 index)) {
  model_action(m, self, index, 0x44d980);
}

GUEST_CDECL(0x444ed0, server_model_choices_find, u32, (i32 index, u32 a, u32 b, u32 c)) {
  return model_query<u32>(m, self, index, 0, 0x44da10, a, b, c);
}

GUEST_CDECL(0x444f70, server_model_choice_list, u32, (i32 index)) {
  return model_query<u32>(m, self, index, 0, 0x44dad0);
}

GUEST_CDECL(0x444f00, server_model_choices_mark, void, (i32 index, u32 a, u32 b, u32 c, u32 d)) {
  model_action(m, self, index, 0x44da50, a, b, c, d);
}

GUEST_CDECL(0x444f30, server_model_choices_update, void, (i32 index, u32 a, u32 b, u32 c, u32 d, u32 e)) {
  model_action(m, self, index, 0x44da90, a, b, c, d, e);
}

GUEST_CDECL(0x444fb0, server_model_definition_for_handle, u32, (i32 index)) {
  return model_query<u32>(m, self, index, 0, 0x44daf0);
}

// The movement queries clear the caller's vector when there is no model.
GUEST_CDECL(0x444a90, server_model_animation_movement, void, (i32 index, u32 animation, Ptr vector)) {
  const i32 handle = call(m, server_model_handle_of_index, index);
  if (handle < 0) {
    fill_bytes(m, vector, 0, 12);
    return;
  }
  call_routine<void>(m, self, 0x44e090, handle, animation, vector);
}

GUEST_CDECL(0x444ad0, server_model_animation_frame_movement, void, (i32 index, u32 a, Ptr vector)) {
  const i32 handle = call(m, server_model_handle_of_index, index);
  if (handle < 0) {
    fill_bytes(m, vector, 0, 12);
    return;
  }
  call_routine<void>(m, self, 0x44e150, handle, a, vector);
}

namespace {

// The orientation of the zero angles, for an index without a model.
void zero_orientation(Machine& m, Address caller, Ptr record, Address message) {
  engine_print_developer(m, caller, message);
  StackBuffer local(m, 48);
  fill_bytes(m, local, 0, 48);
  routines::call_direct(m, caller, euler_to_vectors, kZeroVector, local + 12);
  copy_bytes(m, record, local, 48);
}

}  // namespace

GUEST_CDECL(0x444d00, server_model_tag_orientation, void,
            (Ptr record, i32 index, u32 a1, u32 a2, u32 a3, u32 a4, u32 a5, u32 a6)) {
  const i32 handle = call(m, server_model_handle_of_index, index);
  if (handle < 0) {
    zero_orientation(m, self, record, kTextTagBadModel);
    return;
  }
  StackBuffer local(m, 48);
  const Ptr r = call_routine<Ptr>(m, self, kModelTagOrientation, Ptr(local), handle, a1, a2, a3, a4, a5, a6);
  copy_bytes(m, record, r, 48);
}

GUEST_CDECL(0x444da0, server_model_bone_orientation, void,
            (Ptr record, i32 index, u32 a1, u32 a2, u32 a3, u32 a4, u32 a5, u32 a6, u32 a7, u32 a8, u32 a9, u32 a10,
             u32 a11, u32 a12, u32 a13, u32 a14, u32 a15, u32 a16)) {
  const i32 handle = call(m, server_model_handle_of_index, index);
  if (handle < 0) {
    zero_orientation(m, self, record, kTextBoneBadModel);
    return;
  }
  StackBuffer local(m, 48);
  const Ptr r = call_routine<Ptr>(m, self, kModelBoneOrientation, Ptr(local), handle, a1, a2, a3, a4, a5, a6, a7, a8,
                                   a9, a10, a11, a12, a13, a14, a15, a16);
  copy_bytes(m, record, r, 48);
}

}  // namespace engine
