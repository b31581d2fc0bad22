// Glide drawn by the processor: the queued triangles rasterised in bands of
// rows over the worker pool and the game thread, with a picture that is the
// same at every thread count.
#pragma once

#include "host/glide/glide_state.h"

namespace host {

// Draws every queued triangle into the target and empties the queue.
void rasterise_queue(DrawQueue& queue, const RasterTarget& target);

}  // namespace host
