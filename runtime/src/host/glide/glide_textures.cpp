#include "host/glide/glide_textures.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "host/glide/guest_bytes.h"
#include "sys/guest_memory.h"

namespace host {

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

// `value` >> `shift` for any shift, at least 1.
u64 shifted_side(u64 value, u64 shift) { return std::max<u64>(shift >= 64 ? 0 : value >> shift, 1); }

// An n-bit field widened to 8 bits.
constexpr u32 widen(u32 value, u32 bits) { return value * 255 / ((1u << bits) - 1); }

constexpr u32 argb(u32 a, u32 r, u32 g, u32 b) { return a << 24 | r << 16 | g << 8 | b; }
constexpr u32 grey(u32 a, u32 i) { return argb(a, i, i, i); }

constexpr u32 rgb332(u32 byte) { return widen(byte >> 5, 3) << 16 | widen((byte >> 2) & 7, 3) << 8 | widen(byte & 3, 2); }

// The texel of a one-byte format.
u32 byte_texel(std::int32_t format, u32 byte, const GlidePalette& palette) {
  switch (format) {
    case 0: return 0xFF000000u | rgb332(byte);
    case 2: return byte << 24;
    case 3: return grey(255, byte);
    case 4: return grey(widen(byte >> 4, 4), widen(byte & 15, 4));
    case 5: return 0xFF000000u | (palette[byte] & 0x00FFFFFFu);
    default: return kUndecodedTexel;
  }
}

// The texel of a two-byte format.
u32 word_texel(std::int32_t format, u32 word, const GlidePalette& palette) {
  const u32 high = word >> 8, low = word & 0xFF;
  switch (format) {
    case 8: return high << 24 | rgb332(low);
    case 10: return argb(255, widen(word >> 11, 5), widen((word >> 5) & 63, 6), widen(word & 31, 5));
    case 11:
      return argb(word & 0x8000 ? 255 : 0, widen((word >> 10) & 31, 5), widen((word >> 5) & 31, 5),
                  widen(word & 31, 5));
    case 12: return argb(widen(word >> 12, 4), widen((word >> 8) & 15, 4), widen((word >> 4) & 15, 4), widen(word & 15, 4));
    case 13: return grey(high, low);
    case 14: return high << 24 | (palette[low] & 0x00FFFFFFu);
    default: return kUndecodedTexel;
  }
}

bool decodable(std::int32_t format) {
  switch (format) {
    case 0: case 2: case 3: case 4: case 5: case 8: case 10: case 11: case 12: case 13: case 14: return true;
    default: return false;
  }
}

}  // namespace

GlideLevelSize glide_level_size(u64 lod, std::int32_t aspect) {
  const u64 side = lod >= 9 ? 1 : 256u >> lod;
  if (aspect <= 3) return {side, shifted_side(side, static_cast<u64>(3 - std::int64_t{aspect}))};
  return {shifted_side(side, static_cast<u64>(std::int64_t{aspect} - 3)), side};
}

u32 glide_chain_level_count(u32 small_lod, u32 large_lod) {
  if (large_lod > small_lod) return 0;
  return static_cast<u32>(std::min<u64>(u64{small_lod} - large_lod + 1, kGlideMaxLevels));
}

u32 glide_texel_bytes(std::int32_t format) { return format > 7 ? 2 : 1; }

u64 glide_chain_bytes(u32 small_lod, u32 large_lod, std::int32_t aspect, std::int32_t format) {
  u64 texels = 0;
  const u32 count = glide_chain_level_count(small_lod, large_lod);
  for (u32 k = 0; k < count; ++k) {
    const GlideLevelSize size = glide_level_size(u64{large_lod} + k, aspect);
    texels += size.width * size.height;
  }
  return texels * glide_texel_bytes(format);
}

DecodedTexture decode_glide_texture(std::span<const u8> data, u32 small_lod, u32 large_lod, std::int32_t aspect,
                                    std::int32_t format, const GlidePalette& palette) {
  DecodedTexture texture;
  const GlideLevelSize first = glide_level_size(large_lod, aspect);
  const float longer = static_cast<float>(std::max(first.width, first.height));
  texture.extent_s = static_cast<float>(first.width) / longer;
  texture.extent_t = static_cast<float>(first.height) / longer;
  texture.levels.reserve(kGlideMaxLevels);

  const u32 bytes_per_texel = glide_texel_bytes(format);
  // The one-byte formats go through a table made once per download.
  std::array<u32, 256> byte_table{};
  if (bytes_per_texel == 1)
    for (u32 b = 0; b < 256; ++b) byte_table[b] = byte_texel(format, b, palette);
  const bool known = decodable(format);

  std::size_t at = 0;  // next byte of `data`
  auto next_byte = [&]() -> u32 { return at < data.size() ? data[at++] : (++at, 0u); };

  const u32 count = glide_chain_level_count(small_lod, large_lod);
  for (u32 k = 0; k < count; ++k) {
    const GlideLevelSize size = glide_level_size(u64{large_lod} + k, aspect);
    MipLevel level{std::vector<u32>(size.width * size.height, kUndecodedTexel), size.width, size.height};
    if (!known) {
      at += level.texels.size() * bytes_per_texel;
    } else if (bytes_per_texel == 1) {
      for (u32& texel : level.texels) texel = byte_table[next_byte()];
    } else {
      for (u32& texel : level.texels) {
        const u32 low = next_byte();
        texel = word_texel(format, low | next_byte() << 8, palette);
      }
    }
    texture.levels.push_back(std::move(level));
  }
  return texture;
}

void download_texture(const cpu::MachineState& m, GlideContext& context, u32 key, u32 small_lod, u32 large_lod,
                      std::int32_t aspect, std::int32_t format, cpu::GuestAddress data) {
  const u64 length = glide_chain_bytes(small_lod, large_lod, aspect, format);
  std::vector<u8> copy;
  std::span<const u8> bytes;
  if (std::uint64_t{data} + length <= sys::kGuestSpaceSize) {
    bytes = {m.ptr(data), static_cast<std::size_t>(length)};
  } else {
    copy.resize(static_cast<std::size_t>(length));
    read_guest_block(m, data, copy);
    bytes = copy;
  }
  context.textures[key] =
      std::make_shared<const DecodedTexture>(decode_glide_texture(bytes, small_lod, large_lod, aspect, format,
                                                                  context.palette));
}

}  // namespace host
