// The loop list: looping sounds requested anew every client frame, each in
// an entry that keeps its sound, and its channel, from frame to frame.
#include "engine/platform/sound/sound.h"

namespace engine {

using namespace sound;

namespace {

constexpr Address kListFull = 0x4f2610;
constexpr i32 kWarningPause = 1000;

}  // namespace

GUEST_CDECL(0x45c290, audio_output_loops_begin_frame, void, ()) {
  for (u32 i = 0; i < kLoopEntries; ++i) set(m, loop_entry(i), AudioLoopEntry::requested, 0u);
}

GUEST_CDECL(0x45c270, audio_output_loops_clear_all, void, ()) {
  for (u32 i = 0; i < kLoopEntries; ++i) {
    set(m, loop_entry(i), AudioLoopEntry::requested, 0u);
    set(m, loop_entry(i), AudioLoopEntry::has_channel, 0u);
    set(m, loop_entry(i), AudioLoopEntry::sound, 0u);
  }
}

GUEST_CDECL(0x45c2b0, audio_output_loops_clear_voices, void, ()) {
  for (u32 i = 0; i < kLoopEntries; ++i) set(m, loop_entry(i), AudioLoopEntry::has_channel, 0u);
}

GUEST_CDECL(0x45c2d0, audio_output_add_loop, void, (Ptr origin, Ptr velocity, i32 index, float, float)) {
  const Ptr arguments = m.esp + 4;
  const Ptr record = sound_file(index);
  if (get(m, record, SoundFileRecord::file_size) == 0) return;

  Ptr e = 0;
  for (u32 i = 0; i < kLoopEntries && e == 0; ++i)
    if (get(m, loop_entry(i), AudioLoopEntry::sound) == record && get(m, loop_entry(i), AudioLoopEntry::requested) == 0)
      e = loop_entry(i);
  for (u32 i = 0; i < kLoopEntries && e == 0; ++i) {
    if (get(m, loop_entry(i), AudioLoopEntry::sound) == 0 && get(m, loop_entry(i), AudioLoopEntry::requested) == 0) {
      e = loop_entry(i);
      set(m, e, AudioLoopEntry::has_channel, 0u);
    }
  }
  const i32 clock = m.i32(kClientTime);
  if (e == 0) {
    if (clock >= m.i32(kLoopWarningTime)) {
      engine_print_developer(m, self, kListFull);
      m.set_i32(kLoopWarningTime, clock + kWarningPause);
    }
    return;
  }

  set(m, e, AudioLoopEntry::origin, -m.f32(origin), 0);
  m.set_u32(AudioLoopEntry::origin.at(e, 1), m.u32(origin + 8));
  set(m, e, AudioLoopEntry::origin, -m.f32(origin + 4), 2);
  const double scale = kVelocityScale(m);
  set(m, e, AudioLoopEntry::velocity, to_f32(-double(m.f32(velocity)) * scale), 0);
  set(m, e, AudioLoopEntry::velocity, to_f32(double(m.f32(velocity + 8)) * scale), 1);
  set(m, e, AudioLoopEntry::velocity, to_f32(-double(m.f32(velocity + 4)) * scale), 2);
  set(m, e, AudioLoopEntry::sound, record);
  set(m, e, AudioLoopEntry::requested, 1u);
  set(m, e, AudioLoopEntry::time, clock);
  m.set_u32(AudioLoopEntry::volume.at(e), m.u32(arguments + 12));
  m.set_u32(AudioLoopEntry::distance.at(e), m.u32(arguments + 16));

  const double zero = kZero(m);
  const bool still = m.f32(velocity) == zero && m.f32(velocity + 4) == zero && m.f32(velocity + 8) == zero;
  set(m, e, AudioLoopEntry::stationary, still ? 1u : 0u);
  if (!still) return;
  // A standing entry joins the others of its sound: their time, and the channel one of them holds.
  for (u32 i = 0; i < kLoopEntries; ++i) {
    const Ptr x = loop_entry(i);
    if (get(m, x, AudioLoopEntry::sound) != record || get(m, x, AudioLoopEntry::requested) == 0) continue;
    set(m, e, AudioLoopEntry::time, get(m, x, AudioLoopEntry::time));
    if (get(m, x, AudioLoopEntry::has_channel) != 0) {
      set(m, e, AudioLoopEntry::has_channel, 1u);
      set(m, e, AudioLoopEntry::channel, get(m, x, AudioLoopEntry::channel));
    }
  }
}

}  // namespace engine
