// Glide texture decoding: a downloaded mip chain in any Glide texel format
// becomes 0xAARRGGBB levels at once, so drawing never converts formats.
//
// Level numbers run from 0 (256 texels on the longer side) to 8 (one
// texel); aspects 0..6 are 8:1, 4:1, 2:1, 1:1, 1:2, 1:4, 1:8. Level numbers,
// aspects and formats come from the guest unchecked: any 32-bit value gives
// a defined size, and a chain never has more than nine levels (the most a
// real one can have), whatever range the guest names.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "cpu/machine_state.h"
#include "host/glide/glide_state.h"

namespace host {

inline constexpr std::uint32_t kGlideMaxLevels = 9;
// What formats without a decoding show: opaque magenta.
inline constexpr std::uint32_t kUndecodedTexel = 0xFFFF00FFu;

struct GlideLevelSize {
  std::uint64_t width = 1, height = 1;
};

// The size of level number `lod` at `aspect` (aspects up to 3, negative
// ones included, are wider than high; above 3 higher than wide).
GlideLevelSize glide_level_size(std::uint64_t lod, std::int32_t aspect);

// How many levels the chain from `large_lod` down to `small_lod` has: none
// when large_lod is above small_lod (unsigned), at most nine.
std::uint32_t glide_chain_level_count(std::uint32_t small_lod, std::uint32_t large_lod);

// Bytes a texel of `format` takes in guest memory: 2 above format 7, else 1.
std::uint32_t glide_texel_bytes(std::int32_t format);

// Bytes of guest memory the chain's texels take, level after level.
std::uint64_t glide_chain_bytes(std::uint32_t small_lod, std::uint32_t large_lod, std::int32_t aspect,
                                std::int32_t format);

using GlidePalette = std::array<std::uint32_t, 256>;

// Decodes a chain from its texel bytes (at least glide_chain_bytes of them;
// missing bytes read as 0). Paletted formats look entries up in `palette`.
DecodedTexture decode_glide_texture(std::span<const std::uint8_t> data, std::uint32_t small_lod,
                                    std::uint32_t large_lod, std::int32_t aspect, std::int32_t format,
                                    const GlidePalette& palette);

// Decodes the chain at guest address `data` with the context's palette as
// it is now and files it under `key`, replacing (and releasing) the texture
// filed there before. Texel bytes past the top of the guest space read as 0.
void download_texture(const cpu::MachineState& m, GlideContext& context, std::uint32_t key, std::uint32_t small_lod,
                      std::uint32_t large_lod, std::int32_t aspect, std::int32_t format, cpu::GuestAddress data);

}  // namespace host
