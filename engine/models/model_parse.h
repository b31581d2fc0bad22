// The model-definition text parser's state: one static context holding the
// reader and the lists the sections fill, and one static pool from which
// the section readers take their records and word texts. One parse at a
// time.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

struct ModelParseContext : Record<38152> {
  static constexpr Field<u8, 0x7fc, 25132> reader{};
  static constexpr Field<u32, 0x6a28, 511> animations{};
  static constexpr Field<u8, 0x7224, 24 * 300> surface_statements{};
  static constexpr Field<u32, 0x8e44, 160> server_init_commands{};
  static constexpr Field<u32, 0x90c4, 160> client_init_commands{};
  static constexpr Field<char, 0x9344, 256> directory{};
  static constexpr Field<i32, 0x9444> skeleton_handle{};
  static constexpr Field<char, 0x9448, 128> skeleton_file{};
  static constexpr Field<i32, 0x94c8> animation_count{};
  static constexpr Field<i32, 0x94cc> surface_statement_count{};
  static constexpr Field<i32, 0x94d0> server_init_count{};
  static constexpr Field<i32, 0x94d4> client_init_count{};
  static constexpr Field<i32, 0x94d8> surface_count{};
  static constexpr Field<i32, 0x94dc> bone_count{};
  static constexpr Field<float, 0x94e0> value_168{};
  static constexpr Field<float, 0x94e4> value_172{};
  static constexpr Field<float, 0x94e8> scale{};
  static constexpr Field<float, 0x94ec, 3> origin_offset{};
  static constexpr Field<float, 0x94f8, 3> vector_176{};
  static constexpr Field<float, 0x9504> radius{};
};
inline constexpr Address kModelParseContext = 0x704c80;
inline constexpr Address kModelParseReader = kModelParseContext + ModelParseContext::reader.offset;
inline constexpr i32 kMostParsedAnimations = 511;
inline constexpr i32 kMostSurfaceStatements = 24;
inline constexpr i32 kMostInitCommands = 160;

struct ModelSurfaceStatement : Record<300> {
  static constexpr Field<char, 0, 32> name{};
  static constexpr Field<char, 32, 256> shaders{};  // four names of 64 bytes
  static constexpr Field<i32, 288> shader_count{};
  static constexpr Field<u32, 292> flags{};
  static constexpr Field<float, 296> value{};
};

inline constexpr Ptr surface_statement(Ptr context, i32 index) {
  return ModelParseContext::surface_statements.at(context) + ModelSurfaceStatement::size * u32(index);
}

struct ModelAnimationRecord : Record<668> {
  static constexpr Field<u32, 0> name{};
  static constexpr Field<char, 4, 128> file{};
  static constexpr Field<float, 132> weight{};
  static constexpr Field<i32, 136> value_180{};
  static constexpr Field<i32, 140> anim_handle{};
  static constexpr Field<u32, 144> flags{};
  static constexpr Field<i32, 148> client_command_count{};
  static constexpr Field<i32, 152> server_command_count{};
  static constexpr Field<u32, 156, 32> server_commands{};
  static constexpr Field<u32, 284, 96> client_commands{};
};
inline constexpr i32 kMostServerFrameCommands = 32;
inline constexpr i32 kMostClientFrameCommands = 96;

struct ModelInitCommandRecord : Record<44> {
  static constexpr Field<i32, 0> arg_count{};
  static constexpr Field<u32, 4, 10> args{};
};

struct ModelFrameCommandRecord : Record<48> {
  static constexpr Field<i32, 0> frame{};
  static constexpr Field<i32, 4> arg_count{};
  static constexpr Field<u32, 8, 10> args{};
};
inline constexpr i32 kMostParsedWords = 10;

inline constexpr Address kModelParsePool = 0x679e48;
inline constexpr u32 kModelParsePoolBytes = 406884;
inline constexpr Address kModelParsePoolUsed = 0x7291bc;

// `bytes` from the parse pool, or 0 when they do not fit.
inline Ptr parse_pool_take(Machine& m, u32 bytes) {
  const u32 used = m.u32(kModelParsePoolUsed);
  if (used > kModelParsePoolBytes || bytes > kModelParsePoolBytes - used) return 0;
  m.set_u32(kModelParsePoolUsed, used + bytes);
  return kModelParsePool + used;
}

GUEST_DECLARE(0x44a330, model_parse_static_init, Cdecl, void, ());
GUEST_DECLARE(0x44a340, model_parse_context_construct, Cdecl, Ptr, ());
GUEST_DECLARE(0x44a360, model_parse_context_destroy, Cdecl, void, ());
GUEST_DECLARE(0x44a3a0, model_parse_pool_clear, Cdecl, void, ());
GUEST_DECLARE(0x44a3c0, model_parse_pool_reset, Cdecl, void, ());

GUEST_DECLARE(0x44c170, model_parse_setup, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x44c970, model_parse_init_section, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x44c7a0, model_parse_init_commands, Cdecl, void, (Ptr, Ptr, i32, Ptr, Ptr));
GUEST_DECLARE(0x44bd50, model_parse_animations, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x44bc20, model_parse_animation_options, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x44baf0, model_parse_animation_block, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x44b760, model_parse_frame_commands, Cdecl, void, (Ptr, Ptr, i32, Ptr, i32, Ptr));
GUEST_DECLARE(0x44c070, model_parse_surface_flag, Cdecl, u32, (Ptr));

GUEST_DECLARE(0x44b330, model_definition_finish_skeletal, Cdecl, Ptr, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x44b560, model_definition_finish_mesh, Cdecl, Ptr, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x44a4c0, model_definition_block_size, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x44a6a0, model_definition_block_create, Cdecl, Ptr, (Ptr, Ptr, i32));
GUEST_DECLARE(0x44ab30, model_surfaces_from_skeleton, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x44acc0, model_surfaces_from_mesh, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x44aa40, model_surface_apply_statement, Cdecl, void, (Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x44af00, model_definition_write_animations, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x44ae50, model_animation_sort_order, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x44aea0, model_animation_compare_names, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x44aed0, model_command_order, Cdecl, void, (Ptr, i32, Ptr));

GUEST_DECLARE(0x44ca70, model_definition_parse, Cdecl, i32, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x44a440, model_path_directory, Cdecl, void, (Ptr, Ptr));

}  // namespace engine
