// DirectDraw for the game's menus and intro pictures: "ddraw.dll" with its
// two exports and five COM interfaces whose tables live in guest memory.
// Surfaces keep their pixels on the guest heap, so the guest writes them
// directly; palettes and the bookkeeping stay on the host, in this area of
// the host state. Objects are never freed: AddRef answers 1, Release 0.
//
// The primary surface (or the last DrawDibDraw bitmap) becomes the RGB565
// picture the event pump shows and scripts capture.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "cpu/machine_state.h"
#include "host/mod/host_state.h"
#include "host/mod/imports.h"

namespace host {

inline constexpr std::uint32_t kDdOk = 0;
inline constexpr std::uint32_t kDdFail = 0x80004005u;  // E_FAIL

// Slot counts of the interface tables.
inline constexpr std::uint32_t kDirectDrawSlots = 23;
inline constexpr std::uint32_t kDirectDraw2Slots = 24;
inline constexpr std::uint32_t kSurfaceSlots = 36;
inline constexpr std::uint32_t kClipperSlots = 9;
inline constexpr std::uint32_t kPaletteSlots = 7;

inline constexpr std::uint32_t kDibFrameWidth = 640;
inline constexpr std::uint32_t kDibFrameHeight = 480;

struct SurfaceRecord {
  std::uint32_t width = 0, height = 0;
  std::uint32_t pixels = 0;          // guest heap block, rows packed at width x bytes_per_pixel
  std::uint32_t back_buffer = 0;     // surface object; 0: none
  std::uint32_t bytes_per_pixel = 0; // 1 or 2
  std::uint16_t colour_key = 0;      // source colour key
};

struct PaletteRecord {
  std::array<std::uint8_t, 256 * 3> colours{};  // red, green, blue
};

struct DirectDrawState {
  std::vector<std::uint16_t> converted_frame;          // an 8-bit primary in RGB565, made on demand
  std::optional<std::vector<std::uint16_t>> dib_frame;  // 640 x 480 RGB565, until the next Flip
  std::unordered_map<std::uint32_t, SurfaceRecord> surfaces;  // by surface object
  std::unordered_map<std::uint32_t, PaletteRecord> palettes;  // by palette object
  std::uint32_t primary_surface = 0;  // the last primary made; 0: none
  // Interface tables; 0 until the first DirectDrawCreate or DirectDrawCreateClipper.
  std::uint32_t directdraw_table = 0;
  std::uint32_t surface_table = 0;
  std::uint32_t clipper_table = 0;
  std::uint32_t palette_table = 0;
  std::uint32_t directdraw2_table = 0;
  std::uint32_t display_depth = 16;  // bits a pixel of new surfaces: 8 or 16
  std::uint32_t current_palette = 0; // the palette last set on any surface; 0: none

  // Where guest memory lies, for the picture sources, which see only the
  // host state; recorded by every DirectDraw call.
  const std::uint8_t* guest_memory = nullptr;
  // `presented_frames` as the DirectDraw path's newest picture left it. A
  // frame another path ended since makes the DirectDraw picture stale.
  std::optional<std::uint64_t> picture_frame;
};

DirectDrawState new_directdraw_state();

// A host-area starter: the area as a run begins.
void start_directdraw_area(::HostState& host);

// Hands the event pump, screenshots and DrawDibDraw their DirectDraw sources.
void install_directdraw_pictures(::HostState& host);

// The area of the machine's host state (made when missing).
DirectDrawState& directdraw_of(cpu::MachineState& m);

ImportLibrary ddraw_library();

// Builds the five interface tables once a run.
void build_ddraw_interfaces(cpu::MachineState& m);

// --- pictures ------------------------------------------------------------------

// The DirectDraw picture in RGB565: the DIB frame while there is one, else
// the primary surface (an 8-bit one through the current palette, into the
// converted frame). None without either. Valid until the next DirectDraw call.
std::optional<PixelView> directdraw_picture(::HostState& host);

// The current palette's 256 colours, or a grey ramp when none is set.
std::array<std::uint8_t, 256 * 3> current_palette_colours(const DirectDrawState& state);

// DrawDibDraw's bitmap (8-bit with a colour table, or 24-bit) into a new
// 640 x 480 DIB frame; `bits` 0 means the rows follow the header and its
// colour table. 1 when drawn, 0 when refused.
std::uint32_t draw_dib_frame(cpu::MachineState& m, std::uint32_t header, std::uint32_t bits);

}  // namespace host
