// The engine's entries of the class system, events and shared strings.
#include "engine/classes/class_system.h"

namespace engine {

namespace {
namespace cs = classes;
const cs::Profile& P = kClassSystem;
}  // namespace

// Class records and the class registry

GUEST_THISCALL(0x424290, class_record_construct_empty, Ptr, (Ptr r)) { return cs::class_record_construct_empty(m, P, r); }
GUEST_THISCALL(0x4242c0, class_record_construct, Ptr,
               (Ptr r, Ptr name, Ptr id, Ptr super_name, Ptr responses, Ptr factory, u32 size)) {
  return cs::class_record_construct(m, P, r, name, id, super_name, responses, factory, size);
}
GUEST_THISCALL(0x4243d0, class_record_destroy, void, (Ptr r)) { cs::class_record_destroy(m, P, r); }
GUEST_THISCALL(0x4243b0, class_free_response_map, void, (Ptr r)) { cs::class_free_response_map(m, P, r); }
GUEST_THISCALL(0x424440, class_build_response_map, void, (Ptr r)) { cs::class_build_response_map(m, P, r); }
GUEST_CDECL(0x424520, class_build_all_response_maps, void, ()) { cs::class_build_all_response_maps(m, P); }
GUEST_CDECL(0x425610, class_free_all_response_maps, void, ()) { cs::class_free_all_response_maps(m, P); }
GUEST_CDECL(0x424570, class_find_by_name, Ptr, (Ptr name)) { return cs::class_find_by_name(m, P, name); }
GUEST_CDECL(0x424620, class_is_subclass, u32, (Ptr ancestor, Ptr r)) { return cs::class_is_subclass(m, P, ancestor, r); }

// The root object, object allocation and safe pointers

GUEST_CDECL(0x424780, engine_operator_new, Ptr, (u32 size)) { return cs::operator_new(m, P, size); }
GUEST_CDECL(0x4247c0, engine_operator_delete, void, (Ptr object)) { cs::operator_delete(m, P, object); }
GUEST_THISCALL(0x4247f0, typed_object_construct, Ptr, (Ptr o)) { return cs::typed_object_construct(m, P, o); }
GUEST_THISCALL(0x424820, typed_object_destroy, void, (Ptr o)) { cs::typed_object_destroy(m, P, o); }
GUEST_THISCALL(0x424800, typed_object_delete, Ptr, (Ptr o, u32 flags)) { return cs::typed_object_delete(m, P, o, flags); }
GUEST_THISCALL(0x424830, typed_object_release_safe_pointers, void, (Ptr o)) { cs::release_safe_pointers(m, P, o); }
GUEST_THISCALL(0x424980, typed_object_class_name, Ptr, (Ptr o)) { return cs::typed_object_class_name(m, P, o); }
GUEST_THISCALL(0x424990, typed_object_class_id, Ptr, (Ptr o)) { return cs::typed_object_class_id(m, P, o); }
GUEST_CDECL(0x424880, typed_object_print_message, void, (Ptr o, Ptr context, Ptr format, VarArgs values)) {
  cs::typed_object_print_message(m, P, o, context, format, values);
}
GUEST_CDECL(0x424900, typed_object_raise_error, void, (Ptr o, Ptr context, Ptr format, VarArgs values)) {
  cs::typed_object_raise_error(m, P, o, context, format, values);
}
GUEST_CLASS_UNIT(ClassSystem, 0x4246a0, 0x4246b0, 0x4246f0, 0x424770, 0x504210, 0x50423c, 0x4e0cd4, 0x4e37b8,
                 0x504250, 0x424710, 8)
GUEST_CLASS_FACTORY(ClassSystem, 0x424710, 8, 0x4247f0)

GUEST_THISCALL(0x40a610, safe_pointer_set_target, void, (Ptr sp, Ptr target)) { cs::safe_pointer_set_target(m, sp, target); }
GUEST_THISCALL(0x40a530, safe_pointer_link_into, void, (Ptr sp, Ptr object)) { cs::safe_pointer_link_into(m, sp, object); }
GUEST_THISCALL(0x40a570, safe_pointer_unlink, void, (Ptr sp, Ptr object)) { cs::safe_pointer_unlink(m, sp, object); }
GUEST_THISCALL(0x4a4940, safe_pointer_destroy, void, (Ptr sp)) { cs::safe_pointer_destroy(m, P, sp); }
GUEST_THISCALL(0x437f30, safe_pointer_construct_copy, Ptr, (Ptr sp, Ptr source)) {
  return cs::safe_pointer_construct_copy(m, P, sp, source);
}
GUEST_CDECL(0x4383b0, safe_pointer_equals_object, u32, (ByValue<16> copy, Ptr object)) {
  return cs::safe_pointer_equals_object(m, P, copy, object);
}

// Shared strings

GUEST_THISCALL(0x4053b0, owned_buffer_free, void, (Ptr b)) { cs::owned_buffer_free(m, P, b); }
GUEST_THISCALL(0x4053c0, string_buffer_release, u32, (Ptr b)) { return cs::buffer_release(m, P, b); }
GUEST_THISCALL(0x405520, string_buffer_destroy, Ptr, (Ptr b, u32 flags)) { return cs::buffer_destroy(m, P, b, flags); }
GUEST_THISCALL(0x441d00, string_reserve, void, (Ptr s, i32 size, i32 keep)) { cs::string_reserve(m, P, s, size, keep); }
GUEST_THISCALL(0x441c70, string_make_unique, void, (Ptr s)) { cs::string_make_unique(m, P, s); }
GUEST_THISCALL(0x441c30, string_truncate, void, (Ptr s, i32 n)) { cs::string_truncate(m, P, s, n); }
GUEST_THISCALL(0x4add40, string_construct_empty, Ptr, (Ptr s)) { return cs::string_construct_empty(m, P, s); }
GUEST_THISCALL(0x405840, string_construct_from_text, Ptr, (Ptr s, Ptr text)) {
  return cs::string_construct_from_text(m, P, s, text);
}
GUEST_THISCALL(0x405ce0, string_construct_substring, Ptr, (Ptr s, ByValue<4> source, i32 start, i32 end)) {
  return cs::string_construct_substring(m, P, s, source, start, end);
}
GUEST_THISCALL(0x49a0c0, string_destroy, void, (Ptr s)) { cs::string_destroy(m, P, s); }
GUEST_THISCALL(0x406cc0, string_assign_shared, void, (Ptr s, Ptr source)) { cs::string_assign_shared(m, P, s, source); }
GUEST_THISCALL(0x406d20, string_assign_text, void, (Ptr s, Ptr text)) { cs::string_assign_text(m, P, s, text); }
GUEST_THISCALL(0x406790, string_append_text, void, (Ptr s, Ptr text)) { cs::string_append_text(m, P, s, text); }
GUEST_THISCALL(0x4068b0, string_append_string, void, (Ptr s, Ptr other)) { cs::string_append_string(m, P, s, other); }
GUEST_THISCALL(0x407620, string_add_text, Ptr, (Ptr s, Ptr text)) {
  cs::string_append_text(m, P, s, text);
  return s;
}
GUEST_THISCALL(0x4073e0, string_add_string, Ptr, (Ptr s, Ptr other)) {
  cs::string_append_string(m, P, s, other);
  return s;
}
GUEST_THISCALL(0x4076a0, string_add_char, Ptr, (Ptr s, u8 c)) {
  cs::string_add_char(m, P, s, c);
  return s;
}
GUEST_THISCALL(0x407730, string_add_bool, Ptr, (Ptr s, u8 flag)) {
  cs::string_add_bool(m, P, s, flag);
  return s;
}
GUEST_THISCALL(0x441a50, string_add_float, Ptr, (Ptr s, float f)) {
  const u64 bits = std::bit_cast<u64>(double(f));
  cs::string_add_formatted(m, P, self, s, P.tx.float_format, u32(bits), u32(bits >> 32));
  return s;
}
GUEST_THISCALL(0x441af0, string_add_int, Ptr, (Ptr s, i32 v)) {
  cs::string_add_formatted(m, P, self, s, P.tx.int_format, u32(v), 0);
  return s;
}
GUEST_THISCALL(0x441b90, string_add_int2, Ptr, (Ptr s, i32 v)) {
  cs::string_add_formatted(m, P, self, s, P.tx.int2_format, u32(v), 0);
  return s;
}
GUEST_THISCALL(0x441dd0, string_backslashes_to_slashes, void, (Ptr s)) { cs::string_backslashes_to_slashes(m, P, s); }
GUEST_CDECL(0x414210, shared_string_concat, Ptr, (Ptr result, Ptr a, Ptr b)) { return cs::string_concat(m, P, result, a, b); }
GUEST_CDECL(0x407100, shared_string_concat_text, Ptr, (Ptr result, Ptr a, Ptr text)) {
  return cs::string_concat_text(m, P, result, a, text);
}
GUEST_CDECL(0x407270, text_concat_shared_string, Ptr, (Ptr result, Ptr text, Ptr b)) {
  return cs::text_concat_string(m, P, result, text, b);
}
GUEST_CDECL(0x4a74a0, shared_string_concat_char, Ptr, (Ptr result, Ptr a, u8 c)) {
  return cs::string_concat_char(m, P, result, a, c);
}
GUEST_CDECL(0x441e50, shared_string_equals_text, u8, (Ptr s, Ptr text)) { return u8(cs::string_equals_text(m, s, text)); }

// Text helpers and comparisons

GUEST_CDECL(0x441840, text_to_lower, Ptr, (Ptr text)) { return cs::text_to_lower(m, text); }
GUEST_CDECL(0x441870, text_to_upper, Ptr, (Ptr text)) { return cs::text_to_upper(m, text); }
GUEST_CDECL(0x4418a0, text_compare_nocase_n, i32, (Ptr a, Ptr b, i32 n)) { return cs::text_compare_nocase_n(m, a, b, n); }
GUEST_CDECL(0x441910, text_compare_nocase, i32, (Ptr a, Ptr b)) { return cs::text_compare_nocase_n(m, a, b, -1); }
GUEST_CDECL(0x441960, text_compare_n, i32, (Ptr a, Ptr b, i32 n)) { return cs::text_compare_n(m, a, b, n); }
GUEST_CDECL(0x4419b0, text_compare, i32, (Ptr a, Ptr b)) { return cs::text_compare_n(m, a, b, -1); }
GUEST_CDECL(0x4419f0, text_is_numeric, u8, (Ptr text)) { return cs::text_is_numeric(m, text); }
GUEST_CDECL(0x441e00, text_format_bounded, void, (Ptr destination, i32 size, Ptr format, VarArgs values)) {
  cs::text_format_bounded(m, P, destination, size, format, values);
}
GUEST_THISCALL(0x407890, string_compare_nocase_n_text, i32, (Ptr s, Ptr text, i32 n)) {
  return cs::text_compare_nocase_n(m, cs::string_chars(m, s), text, n);
}
GUEST_THISCALL(0x4078b0, string_compare_nocase_n_string, i32, (Ptr s, Ptr other, i32 n)) {
  return cs::text_compare_nocase_n(m, cs::string_chars(m, s), cs::string_chars(m, other), n);
}
GUEST_THISCALL(0x4078d0, string_compare_nocase_text, i32, (Ptr s, Ptr text)) {
  return cs::text_compare_nocase_n(m, cs::string_chars(m, s), text, -1);
}
GUEST_THISCALL(0x4078f0, string_compare_nocase_string, i32, (Ptr s, Ptr other)) {
  return cs::text_compare_nocase_n(m, cs::string_chars(m, s), cs::string_chars(m, other), -1);
}
GUEST_THISCALL(0x407910, string_compare_n_text, i32, (Ptr s, Ptr text, i32 n)) {
  return cs::text_compare_n(m, cs::string_chars(m, s), text, n);
}
GUEST_THISCALL(0x407930, string_compare_n_string, i32, (Ptr s, Ptr other, i32 n)) {
  return cs::text_compare_n(m, cs::string_chars(m, s), cs::string_chars(m, other), n);
}
GUEST_THISCALL(0x407950, shared_string_to_lower, Ptr, (Ptr s)) {
  cs::string_make_unique(m, P, s);
  return cs::text_to_lower(m, cs::string_chars(m, s));
}
GUEST_THISCALL(0x407970, shared_string_to_upper, Ptr, (Ptr s)) {
  cs::string_make_unique(m, P, s);
  return cs::text_to_upper(m, cs::string_chars(m, s));
}
GUEST_THISCALL(0x407990, string_is_numeric, u8, (Ptr s)) { return cs::text_is_numeric(m, cs::string_chars(m, s)); }

// Pointer lists, typed values and their arrays

GUEST_THISCALL(0x438280, pointer_list_append, void, (Ptr list, Ptr value)) { cs::pointer_list_append(m, P, list, value); }
GUEST_THISCALL(0x438340, pointer_list_element_address, Ptr, (Ptr list, i32 i)) {
  return cs::pointer_list_element_address(m, P, list, i);
}
GUEST_THISCALL(0x4332a0, typed_value_construct_from_text, Ptr, (Ptr v, Ptr text)) {
  return cs::value_construct_from_text(m, P, v, text);
}
GUEST_THISCALL(0x4333f0, typed_value_construct_from_string, Ptr, (Ptr v, Ptr s)) {
  return cs::value_construct_from_string(m, P, v, s);
}
GUEST_THISCALL(0x433730, typed_value_get_text, Ptr, (Ptr v)) { return cs::value_get_text(m, P, v); }
GUEST_THISCALL(0x4334b0, typed_value_format_text, Ptr, (Ptr v)) { return cs::value_get_text(m, P, v); }
GUEST_THISCALL(0x4339b0, typed_value_get_integer, i32, (Ptr v)) { return cs::value_get_integer(m, P, v); }
GUEST_THISCALL(0x433a10, typed_value_convert, float, (Ptr v)) { return cs::value_get_float(m, P, v); }
GUEST_THISCALL(0x433a80, typed_value_get_vector, Ptr, (Ptr v, Ptr result)) { return cs::value_get_vector(m, P, v, result); }
GUEST_THISCALL(0x4079a0, typed_value_construct_default, Ptr, (Ptr v)) { return cs::value_construct_default(m, P, v); }
GUEST_THISCALL(0x407ab0, typed_value_destroy, void, (Ptr v)) { cs::value_destroy(m, P, v); }
GUEST_THISCALL(0x407a20, typed_value_delete, Ptr, (Ptr v, u32 flags)) { return cs::value_delete(m, P, v, flags); }
GUEST_THISCALL(0x40f510, typed_value_assign, Ptr, (Ptr v, Ptr source)) { return cs::value_assign(m, P, v, source); }
GUEST_THISCALL(0x418a60, typed_value_array_at, Ptr, (Ptr a, i32 i)) { return cs::array_at(m, P, a, i); }
GUEST_THISCALL(0x407450, typed_value_array_set_capacity, void, (Ptr a, i32 n)) { cs::array_set_capacity(m, P, a, n); }
GUEST_THISCALL(0x4077c0, typed_value_array_append, void, (Ptr a, Ptr v)) { cs::array_append(m, P, a, v); }
GUEST_THISCALL(0x407a80, typed_value_array_clear, void, (Ptr a)) { cs::array_clear(m, P, a); }

// Event objects and the pool

GUEST_CDECL(0x4341e0, event_alloc, Ptr, (u32)) { return cs::event_alloc(m, P); }
GUEST_CDECL(0x434280, event_pool_release, void, (Ptr e)) { cs::event_pool_release(m, P, e); }
GUEST_CDECL(0x434260, event_pool_new_block, Ptr, ()) { return cs::event_pool_new_block(m, P); }
GUEST_CDECL(0x4342e0, event_pool_init, void, ()) { cs::event_pool_init(m, P); }
GUEST_CDECL(0x434370, event_pool_shutdown, void, ()) { cs::event_pool_shutdown(m, P); }
GUEST_CDECL(0x434420, event_pool_free_block, void, (Ptr block)) { cs::event_pool_free_block(m, P, block); }
GUEST_CLASS_UNIT(ClassSystem, 0x434100, 0x434110, 0x434150, 0x4341d0, 0x662f60, 0x6630cd, 0x4e59c8, 0x4e0cd4,
                 0x6630f0, 0x434170, 80)
GUEST_CDECL(0x434170, game_event_create, Ptr, ()) { return cs::event_create(m, P); }
GUEST_STATIC_EVENT(ClassSystem, 0x4330a0, 0x4330b0, 0x4330e0, 0x662f90, 0x4e5838, -1, 0, 0, 0x4e5848)
GUEST_STATIC_EVENT(ClassSystem, 0x4330f0, 0x433100, 0x433130, 0x662f10, 0x4e586c, -1, 0, 0, 0x4e5874)
GUEST_STATIC_EMPTY_EVENT(ClassSystem, 0x433140, 0x433150, 0x433170, 0x662fe0)
GUEST_STATIC_EMPTY_EVENT(ClassSystem, 0x433180, 0x433190, 0x4331b0, 0x663068)
GUEST_STATIC_EMPTY_EVENT(ClassSystem, 0x4331c0, 0x4331d0, 0x4331f0, 0x662e68)
GUEST_STATIC_EMPTY_EVENT(ClassSystem, 0x433200, 0x433210, 0x433230, 0x662eb8)

// The event registry

GUEST_CDECL(0x4357a0, event_registry_create, void, ()) { cs::event_registry_create(m, P); }
GUEST_THISCALL(0x4360b0, event_definition_construct, Ptr,
               (Ptr e, Ptr name, i32 flags, Ptr format, Ptr names, Ptr documentation)) {
  return cs::event_definition_construct(m, P, e, name, flags, format, names, documentation);
}
GUEST_CDECL(0x434440, event_count, i32, ()) { return cs::event_count(m, P); }
GUEST_CDECL(0x434460, event_registry_compare, i32, (Ptr a, Ptr b)) { return cs::event_registry_compare(m, P, a, b); }
GUEST_CDECL(0x4344d0, event_registry_sort, void, ()) { cs::event_registry_sort(m, P); }
GUEST_CDECL(0x434530, event_number_in_name_order, i32, (i32 i)) { return cs::event_number_in_name_order(m, P, i); }
GUEST_CDECL(0x434570, event_find_number_by_name, i32, (Ptr s)) { return cs::event_find_number_by_name(m, P, s); }

// Event construction and destruction

GUEST_THISCALL(0x4359c0, game_event_construct_empty, Ptr, (Ptr e)) { return cs::event_construct_empty(m, P, e); }
GUEST_THISCALL(0x435a20, game_event_construct_copy, Ptr, (Ptr e, Ptr source)) {
  return cs::event_construct_copy(m, P, e, source);
}
GUEST_THISCALL(0x435d60, game_event_construct_copy_checked, Ptr, (Ptr e, Ptr source)) {
  return cs::event_construct_copy_checked(m, P, e, source);
}
GUEST_THISCALL(0x4364c0, game_event_construct_by_name, Ptr, (Ptr e, Ptr name)) {
  return cs::event_construct_by_name(m, P, e, name);
}
GUEST_THISCALL(0x436700, game_event_construct_by_string, Ptr, (Ptr e, Ptr s)) {
  return cs::event_construct_by_string(m, P, e, s);
}
GUEST_THISCALL(0x436830, game_event_destroy, void, (Ptr e)) { cs::event_destroy(m, P, e); }
GUEST_THISCALL(0x435a00, game_event_delete, Ptr, (Ptr e, u32 flags)) { return cs::event_delete(m, P, e, flags); }
GUEST_CDECL(0x436fd0, game_event_print_message, void, (Ptr e, Ptr format, VarArgs values)) {
  cs::event_print_message(m, P, e, format, values.address());
}
GUEST_THISCALL(0x437820, game_event_name_string, Sret, (Ptr e, Sret result)) {
  cs::event_name_string(m, P, e, result);
  return result;
}

// Event receivers and the queue

GUEST_CLASS_UNIT(ClassSystem, 0x437060, 0x437070, 0x4370b0, 0x437120, 0x663038, 0x6630cc, 0x4df1c8, 0x4e0cd4,
                 0x4e5820, 0x4370d0, 8)
GUEST_CDECL(0x4370d0, event_receiver_create, Ptr, ()) { return cs::receiver_create(m, P); }
GUEST_THISCALL(0x437130, event_receiver_delete_self, void, (Ptr r, Ptr)) { cs::receiver_delete_self(m, P, r); }
GUEST_THISCALL(0x437140, event_receiver_post_self_event, void, (Ptr r, Ptr)) {
  cs::receiver_post_new_event(m, P, r, P.st.post_self_definition, 0.0f, 0);
}
GUEST_THISCALL(0x4376d0, event_receiver_post_event, void, (Ptr r, Ptr e, float delay, i32 tag)) {
  cs::receiver_post_event(m, P, r, e, delay, tag);
}
GUEST_THISCALL(0x40a690, event_receiver_post_new_event, void, (Ptr r, Ptr definition, float delay, i32 tag)) {
  cs::receiver_post_new_event(m, P, r, definition, delay, tag);
}
GUEST_THISCALL(0x437460, event_receiver_process_event, u32, (Ptr r, Ptr e)) {
  return cs::receiver_process_event(m, P, r, e);
}
GUEST_THISCALL(0x4379a0, event_receiver_cancel_events, void, (Ptr r, Ptr definition)) {
  cs::receiver_cancel_events(m, P, r, definition, false);
}
GUEST_THISCALL(0x437a10, event_receiver_cancel_all_events, void, (Ptr r)) { cs::receiver_cancel_events(m, P, r, 0, true); }
GUEST_THISCALL(0x437400, event_receiver_has_pending_event, u32, (Ptr r, Ptr definition)) {
  return cs::receiver_has_pending_event(m, P, r, definition);
}
GUEST_THISCALL(0x437910, event_receiver_shift_pending_event, u32, (Ptr r, Ptr definition, float delta)) {
  return cs::receiver_shift_pending_event(m, P, r, definition, delta);
}
GUEST_THISCALL(0x437a70, event_receiver_destroy, void, (Ptr r)) { cs::receiver_destroy(m, P, r); }
GUEST_CDECL(0x437b60, event_queue_run_due, void, ()) { cs::event_queue_run_due(m, P); }
GUEST_CDECL(0x437ad0, event_queue_clear, void, ()) { cs::event_queue_clear(m, P); }

// Start-up, shutdown and handler queries

GUEST_CDECL(0x437d20, event_system_init, void, ()) { cs::event_system_init(m, P); }
GUEST_CDECL(0x437dd0, event_system_shutdown, void, ()) { cs::event_system_shutdown(m, P); }
GUEST_CDECL(0x437c80, event_build_all_argument_lists, void, ()) { cs::event_build_all_argument_lists(m, P); }
GUEST_CDECL(0x437cd0, event_free_all_argument_lists, void, ()) { cs::event_free_all_argument_lists(m, P); }
GUEST_THISCALL(0x4371d0, typed_object_responds_to, u32, (Ptr o, Ptr name)) {
  return cs::typed_object_responds_to(m, P, o, name);
}

// Argument specifications

GUEST_THISCALL(0x436920, game_event_build_argument_list, void, (Ptr d)) { cs::event_build_argument_list(m, P, d); }
GUEST_THISCALL(0x436f70, game_event_free_argument_list, void, (Ptr d)) { cs::event_free_argument_list(m, P, d); }
GUEST_THISCALL(0x437160, argument_spec_construct, Ptr, (Ptr s)) { return cs::spec_construct(m, P, s); }
GUEST_THISCALL(0x437380, argument_spec_destroy, void, (Ptr s)) { cs::spec_destroy(m, P, s); }
GUEST_THISCALL(0x438410, argument_spec_delete, Ptr, (Ptr s, u32 flags)) { return cs::spec_delete(m, P, s, flags); }
GUEST_THISCALL(0x438470, argument_spec_assign, Ptr, (Ptr s, Ptr source)) { return cs::spec_assign(m, P, s, source); }
GUEST_THISCALL(0x437f90, argument_spec_list_append, void, (Ptr list, Ptr source)) {
  cs::spec_list_append(m, P, list, source);
}
GUEST_THISCALL(0x438080, argument_spec_list_set_capacity, void, (Ptr list, i32 n)) {
  cs::spec_list_set_capacity(m, P, list, n);
}
GUEST_THISCALL(0x438370, string_list_destroy, void, (Ptr list)) { cs::string_list_destroy(m, P, list); }
GUEST_THISCALL(0x433b80, argument_spec_setup, void, (Ptr s, Ptr event_name, Ptr name, Ptr type, Ptr range)) {
  cs::spec_setup(m, P, s, event_name, name, type, range);
}
GUEST_THISCALL(0x434050, argument_spec_print, void, (Ptr s, Ptr file)) { cs::spec_print(m, P, s, file); }
GUEST_THISCALL(0x433ed0, argument_spec_print_range, void, (Ptr s, Ptr file)) { cs::spec_print_range(m, P, s, file); }
GUEST_CDECL(0x433240, event_doc_printf, void, (Ptr file, Ptr format, VarArgs values)) {
  cs::event_doc_printf(m, P, file, format, values.address());
}

// Listings, tracing and documentation

GUEST_CDECL(0x4346d0, event_list_registered, void, (Ptr prefix)) { cs::event_list_registered(m, P, prefix); }
GUEST_CDECL(0x434ad0, event_print_trace, void, (Ptr e)) { cs::event_print_trace(m, P, e); }
GUEST_CDECL(0x434d80, event_list_pending, void, (Ptr prefix)) { cs::event_list_pending(m, P, prefix); }
GUEST_THISCALL(0x434e70, game_event_print_documentation, void, (Ptr d, Ptr file, i32 html)) {
  cs::event_print_documentation_entry(m, P, d, file, html);
}
GUEST_CDECL(0x4352d0, event_print_definition_documentation, void, (Ptr d, Ptr file, i32 html)) {
  cs::event_print_definition_documentation(m, P, d, file, html);
}
GUEST_CDECL(0x435300, event_print_documentation, void, (Ptr prefix, i32 to_file)) {
  cs::event_print_documentation(m, P, prefix, to_file);
}
GUEST_CDECL(0x424640, class_doc_printf, void, (Ptr file, Ptr format, VarArgs values)) {
  cs::class_doc_printf(m, P, file, format, values.address());
}
GUEST_CDECL(0x4245e0, class_print_ancestry, void, (Ptr name)) { cs::class_print_ancestry(m, P, name); }
GUEST_CDECL(0x4249a0, class_print_event_listing, void, (Ptr name, i32 to_file)) {
  cs::class_print_event_listing(m, P, name, to_file);
}
GUEST_CDECL(0x424f70, class_document_class, void, (Ptr file, Ptr name)) { cs::class_document_class(m, P, file, name); }

}  // namespace engine
