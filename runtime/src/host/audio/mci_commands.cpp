#include "host/audio/mci_commands.h"

#include <algorithm>
#include <cstdio>

#include "host/audio/cd_music.h"
#include "host/mod/imports.h"
#include "sys/platform.h"

namespace host {

namespace {

using cpu::GuestAddress;
using u32 = std::uint32_t;

// Both numbers are track numbers, whatever time format the game set (with
// TMSF and no minutes, seconds or frames that is what they hold).
void play(cpu::MachineState& m, GuestAddress parameters) {
  const u32 from = m.u32(parameters + 4);
  const u32 to = m.u32(parameters + 8);
  if (sys::environment("RECOMP_TRACE"))
    std::printf("  CD play %u to %u\n", static_cast<unsigned>(from), static_cast<unsigned>(to));
  // At least the first track; the end is one past the last, so it is
  // counted wider than a track number.
  open_cd_track(m, from, std::max<std::uint64_t>(to, std::uint64_t{from} + 1));
}

void status(cpu::MachineState& m, u32 flags, GuestAddress parameters) {
  if ((flags & kMciStatusItem) == 0) return;
  const u32 item = m.u32(parameters + 8);
  u32 answer = 0;
  if (item == kMciStatusMode) answer = kMciModePlay;  // whether or not a track plays
  if (item == kMciStatusNumberOfTracks) answer = count_cd_tracks(host_of(m));
  m.set_u32(parameters + 4, answer);
}

u32 mciSendCommandA(cpu::MachineState& m, u32 /*device*/, u32 message, u32 flags, GuestAddress parameters) {
  switch (message) {
    case kMciOpen:
      m.set_u32(parameters + 4, kCdDeviceId);
      break;
    case kMciPlay:
      play(m, parameters);
      break;
    case kMciStop:
      audio_of(host_of(m)).cd.reset();
      break;
    case kMciStatus:
      status(m, flags, parameters);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

void mci_send_command(cpu::MachineState& m) { stdcall_import<mciSendCommandA>(m); }

}  // namespace host
