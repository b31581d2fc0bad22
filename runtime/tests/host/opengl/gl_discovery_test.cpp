// The names the game's OpenGL module answers, the context and pixel-format
// calls, and a game's first frame drawn through them on the SDL3 stand-in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gl_driver_fixture.h"
#include "host/kernel32/modules.h"
#include "host/mod/guest_strings.h"
#include "host/opengl/gl_discovery.h"
#include "host/opengl/gl_strings.h"
#include "host/video/presentation.h"
#include "host/video/video_state.h"
#include "support/fake_sdl3/fake_sdl3_control.h"

namespace host::opengl {
namespace {

using testing::OpenGLTest;

class Discovery : public OpenGLTest {
 protected:
  Discovery() { install_opengl_names(*host_state); }

  // GetProcAddress on the OpenGL module, as the game calls it.
  std::uint32_t get_proc_address(const std::string& name, std::string* printed = nullptr) {
    ::testing::internal::CaptureStdout();
    const std::uint32_t address = resolve_opengl_name(m, name);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return address;
  }
  cpu::ImportImplementation implementation_of(std::uint32_t thunk) const {
    return m.imports.at(thunk - cpu::kImportThunkBase).implementation;
  }
};

TEST_F(Discovery, WrappedNamesComeFirstThenThePlainTable) {
  struct Case {
    std::string name;
    cpu::ImportImplementation expected;
    bool thunk;
    std::string printed;
  };
  const Case cases[] = {
      {"glViewport", wrapped_opengl_function("glViewport"), true, ""},
      {"glLockArraysEXT", wrapped_opengl_function("glLockArraysEXT"), true, ""},
      {"wglSwapIntervalEXT", wrapped_opengl_function("wglSwapIntervalEXT"), true, ""},
      {"glClear", resolve_opengl("glClear"), true, ""},
      {"glviewport", nullptr, true, ""},  // case counts: no wrapped name, no plain one
      {"glGetTexLevelParameteriv", nullptr, true, ""},
      {"wglGetExtensionsStringARB", nullptr, false, "opengl32: no wglGetExtensionsStringARB\n"},
      {"wglGetGammaRamp3DFX", nullptr, false, ""},
      {"wgl", nullptr, false, "opengl32: no wgl\n"},
  };
  for (const Case& c : cases) {
    std::string printed;
    const std::uint32_t address = get_proc_address(c.name, &printed);
    EXPECT_EQ(printed, c.printed) << c.name;
    if (!c.thunk) {
      EXPECT_EQ(address, 0u) << c.name;
      continue;
    }
    ASSERT_NE(address, 0u) << c.name;
    EXPECT_EQ(m.imports.at(address - cpu::kImportThunkBase).name, "opengl32.dll!" + c.name);
    EXPECT_EQ(implementation_of(address), c.expected) << c.name;
  }
  EXPECT_NE(wrapped_opengl_function("glViewport"), nullptr);
  EXPECT_NE(wrapped_opengl_function("glViewport"), resolve_opengl("glViewport"));
}

TEST_F(Discovery, UnknownGlNamesAreBoundAndStopOnlyWhenCalled) {
  const std::uint32_t first = get_proc_address("glBlendEquation");
  const std::uint32_t second = get_proc_address("glBlendEquation");
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(host::testing::fatal_message([&] { call(first, {0x8006}); }),
            "the runtime doesn't have opengl32.dll!glBlendEquation yet");
}

TEST_F(Discovery, WglGetProcAddressReadsTheGuestName) {
  const std::uint32_t thunk = get_proc_address("wglGetProcAddress");
  plant_text(0x00500000, "glActiveTextureARB");
  const std::uint32_t address = call(thunk, {0x00500000});
  ASSERT_NE(address, 0u);
  EXPECT_EQ(implementation_of(address), resolve_opengl("glActiveTextureARB"));
  plant_text(0x00500000, "wglNoSuchThing");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(call(thunk, {0x00500000}), 0u);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "opengl32: no wglNoSuchThing\n");
}

TEST_F(Discovery, ContextAndPixelFormatAnswers) {
  const std::pair<const char*, std::vector<std::uint32_t>> calls[] = {
      {"wglDeleteContext", {0x10001}},     {"wglMakeCurrent", {0x10001, 0x10001}},
      {"wglShareLists", {1, 2}},           {"wglChoosePixelFormat", {0x10001, 0x500000}},
      {"wglSetPixelFormat", {1, 1, 0}},    {"wglGetPixelFormat", {0x10001}},
  };
  for (const auto& [name, args] : calls) {
    const std::uint32_t thunk = get_proc_address(name);
    const std::uint32_t esp = m.esp;
    for (auto it = args.rbegin(); it != args.rend(); ++it) m.push32(*it);
    m.push32(kReturnSentinel);
    cpu::dispatch(m, thunk);
    EXPECT_EQ(m.esp, esp) << name;
    EXPECT_EQ(m.eax, 1u) << name;
    m.esp = esp;
  }
  EXPECT_EQ(call(get_proc_address("wglGetCurrentContext"), {}), kGlContextHandle);
  EXPECT_EQ(call(get_proc_address("wglGetCurrentDC"), {}), kGlContextHandle);
  EXPECT_EQ(call(get_proc_address("glUnlockArraysEXT"), {}), 0u);
  EXPECT_EQ(call(get_proc_address("glLockArraysEXT"), {0, 12}), 0u);
}

TEST_F(Discovery, DescribePixelFormatWritesTheOneFormat) {
  const std::uint32_t thunk = get_proc_address("wglDescribePixelFormat");
  constexpr std::uint32_t kDescriptor = 0x00500000;
  const std::vector<std::uint8_t> expected = {40, 0, 1, 0, 0x25, 0, 0, 0, 0, 32, 8, 16, 8, 8, 8, 0, 8, 24, 0, 0,
                                              0,  0, 0, 24, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    std::uint32_t format, bytes, descriptor;
    bool written;
  };
  const Case cases[] = {
      {1, 40, kDescriptor, true}, {1, 100, kDescriptor, true}, {2, 40, kDescriptor, false},
      {1, 39, kDescriptor, false}, {1, 40, 0, false},
  };
  for (const Case& c : cases) {
    for (std::uint32_t i = 0; i < 44; ++i) m.set_u8(kDescriptor + i, 0xCC);
    EXPECT_EQ(call(thunk, {0x10001, c.format, c.bytes, c.descriptor}), 1u);
    for (std::uint32_t i = 0; i < 40; ++i)
      EXPECT_EQ(m.u8(kDescriptor + i), c.written ? expected[i] : 0xCC) << "byte " << i;
    EXPECT_EQ(m.u8(kDescriptor + 40), 0xCC) << "past the descriptor";
  }
  // gdi32's twin.
  const ImportResolver resolver{opengl_gdi32_library()};
  EXPECT_EQ(resolver.resolve("gdi32.dll", "DescribePixelFormat"), wrapped_opengl_function("wglDescribePixelFormat"));
  EXPECT_EQ(resolver.resolve("gdi32.dll", "GetPixelFormat"), wrapped_opengl_function("wglGetPixelFormat"));
}

// With the stand-in SDL3 and its OpenGL over Mesa.
class DiscoveryWithWindow : public Discovery {
 protected:
  static const fake_sdl3::Control& fake() { return fake_sdl3::Control::load(FAKE_SDL3); }
  DiscoveryWithWindow() { fake().reset(); }
  ~DiscoveryWithWindow() override {
    host_state->video.reset();
    fake().reset();
  }
  void open_window(const video::VideoEnvironment& environment = {}) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    std::unique_ptr<video::VideoState> video = video::load_sdl_video("Zyrander", {}, environment);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(video);
    host_state->video.emplace(std::move(*video));
  }
  std::uint32_t create_context(std::string* printed = nullptr) {
    const std::uint32_t thunk = get_proc_address("wglCreateContext");
    ::testing::internal::CaptureStdout();
    const std::uint32_t context = call(thunk, {0x10001});
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return context;
  }
};

