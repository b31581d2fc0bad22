#include "host/glide/glide_frame.h"

#include <utility>

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/glide/glide_card.h"
#include "host/user32/event_pump.h"
#include "host/video/frame_pacing.h"

namespace host {

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr u32 kFarthestDepth = 0xFFFF;

// A swap on the card: card textures nothing holds any more go, and the
// frame's counters join the statistics.
void close_card_frame(GlideState& glide) {
  const GlideCardOperations& card = card_of(glide);
  card.evict_unused_textures(*glide.gl_backend);
  const GlFrameStats stats = card.take_frame_stats(*glide.gl_backend);
  glide.gl_bytes_sent += stats.bytes_sent;
  glide.gl_draw_calls += stats.draw_calls;
  glide.gl_same_state_draws += stats.same_state_draws;
  glide.gl_triangles += stats.triangles;
  glide.gl_textures_sent += stats.textures_sent;
  glide.gl_reads += stats.reads;
}

}  // namespace

u32 gr_buffer_clear(cpu::MachineState& m, u32 colour, u32 /*alpha*/, u32 depth) {
  ::HostState& host = host_of(m);
  GlideState* glide = host.glide.get();
  if (glide == nullptr) return 0;
  flush_glide_queue(host, *glide);
  const GlideRenderState& render = glide->context.render;
  if (render.colour_mask) glide->drew_3d = true;
  const u32 depth16 = depth & 0xFFFFu;

  if (glide->gl_backend) {
    if (render.colour_mask || render.depth_mask) {
      const float depth_value = depth16 == kFarthestDepth ? 0.0f : 1.0f / static_cast<float>(depth16);
      card_of(*glide).clear_buffers(*glide->gl_backend, glide->back_buffer, render.colour_mask, colour,
                                    render.depth_mask, depth_value);
    }
    return 0;
  }
  // The whole buffers: the clip rectangle doesn't apply.
  if (render.depth_mask) {
    const float value =
        depth16 == kFarthestDepth ? std::numeric_limits<float>::infinity() : static_cast<float>(depth16);
    std::fill(glide->depth_buffer.begin(), glide->depth_buffer.end(), value);
  }
  if (render.colour_mask) {
    std::vector<u32>& back = glide->colour_buffers[glide->back_buffer];
    std::fill(back.begin(), back.end(), colour & 0x00FFFFFFu);
  }
  return 0;
}

u32 gr_buffer_swap(cpu::MachineState& m, u32 /*swap_interval*/) {
  ::HostState& host = host_of(m);
  if (GlideState* glide = host.glide.get()) {
    flush_glide_queue(host, *glide);
    glide->back_buffer = 1 - glide->back_buffer;
    if (glide->drew_3d) {
      // The next 2D-only frame starts from this picture.
      glide->lfb_background.reset();
      glide->gl_background_ready = false;
    }
    if (glide->gl_backend) close_card_frame(*glide);
    glide->drew_3d = false;
    glide->background_applied = false;
    glide->swap_count += 1;
    glide->shown_pictures += 1;

    const u64 now = host.clock->monotonic_ns();
    const double frame_seconds =
        now > glide->last_swap_time_ns ? static_cast<double>(now - glide->last_swap_time_ns) / 1e9 : 0.0;
    glide->last_swap_time_ns = now;
    if (std::isnan(glide->longest_frame_seconds) || frame_seconds > glide->longest_frame_seconds)
      glide->longest_frame_seconds = frame_seconds;
  }
  video::frame_wait(m);
  pump_host_events(m);
  return 0;
}

std::optional<GlideFigures> take_glide_figures(::HostState& host) {
  if (!host.glide) return std::nullopt;
  GlideState& glide = *host.glide;
  GlideFigures figures;
  figures.swaps = glide.swap_count;
  figures.seconds_drawing = std::exchange(glide.draw_seconds, 0.0);
  figures.seconds_2d = std::exchange(glide.lfb_seconds, 0.0);
  figures.locks_2d = std::exchange(glide.lfb_lock_count, 0.0);
  figures.longest_frame = std::exchange(glide.longest_frame_seconds, 0.0);
  if (glide.gl_backend) {
    GlideFigures::Card card;
    card.bytes_sent = std::exchange(glide.gl_bytes_sent, 0);
    card.draws = std::exchange(glide.gl_draw_calls, 0u);
    card.same_draws = std::exchange(glide.gl_same_state_draws, 0u);
    card.triangles = std::exchange(glide.gl_triangles, 0u);
    card.textures_sent = std::exchange(glide.gl_textures_sent, 0u);
    card.reads = std::exchange(glide.gl_reads, 0u);
    figures.card = card;
  }
  return figures;
}

}  // namespace host
