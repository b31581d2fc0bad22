#include "host/audio/audio_output.h"

namespace host {

// Placeholder until the mixer lands: no output, nothing mixed.
void open_audio_output(::HostState&) {}
void mix_audio(cpu::MachineState&) {}

}  // namespace host