TEST_F(DiscoveryWithWindow, NoContextWithoutAnOpenGLWindow) {
  std::string printed;
  EXPECT_EQ(create_context(&printed), 0u);
  EXPECT_EQ(printed, "opengl32: no window with OpenGL, so no context\n");
  EXPECT_EQ(gl_proc_loader, nullptr);

  video::VideoEnvironment processor;
  processor.glide_cpu = true;
  open_window(processor);
  ASSERT_EQ(host_state->video->mode, video::PresentMode::Processor);
  EXPECT_EQ(create_context(&printed), 0u);
  EXPECT_EQ(printed, "opengl32: no window with OpenGL, so no context\n");
  EXPECT_EQ(gl_proc_loader, nullptr);
  // The forwarding functions still can't reach a driver.
  EXPECT_EQ(host::testing::fatal_message([&] { call(get_proc_address("glClear"), {0x4000}); }),
            "\"glClear\" called before wglCreateContext");
}

TEST_F(DiscoveryWithWindow, SwapIntervalSetsVsyncOnlyWhenSdlAcceptsIt) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  open_window();
  const std::uint32_t thunk = get_proc_address("wglSwapIntervalEXT");
  video::VideoState& video = *host_state->video;
  EXPECT_EQ(call(thunk, {1}), 1u);
  EXPECT_TRUE(video.vsync);
  EXPECT_TRUE(fake().called("SDL_GL_SetSwapInterval(1)"));
  EXPECT_EQ(call(thunk, {0}), 1u);
  EXPECT_FALSE(video.vsync);
  fake().fail("SDL_GL_SetSwapInterval");
  EXPECT_EQ(call(thunk, {1}), 1u);
  EXPECT_FALSE(video.vsync);
}

