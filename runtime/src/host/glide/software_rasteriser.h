// Glide drawn by the processor: the queued triangles rasterised in bands of
// rows over the worker pool and the game thread, with a picture that is the
// same at every thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/glide/glide_state.h"
#include "host/glide/software_triangle.h"

namespace host {

// Draws every queued triangle into the target and empties the queue.
void rasterise_queue(DrawQueue& queue, const RasterTarget& target);

namespace software {

// How a flush shares its work: the threads that draw and the number of
// bands the frame is cut into (more bands than threads, so that a thread
// done early takes another band).
struct BandPlan {
  std::uint64_t threads = 1;
  std::uint64_t divisor = 4;
};

// Small queues are not worth waking the pool for.
inline constexpr std::size_t kPooledQueueSize = 64;

BandPlan plan_bands(std::size_t triangle_count, std::size_t workers);

// The target cut into bands of height / divisor rows (at least one), from
// the top; the last band may be shorter.
std::vector<BandJob> cut_bands(const RasterTarget& target, std::uint64_t divisor);

// Every queued triangle drawn into one band, in queue order.
void draw_band(const DrawQueue& queue, const BandJob& band);

}  // namespace software

}  // namespace host
