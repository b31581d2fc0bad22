// Event receivers, the time-ordered queue of pending events, and the event
// system's start-up and shutdown.
#include "shared/classes/classes.h"

namespace classes {

using GE = GameEvent;
using CR = ClassRecord;

namespace {

Ptr queue(const Machine& m, const Profile& p) { return m.u32(p.g.pending_queue); }
bool active(const Machine& m, const Profile& p) { return m.u8(p.g.active) != 0; }
i32 cvar(const Machine& m, Address word) { return m.i32(m.u32(word) + 32); }
void add(Machine& m, Address counter, i32 n = 1) { m.set_i32(counter, m.i32(counter) + n); }

void unlink(Machine& m, Ptr node) {
  const Ptr next = get(m, node, GE::next), prev = get(m, node, GE::prev);
  set(m, prev, GE::next, next);
  set(m, next, GE::prev, prev);
  set(m, node, GE::next, node);
  set(m, node, GE::prev, node);
}

void insert_before(Machine& m, Ptr node, Ptr at) {
  const Ptr prev = get(m, at, GE::prev);
  set(m, node, GE::next, at);
  set(m, node, GE::prev, prev);
  set(m, prev, GE::next, node);
  set(m, at, GE::prev, node);
}

// GameEvent::print_message with values placed on the guest stack.
template <class... Words>
void event_message(Machine& m, const Profile& p, Ptr event, Address format, Words... words) {
  const StackBuffer values(m, 4 * sizeof...(Words));
  u32 i = 0;
  ((m.set_u32(values + 4 * i++, u32(words))), ...);
  event_print_message(m, p, event, format, values);
}

// The response-map word of the event's number for the receiver's class, or
// 0 after reporting a number outside the map (`*outside` set).
u32 handler_word(Machine& m, const Profile& p, Address caller, Ptr receiver, Ptr event, bool* outside) {
  const Ptr record = class_of(m, caller, receiver);
  const i32 number = get(m, event, GE::number);
  *outside = number < 0 || number >= get(m, record, CR::map_length);
  if (*outside) {
    event_message(m, p, event, p.tx.bad_number, typed_object_class_name(m, p, receiver));
    return 0;
  }
  return m.u32(get(m, record, CR::map) + 4 * u32(number));
}

// Raises the engine error with the event's name as the format's value.
[[noreturn]] void fail_with_name(Machine& m, const Profile& p, Address caller, Ptr event, Address format) {
  const StackBuffer name(m, 4);
  event_name_string(m, p, event, name);
  raise_error(m, p, caller, format, string_chars(m, name));
}

}  // namespace

Ptr receiver_create(Machine& m, const Profile& p) {
  const Ptr object = operator_new(m, p, 8);
  if (object == 0) return 0;
  typed_object_construct(m, p, object);
  set(m, object, TypedObject::vtable, p.vt.event_receiver);
  return object;
}

void receiver_delete_self(Machine& m, const Profile& p, Ptr receiver) {
  if (receiver != 0) delete_virtual(m, p.at.receiver_delete_self, receiver, 1);
}

void receiver_post_event(Machine& m, const Profile& p, Ptr receiver, Ptr event, float delay, i32 tag) {
  const Address self = p.at.receiver_post_event;
  if (!active(m, p)) return;
  bool outside = false;
  if (handler_word(m, p, self, receiver, event, &outside) == 0) {
    if (!outside) delete_virtual(m, self, event, 1);
    return;
  }
  unlink(m, event);
  safe_pointer_set_target(m, event + GE::receiver, receiver);
  set(m, event, GE::post_tag, tag);
  const float due = to_f32(p.sv.event_time(m) + double(delay));
  set(m, event, GE::time, due);
  const Ptr s = queue(m, p);
  Ptr at = get(m, s, GE::next);
  while (at != s && !(due < get(m, at, GE::time))) at = get(m, at, GE::next);
  insert_before(m, event, at);
  add(m, p.g.pending_count);
}

void receiver_post_new_event(Machine& m, const Profile& p, Ptr receiver, Ptr definition, float delay, i32 tag) {
  const Ptr event = event_alloc(m, p);
  if (event == 0) return;
  event_construct_copy(m, p, event, definition);
  receiver_post_event(m, p, receiver, event, delay, tag);
}

u32 receiver_process_event(Machine& m, const Profile& p, Ptr receiver, Ptr event) {
  const Address self = p.at.receiver_process_event;
  if (!active(m, p)) return 0;
  if ((get(m, event, GE::flags) & kEventDepthMask) != 0) fail_with_name(m, p, self, event, p.tx.reentered);
  if (cvar(m, p.g.cvar_trace) != 0) {
    if (get(m, event, GE::receiver_target) == 0) safe_pointer_set_target(m, event + GE::receiver, receiver);
    event_print_trace(m, p, event);
  }
  bool outside = false;
  const u32 word = handler_word(m, p, self, receiver, event, &outside);
  if (outside) return 0;
  if (word == 0) {
    delete_virtual(m, self, event, 1);
    return 0;
  }
  const u32 flags = get(m, event, GE::flags);
  set(m, event, GE::flags, (flags & ~kEventDepthMask) | ((flags + 1) & kEventDepthMask));

  const i32 limit = cvar(m, p.g.cvar_handler_time);
  const u32 started = limit != 0 ? call_service(m, p.sv.time_ms, self) : 0;
  call_at<Thiscall, void>(m, self, m.u32(word), receiver, event);
  if (limit != 0) {
    const i32 took = i32(call_service(m, p.sv.time_ms, self) - started);
    if (took >= limit) {
      const StackBuffer name(m, 4);
      event_name_string(m, p, event, name);
      print_with(m, p.sv.print_debugger, self, p.tx.handler_time, string_chars(m, name), took);
      string_destroy(m, p, name);
    }
  }

  const u32 after = get(m, event, GE::flags);
  const u32 depth = after & kEventDepthMask;
  set(m, event, GE::flags, (after & ~kEventDepthMask) | ((depth - 1) & kEventDepthMask));
  if (depth != 1) fail_with_name(m, p, self, event, p.tx.depth_changed);
  delete_virtual(m, self, event, 1);
  return 1;
}

void receiver_cancel_events(Machine& m, const Profile& p, Ptr receiver, Ptr definition, bool every_number) {
  const Address self = every_number ? p.at.receiver_cancel_all_events : p.at.receiver_cancel_events;
  const i32 number = definition != 0 ? get(m, definition, GE::number) : 0;
  const Ptr s = queue(m, p);
  for (Ptr event = get(m, s, GE::next); event != s;) {
    const Ptr next = get(m, event, GE::next);
    if (get(m, event, GE::receiver_target) == receiver && (every_number || get(m, event, GE::number) == number)) {
      unlink(m, event);
      add(m, p.g.pending_count, -1);
      delete_virtual(m, self, event, 1);
    }
    event = next;
  }
}

u32 receiver_has_pending_event(Machine& m, const Profile& p, Ptr receiver, Ptr definition) {
  const Ptr s = queue(m, p);
  const i32 number = get(m, definition, GE::number);
  for (Ptr event = get(m, s, GE::next); event != s; event = get(m, event, GE::next)) {
    const StackBuffer copy(m, SafePointer::size);
    safe_pointer_construct_copy(m, p, copy, event + GE::receiver);
    if (safe_pointer_equals_object(m, p, copy, receiver) != 0 && get(m, event, GE::number) == number) return 1;
  }
  return 0;
}

u32 receiver_shift_pending_event(Machine& m, const Profile& p, Ptr receiver, Ptr definition, float delta) {
  const Ptr s = queue(m, p);
  const i32 number = get(m, definition, GE::number);
  Ptr event = get(m, s, GE::next);
  while (event != s &&
         !(get(m, event, GE::receiver_target) == receiver && get(m, event, GE::number) == number))
    event = get(m, event, GE::next);
  if (event == s) return 0;
  const float due = to_f32(double(get(m, event, GE::time)) + double(delta));
  set(m, event, GE::time, due);
  Ptr at = get(m, event, GE::next);
  while (at != s && !(due < get(m, at, GE::time))) at = get(m, at, GE::next);
  unlink(m, event);
  insert_before(m, event, at);
  return 1;
}

void receiver_destroy(Machine& m, const Profile& p, Ptr receiver) {
  set(m, receiver, TypedObject::vtable, p.vt.event_receiver);
  if (active(m, p)) receiver_cancel_events(m, p, receiver, 0, true);
  typed_object_destroy(m, p, receiver);
}

void event_queue_run_due(Machine& m, const Profile& p) {
  const Address self = p.at.event_queue_run_due;
  const float now = to_f32(p.sv.event_time(m) + m.f64(p.g.time_offset));
  const i32 limit = cvar(m, p.g.cvar_limit);
  i32 processed = 0;
  for (;;) {
    const Ptr s = queue(m, p);
    const Ptr event = get(m, s, GE::next);
    if (event == s || !(get(m, event, GE::time) <= now)) break;
    unlink(m, event);
    add(m, p.g.pending_count, -1);
    insert_before(m, event, m.u32(p.g.in_use_list));
    const Ptr receiver = get(m, event, GE::receiver_target);
    if (receiver != 0) {
      receiver_process_event(m, p, receiver, event);
    } else {
      // Its receiver went while the system was inactive: nobody takes it.
      delete_virtual(m, self, event, 1);
    }
    if (++processed > limit) {
      print_with(m, p.sv.print, self, p.tx.pass_limit);
      break;
    }
  }
  switch (cvar(m, p.g.cvar_statistics)) {
    case 1: {
      const i32 lookups = m.i32(p.g.lookup_count), compares = m.i32(p.g.compare_count);
      print_with(m, p.sv.print, self, p.tx.lookup_statistics, lookups, compares, m.i32(p.g.last_hit_count),
                 double(compares) / double(lookups));
      break;
    }
    case 2: {
      const i32 pending = m.i32(p.g.pending_count), free = m.i32(p.g.free_count);
      print_with(m, p.sv.print, self, p.tx.queue_statistics, pending, free, pending + free);
      break;
    }
    default:
      break;
  }
}

void event_queue_clear(Machine& m, const Profile& p) {
  const Address self = p.at.event_queue_clear;
  const Ptr pending = queue(m, p);
  for (Ptr event = get(m, pending, GE::next); event != pending;) {
    const Ptr next = get(m, event, GE::next);
    unlink(m, event);
    add(m, p.g.pending_count, -1);
    delete_virtual(m, self, event, 1);
    event = next;
  }
  const Ptr in_use = m.u32(p.g.in_use_list);
  for (Ptr event = get(m, in_use, GE::next); event != in_use;) {
    const Ptr next = get(m, event, GE::next);
    unlink(m, event);
    delete_virtual(m, self, event, 1);
    event = next;
  }
  m.set_i32(p.g.pending_count, 0);
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

void event_system_init(Machine& m, const Profile& p) {
  const Address self = p.at.event_system_init;
  if (active(m, p)) event_system_shutdown(m, p);
  for (Address counter : {p.g.last_hit, p.g.lookup_count, p.g.compare_count, p.g.last_hit_count, p.g.pool_bytes})
    m.set_u32(counter, 0);
  const auto declare = [&](Address name, Address value) {
    return call_service<Ptr>(m, p.sv.cvar_declare, self, name, value, i32(0));
  };
  m.set_u32(p.g.cvar_trace, declare(p.tx.cvar_trace_name, p.tx.cvar_zero));
  m.set_u32(p.g.cvar_limit, declare(p.tx.cvar_limit_name, p.tx.cvar_limit_default));
  m.set_u32(p.g.cvar_handler_time, declare(p.tx.cvar_handler_time_name, p.tx.cvar_zero));
  m.set_u32(p.g.cvar_statistics, declare(p.tx.cvar_statistics_name, p.tx.cvar_zero));
  class_build_all_response_maps(m, p);
  event_pool_init(m, p);
  event_queue_clear(m, p);
  event_build_all_argument_lists(m, p);
  event_registry_sort(m, p);
  m.set_u8(p.g.active, 1);
}

void event_system_shutdown(Machine& m, const Profile& p) {
  const Address self = p.at.event_system_shutdown;
  if (!active(m, p)) return;
  event_pool_shutdown(m, p);
  event_free_all_argument_lists(m, p);
  const auto free_list = [&](Address global) {
    const Ptr list = m.u32(global);
    if (list == 0) return;
    heap_delete(m, p, self, get(m, list, List::data));
    for (u32 i = 0; i < List::size; i += 4) m.set_u32(list + i, 0);
    heap_delete(m, p, self, list);
    m.set_u32(global, 0);
  };
  const Ptr names = m.u32(p.g.name_list);
  if (names != 0) {
    for (i32 i = get(m, names, List::count); i >= 1; --i) {
      const Ptr string = list_element(m, p, self, names, i);
      if (string == 0) continue;
      string_destroy(m, p, string);
      heap_delete(m, p, self, string);
    }
    free_list(p.g.name_list);
  }
  free_list(p.g.documented_list);
  free_list(p.g.flag_list);
  free_list(p.g.sorted_list);
  m.set_u8(p.g.active, 0);
}

namespace {

template <class Each>
void for_each_documented(Machine& m, const Profile& p, Address caller, Each&& each) {
  for (i32 i = 1;; ++i) {
    const Ptr list = m.u32(p.g.documented_list);
    if (list == 0 || i > get(m, list, List::count)) break;
    each(list_element(m, p, caller, list, i));
  }
}

}  // namespace

void event_build_all_argument_lists(Machine& m, const Profile& p) {
  for_each_documented(m, p, p.at.event_build_all_argument_lists,
                      [&](Ptr definition) { event_build_argument_list(m, p, definition); });
}

void event_free_all_argument_lists(Machine& m, const Profile& p) {
  for_each_documented(m, p, p.at.event_free_all_argument_lists,
                      [&](Ptr definition) { event_free_argument_list(m, p, definition); });
}

u32 typed_object_responds_to(Machine& m, const Profile& p, Ptr object, Ptr name) {
  const Address self = p.at.typed_object_responds_to;
  const i32 number = registry_lookup(m, p, self, name);
  const Ptr record = class_of(m, self, object);
  if (number < 0 || number >= get(m, record, CR::map_length)) {
    const StackBuffer values(m, 8);
    m.set_u32(values, name);
    m.set_u32(values + 4, typed_object_class_name(m, p, object));
    typed_object_print_message(m, p, object, p.tx.responds_context, p.tx.responds_format, VarArgs(values));
    return 0;
  }
  return m.u32(get(m, record, CR::map) + 4 * u32(number)) != 0 ? 1 : 0;
}

}  // namespace classes
