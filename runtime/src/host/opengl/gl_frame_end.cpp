#include "host/opengl/gl_frame_end.h"

#include <cstdio>
#include <string>

#include "host/mod/host_state.h"
#include "host/script/script_state.h"
#include "host/user32/message_pump.h"
#include "host/video/frame_pacing.h"
#include "host/video/video_state.h"
#include "host/video/viewport_rescale.h"

namespace host::opengl {

namespace {

thread_local std::uint32_t presses_seen = 0;

constexpr std::string_view kHudSizeKey = "hud_size";
constexpr std::uint64_t kHudSizeChoiceCount = std::size(kHudSizeChoices);

// A choice the script changed stays out of the launcher's settings, so the
// player's next run starts where the player left it.
void store_hud_size(::HostState& host, std::uint64_t choice) {
  if (script_steps_left(host)) {
    set_patch_choice_for_run(host, kHudSizeKey, choice);
  } else {
    set_patch_choice(host, kHudSizeKey, choice);
  }
}

void apply_hud_size_presses(::HostState& host) {
  const std::uint32_t count = host.hud_size_presses;
  const std::uint32_t seen = presses_seen;
  presses_seen = count;
  if (count == seen) return;

  std::uint64_t choice = patch_choice(host, kHudSizeKey).value_or(kDefaultHudSize);
  // Presses only ever add; a count that went back leaves the choice.
  if (seen < count) choice = (choice + (count - seen)) % kHudSizeChoiceCount;
  store_hud_size(host, choice);

  // A choice read from a hand-edited settings file may be out of range.
  const char* name = choice < kHudSizeChoiceCount ? kHudSizeChoices[choice] : "?";
  const std::string text = std::string("HUD size ") + name + " (F8)";
  std::printf("note: %s\n", text.c_str());
  std::fflush(stdout);
  if (host.video) video::set_video_message(*host.video, text);
}

}  // namespace

std::uint32_t& hud_presses_seen() { return presses_seen; }

void finish_gl_frame(cpu::MachineState& m) {
  ::HostState& host = host_of(m);
  if (script_steps_left(host))
    latest_gl_frame() = host.video ? video::read_game_frame(*host.video) : std::nullopt;
  video::pace_frames(host, video::kGameFrameRate);
  video::frame_wait(m);
  if (host.video) video::present_frame(*host.video);
  apply_hud_size_presses(host);
  video::hand_on_menu_flag();
  ++host.presented_frames;
  pump_host_events(m);
}

std::uint32_t swap_buffers(cpu::MachineState& m, std::uint32_t /*hdc*/) {
  finish_gl_frame(m);
  return 1;
}

}  // namespace host::opengl
