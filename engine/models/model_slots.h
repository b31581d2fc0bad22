// The table of loaded model definitions: a model handle is the index of its
// slot. Every query reaches its definition through
// model_definition_for_handle.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

struct ModelSlot : Record<104> {
  static constexpr Field<char, 0, 96> name{};
  static constexpr Field<u32, 96> block_size{};
  static constexpr Field<u32, 100> definition{};
};

inline constexpr Address kModelSlotTable = 0x670248;
inline constexpr i32 kModelSlots = 384;
inline constexpr Address kModelHighestHandle = 0x4edb1c;
inline constexpr Address kModelLoadedCount = 0x7291b8;
inline constexpr Address kModelRebuildCompiled = 0x7291c0;
inline constexpr u32 kLongestModelName = 95;

inline constexpr Ptr model_slot(i32 handle) { return kModelSlotTable + ModelSlot::size * u32(handle); }

GUEST_DECLARE(0x44a3d0, model_slot_find, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x44a420, model_slot_find_free, Cdecl, Ptr, ());
GUEST_DECLARE(0x44d5e0, model_definition_load, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x44d740, model_register, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x44d6b0, model_definition_for_handle, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x44daf0, model_get_definition, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x44d700, model_handle_matches_name, Cdecl, i32, (i32, Ptr));
GUEST_DECLARE(0x44d7d0, model_free, Cdecl, void, (i32));

// Collected commands, as the command queries fill them.
struct CollectedCommand : Record<44> {
  static constexpr Field<i32, 0> arg_count{};
  static constexpr Field<u32, 4, 10> args{};
};
struct CommandCollection : Record<4 + 44 * 128> {
  static constexpr Field<i32, 0> count{};
};
inline constexpr i32 kMostCollectedCommands = 128;
inline constexpr Ptr collected_command(Ptr collection, i32 index) {
  return collection + 4 + CollectedCommand::size * u32(index);
}

GUEST_DECLARE(0x44db00, model_animation_count, Cdecl, i32, (i32));
GUEST_DECLARE(0x44db20, model_surface_count, Cdecl, i32, (i32));
GUEST_DECLARE(0x44db40, model_bone_count, Cdecl, i32, (i32));
GUEST_DECLARE(0x44db60, model_server_init_commands, Cdecl, i32, (i32, Ptr));
GUEST_DECLARE(0x44dc60, model_client_init_commands, Cdecl, i32, (i32, Ptr));
GUEST_DECLARE(0x44dd60, model_bounds_scaled, Cdecl, void, (i32, float, Ptr, Ptr));
GUEST_DECLARE(0x44ddd0, model_radius, Cdecl, double, (i32));
GUEST_DECLARE(0x44ddf0, model_animation_name, Cdecl, Ptr, (i32, i32));
GUEST_DECLARE(0x44de40, model_find_animation, Cdecl, i32, (i32, Ptr));
GUEST_DECLARE(0x44dea0, model_pick_animation, Cdecl, i32, (i32, Ptr));
GUEST_DECLARE(0x44dfd0, model_animation_frame_count, Cdecl, i32, (i32, i32));
GUEST_DECLARE(0x44e030, model_animation_frame_time, Cdecl, double, (i32, i32));
GUEST_DECLARE(0x44e090, model_animation_movement, Cdecl, void, (i32, i32, Ptr));
GUEST_DECLARE(0x44e150, model_animation_frame_movement, Cdecl, void, (i32, i32, Ptr));
GUEST_DECLARE(0x44e2c0, model_animation_value_188, Cdecl, u32, (i32, i32));
GUEST_DECLARE(0x44e310, model_animation_has_server_commands, Cdecl, i32, (i32, i32));
GUEST_DECLARE(0x44e360, model_animation_has_client_commands, Cdecl, i32, (i32, i32));
GUEST_DECLARE(0x44e3b0, model_animation_value_180, Cdecl, i32, (i32, i32));
GUEST_DECLARE(0x44e400, model_frame_server_commands, Cdecl, i32, (i32, i32, i32, Ptr));
GUEST_DECLARE(0x44e550, model_frame_client_commands, Cdecl, i32, (i32, i32, i32, Ptr));
GUEST_DECLARE(0x44e6a0, model_animation_frame_vector_a, Cdecl, void, (i32, i32, i32, Ptr));
GUEST_DECLARE(0x44e7d0, model_animation_frame_value_b, Cdecl, double, (i32, i32, i32));
GUEST_DECLARE(0x44e880, model_animation_frame_value_c, Cdecl, double, (i32, i32, i32));
GUEST_DECLARE(0x44e950, model_animation_frame_vector_d, Cdecl, void, (i32, i32, i32, float, Ptr, Ptr));
GUEST_DECLARE(0x44eaa0, model_find_surface, Cdecl, i32, (i32, Ptr));
GUEST_DECLARE(0x44eb00, model_surface_name, Cdecl, Ptr, (i32, i32));
GUEST_DECLARE(0x44eb60, model_surface_value_340, Cdecl, i32, (i32, i32));
GUEST_DECLARE(0x44ebb0, model_surface_value_336, Cdecl, i32, (i32, i32));

GUEST_DECLARE(0x44d920, model_choices_add, Cdecl, i32, (i32, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x44d9e0, model_choices_pick, Cdecl, Ptr, (i32, Ptr));
GUEST_DECLARE(0x44d980, model_choices_print, Cdecl, void, (i32));
GUEST_DECLARE(0x44d9b0, model_choices_clear, Cdecl, void, (i32));
GUEST_DECLARE(0x44da10, model_choices_find, Cdecl, u32, (i32, Ptr, i32, i32));
GUEST_DECLARE(0x44da50, model_choices_mark, Cdecl, void, (i32, Ptr, i32, i32, i32));
GUEST_DECLARE(0x44da90, model_choices_update, Cdecl, void, (i32, Ptr, i32, i32, i32, i32));
GUEST_DECLARE(0x44dad0, model_choice_list, Cdecl, Ptr, (i32));

GUEST_DECLARE(0x451f30, model_print_info, Cdecl, void, (i32));
GUEST_DECLARE(0x4525a0, model_alias_lists_reset, Cdecl, void, ());

}  // namespace engine
