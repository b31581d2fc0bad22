#include "host/opengl/gl_viewport.h"

#include "host/gl/gl_api.h"
#include "host/mod/imports.h"
#include "host/opengl/gl_entry_cache.h"
#include "host/video/viewport_rescale.h"

namespace host::opengl {

namespace {

using cpu::MachineState;
using u32 = std::uint32_t;
using i32 = std::int32_t;

constexpr u32 kGlFrontLeft = 0x400, kGlFrontAndBack = 0x408;

// The driver entry comes first, so that a stop leaves the frame's menu flag
// as it was.
void rescale_into(MachineState& m, bool viewport, video::GlRectFunction driver) {
  const ::HostState& host = host_of(m);
  const auto [width, height] = video::game_frame_size(host.video.get());
  video::rescale_viewport_rect(m, viewport, width, height, video::hud_size_factor(patch_choice(host, "hud_size")),
                               driver);
}

// The rectangle's four words are read from the stack by the rescaling.
u32 viewport(MachineState& m, i32 /*x*/, i32 /*y*/, i32 /*width*/, i32 /*height*/) {
  rescale_into(m, true, gl_driver<gl_slot::glViewport>());
  return 0;
}

u32 scissor(MachineState& m, i32 /*x*/, i32 /*y*/, i32 /*width*/, i32 /*height*/) {
  rescale_into(m, false, gl_driver<gl_slot::glScissor>());
  return 0;
}

u32 read_buffer(MachineState& m, u32 mode) {
  const auto driver = gl_driver<gl_slot::glReadBuffer>();
  driver(selected_buffer(host_of(m).video.get(), mode));
  return 0;
}

u32 draw_buffer(MachineState& m, u32 mode) {
  const auto driver = gl_driver<gl_slot::glDrawBuffer>();
  driver(selected_buffer(host_of(m).video.get(), mode));
  return 0;
}

}  // namespace

std::uint32_t selected_buffer(const video::VideoState* video, std::uint32_t mode) {
  const bool front_or_back = mode >= kGlFrontLeft && mode <= kGlFrontAndBack;
  if (front_or_back && video != nullptr && video->mode == video::PresentMode::FrameBuffer) return gl::GL_COLOR_ATTACHMENT0;
  return mode;
}

void gl_viewport(MachineState& m) { stdcall_import<viewport>(m); }
void gl_scissor(MachineState& m) { stdcall_import<scissor>(m); }
void gl_read_buffer(MachineState& m) { stdcall_import<read_buffer>(m); }
void gl_draw_buffer(MachineState& m) { stdcall_import<draw_buffer>(m); }

}  // namespace host::opengl
