// Closes the game's window in a process of its own: a quit event from the
// window system ends the process at once, so the suite watches from outside.
// Prints "pumping" before the pump and "still running" if it came back.

#include <cstdio>

#include "cpu/machine_state.h"
#include "host/mod/host_state.h"
#include "host/user32/message_pump.h"
#include "host/video/video_state.h"
#include "support/fake_sdl3/fake_sdl3_control.h"
#include "sys/guest_memory.h"
#include "sys/platform.h"

int main() {
  sys::use_binary_standard_streams();
  const fake_sdl3::Control& fake = fake_sdl3::Control::load(FAKE_SDL3);
  sys::GuestMemory memory;
  cpu::MachineState m;
  m.mem_base = memory.base();
  auto host = host::new_host_state("game");
  m.host = host.get();

  host::video::VideoEnvironment environment;
  environment.glide_cpu = true;
  auto video = host::video::load_sdl_video("Zyrander", {}, environment);
  if (!video) {
    std::printf("no window\n");
    return 2;
  }
  host->video.emplace(std::move(*video));

  sdl3::SDL_Event quit{};
  quit.type = sdl3::SDL_EVENT_QUIT;
  fake.push_event(quit);
  std::printf("pumping\n");
  std::fflush(stdout);
  host::pump_host_events(m);
  std::printf("still running\n");
  return 3;
}
