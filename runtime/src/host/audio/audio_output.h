// The game's sound output: one SDL audio stream at 44,100 Hz stereo float,
// fed at every message poll by one mix cycle that adds the DirectSound
// buffers, the Miles samples and the CD music for the time that passed.
#pragma once

#include "cpu/machine_state.h"
#include "host/mod/host_state.h"

namespace host {

// Opens the output stream once; headless or without SDL3 the run has none
// and the mix cycle still runs.
void open_audio_output(::HostState& host);

// One mix cycle (a step of every message-pump round).
void mix_audio(cpu::MachineState& m);

}  // namespace host
