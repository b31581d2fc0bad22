// Class records and their registry, the root object, object allocation and
// safe pointers.
#include "shared/classes/classes.h"
#include "shared/crt/format.h"
#include "sys/fatal.h"

namespace classes {

using CR = ClassRecord;

void error_returned() { sys::fatal_error("The error routine of the class system returned to its caller."); }

namespace {

u32 word(const Machine& m, Ptr record, auto f) { return get(m, record, f); }

i32 icompare(Machine& m, const Profile& p, Address caller, Ptr a, Ptr b) {
  return i32(call_service(m, p.sv.string_icompare, caller, a, b));
}

// Calls `visit` on every record of the class list, in list order; `visit`
// may not unlink the record it is given.
template <class Visit>
void for_each_class(const Machine& m, const Profile& p, Visit&& visit) {
  const Ptr sentinel = m.u32(p.g.class_list_sentinel);
  if (sentinel == 0) return;
  for (Ptr r = word(m, sentinel, CR::next); r != sentinel; r = word(m, r, CR::next)) visit(r);
}

}  // namespace

Ptr class_record_construct_empty(Machine& m, const Profile&, Ptr record) {
  for (u32 i = 0; i < CR::size; i += 4) m.set_u32(record + i, 0);
  set(m, record, CR::next, record);
  set(m, record, CR::prev, record);
  return record;
}

Ptr class_record_construct(Machine& m, const Profile& p, Ptr record, Ptr name, Ptr id, Ptr super_name,
                           Ptr responses, Ptr factory, u32 size) {
  const Address self = p.at.class_record_construct;
  if (m.u32(p.g.class_list_sentinel) == 0) {
    const Ptr sentinel = heap_new(m, p, self, CR::size);
    class_record_construct_empty(m, p, sentinel);
    m.set_u32(p.g.class_list_sentinel, sentinel);
  }
  set(m, record, CR::name, name);
  set(m, record, CR::id, id);
  set(m, record, CR::super_name, super_name);
  set(m, record, CR::factory, factory);
  set(m, record, CR::object_size, size);
  set(m, record, CR::responses, responses);
  set(m, record, CR::map_length, 0);
  set(m, record, CR::map, 0u);
  set(m, record, CR::super, class_find_by_name(m, p, super_name));
  if (id == 0) set(m, record, CR::id, p.tx.empty);

  // Classes registered before their super class are linked to it now; a
  // class named like the root never takes a super class.
  for_each_class(m, p, [&](Ptr r) {
    if (word(m, r, CR::super) == 0 && icompare(m, p, self, word(m, r, CR::super_name), name) == 0 &&
        icompare(m, p, self, word(m, r, CR::name), p.tx.root_name) != 0)
      set(m, r, CR::super, record);
  });

  const Ptr sentinel = m.u32(p.g.class_list_sentinel);
  const Ptr first = word(m, sentinel, CR::next);
  set(m, record, CR::prev, sentinel);
  set(m, record, CR::next, first);
  set(m, first, CR::prev, record);
  set(m, sentinel, CR::next, record);
  return record;
}

void class_record_destroy(Machine& m, const Profile& p, Ptr record) {
  if (record != m.u32(p.g.class_list_sentinel)) {
    const Ptr next = word(m, record, CR::next), prev = word(m, record, CR::prev);
    set(m, next, CR::prev, prev);
    set(m, prev, CR::next, next);
    set(m, record, CR::next, record);
    set(m, record, CR::prev, record);
    for_each_class(m, p, [&](Ptr r) {
      if (word(m, r, CR::super) == record) set(m, r, CR::super, 0u);
    });
  }
  class_free_response_map(m, p, record);
}

void class_record_release_once(Machine& m, const Profile& p, Address guard, Ptr record) {
  const u8 bits = m.u8(guard);
  if (bits & 1) return;
  m.set_u8(guard, bits | 1);
  class_record_destroy(m, p, record);
}

void class_free_response_map(Machine& m, const Profile& p, Ptr record) {
  const Ptr map = word(m, record, CR::map);
  if (map == 0) return;
  heap_delete(m, p, p.at.class_free_response_map, map);
  set(m, record, CR::map, 0u);
}

void class_build_response_map(Machine& m, const Profile& p, Ptr record) {
  const Address self = p.at.class_build_response_map;
  class_free_response_map(m, p, record);
  const i32 n = event_count(m, p);
  const u32 bytes = u32(std::max(n, 0)) * 4;
  const Ptr map = heap_new(m, p, self, bytes);
  const Ptr seen = heap_new(m, p, self, bytes);
  for (u32 i = 0; i < bytes; i += 4) {
    m.set_u32(map + i, 0);
    m.set_u32(seen + i, 0);
  }
  set(m, record, CR::map, map);
  set(m, record, CR::map_length, n);
  for (Ptr r = record; r != 0; r = word(m, r, CR::super)) {
    const Ptr table = word(m, r, CR::responses);
    if (table == 0) continue;
    for (Ptr e = table; word(m, e, ResponseEntry::definition) != 0; e += ResponseEntry::size) {
      const i32 k = m.i32(word(m, e, ResponseEntry::definition) + 8);
      // A number the registry never gave would land outside the map.
      if (k < 0 || k >= n || m.u32(seen + 4 * u32(k)) != 0) continue;
      m.set_u32(seen + 4 * u32(k), 1);
      m.set_u32(map + 4 * u32(k), word(m, e, ResponseEntry::handler) != 0 ? ResponseEntry::handler.at(e) : 0);
    }
  }
  heap_delete(m, p, self, seen);
}

void class_build_all_response_maps(Machine& m, const Profile& p) {
  i32 classes = 0, bytes = 0;
  for_each_class(m, p, [&](Ptr r) {
    class_build_response_map(m, p, r);
    ++classes;
    bytes += get(m, r, CR::map_length) * 4;
  });
  print_with(m, p.sv.print_developer, p.at.class_build_all_response_maps, p.tx.response_map_statistics, classes,
             event_count(m, p), bytes);
}

void class_free_all_response_maps(Machine& m, const Profile& p) {
  for_each_class(m, p, [&](Ptr r) { class_free_response_map(m, p, r); });
}

Ptr class_find_by_name(Machine& m, const Profile& p, Ptr name) {
  const Ptr sentinel = m.u32(p.g.class_list_sentinel);
  if (sentinel == 0) return 0;
  for (Ptr r = word(m, sentinel, CR::next); r != sentinel; r = word(m, r, CR::next))
    if (icompare(m, p, p.at.class_find_by_name, word(m, r, CR::name), name) == 0) return r;
  return 0;
}

u32 class_is_subclass(Machine& m, const Profile&, Ptr ancestor, Ptr record) {
  for (Ptr r = record; r != 0; r = word(m, r, CR::super))
    if (r == ancestor) return 1;
  return 0;
}

// ---------------------------------------------------------------------------
// Objects

Ptr operator_new(Machine& m, const Profile& p, u32 size) {
  if (size == 0) return 0;
  const Ptr block = p.sv.allocate_object(m, p.at.operator_new, size + 4);
  m.set_u32(block, size + 4);
  m.set_i32(p.g.object_bytes, m.i32(p.g.object_bytes) + i32(size + 4));
  m.set_i32(p.g.object_count, m.i32(p.g.object_count) + 1);
  return block + 4;
}

void operator_delete(Machine& m, const Profile& p, Ptr object) {
  if (object == 0) return;
  m.set_i32(p.g.object_bytes, m.i32(p.g.object_bytes) - m.i32(object - 4));
  m.set_i32(p.g.object_count, m.i32(p.g.object_count) - 1);
  p.sv.free_object(m, p.at.operator_delete, object - 4);
}

Ptr typed_object_construct(Machine& m, const Profile& p, Ptr object) {
  set(m, object, TypedObject::vtable, p.vt.typed_object);
  set(m, object, TypedObject::safe_pointers, 0u);
  return object;
}

void typed_object_destroy(Machine& m, const Profile& p, Ptr object) {
  set(m, object, TypedObject::vtable, p.vt.typed_object);
  release_safe_pointers(m, p, object);
}

Ptr typed_object_delete(Machine& m, const Profile& p, Ptr object, u32 flags) {
  typed_object_destroy(m, p, object);
  if (flags & 1) operator_delete(m, p, object);
  return object;
}

namespace {

using SP = SafePointer;

// Takes the pointer out of the object's ring; the head moves on, or the
// ring is gone when the pointer was its only member.
void leave_ring(Machine& m, Ptr pointer, Ptr object) {
  const Ptr next = get(m, pointer, SP::next);
  if (get(m, object, TypedObject::safe_pointers) == pointer)
    set(m, object, TypedObject::safe_pointers, next == pointer ? 0u : next);
  if (next != pointer) {
    const Ptr prev = get(m, pointer, SP::prev);
    set(m, prev, SP::next, next);
    set(m, next, SP::prev, prev);
    set(m, pointer, SP::prev, pointer);
    set(m, pointer, SP::next, pointer);
  }
}

// Puts the pointer at the end of the object's ring.
void join_ring(Machine& m, Ptr pointer, Ptr object) {
  const Ptr head = get(m, object, TypedObject::safe_pointers);
  if (head == 0) {
    set(m, object, TypedObject::safe_pointers, pointer);
    set(m, pointer, SP::prev, pointer);
    set(m, pointer, SP::next, pointer);
    return;
  }
  const Ptr last = get(m, head, SP::prev);
  set(m, pointer, SP::next, head);
  set(m, pointer, SP::prev, last);
  set(m, last, SP::next, pointer);
  set(m, head, SP::prev, pointer);
}

}  // namespace

void release_safe_pointers(Machine& m, const Profile&, Ptr object) {
  for (Ptr head; (head = get(m, object, TypedObject::safe_pointers)) != 0;) {
    const Ptr next = get(m, head, SP::next);
    const Ptr rest = next == head ? 0u : next;
    // A head aimed elsewhere (a damaged ring) leaves that object's ring too,
    // and this ring still loses it, so that the walk ends.
    const Ptr target = get(m, head, SP::target);
    if (target != 0 && target != object && get(m, target, TypedObject::safe_pointers) == head)
      set(m, target, TypedObject::safe_pointers, rest);
    set(m, object, TypedObject::safe_pointers, rest);
    if (rest != 0) {
      const Ptr prev = get(m, head, SP::prev);
      set(m, prev, SP::next, next);
      set(m, next, SP::prev, prev);
      set(m, head, SP::prev, head);
      set(m, head, SP::next, head);
    }
    set(m, head, SP::target, 0u);
  }
}

Ptr typed_object_create(Machine& m, const Profile& p) {
  const Ptr object = operator_new(m, p, 8);
  return object != 0 ? typed_object_construct(m, p, object) : 0;
}

Ptr typed_object_class_name(Machine& m, const Profile& p, Ptr object) {
  return word(m, class_of(m, p.at.typed_object_class_name, object), CR::name);
}

Ptr typed_object_class_id(Machine& m, const Profile& p, Ptr object) {
  return word(m, class_of(m, p.at.typed_object_class_id, object), CR::id);
}

void format_bounded(Machine& m, const Profile&, Address, Ptr buffer, u32 size, Ptr format, Ptr values) {
  const i32 n = crt::format_into_bounded(m, buffer, size - 1, format, VarArgs(values));
  m.set_u8(buffer + (n < 0 || u32(n) > size - 1 ? size - 1 : u32(n)), 0);
}

void typed_object_print_message(Machine& m, const Profile& p, Ptr object, Ptr context, Ptr format,
                                VarArgs values) {
  const Address self = p.at.typed_object_print_message;
  const StackBuffer message(m, 1024);
  format_bounded(m, p, self, message, 1024, format, values.address());
  const Ptr label = typed_object_class_id(m, p, object);
  print_with(m, p.sv.print_developer, self, p.tx.object_message, label, context, message.address());
}

void typed_object_raise_error(Machine& m, const Profile& p, Ptr object, Ptr context, Ptr format, VarArgs values) {
  const Address self = p.at.typed_object_raise_error;
  const StackBuffer message(m, 1024);
  format_bounded(m, p, self, message, 1024, format, values.address());
  const Ptr label = typed_object_class_id(m, p, object);
  raise_error(m, p, self, p.tx.object_message, label, context, message.address());
}

// ---------------------------------------------------------------------------
// Safe pointers

void safe_pointer_construct(Machine& m, Ptr pointer, Address type_table) {
  set(m, pointer, SP::type_table, type_table);
  set(m, pointer, SP::prev, 0u);
  set(m, pointer, SP::next, 0u);
  set(m, pointer, SP::target, 0u);
}

void safe_pointer_set_target(Machine& m, Ptr pointer, Ptr target) {
  const Ptr old = get(m, pointer, SP::target);
  if (old == target) return;
  if (old != 0) leave_ring(m, pointer, old);
  set(m, pointer, SP::target, target);
  if (target != 0) join_ring(m, pointer, target);
}

void safe_pointer_link_into(Machine& m, Ptr pointer, Ptr object) { join_ring(m, pointer, object); }

void safe_pointer_unlink(Machine& m, Ptr pointer, Ptr object) { leave_ring(m, pointer, object); }

void safe_pointer_destroy(Machine& m, const Profile& p, Ptr pointer) {
  set(m, pointer, SP::type_table, p.vt.safe_pointer_plain);
  const Ptr target = get(m, pointer, SP::target);
  if (target == 0) return;
  leave_ring(m, pointer, target);
  set(m, pointer, SP::target, 0u);
}

Ptr safe_pointer_construct_copy(Machine& m, const Profile& p, Ptr pointer, Ptr source) {
  safe_pointer_construct(m, pointer, p.vt.safe_pointer_event);
  const Ptr target = get(m, source, SP::target);
  set(m, pointer, SP::target, target);
  if (target != 0) join_ring(m, pointer, target);
  return pointer;
}

u32 safe_pointer_equals_object(Machine& m, const Profile& p, Ptr copy, Ptr object) {
  const u32 equal = get(m, copy, SP::target) == object ? 1 : 0;
  safe_pointer_destroy(m, p, copy);
  return equal;
}

}  // namespace classes
