#include "mesa_window.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/renderer/gl_functions.h"
#include "host/kernel32/modules.h"
#include "host/mod/host_state.h"
#include "host/opengl/gl_discovery.h"
#include "host/video/video_state.h"

namespace engine::testing {

bool open_mesa_window(guest::Machine& m) {
  using namespace renderer;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  std::unique_ptr<host::video::VideoState> video = host::video::load_sdl_video("Zyrander", {}, {});
  bool made = video != nullptr;
  if (made) {
    m.host->video.emplace(std::move(*video));
    for (guest::u32 i = 0; i < kGlFunctionCount; ++i)
      m.set_u32(kGlFunctions[i].call_pointer, host::resolve_opengl_name(m, kGlFunctions[i].name));
    const guest::u32 create = host::resolve_opengl_name(m, "wglCreateContext");
    m.push32(host::opengl::kGlContextHandle);
    m.push32(0);
    cpu::dispatch(m, create);
    made = m.eax == host::opengl::kGlContextHandle;
  }
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  return made;
}

}  // namespace engine::testing
