#include "host/opengl/gl_gamma.h"

#include <cstdio>

#include "host/mod/imports.h"
#include "host/video/presentation.h"

namespace host::opengl {

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using u32 = std::uint32_t;

thread_local GammaRamp game_ramp = identity_gamma_ramp();

video::VideoState* off_screen_video(MachineState& m) {
  video::VideoState* video = host_of(m).video.get();
  return video != nullptr && video->mode == video::PresentMode::FrameBuffer ? video : nullptr;
}

u32 get_ramp(MachineState& m, u32 /*hdc*/, GuestAddress ramp) {
  if (off_screen_video(m) == nullptr) return 0;
  for (u32 i = 0; i < kGammaRampValues; ++i) m.set_u16(ramp + 2 * i, game_ramp[i]);
  return 1;
}

u32 set_ramp(MachineState& m, u32 /*hdc*/, GuestAddress ramp) {
  GammaRamp wanted;
  for (u32 i = 0; i < kGammaRampValues; ++i) wanted[i] = m.u16(ramp + 2 * i);
  video::VideoState* video = host_of(m).video.get();
  if (video == nullptr || !video::upload_gamma_ramp(*video, wanted)) return 0;
  if (wanted != game_ramp) std::printf("gamma ramp: red %u %u %u\n", unsigned(wanted[0]), unsigned(wanted[128]),
                                       unsigned(wanted[255]));
  game_ramp = wanted;
  return 1;
}

}  // namespace

GammaRamp& current_gamma_ramp() { return game_ramp; }

GammaRamp identity_gamma_ramp() {
  GammaRamp ramp;
  for (u32 i = 0; i < kGammaRampValues; ++i) ramp[i] = static_cast<std::uint16_t>((i % 256) * 257);
  return ramp;
}

void get_device_gamma_ramp(MachineState& m) { stdcall_import<get_ramp>(m); }
void set_device_gamma_ramp(MachineState& m) { stdcall_import<set_ramp>(m); }

}  // namespace host::opengl
