// The DirectDraw picture: the primary surface in RGB565 (an 8-bit one
// through the current palette), or the bitmap DrawDibDraw drew last, which
// takes the primary's place until the next Flip.
#include <cstdlib>

#include "host/directdraw/ddraw_records.h"

namespace host {

using namespace ddraw;

namespace {

constexpr std::uint32_t kLargestDibSide = 4096;

u16 rgb565(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<u16>((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
}

}  // namespace

std::array<std::uint8_t, 256 * 3> current_palette_colours(const DirectDrawState& state) {
  const auto found = state.palettes.find(state.current_palette);
  if (state.current_palette != 0 && found != state.palettes.end()) return found->second.colours;
  std::array<std::uint8_t, 256 * 3> grey{};
  for (std::size_t i = 0; i < 256; ++i) grey[i * 3] = grey[i * 3 + 1] = grey[i * 3 + 2] = static_cast<std::uint8_t>(i);
  return grey;
}

std::optional<PixelView> directdraw_picture(::HostState& host) {
  if (!host.directdraw) return std::nullopt;
  DirectDrawState& state = *host.directdraw;
  if (state.dib_frame) {
    return PixelView{kDibFrameWidth, kDibFrameHeight, kDibFrameWidth * 2, 2,
                     reinterpret_cast<const std::uint8_t*>(state.dib_frame->data())};
  }
  const auto found = state.surfaces.find(state.primary_surface);
  if (state.primary_surface == 0 || found == state.surfaces.end() || !state.guest_memory) return std::nullopt;
  const SurfaceRecord& surface = found->second;
  const std::uint8_t* pixels = state.guest_memory + surface.pixels;
  const std::uint32_t pitch = surface.width * 2;
  if (surface.bytes_per_pixel == 2) return PixelView{surface.width, surface.height, pitch, 2, pixels};

  const std::array<std::uint8_t, 256 * 3> colours = current_palette_colours(state);
  std::array<u16, 256> table{};
  for (std::size_t i = 0; i < 256; ++i) table[i] = rgb565(colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]);
  const std::size_t count = std::size_t{surface.width} * surface.height;
  state.converted_frame.resize(count);
  for (std::size_t i = 0; i < count; ++i) state.converted_frame[i] = table[pixels[i]];
  return PixelView{surface.width, surface.height, pitch, 2,
                   reinterpret_cast<const std::uint8_t*>(state.converted_frame.data())};
}

std::uint32_t draw_dib_frame(cpu::MachineState& m, std::uint32_t header, std::uint32_t bits) {
  const std::int64_t width = guest::get(m, header, BitmapInfoHeader::width);
  const std::int64_t height = guest::get(m, header, BitmapInfoHeader::height);
  const u32 bit_count = guest::get(m, header, BitmapInfoHeader::bit_count);
  const u32 header_size = guest::get(m, header, BitmapInfoHeader::header_size);
  const std::int64_t rows = std::llabs(height);
  if ((bit_count != 8 && bit_count != 24) || width < 1 || width > kLargestDibSide || height == 0 ||
      rows > kLargestDibSide)
    return 0;

  u32 table_bytes = 0;
  if (bit_count == 8) {
    const u32 used = guest::get(m, header, BitmapInfoHeader::colours_used);
    table_bytes = used == 0 ? 1024 : std::min<u32>(used, 256) * 4;
  }
  // Addresses wrap round the 32-bit guest space, as the guest's own would.
  const u32 table = header + header_size;
  const u32 first_row = bits != 0 ? bits : table + table_bytes;
  const auto stride = static_cast<u32>((width * bit_count / 8 + 3) & ~std::int64_t{3});

  std::vector<u16> frame(std::size_t{kDibFrameWidth} * kDibFrameHeight, 0);
  const std::int64_t shown_rows = std::min<std::int64_t>(rows, kDibFrameHeight);
  const std::int64_t shown_columns = std::min<std::int64_t>(width, kDibFrameWidth);
  for (std::int64_t k = 0; k < shown_rows; ++k) {
    const std::int64_t stored = height > 0 ? rows - 1 - k : k;  // bottom-up unless the height is negative
    const u32 row = first_row + static_cast<u32>(stored) * stride;
    u16* out = &frame[static_cast<std::size_t>(k) * kDibFrameWidth];
    for (std::int64_t x = 0; x < shown_columns; ++x) {
      if (bit_count == 8) {
        const u32 entry = table + 4 * u32{m.u8(row + static_cast<u32>(x))};
        out[x] = rgb565(m.u8(entry + 2), m.u8(entry + 1), m.u8(entry));
      } else {
        const u32 pixel = row + 3 * static_cast<u32>(x);
        out[x] = rgb565(m.u8(pixel + 2), m.u8(pixel + 1), m.u8(pixel));
      }
    }
  }
  DirectDrawState& state = directdraw_of(m);
  state.dib_frame = std::move(frame);
  ::HostState& host = host_of(m);
  ++host.presented_frames;
  mark_directdraw_picture(host, state);
  return 1;
}

}  // namespace host