TEST_F(DiscoveryWithWindow, AGameDrawsAndReadsBackThroughItsOwnLookups) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  open_window();
  ASSERT_EQ(host_state->video->mode, video::PresentMode::Window);

  // As the renderer does: LoadLibrary gave the module, names come by
  // GetProcAddress and wglGetProcAddress.
  const std::uint32_t get_proc = get_proc_address("wglGetProcAddress");
  plant_text(0x00500000, "glClearColor");
  const std::uint32_t clear_color = call(get_proc, {0x00500000});
  const std::uint32_t clear = get_proc_address("glClear");
  const std::uint32_t read_pixels = get_proc_address("glReadPixels");
  const std::uint32_t get_string = get_proc_address("glGetString");
  ASSERT_NE(clear_color, 0u);

  EXPECT_EQ(create_context(), kGlContextHandle);
  EXPECT_NE(gl_proc_loader, nullptr);

  call(clear_color, {0x3F800000, 0x3F000000, 0, 0x3F800000});  // 1.0, 0.5, 0.0, 1.0
  call(clear, {0x4000});
  constexpr std::uint32_t kPixels = 0x00600000;
  for (std::uint32_t i = 0; i < 16; ++i) m.set_u8(kPixels + i, 0xCC);
  call(read_pixels, {0, 0, 2, 1, 0x1908, 0x1401, kPixels});  // GL_RGBA, GL_UNSIGNED_BYTE
  const std::vector<std::uint8_t> pixel = {m.u8(kPixels), m.u8(kPixels + 1), m.u8(kPixels + 2), m.u8(kPixels + 3)};
  EXPECT_EQ(pixel[0], 255);
  EXPECT_NEAR(pixel[1], 128, 1);
  EXPECT_EQ(pixel[2], 0);
  EXPECT_EQ(pixel[3], 255);
  EXPECT_EQ(m.u8(kPixels + 8), 0xCC) << "two pixels, no more";

  EXPECT_EQ(read_guest_cstr(m, call(get_string, {0x1F03})), std::string(kOfferedGlExtensions));
  const std::string renderer = read_guest_cstr(m, call(get_string, {0x1F01}));
  EXPECT_FALSE(renderer.empty());
  EXPECT_LE(renderer.size(), 255u);

  // A second context leaves the filled entries alone.
  const GlProc clear_entry = gl_entry_cache[gl_slot::glClear];
  EXPECT_EQ(create_context(), kGlContextHandle);
  EXPECT_EQ(gl_entry_cache[gl_slot::glClear], clear_entry);
}

}  // namespace
}  // namespace host::opengl
