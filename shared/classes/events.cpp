// Events: the pool of 80-byte event blocks, the registry of event names and
// numbers, and the event constructors and destructor.
#include "shared/classes/classes.h"

namespace classes {

using GE = GameEvent;

namespace {

Ptr sentinel(const Machine& m, Address word) { return m.u32(word); }

void make_empty(Machine& m, Ptr s) {
  set(m, s, GE::next, s);
  set(m, s, GE::prev, s);
}

void unlink(Machine& m, Ptr node) {
  const Ptr next = get(m, node, GE::next), prev = get(m, node, GE::prev);
  set(m, prev, GE::next, next);
  set(m, next, GE::prev, prev);
  make_empty(m, node);
}

void link_tail(Machine& m, Ptr node, Ptr s) {
  const Ptr last = get(m, s, GE::prev);
  set(m, node, GE::next, s);
  set(m, node, GE::prev, last);
  set(m, last, GE::next, node);
  set(m, s, GE::prev, node);
}

// Deletes every event of a list through its virtual destructor.
void delete_all(Machine& m, Address caller, Ptr s) {
  for (Ptr node = get(m, s, GE::next); node != s;) {
    const Ptr next = get(m, node, GE::next);
    if (node != 0) delete_virtual(m, caller, node, 1);
    node = next;
  }
}

// The registry's inlined append: room for 10 first, then doubling.
void registry_append(Machine& m, const Profile& p, Address caller, Ptr list, u32 value) {
  const Address reserve = p.sv.array_reserve.target(m);
  if (get(m, list, List::data) == 0) call_at<Thiscall, void>(m, caller, reserve, list, i32(10));
  if (get(m, list, List::count) == get(m, list, List::capacity))
    call_at<Thiscall, void>(m, caller, reserve, list, 2 * get(m, list, List::capacity));
  const i32 count = get(m, list, List::count);
  m.set_u32(get(m, list, List::data) + 4 * u32(count), value);
  set(m, list, List::count, count + 1);
}

Ptr new_list(Machine& m, const Profile& p, Address caller) {
  const Ptr list = heap_new(m, p, caller, List::size);
  for (u32 i = 0; i < List::size; i += 4) m.set_u32(list + i, 0);
  return list;
}

// The first steps of every constructor: root part, an empty receiver
// pointer, the event's virtual table.
void construct_common(Machine& m, const Profile& p, Ptr event) {
  typed_object_construct(m, p, event);
  safe_pointer_construct(m, event + GE::receiver, p.vt.safe_pointer_event);
  set(m, event, TypedObject::vtable, p.vt.game_event);
}

u32 registry_flags(Machine& m, const Profile& p, Address caller, i32 number) {
  return list_element(m, p, caller, m.u32(p.g.flag_list), number);
}

void add(Machine& m, Address counter, i32 n = 1) { m.set_i32(counter, m.i32(counter) + n); }

}  // namespace

// ---------------------------------------------------------------------------
// The pool

Ptr event_alloc(Machine& m, const Profile& p) {
  const Ptr free = sentinel(m, p.g.free_list);
  Ptr block;
  if (get(m, free, GE::next) != free) {
    block = get(m, free, GE::next);
    unlink(m, block);
    add(m, p.g.free_count, -1);
  } else {
    block = event_pool_new_block(m, p);
  }
  link_tail(m, block, sentinel(m, p.g.in_use_list));
  set(m, block, GE::post_tag, 0);
  set(m, block, GE::time, to_f32(p.sv.event_time(m)));
  return block;
}

Ptr event_pool_new_block(Machine& m, const Profile& p) {
  const Ptr block = heap_new(m, p, p.at.event_pool_new_block, kEventBlockSize);
  add(m, p.g.pool_bytes, i32(kEventBlockSize));
  return block;
}

void event_pool_release(Machine& m, const Profile& p, Ptr event) {
  release_safe_pointers(m, p, event);
  unlink(m, event);
  link_tail(m, event, sentinel(m, p.g.free_list));
  add(m, p.g.free_count);
}

void event_pool_init(Machine& m, const Profile& p) {
  m.set_i32(p.g.pending_count, 0);
  m.set_i32(p.g.free_count, 0);
  make_empty(m, sentinel(m, p.g.free_list));
  make_empty(m, sentinel(m, p.g.pending_queue));
  make_empty(m, sentinel(m, p.g.in_use_list));
  for (i32 i = 0; i < kEventPoolBlocks; ++i) {
    link_tail(m, event_pool_new_block(m, p), sentinel(m, p.g.free_list));
    add(m, p.g.free_count);
  }
}

void event_pool_shutdown(Machine& m, const Profile& p) {
  const Address self = p.at.event_pool_shutdown;
  delete_all(m, self, sentinel(m, p.g.pending_queue));
  delete_all(m, self, sentinel(m, p.g.in_use_list));
  const Ptr free = sentinel(m, p.g.free_list);
  for (Ptr node = get(m, free, GE::next); node != free;) {
    const Ptr next = get(m, node, GE::next);
    event_pool_free_block(m, p, node);
    node = next;
  }
  m.set_i32(p.g.pending_count, 0);
  m.set_i32(p.g.free_count, 0);
  make_empty(m, free);
  make_empty(m, sentinel(m, p.g.pending_queue));
  make_empty(m, sentinel(m, p.g.in_use_list));
}

void event_pool_free_block(Machine& m, const Profile& p, Ptr block) {
  heap_delete(m, p, p.at.event_pool_free_block, block);
  add(m, p.g.pool_bytes, -i32(kEventBlockSize));
}

Ptr event_create(Machine& m, const Profile& p) {
  const Ptr block = event_alloc(m, p);
  return block != 0 ? event_construct_empty(m, p, block) : 0;
}

// ---------------------------------------------------------------------------
// The registry

void event_registry_create(Machine& m, const Profile& p) {
  const Address self = p.at.event_registry_create;
  const Ptr names = new_list(m, p, self);
  m.set_u32(p.g.name_list, names);
  const Ptr placeholder = heap_new(m, p, self, 4);
  string_construct_from_text(m, p, placeholder, p.tx.placeholder_name);
  registry_append(m, p, self, names, placeholder);
  m.set_i32(p.g.placeholder_number, get(m, names, List::count));
  const Ptr flags = new_list(m, p, self);
  m.set_u32(p.g.flag_list, flags);
  registry_append(m, p, self, flags, 0);
  const Ptr sorted = new_list(m, p, self);
  m.set_u32(p.g.sorted_list, sorted);
  registry_append(m, p, self, sorted, m.u32(p.g.placeholder_number));
  const Ptr documented = new_list(m, p, self);
  m.set_u32(p.g.unsorted, 0);
  m.set_u32(p.g.registry_unused_a, 0);
  m.set_u32(p.g.registry_unused_b, 0);
  m.set_u32(p.g.documented_list, documented);
}

Ptr registry_name(Machine& m, const Profile& p, Address caller, i32 number) {
  const Ptr names = m.u32(p.g.name_list);
  if (names == 0) raise_error(m, p, caller, p.tx.index_out_of_range);
  return string_chars(m, list_element(m, p, caller, names, number));
}

i32 registry_lookup(Machine& m, const Profile& p, Address caller, Ptr name) {
  if (name == 0 || m.u32(p.g.name_list) == 0) return 0;
  if (m.u32(p.g.unsorted) != 0) event_registry_sort(m, p);
  add(m, p.g.lookup_count);
  add(m, p.g.compare_count);
  const i32 hit = m.i32(p.g.last_hit);
  if (hit != 0 && stricmp(m, p, caller, name, registry_name(m, p, caller, hit)) == 0) {
    add(m, p.g.last_hit_count);
    return hit;
  }
  const Ptr sorted = m.u32(p.g.sorted_list);
  i32 lo = 1, hi = get(m, sorted, List::count);
  while (hi >= lo) {
    const i32 mid = i32(i64(lo) + hi) >> 1;
    const i32 number = i32(list_element(m, p, caller, sorted, mid));
    const i32 r = stricmp(m, p, caller, name, registry_name(m, p, caller, number));
    add(m, p.g.compare_count);
    if (r < 0) {
      hi = mid - 1;
    } else if (r > 0) {
      lo = mid + 1;
    } else {
      m.set_i32(p.g.last_hit, number);
      return number;
    }
  }
  return 0;
}

Ptr event_definition_construct(Machine& m, const Profile& p, Ptr event, Ptr name, i32 flags, Ptr format, Ptr names,
                               Ptr documentation) {
  const Address self = p.at.event_definition_construct;
  construct_common(m, p, event);
  if (m.u32(p.g.name_list) == 0) event_registry_create(m, p);
  i32 number = registry_lookup(m, p, self, name);
  set(m, event, GE::number, number);
  if (number == 0) {
    const Ptr string = heap_new(m, p, self, 4);
    string_construct_from_text(m, p, string, name);
    const Ptr name_list = m.u32(p.g.name_list);
    registry_append(m, p, self, name_list, string);
    number = get(m, name_list, List::count);
    set(m, event, GE::number, number);
    registry_append(m, p, self, m.u32(p.g.flag_list), flags == -1 ? 0u : u32(flags));
    registry_append(m, p, self, m.u32(p.g.sorted_list), u32(number));
    m.set_u32(p.g.unsorted, 1);
  }
  set(m, event, GE::name, registry_name(m, p, self, number));
  set(m, event, GE::arguments, 0u);
  set(m, event, GE::flags, get(m, event, GE::flags) & 0x1ff0u);
  set(m, event, GE::source, -1);
  set(m, event, GE::argument_format, format);
  set(m, event, GE::argument_names, names);
  set(m, event, GE::documentation, documentation);
  set(m, event, GE::specifications, 0u);

  const Ptr slot = pointer_list_element_address(m, p, m.u32(p.g.flag_list), number);
  const u32 stored = m.u32(slot);
  const u32 wanted = flags == -1 ? stored : u32(flags);
  if (stored != wanted) m.set_u32(slot, stored | wanted);
  set(m, event, GE::flags, (get(m, event, GE::flags) & ~0x1ff0u) | ((m.u32(slot) & 0x1ffu) << 4));

  if (documentation != 0 && name != 0 && m.u8(name) != '_') {
    const StackBuffer value(m, 4);
    m.set_u32(value, event);
    pointer_list_append(m, p, m.u32(p.g.documented_list), value);
  }
  return event;
}

i32 event_count(const Machine& m, const Profile& p) {
  const Ptr names = m.u32(p.g.name_list);
  return names != 0 ? get(m, names, List::count) + 1 : 0;
}

i32 event_registry_compare(Machine& m, const Profile& p, Ptr a, Ptr b) {
  const Address self = p.at.event_registry_compare;
  const Ptr name_b = registry_name(m, p, self, m.i32(b));
  const Ptr name_a = registry_name(m, p, self, m.i32(a));
  return stricmp(m, p, self, name_a, name_b);
}

void event_registry_sort(Machine& m, const Profile& p) {
  m.set_u32(p.g.unsorted, 0);
  const Ptr sorted = m.u32(p.g.sorted_list);
  if (sorted == 0 || m.u32(p.g.name_list) == 0) return;
  call_runtime<void>(m, p.sv.qsort, p.at.event_registry_sort, get(m, sorted, List::data),
                     u32(get(m, sorted, List::count)), 4u, p.at.event_registry_compare);
}

i32 event_number_in_name_order(Machine& m, const Profile& p, i32 position) {
  const Ptr sorted = m.u32(p.g.sorted_list);
  if (sorted == 0) raise_error(m, p, p.at.event_number_in_name_order, p.tx.index_out_of_range);
  return i32(list_element(m, p, p.at.event_number_in_name_order, sorted, position));
}

i32 event_find_number_by_name(Machine& m, const Profile& p, Ptr string) {
  const Ptr name = string_chars(m, string);
  return name != 0 ? registry_lookup(m, p, p.at.event_find_number_by_name, name) : 0;
}

// ---------------------------------------------------------------------------
// Construction and destruction

Ptr event_construct_empty(Machine& m, const Profile& p, Ptr event) {
  construct_common(m, p, event);
  set(m, event, GE::number, 0);
  set(m, event, GE::flags, 0u);
  set(m, event, GE::name, 0u);
  set(m, event, GE::documentation, 0u);
  set(m, event, GE::arguments, 0u);
  set(m, event, GE::specifications, 0u);
  set(m, event, GE::source, -1);
  return event;
}

namespace {

// Steps 2 to 7 of the copy.
Ptr copy_from(Machine& m, const Profile& p, Address caller, Ptr event, Ptr source) {
  set(m, event, GE::arguments, 0u);
  const i32 number = get(m, source, GE::number);
  set(m, event, GE::number, number);
  set(m, event, GE::specifications, 0u);
  set(m, event, GE::documentation, 0u);
  set(m, event, GE::name, registry_name(m, p, caller, number));
  set(m, event, GE::flags, get(m, source, GE::flags) & ~kEventDepthMask);
  set(m, event, GE::source, get(m, source, GE::source));
  const Ptr from = get(m, source, GE::arguments);
  if (from != 0) {
    const Ptr list = new_list(m, p, caller);
    set(m, event, GE::arguments, list);
    const i32 n = get(m, from, List::count);
    if (n > 0) array_set_capacity(m, p, list, n);
    for (i32 i = 1; i <= n; ++i) array_append(m, p, list, array_at(m, p, from, i));
  }
  return event;
}

// The flag word of a number: its nine registry flags in bits 4 to 12.
void by_number(Machine& m, const Profile& p, Address caller, Ptr event, i32 number, Ptr shown_name) {
  set(m, event, GE::number, number);
  if (number == 0) {
    print_with(m, p.sv.print, caller, p.tx.unknown_name, shown_name);
    set(m, event, GE::name, 0u);
    set(m, event, GE::flags, 0u);
  } else {
    set(m, event, GE::name, registry_name(m, p, caller, number));
    set(m, event, GE::flags, (registry_flags(m, p, caller, number) & 0x1ffu) << 4);
  }
  set(m, event, GE::arguments, 0u);
  set(m, event, GE::specifications, 0u);
  set(m, event, GE::documentation, 0u);
  set(m, event, GE::source, -1);
}

void delete_list(Machine& m, const Profile& p, Address caller, Ptr event, auto field) {
  const Ptr list = get(m, event, field);
  if (list == 0) return;
  const Ptr data = get(m, list, List::data);
  if (data != 0) delete_virtual(m, caller, data, 3);
  for (u32 i = 0; i < List::size; i += 4) m.set_u32(list + i, 0);
  heap_delete(m, p, caller, list);
  set(m, event, field, 0u);
}

}  // namespace

Ptr event_construct_copy(Machine& m, const Profile& p, Ptr event, Ptr source) {
  construct_common(m, p, event);
  return copy_from(m, p, p.at.event_construct_copy, event, source);
}

Ptr event_construct_copy_checked(Machine& m, const Profile& p, Ptr event, Ptr source) {
  construct_common(m, p, event);
  if (source == 0) raise_error(m, p, p.at.event_construct_copy_checked, p.tx.null_source);
  return copy_from(m, p, p.at.event_construct_copy_checked, event, source);
}

Ptr event_construct_by_name(Machine& m, const Profile& p, Ptr event, Ptr name) {
  const Address self = p.at.event_construct_by_name;
  construct_common(m, p, event);
  if (m.u32(p.g.name_list) == 0) event_registry_create(m, p);
  by_number(m, p, self, event, registry_lookup(m, p, self, name), name);
  return event;
}

Ptr event_construct_by_string(Machine& m, const Profile& p, Ptr event, Ptr string) {
  construct_common(m, p, event);
  if (m.u32(p.g.name_list) == 0) event_registry_create(m, p);
  by_number(m, p, p.at.event_construct_by_string, event, event_find_number_by_name(m, p, string),
            string_chars(m, string));
  return event;
}

void event_destroy(Machine& m, const Profile& p, Ptr event) {
  const Address self = p.at.event_destroy;
  set(m, event, TypedObject::vtable, p.vt.game_event);
  delete_list(m, p, self, event, GE::arguments);
  delete_list(m, p, self, event, GE::specifications);
  safe_pointer_destroy(m, p, event + GE::receiver);
  typed_object_destroy(m, p, event);
}

Ptr event_delete(Machine& m, const Profile& p, Ptr event, u32 flags) {
  event_destroy(m, p, event);
  if (flags & 1) event_pool_release(m, p, event);
  return event;
}

void event_print_message(Machine& m, const Profile& p, Ptr event, Ptr format, Ptr values) {
  const Address self = p.at.event_print_message;
  const StackBuffer message(m, 1024);
  format_bounded(m, p, self, message, 1024, format, values);
  const StackBuffer name(m, 4);
  event_name_string(m, p, event, name);
  print_with(m, p.sv.print, self, p.tx.event_message, string_chars(m, name), message.address());
  string_destroy(m, p, name);
}

Ptr event_name_string(Machine& m, const Profile& p, Ptr event, Ptr result) {
  const Ptr name = get(m, event, GE::name);
  return string_construct_from_text(m, p, result, name != 0 ? name : p.tx.placeholder_name);
}

}  // namespace classes
