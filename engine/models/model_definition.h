// The loaded form of a model definition: one packed block whose references
// are byte offsets, so that it is written to and read from a compiled
// definition file as it lies.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

struct ModelDefinition : Record<360> {
  static constexpr Field<char, 0, 128> name{};
  static constexpr Field<i32, 128> surface_count{};
  static constexpr Field<i32, 132> bone_count{};
  static constexpr Field<i32, 136> animation_count{};
  static constexpr Field<u32, 140> choice_list{};
  static constexpr Field<i32, 144> client_init_count{};
  static constexpr Field<i32, 148> client_init_offset{};
  static constexpr Field<i32, 152> server_init_count{};
  static constexpr Field<i32, 156> server_init_offset{};
  static constexpr Field<i32, 160> surfaces_offset{};
  static constexpr Field<float, 164> scale{};
  static constexpr Field<float, 168> value_168{};
  static constexpr Field<float, 172> value_172{};
  static constexpr Field<float, 176, 3> vector_176{};
  static constexpr Field<float, 188, 3> origin_offset{};
  static constexpr Field<float, 200, 3> mins{};
  static constexpr Field<float, 212, 3> maxs{};
  static constexpr Field<float, 224> radius{};
  static constexpr Field<i32, 228> skeleton_handle{};
  static constexpr Field<char, 232, 128> skeleton_file{};
};
// The animation offsets follow the header.
inline constexpr u32 kAnimationOffsets = ModelDefinition::size;

struct ModelSurface : Record<348> {
  static constexpr Field<char, 0, 64> name{};
  static constexpr Field<char, 64, 256> shaders{};  // four names of 64 bytes
  static constexpr Field<i32, 336> shader_count{};
  static constexpr Field<i32, 340> flags{};
  static constexpr Field<float, 344> value_344{};
};
inline constexpr u32 kShaderNameBytes = 64;
inline constexpr i32 kMostShaders = 4;

struct ModelCommand : Record<136> {
  static constexpr Field<i32, 0> frame{};
  static constexpr Field<i32, 4> arg_count{};
  static constexpr Field<i32, 8, 32> arg_offsets{};  // from the command's start
};
inline constexpr i32 kMostCommandWords = 10;

struct ModelAnimation : Record<208> {
  static constexpr Field<char, 0, 48> name{};
  static constexpr Field<char, 48, 128> file{};
  static constexpr Field<float, 176> weight{};
  static constexpr Field<i32, 180> value_180{};
  static constexpr Field<i32, 184> anim_handle{};
  static constexpr Field<u32, 188> flags{};
  static constexpr Field<i32, 192> client_command_count{};
  static constexpr Field<i32, 196> client_command_offset{};  // from the animation's start
  static constexpr Field<i32, 200> server_command_count{};
  static constexpr Field<i32, 204> server_command_offset{};  // from the animation's start
};

inline constexpr u32 kCompiledDefinitionVersion = 1;
inline constexpr Address kCompiledDefinitionExtension = 0x4eeb0c;

// Animation `index` of a definition block.
inline Ptr definition_animation(const Machine& m, Ptr block, i32 index) {
  return block + m.u32(block + kAnimationOffsets + 4 * u32(index));
}

// Whether a block of `size` bytes holds every region its counts and offsets
// name, with every text terminated inside its field or the block. Values
// are read as stored (before any byte-order conversion).
bool definition_block_fits(const Machine& m, Ptr block, u32 size);

GUEST_DECLARE(0x44ce50, model_definition_byte_swap, Cdecl, void, (Ptr));
GUEST_DECLARE(0x44d2f0, model_definition_register_files, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x44d3a0, model_definition_load_compiled, Cdecl, i32, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x44d4d0, model_definition_write_compiled, Cdecl, void, (Ptr, Ptr, i32));
GUEST_DECLARE(0x44d570, model_definition_compiled_stale, Cdecl, i32, (Ptr));

}  // namespace engine
