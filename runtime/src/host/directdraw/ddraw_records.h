// The guest records DirectDraw reads and writes (the published layouts),
// and what the objects, surfaces and pictures of this area share.
#pragma once

#include <cstdint>
#include <span>

#include "cpu/guest.h"
#include "host/directdraw/directdraw.h"
#include "host/mod/guest_strings.h"

namespace host::ddraw {

using guest::Record;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using i32 = std::int32_t;

struct PixelFormat : Record<32> {
  static constexpr Field<u32, 0> struct_size{};
  static constexpr Field<u32, 4> flags{};
  static constexpr Field<u32, 8> four_cc{};
  static constexpr Field<u32, 12> rgb_bit_count{};
  static constexpr Field<u32, 16> red_mask{};
  static constexpr Field<u32, 20> green_mask{};
  static constexpr Field<u32, 24> blue_mask{};
  static constexpr Field<u32, 28> alpha_mask{};
};

struct SurfaceDesc : Record<108> {
  static constexpr Field<u32, 0> struct_size{};
  static constexpr Field<u32, 4> flags{};
  static constexpr Field<u32, 8> height{};
  static constexpr Field<u32, 12> width{};
  static constexpr Field<i32, 16> pitch{};
  static constexpr Field<u32, 20> back_buffer_count{};
  static constexpr Field<u32, 36> surface{};
  static constexpr Field<std::uint8_t, 72, PixelFormat::size> pixel_format{};
  static constexpr Field<u32, 104> caps{};
};

struct Caps : Record<8> {  // the head of a DDCAPS; its dwSize says how long it is
  static constexpr Field<u32, 0> struct_size{};
  static constexpr Field<u32, 4> caps{};
};

struct Rect : Record<16> {
  static constexpr Field<u32, 0> left{};
  static constexpr Field<u32, 4> top{};
  static constexpr Field<u32, 8> right{};
  static constexpr Field<u32, 12> bottom{};
};

struct BltFx : Record<100> {
  static constexpr Field<u32, 80> fill_colour{};
};

struct ColourKey : Record<8> {
  static constexpr Field<u32, 0> low_value{};
};

struct PaletteEntry : Record<4> {
  static constexpr Field<std::uint8_t, 0> red{};
  static constexpr Field<std::uint8_t, 1> green{};
  static constexpr Field<std::uint8_t, 2> blue{};
  static constexpr Field<std::uint8_t, 3> flags{};
};

struct BitmapInfoHeader : Record<40> {
  static constexpr Field<u32, 0> header_size{};
  static constexpr Field<i32, 4> width{};
  static constexpr Field<i32, 8> height{};
  static constexpr Field<u16, 14> bit_count{};
  static constexpr Field<u32, 32> colours_used{};
};

// Flags of the surface description and the pixel formats.
inline constexpr u32 kDescribedFields = 0x100F;  // caps, height, width, pitch, pixel format
inline constexpr u32 kDescBackBufferCount = 0x20;
inline constexpr u32 kCapsPrimarySurface = 0x200;
inline constexpr u32 kPixelFormatIndexed8 = 0x60;  // palette indexed, RGB
inline constexpr u32 kPixelFormatRgb = 0x40;
// Blit flags.
inline constexpr u32 kBltColourFill = 0x400;
inline constexpr u32 kBltKeySource = 0x8000;
inline constexpr u32 kBltFastSourceKey = 0x1;
// GetCaps: blits and colour fills.
inline constexpr u32 kDriverCaps = 0x4000040;

// A new 8-byte object with `table` as its interface.
std::uint32_t new_ddraw_object(cpu::MachineState& m, std::uint32_t table);

// The DDPIXELFORMAT of 1 or 2 bytes a pixel, over its 32 bytes.
void write_pixel_format(cpu::MachineState& m, std::uint32_t address, std::uint32_t bytes_per_pixel);

// The surface of a surface object; the run stops for any other address.
SurfaceRecord& surface_at(DirectDrawState& state, std::uint32_t surface);

// Records a new picture of the DirectDraw path at the current frame count.
void mark_directdraw_picture(::HostState& host, DirectDrawState& state);

// The IUnknown methods every interface begins with.
void query_interface(cpu::MachineState& m);
void add_ref(cpu::MachineState& m);
void release(cpu::MachineState& m);

// IDirectDraw::CreateSurface and the IDirectDrawSurface methods.
void create_surface(cpu::MachineState& m);
std::span<const ComSlotEntry> surface_methods();

}  // namespace host::ddraw
