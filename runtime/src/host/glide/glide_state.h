// The Glide emulation's records: the state of an open Glide (`GlideState`,
// the Glide area of the host state; absent while Glide is closed), its
// texture and render context, the decoded textures and the draw queue that
// the front end fills and either back end (the software rasteriser or the
// OpenGL back end) consumes.
//
// Guest enumeration values (combine functions, factors, compare functions,
// texel formats) are kept exactly as the guest passed them; the back ends
// interpret them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "cpu/machine_state.h"
#include "host/mod/host_state.h"
#include "host/pool/worker_pool.h"

namespace host {

// The emulated board always draws a 640 x 480 picture.
inline constexpr std::int32_t kGlideScreenWidth = 640;
inline constexpr std::int32_t kGlideScreenHeight = 480;

// ---------------------------------------------------------------------------
// Render state

// Every setting the pixel pipeline reads, copied into each draw state; two
// copies that compare equal let triangles share one draw state.
struct GlideRenderState {
  std::array<std::uint8_t, 64> fog_table{};
  std::int32_t clip_min_x = 0, clip_min_y = 0;
  std::int32_t clip_max_x = kGlideScreenWidth, clip_max_y = kGlideScreenHeight;
  std::int32_t blend_src = 4, blend_dst = 0;
  std::uint32_t constant_colour = 0xFFFFFFFFu;
  std::int32_t cull_mode = 0;
  std::int32_t depth_mode = 0;
  std::int32_t depth_function = 1;
  std::int32_t alpha_test_function = 7;
  float alpha_reference = 0.0f;  // a whole number 0..255
  std::uint32_t chroma_key_value = 0;
  std::int32_t fog_mode = 0;
  std::uint32_t fog_colour = 0;
  std::int32_t colour_function = 1, colour_factor = 0, colour_local = 0, colour_other = 0;
  bool colour_invert = false;
  std::int32_t alpha_function = 1, alpha_factor = 0, alpha_local = 0, alpha_other = 0;
  bool alpha_invert = false;
  bool clamp_s = false, clamp_t = false;  // true: clamp; false: wrap
  bool depth_mask = false;                // depth writes
  bool colour_mask = true;                // colour writes
  bool chroma_key_on = false;
  bool bilinear = true;

  friend bool operator==(const GlideRenderState&, const GlideRenderState&) = default;
};

// ---------------------------------------------------------------------------
// Decoded textures

// One level of a decoded mip chain: 0xAARRGGBB texels, rows from the top.
// Sizes are powers of two, at least 1.
struct MipLevel {
  std::vector<std::uint32_t> texels;  // width x height
  std::uint64_t width = 0, height = 0;
};

// A whole downloaded mip chain, biggest level first. The extents are the
// biggest level's sides over its longer side (the longer side is 1.0); they
// come from the chain's first level number even when the chain has no
// levels. Shared between the texture map and every draw state that uses it.
struct DecodedTexture {
  std::vector<MipLevel> levels;
  float extent_s = 1.0f, extent_t = 1.0f;
};

using TextureRef = std::shared_ptr<const DecodedTexture>;

// ---------------------------------------------------------------------------
// Draw queue

// A vertex as the back ends get it: x and y in the 640 x 480 space (the
// guest's snap offset removed), the rest copied bit for bit from the guest.
struct DrawVertex {
  float x = 0, y = 0, r = 0, g = 0, b = 0, a = 0, oow = 0, sow = 0, tow = 0;
};

// The texture (none: untextured) and the settings a run of triangles is
// drawn with. Holding the texture keeps it alive after the guest replaced it.
struct DrawState {
  TextureRef texture;
  GlideRenderState render;
};

struct QueuedTriangle {
  std::uint32_t state_index = 0;  // into DrawQueue::states
  std::array<DrawVertex, 3> vertices{};  // in the guest's order
};

// Triangles waiting for the next flush. Every state_index is below
// states.size(); both lists are empty after a flush.
struct DrawQueue {
  std::vector<DrawState> states;
  std::vector<QueuedTriangle> triangles;
};

// What the processor path draws into: the back colour buffer (0x00RRGGBB),
// the depth buffer, both width x height from the top, and the pool whose
// workers share the work.
struct RasterTarget {
  std::span<std::uint32_t> colour;
  std::span<float> depth;
  PoolHandle pool;  // pool.workers is the worker count
  std::uint64_t width = 0, height = 0, scale = 1;
};

// ---------------------------------------------------------------------------
// Texture memory and context

// One guTexAllocateMemory record; its index in the list is the mipmap id.
struct MipmapAllocation {
  std::int32_t small_lod = 0, large_lod = 0, aspect = 0, format = 0;
  bool clamp_s = false, clamp_t = false, bilinear = false;
};

struct GlideContext {
  std::vector<MipmapAllocation> allocations;
  std::optional<std::uint32_t> texture_source;  // key of the texture for the next triangles
  std::unordered_map<std::uint32_t, TextureRef> textures;
  std::array<std::uint32_t, 256> palette{};  // 0x00RRGGBB
  GlideRenderState render;
};

// ---------------------------------------------------------------------------
// The open Glide

// Processor path: the pixels under the cursor, saved before a 2D overlay
// is drawn (`width` pixels a row, rows from y0 down; empty: nothing saved).
struct CursorSave {
  std::uint64_t x0 = 0, y0 = 0, width = 0;
  std::vector<std::uint32_t> pixels;
};

// OpenGL path: the rectangle saved under the cursor (its pixels live in the
// back end).
struct GlCursorSave {
  std::uint32_t present = 0;
  std::uint32_t x0 = 0, y0 = 0, width = 0, height = 0;
};

// The OpenGL back end; defined by its own unit.
struct GlideGlBackend;

struct GlideState {
  // Processor path only (empty when the graphics card draws): two colour
  // buffers of 0x00RRGGBB words and the depth values, width x height each.
  std::array<std::vector<std::uint32_t>, 2> colour_buffers;
  std::vector<float> depth_buffer;
  GlideContext context;
  DrawQueue queue;
  CursorSave cursor_save;
  HostArea<GlideGlBackend> gl_backend;  // present exactly when the graphics card draws
  std::optional<std::vector<std::uint32_t>> lfb_background;
  std::uint64_t last_swap_time_ns = 0;  // monotonic, on the host state's clock
  PoolHandle pool;                      // pool.workers is the number of worker threads
  std::uint64_t scale = 1;              // 1..6
  std::uint64_t width = 640, height = 480;
  std::uint64_t back_buffer = 0;  // the other colour buffer is the one shown
  std::uint64_t swap_count = 0;
  std::uint64_t shown_pictures = 0;  // swaps plus write unlocks of the front buffer
  double draw_seconds = 0;
  double lfb_seconds = 0;
  double lfb_lock_count = 0;
  double longest_frame_seconds = 0;
  std::uint64_t gl_bytes_sent = 0;
  std::uint32_t gl_draw_calls = 0, gl_same_state_draws = 0, gl_triangles = 0, gl_textures_sent = 0,
                gl_reads = 0;
  GlCursorSave gl_cursor_save;
  cpu::GuestAddress lfb_address = 0;
  bool drew_3d = false;
  bool gl_background_ready = false;
  bool background_applied = false;
};

// The open Glide of the machine's host state, or nullptr while closed.
GlideState* open_glide(cpu::MachineState& m);

}  // namespace host
