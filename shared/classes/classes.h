// The run-time class system that the engine and both game libraries carry:
// class records and their registry, the root object and safe pointers,
// shared strings, pointer lists, typed values, events with their pool,
// registry, queue and argument specifications, and the listings and
// documentation output.
//
// The guest holds one copy per module, laid out byte for byte alike but at
// other addresses and over other services. Each algorithm is written once
// here against a `Profile`, the module's description, and each module
// declares its entries over it (engine/classes for the engine).
//
// Calls inside the system are direct host calls; calls out of it (the C
// runtime, the module's error and print routines, console variables,
// handlers and virtual slots) go through the dispatcher at the profile's
// addresses.
#pragma once

#include "cpu/guest.h"

namespace classes {

using namespace guest;

// A routine of the module that the system calls: at `address`, or, when
// `indirect`, at the address held in the guest word `address` (a library's
// import table of engine services).
struct Service {
  Address address = 0;
  bool indirect = false;
  Address target(const Machine& m) const { return indirect ? m.u32(address) : address; }
};

// Entry addresses of the system's own routines in the module. The system
// passes some of them to guest code (factories, element constructors, the
// sort's comparison) and pushes them as return addresses of its calls.
struct Entries {
  // Class records and the root object
  Address class_record_construct_empty, class_record_construct, class_record_destroy, class_free_response_map,
      class_build_response_map, class_build_all_response_maps, class_free_all_response_maps, class_find_by_name,
      class_is_subclass, class_print_ancestry, class_print_event_listing, class_document_class, class_doc_printf;
  Address operator_new, operator_delete, typed_object_construct, typed_object_destroy, typed_object_delete,
      typed_object_release_safe_pointers, typed_object_create, typed_object_class_record, typed_object_class_name,
      typed_object_class_id, typed_object_print_message, typed_object_raise_error, typed_object_responds_to;
  Address safe_pointer_set_target, safe_pointer_link_into, safe_pointer_unlink, safe_pointer_destroy,
      safe_pointer_construct_copy, safe_pointer_equals_object;
  // Shared strings and texts
  Address owned_buffer_free, buffer_release, buffer_destroy, string_reserve, string_make_unique, string_truncate,
      string_construct_empty, string_construct_from_text, string_construct_substring, string_destroy,
      string_assign_shared, string_assign_text, string_append_text, string_append_string, string_add_text,
      string_add_string, string_add_char, string_add_bool, string_add_float, string_add_int, string_add_int2,
      string_backslashes_to_slashes, string_concat, string_concat_text, text_concat_string, string_concat_char,
      string_equals_text;
  Address text_to_lower, text_to_upper, text_compare_nocase_n, text_compare_nocase, text_compare_n, text_compare,
      text_is_numeric, text_format_bounded, string_compare_nocase_n_text, string_compare_nocase_n_string,
      string_compare_nocase_text, string_compare_nocase_string, string_compare_n_text, string_compare_n_string,
      string_to_lower, string_to_upper, string_is_numeric;
  // Lists and typed values
  Address pointer_list_append, pointer_list_element_address;
  Address value_construct_from_text, value_construct_from_string, value_get_text, value_format_text,
      value_get_integer, value_get_float, value_get_vector, value_construct_default, value_destroy,
      value_delete, value_assign, array_at, array_set_capacity, array_append, array_clear;
  // Events
  Address event_alloc, event_pool_release, event_pool_new_block, event_pool_init, event_pool_shutdown,
      event_pool_free_block, event_create, event_class_record, event_registry_create, event_definition_construct,
      event_count, event_registry_compare, event_registry_sort, event_number_in_name_order, event_construct_empty,
      event_construct_copy, event_construct_copy_checked, event_construct_by_name, event_construct_by_string,
      event_destroy, event_delete, event_print_message, event_find_number_by_name, event_name_string;
  Address receiver_create, receiver_class_record, receiver_delete_self, receiver_post_self_event, receiver_post_event,
      receiver_post_new_event, receiver_process_event, receiver_cancel_events, receiver_cancel_all_events,
      receiver_has_pending_event, receiver_shift_pending_event, receiver_destroy, event_queue_run_due,
      event_queue_clear, event_system_init, event_system_shutdown, event_build_all_argument_lists,
      event_free_all_argument_lists;
  // Argument specifications and documentation
  Address event_build_argument_list, event_free_argument_list, spec_construct, spec_destroy, spec_delete,
      spec_assign, spec_list_append, spec_list_set_capacity, string_list_destroy, spec_setup, spec_print,
      spec_print_range, event_doc_printf, event_list_registered, event_print_trace, event_list_pending,
      event_print_documentation_entry, event_print_definition_documentation, event_print_documentation;
};

// Guest data of the system in the module's image.
struct Globals {
  Address class_list_sentinel, object_bytes, object_count;
  Address class_doc_class_count, class_doc_event_count;
  Address free_list, pending_queue, in_use_list;  // words holding the sentinels' addresses
  Address pool_bytes, free_count, pending_count;
  Address name_list, flag_list, sorted_list, documented_list, unsorted, last_hit;
  Address lookup_count, compare_count, last_hit_count, placeholder_number, registry_unused_a, registry_unused_b;
  Address active;  // byte
  Address cvar_limit, cvar_trace, cvar_handler_time, cvar_statistics, cvar_developer;
  Address time_offset;  // f64 added to the current time by the queue run
  Address default_vector;  // three f32: the vector form of numbers
  Address spec_letter_cases;  // 21 bytes: the case of each type letter from 'b'
};

struct Vtables {
  Address typed_object, typed_value, game_event, event_receiver, argument_spec;
  Address safe_pointer_plain, safe_pointer_event;  // type tables
};

// The system's own static records.
struct Statics {
  Address typed_object_record, game_event_record, event_receiver_record;
  Address post_self_definition;
};

// Texts of the image, by what they are used for.
struct Texts {
  Address empty, root_name, root_super_name, placeholder_name, index_out_of_range;
  Address response_map_statistics, object_message;
  Address bool_true, bool_false, float_format, int_format, int2_format;
  Address vector_format, reference_format, vector_scan;
  Address null_source, unknown_name, event_message;
  Address bad_number, reentered, handler_time, depth_changed, pass_limit, lookup_statistics, queue_statistics;
  Address cvar_trace_name, cvar_limit_name, cvar_limit_default, cvar_handler_time_name, cvar_statistics_name,
      cvar_zero;
  Address responds_context, responds_format;
  Address name_delimiters, extra_format_entry, missing_format_entries, unclosed_range;
  Address range_text_low, range_int_both, range_double_both, range_int_low, range_double_low, range_int_high,
      range_double_high;
  Address kind_names[6];
  Address optional_open, optional_close, argument_name_format;
  // Listings and trace
  Address no_registry, flag_template, registered_line, count_line, hidden_line;
  Address trace_head, source_kind_one, source_kind_other, trace_argument, line_end, pending_count_line;
  // Event documentation
  Address doc_header_html, doc_header_blank, doc_header, args_open_html, args_open, args_separator,
      args_close_html, args_close, no_args_html, doc_body_html, doc_body, doc_file_suffix, doc_default_file,
      doc_file_mode, doc_banner_a, doc_banner_b, doc_file_written;
  // Class listings
  Address unknown_class, class_line, listing_rule, listing_title, listing_gap, listing_level_rule,
      listing_level_title, listing_file_written;
  Address class_doc_header_id, class_doc_header, class_doc_ancestor, class_doc_header_end, class_doc_events_begin,
      class_doc_events_end;
};

// Routines outside the system that it calls.
struct Services {
  // The module's C runtime.
  Address operator_new, operator_delete, atexit, vsprintf, sprintf, fopen, fprintf, fclose, atoi, atof, sscanf,
      qsort, strtok, stricmp, strncpy, strchr, vector_constructor, vector_destructor;
  // Error (code, format, values...) and prints (format, values...).
  Service error, print, print_developer, print_debugger;
  Service cvar_declare;      // (name, default, flags) -> record
  Service time_ms;           // () -> milliseconds
  Service string_icompare, string_icompare_n, string_format_rotating;
  Service array_reserve;      // thiscall (capacity), a list of words
  Service string_char_at;     // thiscall (index) -> character address
  Service string_list_grow;   // thiscall (capacity), a list of shared strings
  // Objects of registered classes: a block of `bytes`, and its release.
  Ptr (*allocate_object)(Machine& m, Address caller, u32 bytes);
  void (*free_object)(Machine& m, Address caller, Ptr block);
  // The event clock: the current time in event units, unrounded.
  double (*event_time)(const Machine& m);
};

struct Profile {
  Entries at;
  Globals g;
  Vtables vt;
  Statics st;
  Texts tx;
  Services sv;
};

// ---------------------------------------------------------------------------
// Records

struct ClassRecord : Record<44> {
  static constexpr Field<u32, 0x00> name{};
  static constexpr Field<u32, 0x04> id{};
  static constexpr Field<u32, 0x08> super_name{};
  static constexpr Field<u32, 0x0c> factory{};
  static constexpr Field<u32, 0x10> object_size{};
  static constexpr Field<u32, 0x14> responses{};
  static constexpr Field<i32, 0x18> map_length{};
  static constexpr Field<u32, 0x1c> map{};
  static constexpr Field<u32, 0x20> super{};
  static constexpr Field<u32, 0x24> next{};
  static constexpr Field<u32, 0x28> prev{};
};

struct ResponseEntry : Record<8> {
  static constexpr Field<u32, 0> definition{};
  static constexpr Field<u32, 4> handler{};
};

struct TypedObject : Record<8> {
  static constexpr Field<u32, 0> vtable{};
  static constexpr Field<u32, 4> safe_pointers{};
};

struct SafePointer : Record<16> {
  static constexpr Field<u32, 0x0> type_table{};
  static constexpr Field<u32, 0x4> prev{};
  static constexpr Field<u32, 0x8> next{};
  static constexpr Field<u32, 0xc> target{};
};

struct StringBuffer : Record<16> {
  static constexpr Field<u32, 0> characters{};
  static constexpr Field<i32, 4> references{};
  static constexpr Field<i32, 8> capacity{};
  static constexpr Field<i32, 12> length{};
};

// PointerList, TypedValueArray, EventArgumentSpecList and string lists.
struct List : Record<12> {
  static constexpr Field<u32, 0> data{};
  static constexpr Field<i32, 4> count{};
  static constexpr Field<i32, 8> capacity{};
};

struct TypedValue : Record<36> {
  static constexpr Field<i16, 0x08> tag{};
  static constexpr Field<u16, 0x0a> stale{};
  static constexpr Field<u32, 0x0c> text{};
  static constexpr Field<float, 0x10, 3> vector{};
  static constexpr Field<i32, 0x1c> integer{};
  static constexpr Field<float, 0x20> number{};
};

struct GameEvent : Record<80> {
  static constexpr Field<i32, 0x08> number{};
  static constexpr Field<u32, 0x0c> flags{};
  static constexpr Field<u32, 0x10> name{};
  static constexpr Field<u32, 0x14> argument_format{};
  static constexpr Field<u32, 0x18> argument_names{};
  static constexpr Field<u32, 0x1c> documentation{};
  static constexpr Field<u32, 0x20> arguments{};
  static constexpr Field<u32, 0x24> specifications{};
  static constexpr Field<i32, 0x28> source{};
  static constexpr u32 receiver = 0x30;  // SafePointer
  static constexpr Field<u32, 0x3c> receiver_target{};
  static constexpr Field<float, 0x40> time{};
  static constexpr Field<i32, 0x44> post_tag{};
  static constexpr Field<u32, 0x48> next{};
  static constexpr Field<u32, 0x4c> prev{};
};

struct ArgumentSpec : Record<68> {
  static constexpr Field<i32, 0x08> kind{};
  static constexpr Field<u32, 0x0c> name{};
  static constexpr Field<float, 0x10, 3> lower{};
  static constexpr Field<u32, 0x1c, 3> no_lower{};
  static constexpr Field<float, 0x28, 3> upper{};
  static constexpr Field<u32, 0x34, 3> no_upper{};
  static constexpr Field<i32, 0x40> optional{};
};

inline constexpr i16 kTagText = 0, kTagVector = 1, kTagInteger = 3, kTagFloat = 4, kTagReference = 5;
inline constexpr u32 kEventDepthMask = 3;
inline constexpr i32 kEventPoolBlocks = 192;
inline constexpr u32 kEventBlockSize = 80;

// ---------------------------------------------------------------------------
// Calls out of the system

// A call through the dispatcher with `caller` pushed as the return address.
template <class Shape, class R = u32, class... Args>
R call_at(Machine& m, Address caller, Address target, const Args&... args) {
  return perform_call<Shape, R>(m, caller, [&] { cpu::dispatch(m, target); }, args...);
}

[[noreturn]] void error_returned();

// The module's error routine with code 1; it does not return.
template <class... Args>
[[noreturn]] void raise_error(Machine& m, const Profile& p, Address caller, Address format, const Args&... args) {
  call_at<Cdecl, void>(m, caller, p.sv.error.target(m), i32(1), format, args...);
  error_returned();
}

template <class... Args>
void print_with(Machine& m, const Service& s, Address caller, Address format, const Args&... args) {
  call_at<Cdecl, void>(m, caller, s.target(m), format, args...);
}

template <class R = u32, class... Args>
R call_service(Machine& m, const Service& s, Address caller, const Args&... args) {
  return call_at<Cdecl, R>(m, caller, s.target(m), args...);
}

template <class R = u32, class... Args>
R call_runtime(Machine& m, Address target, Address caller, const Args&... args) {
  return call_at<Cdecl, R>(m, caller, target, args...);
}

inline Ptr heap_new(Machine& m, const Profile& p, Address caller, u32 bytes) {
  return call_runtime<Ptr>(m, p.sv.operator_new, caller, bytes);
}
inline void heap_delete(Machine& m, const Profile& p, Address caller, Ptr block) {
  call_runtime<void>(m, p.sv.operator_delete, caller, block);
}

// Virtual slot 1 of an object: its deleting destructor.
inline u32 delete_virtual(Machine& m, Address caller, Ptr object, u32 flags) {
  return call_at<Thiscall>(m, caller, m.u32(m.u32(object) + 4), object, flags);
}
// Virtual slot 0: the object's class record.
inline Ptr class_of(Machine& m, Address caller, Ptr object) {
  return call_at<Thiscall>(m, caller, m.u32(m.u32(object)), object);
}

// ---------------------------------------------------------------------------
// Class records, the root object, safe pointers (class_records.cpp)

Ptr class_record_construct_empty(Machine& m, const Profile& p, Ptr record);
Ptr class_record_construct(Machine& m, const Profile& p, Ptr record, Ptr name, Ptr id, Ptr super_name, Ptr responses,
                           Ptr factory, u32 size);
void class_record_destroy(Machine& m, const Profile& p, Ptr record);
void class_free_response_map(Machine& m, const Profile& p, Ptr record);
void class_build_response_map(Machine& m, const Profile& p, Ptr record);
void class_build_all_response_maps(Machine& m, const Profile& p);
void class_free_all_response_maps(Machine& m, const Profile& p);
Ptr class_find_by_name(Machine& m, const Profile& p, Ptr name);
u32 class_is_subclass(Machine& m, const Profile& p, Ptr ancestor, Ptr record);
// An exit routine: once, by bit 0 of `guard`.
void class_record_release_once(Machine& m, const Profile& p, Address guard, Ptr record);

Ptr operator_new(Machine& m, const Profile& p, u32 size);
void operator_delete(Machine& m, const Profile& p, Ptr object);
Ptr typed_object_construct(Machine& m, const Profile& p, Ptr object);
void typed_object_destroy(Machine& m, const Profile& p, Ptr object);
Ptr typed_object_delete(Machine& m, const Profile& p, Ptr object, u32 flags);
void release_safe_pointers(Machine& m, const Profile& p, Ptr object);
Ptr typed_object_create(Machine& m, const Profile& p);
Ptr typed_object_class_name(Machine& m, const Profile& p, Ptr object);
Ptr typed_object_class_id(Machine& m, const Profile& p, Ptr object);
void typed_object_print_message(Machine& m, const Profile& p, Ptr object, Ptr context, Ptr format, VarArgs values);
[[noreturn]] void typed_object_raise_error(Machine& m, const Profile& p, Ptr object, Ptr context, Ptr format,
                                           VarArgs values);

void safe_pointer_set_target(Machine& m, Ptr pointer, Ptr target);
void safe_pointer_link_into(Machine& m, Ptr pointer, Ptr object);
void safe_pointer_unlink(Machine& m, Ptr pointer, Ptr object);
void safe_pointer_destroy(Machine& m, const Profile& p, Ptr pointer);
Ptr safe_pointer_construct_copy(Machine& m, const Profile& p, Ptr pointer, Ptr source);
// Constructs an empty pointer with the type table: links and target 0.
void safe_pointer_construct(Machine& m, Ptr pointer, Address type_table);

// Formats into a guest buffer of `size` bytes with the runtime's vsprintf,
// cutting the text at size - 1 characters.
void format_bounded(Machine& m, const Profile& p, Address caller, Ptr buffer, u32 size, Ptr format, Ptr values);

// ---------------------------------------------------------------------------
// Shared strings and texts (strings.cpp)

void owned_buffer_free(Machine& m, const Profile& p, Ptr buffer);
u32 buffer_release(Machine& m, const Profile& p, Ptr buffer);
Ptr buffer_destroy(Machine& m, const Profile& p, Ptr buffer, u32 flags);
void string_reserve(Machine& m, const Profile& p, Ptr string, i32 size, i32 keep);
void string_make_unique(Machine& m, const Profile& p, Ptr string);
void string_truncate(Machine& m, const Profile& p, Ptr string, i32 n);
Ptr string_construct_empty(Machine& m, const Profile& p, Ptr string);
Ptr string_construct_from_text(Machine& m, const Profile& p, Ptr string, Ptr text);
Ptr string_construct_substring(Machine& m, const Profile& p, Ptr string, Ptr source, i32 start, i32 end);
void string_destroy(Machine& m, const Profile& p, Ptr string);
void string_assign_shared(Machine& m, const Profile& p, Ptr string, Ptr source);
void string_assign_text(Machine& m, const Profile& p, Ptr string, Ptr text);
void string_append_text(Machine& m, const Profile& p, Ptr string, Ptr text);
void string_append_string(Machine& m, const Profile& p, Ptr string, Ptr other);
void string_add_char(Machine& m, const Profile& p, Ptr string, u8 c);
void string_add_bool(Machine& m, const Profile& p, Ptr string, u8 flag);
// Appends a number formatted with `format`; its value is the one or two
// stack words `low`, `high`.
void string_add_formatted(Machine& m, const Profile& p, Address caller, Ptr string, Ptr format, u32 low, u32 high);
void string_backslashes_to_slashes(Machine& m, const Profile& p, Ptr string);
Ptr string_concat(Machine& m, const Profile& p, Ptr result, Ptr a, Ptr b);
Ptr string_concat_text(Machine& m, const Profile& p, Ptr result, Ptr a, Ptr text);
Ptr text_concat_string(Machine& m, const Profile& p, Ptr result, Ptr text, Ptr b);
Ptr string_concat_char(Machine& m, const Profile& p, Ptr result, Ptr a, u8 c);
u32 string_equals_text(Machine& m, Ptr string, Ptr text);
// The characters of a string (0 without a buffer) and its length.
Ptr string_chars(const Machine& m, Ptr string);
i32 string_length(const Machine& m, Ptr string);

Ptr text_to_lower(Machine& m, Ptr text);
Ptr text_to_upper(Machine& m, Ptr text);
i32 text_compare_nocase_n(const Machine& m, Ptr a, Ptr b, i32 n);
i32 text_compare_n(const Machine& m, Ptr a, Ptr b, i32 n);
u8 text_is_numeric(const Machine& m, Ptr text);
void text_format_bounded(Machine& m, const Profile& p, Ptr destination, i32 size, Ptr format, VarArgs values);
u32 text_length(const Machine& m, Ptr text);
i32 stricmp(Machine& m, const Profile& p, Address caller, Ptr a, Ptr b);

// ---------------------------------------------------------------------------
// Lists and typed values (values.cpp)

void pointer_list_append(Machine& m, const Profile& p, Ptr list, Ptr value);
Ptr pointer_list_element_address(Machine& m, const Profile& p, Ptr list, i32 index);
// Element `index` (1-based) of a list of words, checked like the list access.
u32 list_element(Machine& m, const Profile& p, Address caller, Ptr list, i32 index);

Ptr value_construct_from_text(Machine& m, const Profile& p, Ptr value, Ptr text);
Ptr value_construct_from_string(Machine& m, const Profile& p, Ptr value, Ptr string);
Ptr value_get_text(Machine& m, const Profile& p, Ptr value);
i32 value_get_integer(Machine& m, const Profile& p, Ptr value);
float value_get_float(Machine& m, const Profile& p, Ptr value);
Ptr value_get_vector(Machine& m, const Profile& p, Ptr value, Ptr result);
Ptr value_construct_default(Machine& m, const Profile& p, Ptr value);
void value_destroy(Machine& m, const Profile& p, Ptr value);
Ptr value_delete(Machine& m, const Profile& p, Ptr value, u32 flags);
Ptr value_assign(Machine& m, const Profile& p, Ptr value, Ptr source);
Ptr array_at(Machine& m, const Profile& p, Ptr array, i32 index);
void array_set_capacity(Machine& m, const Profile& p, Ptr array, i32 n);
void array_append(Machine& m, const Profile& p, Ptr array, Ptr value);
void array_clear(Machine& m, const Profile& p, Ptr array);

// ---------------------------------------------------------------------------
// Events: pool, registry, construction (events.cpp)

Ptr event_alloc(Machine& m, const Profile& p);
void event_pool_release(Machine& m, const Profile& p, Ptr event);
Ptr event_pool_new_block(Machine& m, const Profile& p);
void event_pool_init(Machine& m, const Profile& p);
void event_pool_shutdown(Machine& m, const Profile& p);
void event_pool_free_block(Machine& m, const Profile& p, Ptr block);
Ptr event_create(Machine& m, const Profile& p);

void event_registry_create(Machine& m, const Profile& p);
Ptr event_definition_construct(Machine& m, const Profile& p, Ptr event, Ptr name, i32 flags, Ptr format, Ptr names,
                               Ptr documentation);
i32 event_count(const Machine& m, const Profile& p);
i32 event_registry_compare(Machine& m, const Profile& p, Ptr a, Ptr b);
void event_registry_sort(Machine& m, const Profile& p);
i32 event_number_in_name_order(Machine& m, const Profile& p, i32 position);
// The registry's name lookup, shared by every caller; 0 when not found.
i32 registry_lookup(Machine& m, const Profile& p, Address caller, Ptr name);
// The name text of a number, checked.
Ptr registry_name(Machine& m, const Profile& p, Address caller, i32 number);

Ptr event_construct_empty(Machine& m, const Profile& p, Ptr event);
Ptr event_construct_copy(Machine& m, const Profile& p, Ptr event, Ptr source);
Ptr event_construct_copy_checked(Machine& m, const Profile& p, Ptr event, Ptr source);
Ptr event_construct_by_name(Machine& m, const Profile& p, Ptr event, Ptr name);
Ptr event_construct_by_string(Machine& m, const Profile& p, Ptr event, Ptr string);
void event_destroy(Machine& m, const Profile& p, Ptr event);
Ptr event_delete(Machine& m, const Profile& p, Ptr event, u32 flags);
void event_print_message(Machine& m, const Profile& p, Ptr event, Ptr format, Ptr values);
i32 event_find_number_by_name(Machine& m, const Profile& p, Ptr string);
Ptr event_name_string(Machine& m, const Profile& p, Ptr event, Ptr result);

// ---------------------------------------------------------------------------
// Receivers, the queue, start-up and shutdown (receivers.cpp)

Ptr receiver_create(Machine& m, const Profile& p);
void receiver_delete_self(Machine& m, const Profile& p, Ptr receiver);
void receiver_post_event(Machine& m, const Profile& p, Ptr receiver, Ptr event, float delay, i32 tag);
void receiver_post_new_event(Machine& m, const Profile& p, Ptr receiver, Ptr definition, float delay, i32 tag);
u32 receiver_process_event(Machine& m, const Profile& p, Ptr receiver, Ptr event);
void receiver_cancel_events(Machine& m, const Profile& p, Ptr receiver, Ptr definition, bool every_number);
u32 receiver_has_pending_event(Machine& m, const Profile& p, Ptr receiver, Ptr definition);
u32 receiver_shift_pending_event(Machine& m, const Profile& p, Ptr receiver, Ptr definition, float delta);
void receiver_destroy(Machine& m, const Profile& p, Ptr receiver);
void event_queue_run_due(Machine& m, const Profile& p);
void event_queue_clear(Machine& m, const Profile& p);
u32 safe_pointer_equals_object(Machine& m, const Profile& p, Ptr copy, Ptr object);

void event_system_init(Machine& m, const Profile& p);
void event_system_shutdown(Machine& m, const Profile& p);
void event_build_all_argument_lists(Machine& m, const Profile& p);
void event_free_all_argument_lists(Machine& m, const Profile& p);
u32 typed_object_responds_to(Machine& m, const Profile& p, Ptr object, Ptr name);

// ---------------------------------------------------------------------------
// Argument specifications, listings and documentation (documentation.cpp)

void event_build_argument_list(Machine& m, const Profile& p, Ptr definition);
void event_free_argument_list(Machine& m, const Profile& p, Ptr definition);
Ptr spec_construct(Machine& m, const Profile& p, Ptr spec);
void spec_destroy(Machine& m, const Profile& p, Ptr spec);
Ptr spec_delete(Machine& m, const Profile& p, Ptr spec, u32 flags);
Ptr spec_assign(Machine& m, const Profile& p, Ptr spec, Ptr source);
void spec_list_append(Machine& m, const Profile& p, Ptr list, Ptr source);
void spec_list_set_capacity(Machine& m, const Profile& p, Ptr list, i32 n);
void string_list_destroy(Machine& m, const Profile& p, Ptr list);
void spec_setup(Machine& m, const Profile& p, Ptr spec, Ptr event_name, Ptr name, Ptr type, Ptr range);
void spec_print(Machine& m, const Profile& p, Ptr spec, Ptr file);
void spec_print_range(Machine& m, const Profile& p, Ptr spec, Ptr file);
void event_doc_printf(Machine& m, const Profile& p, Ptr file, Ptr format, Ptr values);
void event_list_registered(Machine& m, const Profile& p, Ptr prefix);
void event_print_trace(Machine& m, const Profile& p, Ptr event);
void event_list_pending(Machine& m, const Profile& p, Ptr prefix);
void event_print_documentation_entry(Machine& m, const Profile& p, Ptr definition, Ptr file, i32 html);
void event_print_definition_documentation(Machine& m, const Profile& p, Ptr definition, Ptr file, i32 html);
void event_print_documentation(Machine& m, const Profile& p, Ptr prefix, i32 to_file);

void class_doc_printf(Machine& m, const Profile& p, Ptr file, Ptr format, Ptr values);
void class_print_ancestry(Machine& m, const Profile& p, Ptr name);
void class_print_event_listing(Machine& m, const Profile& p, Ptr name, i32 to_file);
void class_document_class(Machine& m, const Profile& p, Ptr file, Ptr name);

}  // namespace classes
