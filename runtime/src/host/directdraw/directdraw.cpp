// The DirectDraw objects: the two exports, the interface tables, display
// modes, capabilities, clippers and palettes.
#include "host/directdraw/directdraw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/directdraw/ddraw_records.h"
#include "host/mod/guest_heap.h"
#include "host/mod/guest_strings.h"
#include "sys/fatal.h"
#include "sys/guest_memory.h"

namespace host {

using namespace ddraw;

namespace ddraw {

std::uint32_t new_ddraw_object(cpu::MachineState& m, std::uint32_t table) { return new_guest_com_object(m, table); }

void write_pixel_format(cpu::MachineState& m, std::uint32_t address, std::uint32_t bytes_per_pixel) {
  const bool indexed = bytes_per_pixel == 1;
  guest::set(m, address, PixelFormat::struct_size, PixelFormat::size);
  guest::set(m, address, PixelFormat::flags, indexed ? kPixelFormatIndexed8 : kPixelFormatRgb);
  guest::set(m, address, PixelFormat::four_cc, 0u);
  guest::set(m, address, PixelFormat::rgb_bit_count, indexed ? 8u : 16u);
  guest::set(m, address, PixelFormat::red_mask, indexed ? 0u : 0xF800u);
  guest::set(m, address, PixelFormat::green_mask, indexed ? 0u : 0x07E0u);
  guest::set(m, address, PixelFormat::blue_mask, indexed ? 0u : 0x001Fu);
  guest::set(m, address, PixelFormat::alpha_mask, 0u);
}

SurfaceRecord& surface_at(DirectDrawState& state, std::uint32_t surface) {
  const auto found = state.surfaces.find(surface);
  if (found == state.surfaces.end()) {
    char text[32];
    std::snprintf(text, sizeof text, "no surface at 0x%x", surface);
    sys::fatal_error(text);
  }
  return found->second;
}

void mark_directdraw_picture(::HostState& host, DirectDrawState& state) { state.picture_frame = host.presented_frames; }

std::uint32_t QueryInterface(cpu::MachineState& m, std::uint32_t self, std::uint32_t /*iid*/, std::uint32_t out) {
  // Every interface asked for is this same object.
  if (out != 0) m.set_u32(out, self);
  return kDdOk;
}

void query_interface(cpu::MachineState& m) { stdcall_import<QueryInterface>(m); }
void add_ref(cpu::MachineState& m) { fixed_stub<1, 1>(m); }
void release(cpu::MachineState& m) { fixed_stub<0, 1>(m); }

}  // namespace ddraw

namespace {

using cpu::GuestAddress;
using cpu::MachineState;

// --- palettes ------------------------------------------------------------------

// Entries from `start` on, from PALETTEENTRY values (their flags ignored).
void palette_set_entries(MachineState& m, DirectDrawState& state, u32 palette, u32 start, u32 count, u32 entries) {
  const auto found = state.palettes.find(palette);
  if (found == state.palettes.end()) return;
  const std::uint64_t n = start > 256 ? 0 : std::min<std::uint64_t>(count, 256 - std::uint64_t{start});
  for (std::uint64_t i = 0; i < n; ++i) {
    const u32 entry = entries + static_cast<u32>(4 * i);
    std::uint8_t* colour = &found->second.colours[(start + i) * 3];
    colour[0] = guest::get(m, entry, PaletteEntry::red);
    colour[1] = guest::get(m, entry, PaletteEntry::green);
    colour[2] = guest::get(m, entry, PaletteEntry::blue);
  }
}

u32 GetEntries(MachineState& m, u32 self, u32 /*flags*/, u32 base, u32 count, GuestAddress out) {
  DirectDrawState& state = directdraw_of(m);
  const auto found = state.palettes.find(self);
  if (count == 0 || found == state.palettes.end() || base >= 256) return kDdOk;
  const u32 n = std::min(count, 256 - base);
  for (u32 i = 0; i < n; ++i) {
    const std::uint8_t* colour = &found->second.colours[(base + i) * 3];
    const u32 entry = out + 4 * i;
    guest::set(m, entry, PaletteEntry::red, colour[0]);
    guest::set(m, entry, PaletteEntry::green, colour[1]);
    guest::set(m, entry, PaletteEntry::blue, colour[2]);
    guest::set(m, entry, PaletteEntry::flags, std::uint8_t{0});
  }
  return kDdOk;
}

u32 SetEntries(MachineState& m, u32 self, u32 /*flags*/, u32 start, u32 count, GuestAddress entries) {
  palette_set_entries(m, directdraw_of(m), self, start, count, entries);
  return kDdOk;
}

// --- IDirectDraw -------------------------------------------------------------------

u32 CreateClipper(MachineState& m, u32 /*self*/, u32 /*flags*/, GuestAddress out, u32 /*outer*/) {
  m.set_u32(out, new_ddraw_object(m, directdraw_of(m).clipper_table));
  return kDdOk;
}

u32 CreatePalette(MachineState& m, u32 /*self*/, u32 /*flags*/, GuestAddress colours, GuestAddress out,
                  u32 /*outer*/) {
  DirectDrawState& state = directdraw_of(m);
  const u32 palette = new_ddraw_object(m, state.palette_table);
  state.palettes[palette] = PaletteRecord{};  // 256 black entries, whatever the flags say
  if (colours != 0) palette_set_entries(m, state, palette, 0, 256, colours);
  m.set_u32(out, palette);
  return kDdOk;
}

// Offers 640 x 480 at 8, then 16 bits a pixel, until the callback answers 0.
u32 EnumDisplayModes(MachineState& m, u32 /*self*/, u32 /*flags*/, u32 /*filter*/, u32 context,
                     GuestAddress callback) {
  const GuestAddress desc = guest_heap_alloc(m, SurfaceDesc::size);
  for (const u32 depth : {8u, 16u}) {
    std::memset(m.ptr(desc), 0, SurfaceDesc::size);
    guest::set(m, desc, SurfaceDesc::struct_size, SurfaceDesc::size);
    guest::set(m, desc, SurfaceDesc::flags, kDescribedFields);
    guest::set(m, desc, SurfaceDesc::height, 480u);
    guest::set(m, desc, SurfaceDesc::width, 640u);
    guest::set(m, desc, SurfaceDesc::pitch, static_cast<i32>(640 * depth / 8));
    write_pixel_format(m, SurfaceDesc::pixel_format.at(desc), depth / 8);

    const u32 ebx = m.ebx, ebp = m.ebp, esi = m.esi, edi = m.edi;
    const u32 answer = guest::Calls<0>::call_address<guest::Stdcall>(m, callback, desc, context);
    m.ebx = ebx;
    m.ebp = ebp;
    m.esi = esi;
    m.edi = edi;
    if (answer == 0) break;  // DDENUMRET_CANCEL
  }
  guest_heap_free(m, desc);
  return kDdOk;
}

// Zeroes each DDCAPS given after its dwSize and reports blits and colour fills.
u32 GetCaps(MachineState& m, u32 /*self*/, GuestAddress driver, GuestAddress emulation) {
  for (const GuestAddress caps : {driver, emulation}) {
    if (caps == 0) continue;
    const u32 size = guest::get(m, caps, Caps::struct_size);
    const std::uint64_t start = std::uint64_t{caps} + 4;
    if (size > 4 && start < sys::kGuestSpaceSize) {
      // Never past the top of the guest space, whatever dwSize claims.
      const std::uint64_t length = std::min<std::uint64_t>(size - 4, sys::kGuestSpaceSize - start);
      std::memset(m.mem_base + start, 0, static_cast<std::size_t>(length));
    }
    guest::set(m, caps, Caps::caps, kDriverCaps);
  }
  return kDdOk;
}

// The IDirectDraw2 form in both tables: QueryInterface answers the same
// object, so a guest that asked for IDirectDraw2 reaches this slot with six words.
u32 SetDisplayMode(MachineState& m, u32 /*self*/, u32 width, u32 height, u32 depth, u32 /*refresh*/,
                   u32 /*flags*/) {
  ::HostState& host = host_of(m);
  host.display_mode = DisplayMode{width, height};
  directdraw_of(m).display_depth = depth == 8 ? 8 : 16;
  return kDdOk;
}

constexpr ComSlotEntry kDirectDrawMethods[] = {
    {0x00, 3, query_interface},
    {0x04, 1, add_ref},
    {0x08, 1, release},
    {0x10, 4, stdcall_import<CreateClipper>},
    {0x14, 5, stdcall_import<CreatePalette>},
    {0x18, 4, create_surface},
    {0x20, 5, stdcall_import<EnumDisplayModes>},
    {0x28, 1, fixed_stub<kDdOk, 1>},  // FlipToGDISurface
    {0x2C, 3, stdcall_import<GetCaps>},
    {0x4C, 1, fixed_stub<kDdOk, 1>},  // RestoreDisplayMode
    {0x50, 3, fixed_stub<kDdOk, 3>},  // SetCooperativeLevel
    {0x54, 6, stdcall_import<SetDisplayMode>},
    {0x58, 3, fixed_stub<kDdOk, 3>},  // WaitForVerticalBlank
};

constexpr ComSlotEntry kClipperMethods[] = {
    {0x00, 3, query_interface},
    {0x04, 1, add_ref},
    {0x08, 1, release},
    {0x20, 3, fixed_stub<kDdOk, 3>},  // SetHWnd: clippers never clip
};

constexpr ComSlotEntry kPaletteMethods[] = {
    {0x00, 3, query_interface},
    {0x04, 1, add_ref},
    {0x08, 1, release},
    {0x10, 5, stdcall_import<GetEntries>},
    {0x18, 5, stdcall_import<SetEntries>},
};

// --- exports --------------------------------------------------------------------------

u32 DirectDrawCreate(MachineState& m, u32 /*guid*/, GuestAddress out, u32 /*outer*/) {
  build_ddraw_interfaces(m);
  m.set_u32(out, new_ddraw_object(m, directdraw_of(m).directdraw_table));
  return kDdOk;
}

u32 DirectDrawCreateClipper(MachineState& m, u32 /*flags*/, GuestAddress out, u32 /*outer*/) {
  build_ddraw_interfaces(m);
  m.set_u32(out, new_ddraw_object(m, directdraw_of(m).clipper_table));
  return kDdOk;
}

constexpr ImportFunction kDdraw[] = {
    {"DirectDrawCreate", stdcall_import<DirectDrawCreate>},
    {"DirectDrawCreateClipper", stdcall_import<DirectDrawCreateClipper>},
};

// --- picture sources ---------------------------------------------------------------

// What the event pump shows: nothing once another drawing path has ended
// a frame after DirectDraw's newest picture.
std::optional<PixelView> shown_picture(::HostState& host) {
  if (!host.directdraw) return std::nullopt;
  const DirectDrawState& state = *host.directdraw;
  if (state.picture_frame != host.presented_frames) return std::nullopt;
  return directdraw_picture(host);
}

std::optional<PixelView> dib_frame_view(::HostState& host) {
  if (!host.directdraw || !host.directdraw->dib_frame) return std::nullopt;
  return PixelView{kDibFrameWidth, kDibFrameHeight, kDibFrameWidth * 2, 2,
                   reinterpret_cast<const std::uint8_t*>(host.directdraw->dib_frame->data())};
}

std::optional<PixelView> primary_surface_view(::HostState& host) {
  if (!host.directdraw) return std::nullopt;
  DirectDrawState& state = *host.directdraw;
  const auto found = state.surfaces.find(state.primary_surface);
  if (state.primary_surface == 0 || found == state.surfaces.end() || !state.guest_memory) return std::nullopt;
  const SurfaceRecord& surface = found->second;
  PixelView view{surface.width, surface.height, surface.width * surface.bytes_per_pixel, surface.bytes_per_pixel,
                 state.guest_memory + surface.pixels};
  if (surface.bytes_per_pixel == 1) {
    const auto palette = state.palettes.find(state.current_palette);
    if (state.current_palette != 0 && palette != state.palettes.end()) view.palette = palette->second.colours.data();
  }
  return view;
}

}  // namespace

DirectDrawState new_directdraw_state() { return DirectDrawState{}; }

void start_directdraw_area(::HostState& host) { host.directdraw.emplace(new_directdraw_state()); }

void install_directdraw_pictures(::HostState& host) {
  host.picture_sources.directdraw = shown_picture;
  host.picture_sources.dib_frame = dib_frame_view;
  host.picture_sources.primary_surface = primary_surface_view;
  host.draw_dib_bits = draw_dib_frame;
}

DirectDrawState& directdraw_of(cpu::MachineState& m) {
  DirectDrawState& state = host_of(m).directdraw.ensure(new_directdraw_state());
  state.guest_memory = m.mem_base;
  return state;
}

void build_ddraw_interfaces(cpu::MachineState& m) {
  DirectDrawState& state = directdraw_of(m);
  if (state.directdraw_table != 0) return;
  state.directdraw_table = build_guest_vtable(m, "IDirectDraw", kDirectDrawSlots, kDirectDrawMethods);
  state.directdraw2_table = build_guest_vtable(m, "IDirectDraw2", kDirectDraw2Slots, kDirectDrawMethods);
  state.surface_table = build_guest_vtable(m, "IDirectDrawSurface", kSurfaceSlots, surface_methods());
  state.clipper_table = build_guest_vtable(m, "IDirectDrawClipper", kClipperSlots, kClipperMethods);
  state.palette_table = build_guest_vtable(m, "IDirectDrawPalette", kPaletteSlots, kPaletteMethods);
}

ImportLibrary ddraw_library() { return {"ddraw.dll", {kDdraw}}; }

}  // namespace host
