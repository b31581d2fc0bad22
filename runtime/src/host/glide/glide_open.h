// Opening Glide: grSstWinOpen builds a fresh Glide state, chooses who draws
// (the graphics card when the window presents with OpenGL and the card's
// back end can be made, otherwise the processor), sizes the picture by the
// render scale, takes the guest block of the linear frame buffer and starts
// the worker pool. Whatever the guest asks for is ignored: the emulated
// board always draws 640 x 480, stored at scale times that size.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cpu/machine_state.h"
#include "host/glide/glide_state.h"

namespace host {

// What an open takes from the environment.
struct GlideOpenSettings {
  std::uint64_t scale = 3;    // 1..6
  std::uint64_t threads = 1;  // pool participants, the game thread included; 0 and 1 start no workers
};

using GlideEnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// RECOMP_SCALE: a decimal number limited to 1..6 (0 counts as 1), else 3.
// RECOMP_THREADS: a decimal number, used as it is, else the system's
// hardware thread count (1 when it can't tell).
GlideOpenSettings glide_open_settings(const GlideEnvironmentLookup& lookup);
GlideOpenSettings glide_open_settings();  // from the process environment

// Opens (or opens again) Glide with these settings: eax 1 for the guest.
GlideState& open_glide_with(cpu::MachineState& m, const GlideOpenSettings& settings);

// The seven arguments (window, resolution, refresh, colour format, origin,
// buffer counts) are ignored.
std::uint32_t gr_sst_win_open(cpu::MachineState& m, std::uint32_t hwnd, std::uint32_t resolution,
                              std::uint32_t refresh, std::uint32_t colour_format, std::uint32_t origin,
                              std::uint32_t colour_buffers, std::uint32_t aux_buffers);

// The picture the event pump and screenshots show while Glide is open:
// the front colour buffer (or the card's texture of it).
std::optional<GlidePicture> glide_picture(::HostState& host);

// The front picture read back from the graphics card for a screenshot;
// none while Glide is closed or drawn by the processor.
std::optional<PixelView> read_glide_front(::HostState& host);

}  // namespace host
