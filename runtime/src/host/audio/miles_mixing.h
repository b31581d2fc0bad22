// Mixing the playing Miles samples into one block of the mix cycle, the 3D
// model (distance attenuation, left/right placement against the listener),
// and the calls that place sources and the listener.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu/machine_state.h"
#include "host/mod/host_state.h"

namespace host {

// Adds every playing Miles sample into `block` (interleaved stereo floats,
// `floats` = 2 x frames), without clamping, and raises `peak` with the
// first-channel values read, before gains.
void mix_miles_samples(MilesState& miles, float* block, std::size_t floats, float& peak);

namespace miles {

using u32 = std::uint32_t;

// The listener (0x7F000001) or a sample's source.
u32 AIL_set_3D_position(cpu::MachineState& m, u32 object, float x, float y, float z);
u32 AIL_3D_position(cpu::MachineState& m, u32 object, u32 x_out, u32 y_out, u32 z_out);
// Only the listener has an orientation; any other object is ignored.
u32 AIL_set_3D_orientation(cpu::MachineState& m, u32 object, float front_x, float front_y, float front_z,
                           float up_x, float up_y, float up_z);

}  // namespace miles
}  // namespace host
