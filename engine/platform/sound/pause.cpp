// Pausing and resuming every playing sample, and the console commands that
// loop a sound file on a spare sample.
#include "engine/platform/sound/sound.h"

namespace engine {

using namespace sound;

namespace {

constexpr Address kTestUsage = 0x4f2348;
constexpr Address kTestMissing = 0x4f22fc;
constexpr Address kTestPlaying = 0x4f2318;
constexpr i32 kTestBlockTag = 9;
constexpr i32 kPausedState = 3;

bool layer_running(const Machine& m) { return m.i32(audio::kAudioStarted) != 0 && m.i32(audio::kMilesMode) != 0; }

}  // namespace

GUEST_CDECL(0x45bb80, audio_output_pause, void, ()) {
  if (!layer_running(m)) return;
  m.set_u32(kPaused, 1);
  for (u32 i = 0; i < kChannels3D; ++i) {
    const Ptr c = channel3d(i);
    if (i32(miles(m, self, ail::sample_status_3D, get(m, c, AudioChannel3D::sample))) != kPlaying) continue;
    miles(m, self, ail::stop_3D_sample, get(m, c, AudioChannel3D::sample));
    set(m, c, AudioChannel3D::state, kPausedState);
  }
  for (u32 i = 0; i < kChannels2D; ++i) {
    const Ptr c = channel2d(i);
    if (i32(miles(m, self, ail::sample_status, get(m, c, AudioChannel2D::sample))) != kPlaying) continue;
    miles(m, self, ail::stop_sample, get(m, c, AudioChannel2D::sample));
    set(m, c, AudioChannel2D::state, kPausedState);
  }
}

GUEST_CDECL(0x45bc00, audio_output_resume, void, ()) {
  if (!layer_running(m)) return;
  for (u32 i = 0; i < kChannels3D; ++i) {
    const Ptr c = channel3d(i);
    if (get(m, c, AudioChannel3D::state) != kPausedState) continue;
    miles(m, self, ail::resume_3D_sample, get(m, c, AudioChannel3D::sample));
    set(m, c, AudioChannel3D::state, 2);
  }
  for (u32 i = 0; i < kChannels2D; ++i) {
    const Ptr c = channel2d(i);
    if (get(m, c, AudioChannel2D::state) != kPausedState) continue;
    miles(m, self, ail::resume_sample, get(m, c, AudioChannel2D::sample));
    set(m, c, AudioChannel2D::state, 2);
  }
  m.set_u32(kPaused, 0);
}

GUEST_CDECL(0x45b440, audio_output_cmd_test_play, void, ()) {
  if (call_routine<i32>(m, self, kCommandArgumentCount) != 2) {
    engine_print(m, self, kTestUsage);
    return;
  }
  const u32 sample = m.u32(kTestSample);
  if (m.u32(kTestBlock) != 0) {
    miles(m, self, ail::end_sample, sample);
    call_routine<void>(m, self, routines::kTagmemFree, m.u32(kTestBlock));
    m.set_u32(kTestBlock, 0);
  }
  const Ptr name = call_routine<Ptr>(m, self, core::kCommandArgument, 1);
  if (sample == 0) {
    engine_print(m, self, kTestMissing, name);
    return;
  }
  StackBuffer loaded(m, 4);
  m.set_u32(loaded, 0);
  const i32 length = call_routine<i32>(m, self, kVfsLoadFileDefault, name, Ptr(loaded));
  m.set_i32(kTestLength, length);
  if (length <= 0) {
    engine_print(m, self, kTestMissing, name);
    return;
  }
  const Ptr block = call_routine<Ptr>(m, self, routines::kTagmemAlloc, length, kTestBlockTag);
  m.set_u32(kTestBlock, block);
  std::memmove(m.ptr(block), m.ptr(m.u32(loaded)), u32(length));
  call_routine<void>(m, self, kVfsReleaseLoadedFile, m.u32(loaded));

  miles(m, self, ail::init_sample, sample);
  if (miles(m, self, ail::set_named_sample_file, sample, audio::kFileTypeText, block, length, 0u) == 0) {
    engine_print(m, self, kTestFileRefused);
    return;
  }
  miles(m, self, ail::set_sample_loop_count, sample, 0);
  miles(m, self, ail::start_sample, sample);
  engine_print(m, self, kTestPlaying, name);
}

GUEST_CDECL(0x45b580, audio_output_cmd_test_stop, void, ()) {
  if (m.u32(kTestBlock) != 0 && m.u32(kTestSample) != 0) miles(m, self, ail::end_sample, m.u32(kTestSample));
}

}  // namespace engine
