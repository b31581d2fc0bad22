// Declaration forms for the static objects of the run-time class system,
// which repeat one pattern hundreds of times in every module:
//
//   GUEST_STATIC_EVENT(Module, init, construct, exit, object, name, flags, format, names, documentation)
//     A static event definition at `object`: `construct` builds it from
//     the texts, `init` (a start-up initialiser) builds it and schedules
//     `exit` with atexit, `exit` destroys it.
//   GUEST_STATIC_EMPTY_EVENT(Module, init, construct, exit, object)
//     The same for an empty event.
//   GUEST_CLASS_UNIT(Module, init, registration, release, getter, record, guard, name, super_name, responses,
//                    factory, size)
//     A class's registration unit: `registration` registers the record,
//     `init` registers and schedules `release` with atexit, `release`
//     destroys the record once (bit 0 of the byte at `guard`), and
//     `getter` (virtual slot 0 of the class) returns the record.
//   GUEST_CLASS_FACTORY(Module, factory, size, constructor)
//     A factory: a new object of `size` bytes with the constructor (thiscall
//     at `constructor`) run on it; 0 when no storage came.
//
// `Module` is a type of the declaring module with these static members:
//   void construct_event_definition(Machine&, Address caller, Ptr object, Ptr name, i32 flags, Ptr format,
//                                   Ptr names, Ptr documentation);
//   void construct_empty_event(Machine&, Address caller, Ptr object);
//   void destroy_event(Machine&, Address caller, Ptr object);
//   void register_class(Machine&, Address caller, Ptr record, Ptr name, Ptr super_name, Ptr responses,
//                       Ptr factory, u32 size);
//   void release_class(Machine&, Address caller, Address guard, Ptr record);
//   Ptr new_object(Machine&, Address caller, u32 size);
//   void at_exit(Machine&, Address caller, Address routine);
//
// Every address is a literal, so that the build step that collects entries
// (tools/collect_entries.py) finds them; it knows these forms.
#pragma once

#include "cpu/guest.h"

#define GUEST_STATIC_EVENT(Module, init, construct, exit, object, name, flags, format, names, documentation) \
  GUEST_CDECL(construct, static_event_##construct, void, ()) {                                             \
    Module::construct_event_definition(m, self, object, name, flags, format, names, documentation);       \
  }                                                                                                        \
  GUEST_CDECL(exit, static_event_##exit, void, ()) { Module::destroy_event(m, self, object); }             \
  GUEST_CDECL(init, static_event_##init, void, ()) {                                                       \
    call(m, static_event_##construct);                                                                     \
    Module::at_exit(m, self, exit);                                                                        \
  }

#define GUEST_STATIC_EMPTY_EVENT(Module, init, construct, exit, object)                            \
  GUEST_CDECL(construct, static_event_##construct, void, ()) {                                     \
    Module::construct_empty_event(m, self, object);                                                \
  }                                                                                                \
  GUEST_CDECL(exit, static_event_##exit, void, ()) { Module::destroy_event(m, self, object); }     \
  GUEST_CDECL(init, static_event_##init, void, ()) {                                               \
    call(m, static_event_##construct);                                                             \
    Module::at_exit(m, self, exit);                                                                \
  }

#define GUEST_CLASS_UNIT(Module, init, registration, release, getter, record, guard, name, super_name, responses, \
                         factory, size)                                                                         \
  GUEST_CDECL(registration, class_registration_##registration, void, ()) {                                      \
    Module::register_class(m, self, record, name, super_name, responses, factory, size);                       \
  }                                                                                                             \
  GUEST_CDECL(release, class_release_##release, void, ()) { Module::release_class(m, self, guard, record); }    \
  GUEST_CDECL(init, class_init_##init, void, ()) {                                                              \
    call(m, class_registration_##registration);                                                                 \
    Module::at_exit(m, self, release);                                                                          \
  }                                                                                                             \
  GUEST_THISCALL(getter, class_record_of_##getter, ::guest::Ptr, (::guest::Ptr)) { return record; }

#define GUEST_CLASS_FACTORY(Module, factory, size, constructor)                                   \
  GUEST_CDECL(factory, class_factory_##factory, ::guest::Ptr, ()) {                               \
    const ::guest::Ptr object = Module::new_object(m, self, size);                                \
    if (object != 0) call_address<::guest::Thiscall, void>(m, constructor, object);               \
    return object;                                                                                \
  }
