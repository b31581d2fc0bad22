#include "host/glide/software_rasteriser.h"

namespace host {

// Placeholder until the rasteriser lands: the triangles are dropped.
void rasterise_queue(DrawQueue& queue, const RasterTarget&) {
  queue.states.clear();
  queue.triangles.clear();
}

}  // namespace host
