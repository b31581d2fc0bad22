#include "host/winmm/winmm.h"

#include <algorithm>
#include <cstring>

#include "host/kernel32/time.h"
#include "host/timers/timers.h"
#include "host/winmm/joystick.h"
#include "sys/guest_memory.h"

namespace host {

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using u32 = std::uint32_t;

constexpr u32 kMidiErrorNoDevice = 2;  // MMSYSERR_BADDEVICEID
constexpr u32 kMidiHeaderFlags = 16;   // offset of the flags word of a MIDIHDR
constexpr u32 kMidiHeaderPrepared = 2;

// The same clock, repeat counter and throttle as GetTickCount.
u32 timeGetTime(MachineState& m) { return tick_count(host_of(m)); }

u32 midiOutGetDevCapsA(MachineState& m, u32 /*device*/, GuestAddress record, u32 size) {
  // An empty record, never past the top of the guest space.
  const u32 room = static_cast<u32>(std::min<std::uint64_t>(size, sys::kGuestSpaceSize - record));
  std::memset(m.ptr(record), 0, room);
  return 0;
}

u32 midiStreamOpen(MachineState& m, GuestAddress handle, GuestAddress /*device*/, u32 /*count*/, u32 /*callback*/,
                   u32 /*instance*/, u32 /*flags*/) {
  m.set_u32(handle, new_handle(host_of(m)));
  return 0;
}

u32 midiOutPrepareHeader(MachineState& m, u32 /*device*/, GuestAddress header, u32 /*size*/) {
  m.set_u32(header + kMidiHeaderFlags, m.u32(header + kMidiHeaderFlags) | kMidiHeaderPrepared);
  return 0;
}

u32 midiOutUnprepareHeader(MachineState& m, u32 /*device*/, GuestAddress header, u32 /*size*/) {
  m.set_u32(header + kMidiHeaderFlags, m.u32(header + kMidiHeaderFlags) & ~kMidiHeaderPrepared);
  return 0;
}

constexpr ImportFunction kWinmm[] = {
    {"timeGetTime", stdcall_import<timeGetTime>},
    {"timeSetEvent", time_set_event},
    {"timeKillEvent", time_kill_event},
    {"timeBeginPeriod", fixed_stub<0, 1>},
    {"timeEndPeriod", fixed_stub<0, 1>},
    {"joyGetNumDevs", joy_get_num_devs},
    {"joyGetDevCapsA", joy_get_dev_caps_a},
    {"joyGetPosEx", joy_get_pos_ex},
    {"midiOutGetDevCapsA", stdcall_import<midiOutGetDevCapsA>},
    {"midiStreamOpen", stdcall_import<midiStreamOpen>},
    {"midiStreamProperty", fixed_stub<0, 3>},
    {"midiStreamOut", fixed_stub<0, 3>},
    {"midiStreamRestart", fixed_stub<0, 1>},
    {"midiStreamPause", fixed_stub<0, 1>},
    {"midiStreamStop", fixed_stub<0, 1>},
    {"midiStreamClose", fixed_stub<0, 1>},
    {"midiOutPrepareHeader", stdcall_import<midiOutPrepareHeader>},
    {"midiOutUnprepareHeader", stdcall_import<midiOutUnprepareHeader>},
    {"midiOutReset", fixed_stub<0, 1>},
    {"midiOutSetVolume", fixed_stub<0, 2>},
    // No MIDI input devices.
    {"midiInGetNumDevs", fixed_stub<0, 0>},
    {"midiInGetDevCapsA", fixed_stub<kMidiErrorNoDevice, 3>},
    {"midiInOpen", fixed_stub<kMidiErrorNoDevice, 5>},
    {"midiInStart", fixed_stub<0, 1>},
    {"midiInClose", fixed_stub<0, 1>},
};

}  // namespace

std::span<const ImportFunction> winmm_functions() { return kWinmm; }

ImportLibrary winmm_library() { return {"winmm.dll", {winmm_functions()}}; }

}  // namespace host
