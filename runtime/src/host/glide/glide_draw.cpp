#include "host/glide/glide_draw.h"

#include <bit>
#include <utility>

#include "host/glide/guest_bytes.h"
#include "sys/fatal.h"
#include "sys/guest_memory.h"

namespace host {

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr float kSnapThreshold = 393216.0f;  // 3 x 2^17
constexpr float kSnapOffset = 786432.0f;     // 3 x 2^18

float guest_float(const cpu::MachineState& m, cpu::GuestAddress address) {
  return std::bit_cast<float>(read_guest_word(m, address));
}

float without_snap(float coordinate) {
  return coordinate >= kSnapThreshold ? coordinate - kSnapOffset : coordinate;
}

// How many `stride`-byte entries from `address` start below the top of the
// guest space: a count past them names memory the guest doesn't have.
u32 entries_in_space(cpu::GuestAddress address, u32 count, u32 stride) {
  const u64 room = (sys::kGuestSpaceSize - address + stride - 1) / stride;
  return count < room ? count : static_cast<u32>(room);
}

// Queues the fan over `count` vertices, vertex k at `vertex_address(k)`:
// vertex 0 with each pair of neighbours.
template <class VertexAddress>
void queue_fan(cpu::MachineState& m, u32 count, VertexAddress vertex_address) {
  GlideState* glide = open_glide(m);
  // Reading vertices has no effect of its own, so a closed Glide reads none.
  if (glide == nullptr || count < 3) return;
  const DrawVertex first = read_glide_vertex(m, vertex_address(0));
  DrawVertex previous = read_glide_vertex(m, vertex_address(1));
  for (u32 k = 2; k < count; ++k) {
    const DrawVertex next = read_glide_vertex(m, vertex_address(k));
    queue_triangle(glide->queue, glide->context, first, previous, next);
    previous = next;
  }
}

}  // namespace

DrawVertex read_glide_vertex(const cpu::MachineState& m, cpu::GuestAddress address) {
  DrawVertex v;
  v.x = without_snap(guest_float(m, address));
  v.y = without_snap(guest_float(m, address + 4));
  v.r = guest_float(m, address + 12);
  v.g = guest_float(m, address + 16);
  v.b = guest_float(m, address + 20);
  v.a = guest_float(m, address + 28);
  v.oow = guest_float(m, address + 32);
  v.sow = guest_float(m, address + 36);
  v.tow = guest_float(m, address + 40);
  return v;
}

void queue_triangle(DrawQueue& queue, const GlideContext& context, const DrawVertex& a, const DrawVertex& b,
                    const DrawVertex& c) {
  TextureRef texture;
  if (context.texture_source) {
    const auto it = context.textures.find(*context.texture_source);
    if (it != context.textures.end()) texture = it->second;
  }
  const bool same_as_last = !queue.states.empty() && queue.states.back().texture == texture &&
                            queue.states.back().render == context.render;
  if (!same_as_last) queue.states.push_back({std::move(texture), context.render});
  queue.triangles.push_back({static_cast<u32>(queue.states.size() - 1), {a, b, c}});
}

void flush_draw_queue(GlideState& glide, Clock& clock, const DrawQueueBackends& backends) {
  if (glide.queue.triangles.empty()) return;
  glide.drew_3d = true;
  const u64 start_ns = clock.monotonic_ns();
  if (glide.gl_backend) {
    if (backends.gl_draw_queue == nullptr) sys::fatal_error("Glide draws on the graphics card without its back end");
    const DrawQueue taken = std::exchange(glide.queue, DrawQueue{});
    backends.gl_draw_queue(*glide.gl_backend, glide.back_buffer, taken.states, taken.triangles);
  } else {
    if (backends.rasterise_queue == nullptr) sys::fatal_error("Glide draws on the processor without its rasteriser");
    const RasterTarget target{glide.colour_buffers[glide.back_buffer], glide.depth_buffer, glide.pool, glide.width,
                              glide.height, glide.scale};
    backends.rasterise_queue(glide.queue, target);
    // The rasteriser empties the queue; an empty queue after every flush
    // is what the next draw calls build on.
    glide.queue.states.clear();
    glide.queue.triangles.clear();
  }
  glide.draw_seconds += static_cast<double>(clock.monotonic_ns() - start_ns) / 1e9;
}

u32 gr_draw_triangle(cpu::MachineState& m, cpu::GuestAddress a, cpu::GuestAddress b, cpu::GuestAddress c) {
  if (GlideState* glide = open_glide(m)) {
    queue_triangle(glide->queue, glide->context, read_glide_vertex(m, a), read_glide_vertex(m, b),
                   read_glide_vertex(m, c));
  }
  return 0;
}

u32 gr_aa_draw_triangle(cpu::MachineState& m, cpu::GuestAddress a, cpu::GuestAddress b, cpu::GuestAddress c,
                        u32 /*ab_aa*/, u32 /*bc_aa*/, u32 /*ca_aa*/) {
  return gr_draw_triangle(m, a, b, c);
}

u32 gr_draw_polygon_vertex_list(cpu::MachineState& m, u32 count, cpu::GuestAddress list) {
  queue_fan(m, entries_in_space(list, count, kGlideVertexSize),
            [&](u32 k) { return static_cast<cpu::GuestAddress>(list + u64{k} * kGlideVertexSize); });
  return 0;
}

u32 gr_draw_polygon(cpu::MachineState& m, u32 count, cpu::GuestAddress indices, cpu::GuestAddress list) {
  // The guest's own pointer arithmetic: a 32-bit address, wrapping.
  queue_fan(m, entries_in_space(indices, count, 4),
            [&](u32 k) { return list + kGlideVertexSize * read_guest_word(m, indices + 4 * k); });
  return 0;
}

}  // namespace host
