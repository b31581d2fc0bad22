// Glide texture downloads over guest texels. Input: the small and large
// level numbers, the aspect and the format (four words), a byte choosing
// where the texels lie (low in the space, or right below its top), then
// the texel bytes and, after them, what the palette reads.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/machine_state.h"
#include "host/glide/glide_state.h"
#include "host/glide/glide_textures.h"
#include "support/fuzz_support.h"
#include "sys/guest_memory.h"

namespace {

constexpr cpu::GuestAddress kLowData = 0x00100000;
constexpr std::size_t kMostPlanted = 200000;  // more than the longest chain

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint32_t small_lod = input.word(), large_lod = input.word();
  const auto aspect = static_cast<std::int32_t>(input.word());
  const auto format = static_cast<std::int32_t>(input.word());
  const std::uint8_t place = input.byte();
  const std::string texels = input.bytes(kMostPlanted);

  host::GlideContext context;
  for (std::uint32_t i = 0; i < 256; ++i) context.palette[i] = (input.word() & 0x00FFFFFFu) ^ (i * 0x010101u);

  cpu::MachineState m;
  m.mem_base = fuzz::guest_memory();
  // Low, or so that the chain runs past the top of the space.
  const cpu::GuestAddress at = (place & 1) ? static_cast<cpu::GuestAddress>(sys::kGuestSpaceSize - 1 - place) : kLowData;
  const std::size_t inside = std::min<std::uint64_t>(texels.size(), sys::kGuestSpaceSize - at);
  // Whatever the last input left goes first, so each run sees only its own.
  static std::vector<std::pair<cpu::GuestAddress, std::size_t>> planted;
  for (const auto& [address, length] : planted) std::memset(m.ptr(address), 0, length);
  planted.assign(1, {at, inside});
  std::memcpy(m.ptr(at), texels.data(), inside);

  host::download_texture(m, context, 5, small_lod, large_lod, aspect, format, at);
  fuzz::check(context.textures.size() == 1 && context.textures.contains(5), "the texture is not filed under its key");
  const host::DecodedTexture& texture = *context.textures.at(5);

  fuzz::check(texture.levels.size() == host::glide_chain_level_count(small_lod, large_lod),
              "the chain has a different number of levels");
  fuzz::check(texture.levels.size() <= host::kGlideMaxLevels, "a chain has more than nine levels");
  fuzz::check(texture.extent_s == 1.0f || texture.extent_t == 1.0f, "neither side of the texture is the longer");
  fuzz::check(texture.extent_s > 0 && texture.extent_s <= 1 && texture.extent_t > 0 && texture.extent_t <= 1,
              "an extent is outside 0..1");
  for (std::size_t k = 0; k < texture.levels.size(); ++k) {
    const host::MipLevel& level = texture.levels[k];
    fuzz::check(std::has_single_bit(level.width) && std::has_single_bit(level.height) && level.width <= 256 &&
                    level.height <= 256,
                "a level side is not a power of two up to 256");
    fuzz::check(level.texels.size() == level.width * level.height, "a level's texels do not fill it");
    if (k > 0) {
      const host::MipLevel& bigger = texture.levels[k - 1];
      fuzz::check(level.width <= bigger.width && level.height <= bigger.height, "a level is bigger than the one before");
    }
  }

  // The same bytes decoded on the host side, with what lies past the top of
  // the space as zeros, give the same texels.
  std::vector<std::uint8_t> bytes(texels.begin(), texels.begin() + static_cast<std::ptrdiff_t>(inside));
  const host::DecodedTexture again =
      host::decode_glide_texture(bytes, small_lod, large_lod, aspect, format, context.palette);
  fuzz::check(again.levels.size() == texture.levels.size(), "decoding twice gives different chains");
  for (std::size_t k = 0; k < again.levels.size(); ++k)
    fuzz::check(again.levels[k].texels == texture.levels[k].texels, "decoding twice gives different texels");
  return 0;
}
