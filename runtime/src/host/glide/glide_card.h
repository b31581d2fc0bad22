// Where the Glide front end meets the graphics card's back end. The
// processor's back end is built in; the card's lives in a unit of its own
// (host/glide_gl) that the game run installs here. Where none is installed
// (a program or test without it), every Glide opens on the processor, with
// a line on standard error saying why, so `GlideState::gl_backend` stays
// absent and none of these is called.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/glide/glide_draw.h"
#include "host/glide/glide_state.h"
#include "host/video/video_state.h"

namespace host {

// Sums a frame's drawing on the card; moved into the statistics at a swap.
struct GlFrameStats {
  std::uint64_t bytes_sent = 0;
  std::uint32_t draw_calls = 0, same_state_draws = 0, triangles = 0, textures_sent = 0, reads = 0;
};

// The card back end's operations the front end branches to. Every one is
// set by the unit that installs them.
struct GlideCardOperations {
  // Makes the back end in `slot` for a window's OpenGL functions at a
  // render scale; or leaves the slot empty and answers why it can't.
  std::optional<std::string> (*create)(HostArea<GlideGlBackend>& slot, const gl::GlFunctions& gl,
                                       std::uint64_t scale) = nullptr;
  decltype(DrawQueueBackends::gl_draw_queue) draw_queue = nullptr;
  void (*clear_buffers)(GlideGlBackend& backend, std::uint64_t index, bool colour_on, std::uint32_t colour,
                        bool depth_on, float depth_value) = nullptr;
  // The 640 x 480 RGB565 block from colour buffer `index`, or its written
  // pixels into it.
  void (*read_lfb)(GlideGlBackend& backend, std::uint64_t index, std::uint16_t* block, std::size_t pixels) = nullptr;
  void (*draw_lfb)(GlideGlBackend& backend, std::uint64_t index, const std::uint16_t* block,
                   std::size_t pixels) = nullptr;
  // The starting picture of 2D-only frames: the front picture with the
  // saved cursor rectangle put back; then copied into the back buffer.
  void (*compose_background)(GlideGlBackend& backend, std::uint64_t front_index, const GlCursorSave& save) = nullptr;
  void (*copy_composed)(GlideGlBackend& backend, std::uint64_t back_index) = nullptr;
  void (*save_cursor_area)(GlideGlBackend& backend, std::uint64_t back_index, const GlCursorSave& save) = nullptr;
  // At a swap: drops card textures nothing else holds, hands over the
  // frame's counters and zeroes them.
  void (*evict_unused_textures)(GlideGlBackend& backend) = nullptr;
  GlFrameStats (*take_frame_stats)(GlideGlBackend& backend) = nullptr;
  // The OpenGL texture of colour buffer `index`, for the presentation.
  std::uint32_t (*colour_texture)(const GlideGlBackend& backend, std::uint64_t index) = nullptr;
  // Colour buffer `index` read back whole for a screenshot (4 bytes a
  // pixel, Glide row 0 first), kept by the back end until the next read;
  // none when it can't be read.
  std::optional<PixelView> (*read_picture)(GlideGlBackend& backend, std::uint64_t index) = nullptr;
};

// The installed operations, or nullptr while the card cannot draw Glide.
const GlideCardOperations* glide_card_operations();
void install_glide_card_operations(const GlideCardOperations* operations);

// The flush's back ends: the rasteriser, and the card's queue drawing when
// installed.
DrawQueueBackends glide_queue_backends();

// Flushes the open Glide's queue on the host state's clock.
void flush_glide_queue(::HostState& host, GlideState& glide);

// The card's operations while `glide` draws on the card; a missing one is a
// fault of the runtime.
const GlideCardOperations& card_of(const GlideState& glide);

}  // namespace host
