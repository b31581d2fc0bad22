// Glide's draw calls: vertices are read from guest memory and queued as
// triangles, each with the texture and a copy of the render state in force,
// until a flush hands the whole queue to the back end that draws. Flushes
// come before anything else touches a colour buffer (clear, swap, frame
// buffer lock and write unlock).
//
// The draw calls take their guest arguments in stdcall order and return
// eax 0; while Glide is closed they queue nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "cpu/machine_state.h"
#include "host/glide/glide_state.h"
#include "host/mod/clock.h"

namespace host {

// The guest's vertex record: x, y, z, r, g, b, ooz, a, oow, then s/w, t/w
// and 1/w of texture unit 0 and the same of unit 1, one float each.
inline constexpr std::uint32_t kGlideVertexSize = 60;

// The draw vertex of the guest vertex at `address`. Coordinates of 3 x 2^17
// and more lose the 3 x 2^18 the guest adds to snap them to its grid.
DrawVertex read_glide_vertex(const cpu::MachineState& m, cpu::GuestAddress address);

// Appends one triangle with the context's texture source (none when no
// texture is filed under its key) and render state; consecutive triangles
// with the same texture and settings share one draw state.
void queue_triangle(DrawQueue& queue, const GlideContext& context, const DrawVertex& a, const DrawVertex& b,
                    const DrawVertex& c);

// The back ends a flush hands the queue to.
struct DrawQueueBackends {
  // The processor: draws every queued triangle into the target and empties
  // the queue.
  void (*rasterise_queue)(DrawQueue& queue, const RasterTarget& target) = nullptr;
  // The graphics card: draws the lists into the back buffer's frame buffer;
  // only reads them.
  void (*gl_draw_queue)(GlideGlBackend& backend, std::uint64_t back_buffer, const std::vector<DrawState>& states,
                        const std::vector<QueuedTriangle>& triangles) = nullptr;
};

// Draws the queued triangles into the back buffer with the back end in use
// (the graphics card while `gl_backend` is present) and empties the queue;
// nothing when it is empty. Counts the time in `draw_seconds`.
void flush_draw_queue(GlideState& glide, Clock& clock, const DrawQueueBackends& backends);

std::uint32_t gr_draw_triangle(cpu::MachineState& m, cpu::GuestAddress a, cpu::GuestAddress b, cpu::GuestAddress c);
// The edge flags are ignored: the same triangle as gr_draw_triangle.
std::uint32_t gr_aa_draw_triangle(cpu::MachineState& m, cpu::GuestAddress a, cpu::GuestAddress b,
                                  cpu::GuestAddress c, std::uint32_t ab_aa, std::uint32_t bc_aa,
                                  std::uint32_t ca_aa);
// A fan over `count` vertex records one after the other from `list`
// (grDrawPolygonVertexList, grDrawPlanarPolygonVertexList and
// grAADrawPolygonVertexList).
std::uint32_t gr_draw_polygon_vertex_list(cpu::MachineState& m, std::uint32_t count, cpu::GuestAddress list);
// A fan over `count` vertices, vertex k being record indices[k] of `list`
// (grDrawPolygon, grDrawPlanarPolygon and grAADrawPolygon).
std::uint32_t gr_draw_polygon(cpu::MachineState& m, std::uint32_t count, cpu::GuestAddress indices,
                              cpu::GuestAddress list);

}  // namespace host
