// The engine's error escape as a host exception. Com_Error ends with a long
// jump to the recovery record that every engine frame sets; translated code
// cannot jump back into the middle of the frame function, so the frame
// patch runs the frame inside a FrameEscapeScope, and the C runtime's
// longjmp (one entry for both, shared/crt/escape.h) throws GuestEscape to it
// while a frame runs. The patch then returns to the main loop as the frame
// function's own escape path would have.
#pragma once

#include "cpu/guest.h"

namespace patches {

using guest::Address;
using guest::Machine;

inline constexpr Address kEngineFrame = 0x42e850;
inline constexpr Address kEngineErrorRecord = 0xad6560;

// One engine frame through its translated body `frame`. After an escape:
// esp 4 above its value at entry (the return address popped), ebx, ebp,
// esi, edi, the x87 stack top and the exception-chain head (fs:0) as at
// entry, eax 0, and the line "Com_Error: back to the main loop" printed.
// Every other exception passes through.
void main_loop_frame(Machine& m, cpu::TranslatedFunction frame);

void main_loop_frame_hook(Machine& m);

}  // namespace patches
