// The engine's description of its class system.
#include "engine/classes/class_system.h"
#include "engine/common/image_data.h"
#include "engine/memory/tagged_memory.h"

namespace engine {

namespace {

const GlobalI32 kClientTime{0xb06208};      // milliseconds
const ImageF32 kEventTimeFactor{kMsToSecondsF};  // event units per millisecond

Ptr allocate_object(Machine& m, Address caller, u32 bytes) {
  return perform_call<Cdecl, Ptr>(m, caller, [&] { cpu::dispatch(m, tagmem_alloc().address); }, i32(bytes),
                                  kTagObjects);
}
void free_object(Machine& m, Address caller, Ptr block) {
  perform_call<Cdecl, void>(m, caller, [&] { cpu::dispatch(m, tagmem_free().address); }, block);
}
double event_time(const Machine& m) { return double(kClientTime(m)) * double(kEventTimeFactor(m)); }

classes::Profile make_profile() {
  classes::Profile p{};
  auto& a = p.at;
  a.class_record_construct_empty = 0x424290, a.class_record_construct = 0x4242c0, a.class_record_destroy = 0x4243d0;
  a.class_free_response_map = 0x4243b0, a.class_build_response_map = 0x424440;
  a.class_build_all_response_maps = 0x424520, a.class_free_all_response_maps = 0x425610;
  a.class_find_by_name = 0x424570, a.class_is_subclass = 0x424620, a.class_print_ancestry = 0x4245e0;
  a.class_print_event_listing = 0x4249a0, a.class_document_class = 0x424f70, a.class_doc_printf = 0x424640;
  a.operator_new = 0x424780, a.operator_delete = 0x4247c0, a.typed_object_construct = 0x4247f0;
  a.typed_object_destroy = 0x424820, a.typed_object_delete = 0x424800, a.typed_object_release_safe_pointers = 0x424830;
  a.typed_object_create = 0x424710, a.typed_object_class_record = 0x424770, a.typed_object_class_name = 0x424980;
  a.typed_object_class_id = 0x424990, a.typed_object_print_message = 0x424880, a.typed_object_raise_error = 0x424900;
  a.typed_object_responds_to = 0x4371d0;
  a.safe_pointer_set_target = 0x40a610, a.safe_pointer_link_into = 0x40a530, a.safe_pointer_unlink = 0x40a570;
  a.safe_pointer_destroy = 0x4a4940, a.safe_pointer_construct_copy = 0x437f30, a.safe_pointer_equals_object = 0x4383b0;
  a.owned_buffer_free = 0x4053b0, a.buffer_release = 0x4053c0, a.buffer_destroy = 0x405520;
  a.string_reserve = 0x441d00, a.string_make_unique = 0x441c70, a.string_truncate = 0x441c30;
  a.string_construct_empty = 0x4add40, a.string_construct_from_text = 0x405840;
  a.string_construct_substring = 0x405ce0, a.string_destroy = 0x49a0c0, a.string_assign_shared = 0x406cc0;
  a.string_assign_text = 0x406d20, a.string_append_text = 0x406790, a.string_append_string = 0x4068b0;
  a.string_add_text = 0x407620, a.string_add_string = 0x4073e0, a.string_add_char = 0x4076a0;
  a.string_add_bool = 0x407730, a.string_add_float = 0x441a50, a.string_add_int = 0x441af0;
  a.string_add_int2 = 0x441b90, a.string_backslashes_to_slashes = 0x441dd0, a.string_concat = 0x414210;
  a.string_concat_text = 0x407100, a.text_concat_string = 0x407270, a.string_concat_char = 0x4a74a0;
  a.string_equals_text = 0x441e50;
  a.text_to_lower = 0x441840, a.text_to_upper = 0x441870, a.text_compare_nocase_n = 0x4418a0;
  a.text_compare_nocase = 0x441910, a.text_compare_n = 0x441960, a.text_compare = 0x4419b0;
  a.text_is_numeric = 0x4419f0, a.text_format_bounded = 0x441e00;
  a.string_compare_nocase_n_text = 0x407890, a.string_compare_nocase_n_string = 0x4078b0;
  a.string_compare_nocase_text = 0x4078d0, a.string_compare_nocase_string = 0x4078f0;
  a.string_compare_n_text = 0x407910, a.string_compare_n_string = 0x407930, a.string_to_lower = 0x407950;
  a.string_to_upper = 0x407970, a.string_is_numeric = 0x407990;
  a.pointer_list_append = 0x438280, a.pointer_list_element_address = 0x438340;
  a.value_construct_from_text = 0x4332a0, a.value_construct_from_string = 0x4333f0, a.value_get_text = 0x433730;
  a.value_format_text = 0x4334b0, a.value_get_integer = 0x4339b0, a.value_get_float = 0x433a10;
  a.value_get_vector = 0x433a80, a.value_construct_default = 0x4079a0, a.value_destroy = 0x407ab0;
  a.value_delete = 0x407a20, a.value_assign = 0x40f510, a.array_at = 0x418a60, a.array_set_capacity = 0x407450;
  a.array_append = 0x4077c0, a.array_clear = 0x407a80;
  a.event_alloc = 0x4341e0, a.event_pool_release = 0x434280, a.event_pool_new_block = 0x434260;
  a.event_pool_init = 0x4342e0, a.event_pool_shutdown = 0x434370, a.event_pool_free_block = 0x434420;
  a.event_create = 0x434170, a.event_class_record = 0x4341d0, a.event_registry_create = 0x4357a0;
  a.event_definition_construct = 0x4360b0, a.event_count = 0x434440, a.event_registry_compare = 0x434460;
  a.event_registry_sort = 0x4344d0, a.event_number_in_name_order = 0x434530, a.event_construct_empty = 0x4359c0;
  a.event_construct_copy = 0x435a20, a.event_construct_copy_checked = 0x435d60;
  a.event_construct_by_name = 0x4364c0, a.event_construct_by_string = 0x436700, a.event_destroy = 0x436830;
  a.event_delete = 0x435a00, a.event_print_message = 0x436fd0, a.event_find_number_by_name = 0x434570;
  a.event_name_string = 0x437820;
  a.receiver_create = 0x4370d0, a.receiver_class_record = 0x437120, a.receiver_delete_self = 0x437130;
  a.receiver_post_self_event = 0x437140, a.receiver_post_event = 0x4376d0, a.receiver_post_new_event = 0x40a690;
  a.receiver_process_event = 0x437460, a.receiver_cancel_events = 0x4379a0, a.receiver_cancel_all_events = 0x437a10;
  a.receiver_has_pending_event = 0x437400, a.receiver_shift_pending_event = 0x437910, a.receiver_destroy = 0x437a70;
  a.event_queue_run_due = 0x437b60, a.event_queue_clear = 0x437ad0, a.event_system_init = 0x437d20;
  a.event_system_shutdown = 0x437dd0, a.event_build_all_argument_lists = 0x437c80;
  a.event_free_all_argument_lists = 0x437cd0;
  a.event_build_argument_list = 0x436920, a.event_free_argument_list = 0x436f70, a.spec_construct = 0x437160;
  a.spec_destroy = 0x437380, a.spec_delete = 0x438410, a.spec_assign = 0x438470, a.spec_list_append = 0x437f90;
  a.spec_list_set_capacity = 0x438080, a.string_list_destroy = 0x438370, a.spec_setup = 0x433b80;
  a.spec_print = 0x434050, a.spec_print_range = 0x433ed0, a.event_doc_printf = 0x433240;
  a.event_list_registered = 0x4346d0, a.event_print_trace = 0x434ad0, a.event_list_pending = 0x434d80;
  a.event_print_documentation_entry = 0x434e70, a.event_print_definition_documentation = 0x4352d0;
  a.event_print_documentation = 0x435300;

  auto& g = p.g;
  g.class_list_sentinel = 0x504248, g.object_bytes = 0x504240, g.object_count = 0x504244;
  g.class_doc_class_count = 0x50420c, g.class_doc_event_count = 0x504208;
  g.free_list = 0x4e5810, g.pending_queue = 0x4e5814, g.in_use_list = 0x4e5818;
  g.pool_bytes = 0x6630c4, g.free_count = 0x6630d8, g.pending_count = 0x6630d4;
  g.name_list = 0x6630dc, g.flag_list = 0x6630e0, g.sorted_list = 0x6630e4, g.documented_list = 0x6630e8;
  g.unsorted = 0x6630ec, g.last_hit = 0x663034, g.lookup_count = 0x662e60, g.compare_count = 0x6630c8;
  g.last_hit_count = 0x662f0c, g.placeholder_number = 0x662ec0, g.registry_unused_a = 0x662ec4;
  g.registry_unused_b = 0x662ed8, g.active = 0x6630b8;
  g.cvar_limit = 0x6630bc, g.cvar_trace = 0x6630c0, g.cvar_handler_time = 0x6630d0, g.cvar_statistics = 0x662f08;
  g.cvar_developer = 0xad6558, g.time_offset = 0x4d5680, g.default_vector = 0x500ba0;
  g.spec_letter_cases = 0x433eb0;

  p.vt = {.typed_object = 0x4d56dc, .typed_value = 0x4d533c, .game_event = 0x4d5758, .event_receiver = 0x4d54dc,
          .argument_spec = 0x4d5760, .safe_pointer_plain = 0x4d5344, .safe_pointer_event = 0x4d5678};
  p.st = {.typed_object_record = 0x504210, .game_event_record = 0x662f60, .event_receiver_record = 0x663038,
          .post_self_definition = 0x662f90};

  auto& t = p.tx;
  t.empty = 0x500a98, t.root_name = 0x4e0cd4, t.root_super_name = 0x4e37b8, t.placeholder_name = 0x4e37b8;
  t.index_out_of_range = 0x4df314, t.response_map_statistics = 0x4e373c, t.object_message = 0x4e37c0;
  t.bool_true = 0x4df504, t.bool_false = 0x4df4fc, t.float_format = 0x4e4b70, t.int_format = 0x4df4d4;
  t.int2_format = 0x4df4d8, t.vector_format = 0x4e58b4, t.reference_format = 0x4e58b0, t.vector_scan = 0x4df804;
  t.null_source = 0x4e5bc0, t.unknown_name = 0x4e5bcc, t.event_message = 0x4e5c60;
  t.bad_number = 0x4e5d30, t.reentered = 0x4e5d88, t.handler_time = 0x4e5d24, t.depth_changed = 0x4e5ce0;
  t.pass_limit = 0x4e5e1c, t.lookup_statistics = 0x4e5de8, t.queue_statistics = 0x4e5dbc;
  t.cvar_trace_name = 0x4e5eb4, t.cvar_limit_name = 0x4e5ea0, t.cvar_limit_default = 0x4e5eb0;
  t.cvar_handler_time_name = 0x4e5e90, t.cvar_statistics_name = 0x4e5e80, t.cvar_zero = 0x4df958;
  t.responds_context = 0x4e5c74, t.responds_format = 0x4e5c80;
  t.name_delimiters = 0x4df728, t.extra_format_entry = 0x4e5c24, t.missing_format_entries = 0x4e5be8;
  t.unclosed_range = 0x4e58c0;
  t.range_text_low = 0x4e5980, t.range_int_both = 0x4e596c, t.range_double_both = 0x4e595c;
  t.range_int_low = 0x4e5948, t.range_double_low = 0x4e5934, t.range_int_high = 0x4e5920;
  t.range_double_high = 0x4e590c;
  const Address kinds[6] = {0x4e59bc, 0x4e59b4, 0x4e59a8, 0x4e59a0, 0x4e5998, 0x4e598c};
  for (int i = 0; i < 6; ++i) t.kind_names[i] = kinds[i];
  t.optional_open = 0x4e59c4, t.optional_close = 0x4e5988, t.argument_name_format = 0x4e0c6c;
  t.no_registry = 0x4e5a9c, t.flag_template = 0x4e5a98, t.registered_line = 0x4e5a8c, t.count_line = 0x4e5a2c;
  t.hidden_line = 0x4e5a10, t.trace_head = 0x4e5ac4, t.source_kind_one = 0x4e5aa8;
  t.source_kind_other = 0x4e5ab8, t.trace_argument = 0x4e2eb8, t.line_end = 0x4e0864;
  t.pending_count_line = 0x4e5ad0;
  t.doc_header_html = 0x4e5b4c, t.doc_header_blank = 0x4e5b3c, t.doc_header = 0x4e5b44;
  t.args_open_html = 0x4e5b34, t.args_open = 0x4e5b30, t.args_separator = 0x4e5b2c;
  t.args_close_html = 0x4e5b18, t.args_close = 0x4e5b14, t.no_args_html = 0x4e5b08;
  t.doc_body_html = 0x4e5af8, t.doc_body = 0x4e5af0, t.doc_file_suffix = 0x4e38d4;
  t.doc_default_file = 0x4e5b80, t.doc_file_mode = 0x4e38d0, t.doc_banner_a = 0x4e5ba8;
  t.doc_banner_b = 0x4e5b90, t.doc_file_written = 0x4e5b60;
  t.unknown_class = 0x4e37a4, t.class_line = 0x4df79c, t.listing_rule = 0x4e3894, t.listing_title = 0x4e3878;
  t.listing_gap = 0x4e383c, t.listing_level_rule = 0x4e3800, t.listing_level_title = 0x4e37f0;
  t.listing_file_written = 0x4e37d0;
  t.class_doc_header_id = 0x4e393c, t.class_doc_header = 0x4e3920, t.class_doc_ancestor = 0x4e3904;
  t.class_doc_header_end = 0x4e38fc, t.class_doc_events_begin = 0x4e38ec, t.class_doc_events_end = 0x4e38dc;

  auto& s = p.sv;
  s.operator_new = 0x4c2090, s.operator_delete = 0x4c2085, s.atexit = 0x4c1bee, s.vsprintf = 0x4c2a6e;
  s.sprintf = 0x4c20ee, s.fopen = 0x4c2bea, s.fprintf = 0x4c2b00, s.fclose = 0x4c2b3c, s.atoi = 0x4c2511;
  s.atof = 0x4c25ec, s.sscanf = 0x4c2452, s.qsort = 0x4c3f6e, s.strtok = 0x4c23ae, s.stricmp = 0x4c3c10;
  s.strncpy = 0x4c2670, s.strchr = 0x4c2530, s.vector_constructor = 0x4c2140, s.vector_destructor = 0x4c21c2;
  s.error = {0x42d340}, s.print = {0x42d110}, s.print_developer = {0x42d2a0}, s.print_debugger = {0x42d2f0};
  s.cvar_declare = {0x42ee00}, s.time_ms = {0x45a670};
  s.string_icompare = {0x43de00}, s.string_icompare_n = {0x43dd60}, s.string_format_rotating = {0x43d610};
  s.array_reserve = {0x4bee60}, s.string_char_at = {0x4069d0}, s.string_list_grow = {0x416de0};
  s.allocate_object = allocate_object;
  s.free_object = free_object;
  s.event_time = event_time;
  return p;
}

}  // namespace

const classes::Profile kClassSystem = make_profile();

void ClassSystem::construct_event_definition(Machine& m, Address, Ptr object, Ptr name, i32 flags, Ptr format,
                                             Ptr names, Ptr documentation) {
  classes::event_definition_construct(m, kClassSystem, object, name, flags, format, names, documentation);
}
void ClassSystem::construct_empty_event(Machine& m, Address, Ptr object) {
  classes::event_construct_empty(m, kClassSystem, object);
}
void ClassSystem::destroy_event(Machine& m, Address, Ptr object) { classes::event_destroy(m, kClassSystem, object); }
void ClassSystem::register_class(Machine& m, Address, Ptr record, Ptr name, Ptr super_name, Ptr responses,
                                 Ptr factory, u32 size) {
  classes::class_record_construct(m, kClassSystem, record, name, 0, super_name, responses, factory, size);
}
void ClassSystem::release_class(Machine& m, Address, Address guard, Ptr record) {
  classes::class_record_release_once(m, kClassSystem, guard, record);
}
Ptr ClassSystem::new_object(Machine& m, Address, u32 size) { return classes::operator_new(m, kClassSystem, size); }
void ClassSystem::at_exit(Machine& m, Address caller, Address routine) {
  classes::call_runtime<i32>(m, kClassSystem.sv.atexit, caller, routine);
}

}  // namespace engine
