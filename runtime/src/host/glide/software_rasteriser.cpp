#include "host/glide/software_rasteriser.h"

#include <algorithm>
#include <mutex>

namespace host {

namespace software {

namespace {

// The bands of one flush, taken one at a time by every drawing thread.
// Nothing done under the lock can fail, so it never stays locked.
struct BandList {
  std::mutex lock;
  std::vector<BandJob> jobs;
  const DrawQueue* queue = nullptr;
};

// Takes the next band, from the bottom of the frame up; false when all
// are taken.
bool take_band(BandList& list, BandJob& band) {
  std::lock_guard<std::mutex> hold(list.lock);
  if (list.jobs.empty()) return false;
  band = list.jobs.back();
  list.jobs.pop_back();
  return true;
}

void rasterise_bands(void* data) {
  BandList& list = *static_cast<BandList*>(data);
  BandJob band;
  while (take_band(list, band)) draw_band(*list.queue, band);
}

}  // namespace

BandPlan plan_bands(std::size_t triangle_count, std::size_t workers) {
  if (triangle_count < kPooledQueueSize) return {1, 4};
  const std::uint64_t threads = static_cast<std::uint64_t>(workers) + 1;
  return {threads, 4 * threads};
}

std::vector<BandJob> cut_bands(const RasterTarget& target, std::uint64_t divisor) {
  std::vector<BandJob> jobs;
  const std::uint64_t width = target.width;
  if (width == 0 || target.height == 0 || divisor == 0) return jobs;
  const std::uint64_t rows_per_band = std::max<std::uint64_t>(target.height / divisor, 1);
  const std::uint64_t band_size = rows_per_band * width;
  const std::uint64_t colour_pieces = (target.colour.size() + band_size - 1) / band_size;
  const std::uint64_t depth_pieces = (target.depth.size() + band_size - 1) / band_size;
  const std::uint64_t count = std::min(colour_pieces, depth_pieces);
  jobs.reserve(count);
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::uint64_t first_row = k * rows_per_band;
    if (first_row >= target.height) break;
    const std::uint64_t start = k * band_size;
    const std::uint64_t colour_length = std::min<std::uint64_t>(band_size, target.colour.size() - start);
    const std::uint64_t depth_length = std::min<std::uint64_t>(band_size, target.depth.size() - start);
    // A band draws only whole rows that both of its slices hold.
    const std::uint64_t rows =
        std::min({rows_per_band, target.height - first_row, colour_length / width, depth_length / width});
    jobs.push_back({target.colour.subspan(start, colour_length), target.depth.subspan(start, depth_length), width,
                    first_row, rows, static_cast<float>(target.scale)});
  }
  return jobs;
}

void draw_band(const DrawQueue& queue, const BandJob& band) {
  if (band.row_count == 0) return;
  for (const QueuedTriangle& triangle : queue.triangles) {
    if (triangle.state_index < queue.states.size()) draw_triangle_in_band(queue, triangle, band);
  }
}

}  // namespace software

void rasterise_queue(DrawQueue& queue, const RasterTarget& target) {
  if (!queue.triangles.empty()) {
    const software::BandPlan plan = software::plan_bands(queue.triangles.size(), target.pool.workers);
    software::BandList list;
    list.jobs = software::cut_bands(target, plan.divisor);
    list.queue = &queue;
    if (plan.threads == 1 || target.pool.pool == nullptr)
      software::rasterise_bands(&list);
    else
      pool_run(target.pool, {software::rasterise_bands, &list});
  }
  queue.states.clear();
  queue.triangles.clear();
}

}  // namespace host
