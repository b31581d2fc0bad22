// Pointer lists, typed values (event arguments that convert between text,
// integer, float and vector on request) and their growable arrays.
#include "shared/classes/classes.h"

namespace classes {

using TV = TypedValue;

namespace {

constexpr u16 kStaleText = 1, kStaleVector = 2, kStaleInteger = 4, kStaleFloat = 8;
constexpr u16 kStaleAllButText = 0x7ffe, kStaleNothingValid = 0x7fff;

Ptr text_member(Ptr value) { return TV::text.at(value); }

// The text member starts as the empty text of capacity 1.
void construct_text_member(Machine& m, const Profile& p, Ptr value) {
  m.set_u32(text_member(value), 0);
  string_reserve(m, p, text_member(value), 1, 1);
  m.set_u8(string_chars(m, text_member(value)), 0);
}

void construct_common(Machine& m, const Profile& p, Ptr value) {
  typed_object_construct(m, p, value);
  construct_text_member(m, p, value);
  for (u32 i = 0; i < 3; ++i) set(m, value, TV::vector, 0.0f, i);
  set(m, value, TypedObject::vtable, p.vt.typed_value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Pointer lists

void pointer_list_append(Machine& m, const Profile& p, Ptr list, Ptr value) {
  const Address self = p.at.pointer_list_append;
  const Ptr data = get(m, list, List::data);
  const i32 count = get(m, list, List::count);
  if (data == 0) {
    set(m, list, List::capacity, 10);
    set(m, list, List::data, heap_new(m, p, self, 40));
  } else if (count == get(m, list, List::capacity)) {
    i32 capacity = get(m, list, List::capacity);
    // Doubling past 2^30 elements would turn negative: no list comes near.
    if (capacity >= 0x20000000) raise_error(m, p, self, p.tx.index_out_of_range);
    capacity = std::max(capacity * 2, count);
    const Ptr block = heap_new(m, p, self, u32(capacity) * 4);
    for (i32 i = 0; i < count; ++i) m.set_u32(block + 4 * u32(i), m.u32(data + 4 * u32(i)));
    heap_delete(m, p, self, data);
    set(m, list, List::data, block);
    set(m, list, List::capacity, capacity);
  }
  m.set_u32(get(m, list, List::data) + 4 * u32(count), m.u32(value));
  set(m, list, List::count, count + 1);
}

Ptr pointer_list_element_address(Machine& m, const Profile& p, Ptr list, i32 index) {
  if (index < 1 || index > get(m, list, List::count))
    raise_error(m, p, p.at.pointer_list_element_address, p.tx.index_out_of_range);
  return get(m, list, List::data) + 4 * u32(index - 1);
}

u32 list_element(Machine& m, const Profile& p, Address caller, Ptr list, i32 index) {
  if (index < 1 || index > get(m, list, List::count)) raise_error(m, p, caller, p.tx.index_out_of_range);
  return m.u32(get(m, list, List::data) + 4 * u32(index - 1));
}

// ---------------------------------------------------------------------------
// Typed values

Ptr value_construct_from_text(Machine& m, const Profile& p, Ptr value, Ptr text) {
  construct_common(m, p, value);
  set(m, value, TV::stale, kStaleAllButText);
  string_assign_text(m, p, text_member(value), text != 0 ? text : p.tx.empty);
  set(m, value, TV::tag, kTagText);
  return value;
}

Ptr value_construct_from_string(Machine& m, const Profile& p, Ptr value, Ptr string) {
  construct_common(m, p, value);
  set(m, value, TV::stale, kStaleAllButText);
  string_assign_shared(m, p, text_member(value), string);
  set(m, value, TV::tag, kTagText);
  return value;
}

Ptr value_get_text(Machine& m, const Profile& p, Ptr value) {
  const u16 stale = get(m, value, TV::stale);
  if (stale & kStaleText) {
    const Address self = p.at.value_get_text;
    const Service& format = p.sv.string_format_rotating;
    Ptr text = 0;
    switch (get(m, value, TV::tag)) {
      case kTagVector:
        text = call_service<Ptr>(m, format, self, p.tx.vector_format, double(get(m, value, TV::vector, 0)),
                                 double(get(m, value, TV::vector, 1)), double(get(m, value, TV::vector, 2)));
        break;
      case kTagInteger:
        text = call_service<Ptr>(m, format, self, p.tx.int_format, get(m, value, TV::integer));
        break;
      case kTagFloat:
        text = call_service<Ptr>(m, format, self, p.tx.float_format, double(get(m, value, TV::number)));
        break;
      case kTagReference:
        text = call_service<Ptr>(m, format, self, p.tx.reference_format, get(m, value, TV::integer));
        break;
      default:
        break;
    }
    if (text != 0) string_assign_text(m, p, text_member(value), text);
    set(m, value, TV::stale, u16(get(m, value, TV::stale) & ~kStaleText));
  }
  return string_chars(m, text_member(value));
}

i32 value_get_integer(Machine& m, const Profile& p, Ptr value) {
  if (get(m, value, TV::stale) & kStaleInteger) {
    switch (get(m, value, TV::tag)) {
      case kTagText:
        set(m, value, TV::integer,
            call_runtime<i32>(m, p.sv.atoi, p.at.value_get_integer, string_chars(m, text_member(value))));
        break;
      case kTagVector:
        set(m, value, TV::integer, 0);
        break;
      case kTagFloat:
        set(m, value, TV::integer, ftol(get(m, value, TV::number)));
        break;
      default:
        break;
    }
    set(m, value, TV::stale, u16(get(m, value, TV::stale) & ~kStaleInteger));
  }
  return get(m, value, TV::integer);
}

float value_get_float(Machine& m, const Profile& p, Ptr value) {
  if (get(m, value, TV::stale) & kStaleFloat) {
    switch (get(m, value, TV::tag)) {
      case kTagText:
        set(m, value, TV::number,
            to_f32(call_runtime<double>(m, p.sv.atof, p.at.value_get_float, string_chars(m, text_member(value)))));
        break;
      case kTagVector:
        set(m, value, TV::number, 0.0f);
        break;
      case kTagInteger:
        set(m, value, TV::number, static_cast<float>(get(m, value, TV::integer)));
        break;
      default:
        break;
    }
    set(m, value, TV::stale, u16(get(m, value, TV::stale) & ~kStaleFloat));
  }
  return get(m, value, TV::number);
}

Ptr value_get_vector(Machine& m, const Profile& p, Ptr value, Ptr result) {
  if (get(m, value, TV::stale) & kStaleVector) {
    switch (get(m, value, TV::tag)) {
      case kTagText: {
        Ptr text = string_chars(m, text_member(value));
        if (text != 0 && m.u8(text) == '(') ++text;
        const StackBuffer scanned(m, 12);
        for (u32 i = 0; i < 12; i += 4) m.set_u32(scanned + i, 0);
        if (text != 0)
          call_runtime(m, p.sv.sscanf, p.at.value_get_vector, text, p.tx.vector_scan, scanned.address(),
                       scanned.address() + 4, scanned.address() + 8);
        for (u32 i = 0; i < 3; ++i) set(m, value, TV::vector, m.f32(scanned + 4 * i), i);
        break;
      }
      case kTagInteger:
      case kTagFloat:
        for (u32 i = 0; i < 3; ++i) set(m, value, TV::vector, m.f32(p.g.default_vector + 4 * i), i);
        break;
      default:
        break;
    }
    set(m, value, TV::stale, u16(get(m, value, TV::stale) & ~kStaleVector));
  }
  for (u32 i = 0; i < 3; ++i) m.set_u32(result + 4 * i, m.u32(TV::vector.at(value, i)));
  return result;
}

Ptr value_construct_default(Machine& m, const Profile& p, Ptr value) {
  construct_common(m, p, value);
  set(m, value, TV::tag, kTagInteger);
  set(m, value, TV::stale, kStaleNothingValid);
  set(m, value, TV::integer, 0);
  set(m, value, TV::number, 0.0f);
  return value;
}

void value_destroy(Machine& m, const Profile& p, Ptr value) {
  string_destroy(m, p, text_member(value));
  typed_object_destroy(m, p, value);
}

Ptr value_delete(Machine& m, const Profile& p, Ptr value, u32 flags) {
  const Address self = p.at.value_delete;
  if (flags & 2) {
    const Ptr block = value - 4;
    call_at<Stdcall, void>(m, self, p.sv.vector_destructor, value, TV::size, m.u32(block), p.at.value_destroy);
    if (flags & 1) heap_delete(m, p, self, block);
    return block;
  }
  value_destroy(m, p, value);
  if (flags & 1) operator_delete(m, p, value);
  return value;
}

Ptr value_assign(Machine& m, const Profile& p, Ptr value, Ptr source) {
  set(m, value, TV::tag, get(m, source, TV::tag));
  set(m, value, TV::stale, get(m, source, TV::stale));
  string_assign_shared(m, p, text_member(value), text_member(source));
  for (u32 i = 0; i < 3; ++i) set(m, value, TV::vector, get(m, source, TV::vector, i), i);
  set(m, value, TV::integer, get(m, source, TV::integer));
  set(m, value, TV::number, get(m, source, TV::number));
  return value;
}

// ---------------------------------------------------------------------------
// Typed-value arrays

namespace {

// A count-prefixed block of `count` default values; the address of the
// first, or 0 when the heap gave none.
Ptr new_value_block(Machine& m, const Profile& p, Address caller, i32 count) {
  const u64 bytes = u64(u32(count)) * TV::size + 4;
  if (bytes > 0x7fffffffu) return 0;  // more than the heap can ever give
  const Ptr block = heap_new(m, p, caller, u32(bytes));
  if (block == 0) return 0;
  m.set_u32(block, u32(count));
  call_at<Stdcall, void>(m, caller, p.sv.vector_constructor, block + 4, TV::size, u32(count),
                         p.at.value_construct_default, p.at.value_destroy);
  return block + 4;
}

}  // namespace

Ptr array_at(Machine& m, const Profile& p, Ptr array, i32 index) {
  if (index < 1 || index > get(m, array, List::count)) raise_error(m, p, p.at.array_at, p.tx.index_out_of_range);
  return get(m, array, List::data) + TV::size * u32(index - 1);
}

void array_set_capacity(Machine& m, const Profile& p, Ptr array, i32 n) {
  const Address self = p.at.array_set_capacity;
  const Ptr old = get(m, array, List::data);
  if (n <= 0) {
    if (old != 0) delete_virtual(m, self, old, 3);
    set(m, array, List::data, 0u);
    set(m, array, List::count, 0);
    set(m, array, List::capacity, 0);
    return;
  }
  set(m, array, List::capacity, n);
  if (old == 0) {
    set(m, array, List::data, new_value_block(m, p, self, n));
    return;
  }
  const i32 count = get(m, array, List::count);
  const i32 capacity = std::max(n, count);
  set(m, array, List::capacity, capacity);
  const Ptr data = new_value_block(m, p, self, capacity);
  set(m, array, List::data, data);
  for (i32 i = 0; data != 0 && i < count; ++i) value_assign(m, p, data + TV::size * u32(i), old + TV::size * u32(i));
  delete_virtual(m, self, old, 3);
}

void array_append(Machine& m, const Profile& p, Ptr array, Ptr value) {
  if (get(m, array, List::data) == 0) array_set_capacity(m, p, array, 10);
  if (get(m, array, List::count) == get(m, array, List::capacity))
    array_set_capacity(m, p, array, 2 * get(m, array, List::capacity));
  const i32 count = get(m, array, List::count);
  const Ptr data = get(m, array, List::data);
  if (data == 0) return;  // the heap gave no block
  value_assign(m, p, data + TV::size * u32(count), value);
  set(m, array, List::count, count + 1);
}

void array_clear(Machine& m, const Profile& p, Ptr array) {
  const Ptr data = get(m, array, List::data);
  if (data != 0) delete_virtual(m, p.at.array_clear, data, 3);
  set(m, array, List::data, 0u);
  set(m, array, List::count, 0);
  set(m, array, List::capacity, 0);
}

}  // namespace classes
