// Mixing the playing Miles samples into one block of the mix cycle.
#pragma once

#include <cstddef>

#include "host/mod/host_state.h"

namespace host {

// Adds every playing Miles sample into `block` (interleaved stereo floats,
// `floats` = 2 x frames), without clamping, and raises `peak` with the
// first-channel values read, before gains.
void mix_miles_samples(MilesState& miles, float* block, std::size_t floats, float& peak);

}  // namespace host
