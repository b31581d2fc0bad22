// The Miles calls that work on one sample record: allocation, loading a
// sound image, playback control, loops, volume and pan, positions. Each is
// (machine, stdcall arguments as 32-bit words) and answers eax.
//
// Every call on a handle without a record (never allocated, or released)
// makes a default record first, except the status query, the release, the
// count of playing samples and the allocations.
#pragma once

#include <cstdint>

#include "cpu/machine_state.h"

namespace host::miles {

using u32 = std::uint32_t;
using cpu::MachineState;

u32 AIL_shutdown(MachineState& m);
u32 AIL_active_sample_count(MachineState& m, u32 driver);
u32 AIL_allocate_sample_handle(MachineState& m, u32 driver);
u32 AIL_allocate_3D_sample_handle(MachineState& m, u32 provider);
u32 AIL_release_sample_handle(MachineState& m, u32 sample);
u32 AIL_init_sample(MachineState& m, u32 sample);
u32 AIL_set_named_sample_file(MachineState& m, u32 sample, u32 type_suffix, u32 image, u32 size, u32 block);
u32 AIL_set_3D_sample_file(MachineState& m, u32 sample, u32 image);
u32 AIL_start_sample(MachineState& m, u32 sample);
u32 AIL_stop_sample(MachineState& m, u32 sample);
u32 AIL_resume_sample(MachineState& m, u32 sample);
u32 AIL_end_sample(MachineState& m, u32 sample);
u32 AIL_sample_status(MachineState& m, u32 sample);
u32 AIL_set_sample_loop_count(MachineState& m, u32 sample, u32 count);
u32 AIL_set_sample_loop_block(MachineState& m, u32 sample, u32 start, u32 end);
u32 AIL_set_sample_volume(MachineState& m, u32 sample, u32 volume);
u32 AIL_set_sample_pan(MachineState& m, u32 sample, u32 pan);
u32 AIL_sample_playback_rate(MachineState& m, u32 sample);
u32 AIL_sample_granularity(MachineState& m, u32 sample);
u32 AIL_set_sample_position(MachineState& m, u32 sample, u32 offset);
u32 AIL_sample_ms_position(MachineState& m, u32 sample, u32 total_out, u32 current_out);
u32 AIL_set_sample_ms_position(MachineState& m, u32 sample, u32 milliseconds);
u32 AIL_3D_sample_length(MachineState& m, u32 sample);
u32 AIL_set_3D_sample_distances(MachineState& m, u32 sample, float max_distance, float min_distance);

// A guest level 0 .. 127 as 0 .. 1; above 127 (a negative level too) is full.
float miles_level(u32 value);

}  // namespace host::miles
