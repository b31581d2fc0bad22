// DirectDraw surfaces: creation, descriptions, locks, colour keys, blits
// and flips. Pixels live on the guest heap; Lock hands the guest the
// surface's own pixels, so Unlock has nothing to copy.
//
// Coordinates are unsigned, as the guest passes them, but every sum and
// difference is taken in 64-bit signed arithmetic: a rectangle beyond a
// surface draws nothing instead of wrapping round to its start.
#include <algorithm>
#include <cstring>

#include "host/directdraw/ddraw_records.h"
#include "host/mod/guest_heap.h"
#include "host/user32/event_pump.h"
#include "host/video/frame_pacing.h"
#include "sys/fatal.h"

namespace host::ddraw {

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using i64 = std::int64_t;

struct Area {
  i64 left = 0, top = 0, right = 0, bottom = 0;
};

Area whole(const SurfaceRecord& surface) { return {0, 0, surface.width, surface.height}; }

Area rect_or_whole(const MachineState& m, GuestAddress rect, const SurfaceRecord& surface) {
  if (rect == 0) return whole(surface);
  return {guest::get(m, rect, Rect::left), guest::get(m, rect, Rect::top), guest::get(m, rect, Rect::right),
          guest::get(m, rect, Rect::bottom)};
}

// A surface object with w x h pixels of the display depth, all 0.
u32 new_surface(MachineState& m, DirectDrawState& state, u32 width, u32 height) {
  const u32 bytes_per_pixel = state.display_depth / 8;
  const std::uint64_t bytes = std::uint64_t{width} * height * bytes_per_pixel;
  const u32 surface = new_ddraw_object(m, state.surface_table);
  if (bytes > UINT32_MAX) sys::fatal_error("the game's heap is full");
  const u32 pixels = guest_heap_alloc(m, static_cast<u32>(bytes));
  std::memset(m.ptr(pixels), 0, static_cast<std::size_t>(bytes));
  state.surfaces[surface] = SurfaceRecord{width, height, pixels, 0, bytes_per_pixel, 0};
  return surface;
}

void describe(MachineState& m, const SurfaceRecord& surface, GuestAddress desc) {
  std::memset(m.ptr(desc), 0, SurfaceDesc::size);
  guest::set(m, desc, SurfaceDesc::struct_size, SurfaceDesc::size);
  guest::set(m, desc, SurfaceDesc::flags, kDescribedFields);
  guest::set(m, desc, SurfaceDesc::height, surface.height);
  guest::set(m, desc, SurfaceDesc::width, surface.width);
  guest::set(m, desc, SurfaceDesc::pitch, static_cast<i32>(surface.width * surface.bytes_per_pixel));
  guest::set(m, desc, SurfaceDesc::surface, surface.pixels);
  write_pixel_format(m, SurfaceDesc::pixel_format.at(desc), surface.bytes_per_pixel);
}

std::uint8_t* pixel_at(MachineState& m, const SurfaceRecord& surface, i64 x, i64 y) {
  const std::uint64_t index = static_cast<std::uint64_t>(y) * surface.width + static_cast<std::uint64_t>(x);
  return m.ptr(surface.pixels) + index * surface.bytes_per_pixel;
}

u32 read_pixel(const std::uint8_t* p, u32 bytes_per_pixel) {
  if (bytes_per_pixel == 1) return *p;
  u16 value;
  std::memcpy(&value, p, 2);
  return value;
}

// Writes the low byte or the low 16 bits, by the surface's depth.
void write_pixel(std::uint8_t* p, u32 bytes_per_pixel, u32 value) {
  if (bytes_per_pixel == 1) {
    *p = static_cast<std::uint8_t>(value);
  } else {
    const u16 low = static_cast<u16>(value);
    std::memcpy(p, &low, 2);
  }
}

// Copies the source rectangle, unscaled, to (x, y) of the destination,
// clipped to both surfaces; with the key on, source pixels equal to it
// leave the destination as it was.
void blit_copy(MachineState& m, const SurfaceRecord& destination, i64 x, i64 y, const SurfaceRecord& source,
               const Area& from, bool key_on, u16 key) {
  const i64 rows = std::max<i64>(from.bottom - from.top, 0);
  if (rows == 0 || from.left >= from.right) return;
  const i64 copied_rows =
      std::min({rows, std::max<i64>(i64{source.height} - from.top, 0), std::max<i64>(i64{destination.height} - y, 0)});
  const i64 columns = std::min({from.right - from.left, i64{destination.width} - x, i64{source.width} - from.left});
  for (i64 r = 0; r < copied_rows; ++r) {
    for (i64 c = 0; c < columns; ++c) {
      const u32 value = read_pixel(pixel_at(m, source, from.left + c, from.top + r), source.bytes_per_pixel);
      if (key_on && value == key) continue;
      write_pixel(pixel_at(m, destination, x + c, y + r), destination.bytes_per_pixel, value);
    }
  }
}

void colour_fill(MachineState& m, const SurfaceRecord& surface, const Area& area, u32 colour) {
  const i64 bottom = std::min<i64>(area.bottom, surface.height), right = std::min<i64>(area.right, surface.width);
  for (i64 y = area.top; y < bottom; ++y)
    for (i64 x = area.left; x < right; ++x) write_pixel(pixel_at(m, surface, x, y), surface.bytes_per_pixel, colour);
}

// --- IDirectDraw::CreateSurface ------------------------------------------------------

u32 CreateSurface(MachineState& m, u32 /*self*/, GuestAddress desc, GuestAddress out, u32 /*outer*/) {
  DirectDrawState& state = directdraw_of(m);
  ::HostState& host = host_of(m);
  if (guest::get(m, desc, SurfaceDesc::caps) & kCapsPrimarySurface) {
    const DisplayMode mode = host.display_mode;
    const u32 primary = new_surface(m, state, mode.width, mode.height);
    state.primary_surface = primary;
    // However many the guest asks for, one back buffer.
    if (guest::get(m, desc, SurfaceDesc::flags) & kDescBackBufferCount) {
      const u32 back = new_surface(m, state, mode.width, mode.height);
      state.surfaces[primary].back_buffer = back;
    }
    mark_directdraw_picture(host, state);
    m.set_u32(out, primary);
  } else {
    m.set_u32(out, new_surface(m, state, guest::get(m, desc, SurfaceDesc::width),
                               guest::get(m, desc, SurfaceDesc::height)));
  }
  return kDdOk;
}

// --- IDirectDrawSurface ------------------------------------------------------------------

u32 Blt(MachineState& m, u32 self, GuestAddress destination_rect, u32 source, GuestAddress source_rect, u32 flags,
        GuestAddress fx) {
  DirectDrawState& state = directdraw_of(m);
  const SurfaceRecord& destination = surface_at(state, self);
  const Area to = rect_or_whole(m, destination_rect, destination);
  if (flags & kBltColourFill) {
    colour_fill(m, destination, to, guest::get(m, fx, BltFx::fill_colour));
  } else if (source != 0) {
    const SurfaceRecord& from = surface_at(state, source);
    blit_copy(m, destination, to.left, to.top, from, rect_or_whole(m, source_rect, from), (flags & kBltKeySource) != 0,
              from.colour_key);
  }
  return kDdOk;
}

u32 BltFast(MachineState& m, u32 self, u32 x, u32 y, u32 source, GuestAddress source_rect, u32 trans) {
  DirectDrawState& state = directdraw_of(m);
  const SurfaceRecord& destination = surface_at(state, self);
  const SurfaceRecord& from = surface_at(state, source);
  blit_copy(m, destination, x, y, from, rect_or_whole(m, source_rect, from), (trans & kBltFastSourceKey) != 0,
            from.colour_key);
  return kDdOk;
}

// Shows the back buffer and ends a frame.
u32 Flip(MachineState& m, u32 self, u32 /*target*/, u32 /*flags*/) {
  DirectDrawState& state = directdraw_of(m);
  ::HostState& host = host_of(m);
  SurfaceRecord& front = surface_at(state, self);
  if (front.back_buffer != 0) {
    SurfaceRecord& back = surface_at(state, front.back_buffer);
    std::swap(front.pixels, back.pixels);
  }
  ++host.presented_frames;
  state.dib_frame.reset();  // the primary is what shows from now on
  mark_directdraw_picture(host, state);
  video::frame_wait(m);
  pump_host_events(m);
  return kDdOk;
}

u32 GetAttachedSurface(MachineState& m, u32 self, u32 /*caps*/, GuestAddress out) {
  const u32 back = surface_at(directdraw_of(m), self).back_buffer;
  m.set_u32(out, back);
  return back != 0 ? kDdOk : kDdFail;
}

u32 GetPixelFormat(MachineState& m, u32 self, GuestAddress format) {
  const SurfaceRecord& surface = surface_at(directdraw_of(m), self);
  std::memset(m.ptr(format), 0, PixelFormat::size);
  write_pixel_format(m, format, surface.bytes_per_pixel);
  return kDdOk;
}

u32 GetSurfaceDesc(MachineState& m, u32 self, GuestAddress desc) {
  describe(m, surface_at(directdraw_of(m), self), desc);
  return kDdOk;
}

u32 Lock(MachineState& m, u32 self, u32 /*rect*/, GuestAddress desc, u32 /*flags*/, u32 /*event*/) {
  describe(m, surface_at(directdraw_of(m), self), desc);
  return kDdOk;
}

// Source and destination keys alike become the surface's one key.
u32 SetColorKey(MachineState& m, u32 self, u32 /*flags*/, GuestAddress key) {
  SurfaceRecord& surface = surface_at(directdraw_of(m), self);
  if (key != 0) surface.colour_key = static_cast<u16>(guest::get(m, key, ColourKey::low_value));
  return kDdOk;
}

// One palette for every surface: the last one set.
u32 SetPalette(MachineState& m, u32 /*self*/, u32 palette) {
  if (palette != 0) directdraw_of(m).current_palette = palette;
  return kDdOk;
}

constexpr ComSlotEntry kSurfaceMethods[] = {
    {0x00, 3, query_interface},
    {0x04, 1, add_ref},
    {0x08, 1, release},
    {0x14, 6, stdcall_import<Blt>},
    {0x1C, 6, stdcall_import<BltFast>},
    {0x2C, 3, stdcall_import<Flip>},
    {0x30, 3, stdcall_import<GetAttachedSurface>},
    {0x34, 2, fixed_stub<kDdOk, 2>},  // GetBltStatus
    {0x48, 2, fixed_stub<kDdOk, 2>},  // GetFlipStatus
    {0x54, 2, stdcall_import<GetPixelFormat>},
    {0x58, 2, stdcall_import<GetSurfaceDesc>},
    {0x60, 1, fixed_stub<kDdOk, 1>},  // IsLost: never
    {0x64, 5, stdcall_import<Lock>},
    {0x6C, 1, fixed_stub<kDdOk, 1>},  // Restore
    {0x70, 2, fixed_stub<kDdOk, 2>},  // SetClipper: not kept
    {0x74, 3, stdcall_import<SetColorKey>},
    {0x7C, 2, stdcall_import<SetPalette>},
    {0x80, 2, fixed_stub<kDdOk, 2>},  // Unlock
};

}  // namespace

void create_surface(cpu::MachineState& m) { stdcall_import<CreateSurface>(m); }

std::span<const ComSlotEntry> surface_methods() { return kSurfaceMethods; }

}  // namespace host::ddraw
