// The OpenGL start-up over the runtime's own Win32 and OpenGL services on
// Mesa, through the SDL3 stand-in: library, window, pixel format, context,
// driver texts and extensions; a clear read back; then the shutdown.
#include <memory>

#include "gl_backend_fixture.h"
#include "engine/renderer/gl_binding.h"
#include "host/kernel32/modules.h"
#include "host/kernel32/process.h"
#include "host/mod/host_state.h"
#include "host/mod/imports.h"
#include "host/opengl/gl_discovery.h"
#include "host/user32/gdi32.h"
#include "host/user32/user32.h"
#include "support/fake_sdl3/fake_sdl3_control.h"

namespace engine::testing {
namespace {

using namespace renderer;
using namespace renderer::backend;

class StartUpOnMesa : public GlBackendFixture {
 protected:
  static const fake_sdl3::Control& fake() { return fake_sdl3::Control::load(FAKE_SDL3); }

  StartUpOnMesa() : host_(host::new_host_state("game")) {
    fake().reset();
    m.host = host_.get();
    host::opengl::install_opengl_names(*host_);
  }
  ~StartUpOnMesa() override {
    host_->video.reset();
    m.host = nullptr;
    fake().reset();
  }

  // Import slots bound to the runtime's implementations, as the loader binds them.
  void bind_imports() {
    const host::ImportResolver resolver{host::user32_library(), host::gdi32_library(), host::opengl::opengl_gdi32_library(),
                                        host::kernel32_modules_library(), host::kernel32_process_library()};
    const struct {
      Address slot;
      const char* dll;
      const char* name;
    } slots[] = {
        {0x4d5088, "kernel32.dll", "LoadLibraryA"},      {0x4d5084, "kernel32.dll", "GetProcAddress"},
        {0x4d50a4, "kernel32.dll", "FreeLibrary"},       {0x4d50c0, "kernel32.dll", "GetVersionExA"},
        {0x4d5028, "gdi32.dll", "DescribePixelFormat"},  {0x4d502c, "gdi32.dll", "SetPixelFormat"},
        {0x4d5030, "gdi32.dll", "SwapBuffers"},          {0x4d5050, "gdi32.dll", "GetDeviceCaps"},
        {0x4d51e0, "user32.dll", "MessageBoxA"},         {0x4d5214, "user32.dll", "DestroyWindow"},
        {0x4d522c, "user32.dll", "LoadIconA"},           {0x4d5238, "user32.dll", "AdjustWindowRect"},
        {0x4d523c, "user32.dll", "LoadCursorA"},         {0x4d5240, "user32.dll", "RegisterClassA"},
        {0x4d5244, "user32.dll", "ReleaseDC"},           {0x4d5248, "user32.dll", "GetDesktopWindow"},
        {0x4d524c, "user32.dll", "GetDC"},               {0x4d5250, "user32.dll", "UpdateWindow"},
        {0x4d5258, "user32.dll", "ShowWindow"},          {0x4d5260, "user32.dll", "SetForegroundWindow"},
        {0x4d5270, "user32.dll", "SetFocus"},            {0x4d5290, "user32.dll", "CreateWindowExA"},
        {0x4d529c, "user32.dll", "ChangeDisplaySettingsA"}, {0x4d52a0, "user32.dll", "EnumDisplaySettingsA"},
    };
    for (const auto& s : slots) {
      const auto implementation = resolver.resolve(s.dll, s.name);
      ASSERT_NE(implementation, nullptr) << s.name;
      plant_u32(s.slot, host::add_thunk(m, std::string(s.dll) + "!" + s.name, implementation));
    }
  }

  void plant_start_up_data() {
    plant_names();
    plant_text(0x4f1140, "%s\\%s");
    plant_text(0x4e23a0, "%i");
    plant_text(0x500a98, "0");
    plant_text(0x4df958, "0");
    plant_text(0x4f3e80, "opengl32");
    plant_text(0x4f5650, "3dfxvgl");
    plant_text(0x4f82cc, "Zyrander");
    plant_text(0x4f7a04, "wglSwapIntervalEXT");
    plant_text(0x4f79ac, "GL_ARB_multitexture");
    plant_text(0x4f7994, "glMultiTexCoord2fARB");
    plant_text(0x4f7980, "glActiveTextureARB");
    plant_text(0x4f7964, "glClientActiveTextureARB");
    set_variable_text(0xd3e40c, "opengl32");
    for (const Address on : {0xd3cf14u, 0xd3cef8u}) set_variable_text(on, "1");
    set_variable_text(0xd3e46c, "0");
    stand_in(0x45fe20, "render_mode_dimensions", 4, false, 1, [](Machine& mm, const std::vector<u32>& a) {
      mm.set_i32(a[0], 320);
      mm.set_i32(a[1], 240);
      mm.set_f32(a[2], 1.0f);
      return 1u;
    });
    stand_in(0x4cf446, "putenv", 1, false);
    stand_in(kGammaProbe, "gamma probe", 0, false);
    stand_in(kGammaRestore, "gamma restore", 0, false);
  }

  std::unique_ptr<::HostState> host_;
};

TEST_F(StartUpOnMesa, OpensTheWindowWithAContextAndClosesItAgain) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  bind_imports();
  plant_start_up_data();

  ::testing::internal::CaptureStdout();
  invoke(render_open_gl_window);
  ::testing::internal::GetCapturedStdout();

  EXPECT_NE(m.u32(kMainWindow), 0u);
  EXPECT_NE(m.u32(kDeviceContext), 0u);
  EXPECT_NE(m.u32(kGlContext), 0u);
  EXPECT_EQ(m.u32(kPixelFormatSet), 1u);
  EXPECT_EQ(m.u32(kDriverKind), 0u);
  EXPECT_EQ(m.i32(kVideoWidth), 320);
  EXPECT_EQ(m.i32(kVideoHeight), 240);
  EXPECT_EQ(m.u32(kColourBits), 32u);
  EXPECT_EQ(m.u32(kDepthBits), 24u);
  EXPECT_EQ(m.u32(kStencilBits), 8u);
  EXPECT_EQ(m.u32(kDepthChangeAllowed), 1u) << "the version the system reports: 4.10, platform 1, build 1998";
  EXPECT_NE(text_at(kRendererText), "");
  EXPECT_NE(text_at(kVersionText), "");
  EXPECT_NE(m.u32(kActiveTextureEntry), 0u) << "multitexture found";
  EXPECT_GE(m.i32(kTextureUnitCount), 2);
  EXPECT_EQ(calls_of("gamma probe").size(), 1u);

  // The context draws: a clear read back.
  const Ptr pixel = scratch(16);
  call_gl(m, 0, gl_call::glClearColor, 0.0f, 1.0f, 0.0f, 1.0f);
  call_gl(m, 0, gl_call::glClear, 0x4000u);
  call_gl(m, 0, gl_call::glReadPixels, 4, 4, 1, 1, 0x1908u, 0x1401u, pixel);  // GL_RGBA, unsigned bytes
  EXPECT_EQ(m.u32(pixel), 0xFF00FF00u);

  ::testing::internal::CaptureStdout();
  invoke(render_close_gl_window);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(m.u32(kMainWindow), 0u);
  EXPECT_EQ(m.u32(kGlContext), 0u);
  EXPECT_EQ(m.u32(kPixelFormatSet), 0u);
  EXPECT_EQ(m.u32(kVideoWidth), 0u);
  EXPECT_EQ(m.u32(gl_call::wglMakeCurrent), 0u) << "the library is unloaded";
  EXPECT_EQ(calls_of("gamma restore").size(), 1u);
}

}  // namespace
}  // namespace engine::testing
