// The engine's copy of the run-time class system: its description (the
// addresses of its routines, globals, tables and texts and the services it
// calls) and the declaration forms' module type.
#pragma once

#include "cpu/guest_statics.h"
#include "shared/classes/classes.h"

namespace engine {

using namespace guest;

extern const classes::Profile kClassSystem;

// Engine objects come from tagged memory with this tag.
inline constexpr i32 kTagObjects = 6;

// What the declaration forms of cpu/guest_statics.h call in the engine.
struct ClassSystem {
  static void construct_event_definition(Machine& m, Address caller, Ptr object, Ptr name, i32 flags, Ptr format,
                                         Ptr names, Ptr documentation);
  static void construct_empty_event(Machine& m, Address caller, Ptr object);
  static void destroy_event(Machine& m, Address caller, Ptr object);
  static void register_class(Machine& m, Address caller, Ptr record, Ptr name, Ptr super_name, Ptr responses,
                             Ptr factory, u32 size);
  static void release_class(Machine& m, Address caller, Address guard, Ptr record);
  static Ptr new_object(Machine& m, Address caller, u32 size);
  static void at_exit(Machine& m, Address caller, Address routine);
};

// Entries other engine code calls.
GUEST_DECLARE(0x424780, engine_operator_new, Cdecl, Ptr, (u32));
GUEST_DECLARE(0x4247c0, engine_operator_delete, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4341e0, event_alloc, Cdecl, Ptr, (u32));
GUEST_DECLARE(0x437d20, event_system_init, Cdecl, void, ());
GUEST_DECLARE(0x437dd0, event_system_shutdown, Cdecl, void, ());
GUEST_DECLARE(0x425610, class_free_all_response_maps, Cdecl, void, ());
GUEST_DECLARE(0x437b60, event_queue_run_due, Cdecl, void, ());

}  // namespace engine
