// DirectSound ("dsound.dll"): guest objects whose tables lead to host
// methods, the buffers' state on the host side and their sample bytes in
// guest memory, where the game writes them through Lock.
#pragma once

#include <cstddef>
#include <string_view>

#include "cpu/machine_state.h"
#include "host/audio/audio_state.h"
#include "host/mod/imports.h"

namespace host {

// DirectSoundCreate and nothing else.
ImportImplementation resolve_dsound(std::string_view name);
ImportLibrary dsound_library();

// Adds `frames` stereo frames of one playing buffer into `block` and raises
// `peak` with its raw left samples; moves the buffer on and stops it at the
// end unless it loops.
void mix_sound_buffer(const cpu::MachineState& m, SoundBufferRecord& buffer, float* block, std::size_t frames,
                      float& peak);

}  // namespace host
