#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>

#include "support/child_process.h"
#include "sys/sdl_library.h"
#include "host/video/frame_pacing.h"
#include "video_fixture.h"

namespace {

using host::video::PresentMode;
using host::video::VideoEnvironment;
using test_video::VideoTest;

const std::vector<std::uint8_t> kIcon(64 * 64 * 4, 0x7F);

TEST_F(VideoTest, OpenGlWindowIsMadeWithACompatibilityContext) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  open({}, kIcon);
  ASSERT_TRUE(video);
  EXPECT_EQ(video->mode, PresentMode::Window) << "raised to FrameBuffer once the game gives its size";
  EXPECT_TRUE(std::regex_match(out, std::regex("OpenGL [^\n]+ on [^\n]+\n"))) << out;
  EXPECT_EQ(err, "");

  // The hint before SDL starts; the context's attributes before the window.
  const std::vector<std::string> expected = {
      "SDL_SetHint(SDL_MOUSE_RELATIVE_SYSTEM_SCALE,1)",
      "SDL_Init(0x20)",
      "SDL_Init(0x2000)",
      "SDL_GL_SetAttribute(17,3)",
      "SDL_GL_SetAttribute(18,3)",
      "SDL_GL_SetAttribute(20,2)",
      "SDL_GL_SetAttribute(6,24)",
      "SDL_GL_SetAttribute(7,8)",
      "SDL_CreateWindow(Zyrander,1280,960,0x22)",
      "SDL_GL_CreateContext",
      "SDL_CreateSurface(640,480,0x16762004)",
      "SDL_CreateSoftwareRenderer",
      "SDL_GL_SetSwapInterval(1)",
      "SDL_CreateSurfaceFrom(64,64,0x16762004,256)",
      "SDL_SetWindowIcon(64x64)",
      "SDL_HideCursor",
  };
  EXPECT_EQ(calls(), expected);

  EXPECT_TRUE(video->vsync);
  EXPECT_FALSE(video->fullscreen);
  EXPECT_NE(video->linear_texture, 0u);
  EXPECT_NE(video->nearest_texture, 0u);
  EXPECT_NE(video->linear_texture, video->nearest_texture);
  EXPECT_NE(video->picture_program.program, 0u);
  EXPECT_NE(video->overlay_surface, nullptr);
  EXPECT_EQ(video->processor_texture, nullptr);
  EXPECT_EQ(video->last_present_ns, clock->monotonic_ns());
  EXPECT_EQ(video->presented_source, 2);
  // The OpenGL services call SDL through the record; the processor's slot stays empty.
  EXPECT_NE(video->sdl.SDL_GL_GetProcAddress, nullptr);
  EXPECT_NE(video->sdl.SDL_GL_SwapWindow, nullptr);
  EXPECT_NE(video->sdl.SDL_PollEvent, nullptr);
  EXPECT_EQ(video->sdl.SDL_SetRenderVSync, nullptr);
  EXPECT_EQ(host::video::game_frame_size(video.get()), std::make_pair(1280, 960));
}

TEST_F(VideoTest, ProcessorWindowWhenAsked) {
  VideoEnvironment cpu;
  cpu.glide_cpu = true;
  open(cpu, kIcon);
  ASSERT_TRUE(video);
  EXPECT_EQ(video->mode, PresentMode::Processor);
  EXPECT_EQ(out, "");
  // The icon comes right after the window, before its renderer.
  const std::vector<std::string> expected = {
      "SDL_SetHint(SDL_MOUSE_RELATIVE_SYSTEM_SCALE,1)",
      "SDL_Init(0x20)",
      "SDL_Init(0x2000)",
      "SDL_CreateWindow(Zyrander,1280,960,0x20)",
      "SDL_CreateSurfaceFrom(64,64,0x16762004,256)",
      "SDL_SetWindowIcon(64x64)",
      "SDL_CreateRenderer(null)",
      "SDL_SetRenderVSync(1)",
      "SDL_SetRenderLogicalPresentation(640,480,2)",
      "SDL_CreateTexture(0x15151002,1,640,480)",
      "SDL_HideCursor",
  };
  EXPECT_EQ(calls(), expected);
  EXPECT_TRUE(video->vsync);
  EXPECT_NE(video->processor_texture, nullptr);
  EXPECT_EQ(video->sdl.SDL_GL_SwapWindow, nullptr);
  EXPECT_EQ(host::video::game_frame_size(video.get()), std::make_pair(640, 480));
}

TEST_F(VideoTest, NoVsyncIsAskedOfTheProcessor) {
  VideoEnvironment env;
  env.glide_cpu = true;
  env.no_vsync = true;
  open(env);
  ASSERT_TRUE(video);
  EXPECT_EQ(video->mode, PresentMode::Processor);
  EXPECT_FALSE(video->vsync);
  EXPECT_EQ(position("SDL_SetRenderVSync"), -1);
  EXPECT_EQ(position("SDL_GL_SetSwapInterval"), -1);
}

TEST_F(VideoTest, NoVsyncIsAskedOfOpenGl) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  VideoEnvironment env;
  env.no_vsync = true;
  open(env);
  ASSERT_TRUE(video);
  EXPECT_EQ(video->mode, PresentMode::Window);
  EXPECT_FALSE(video->vsync);
  EXPECT_TRUE(called("SDL_GL_SetSwapInterval(0)"));
  EXPECT_EQ(position("SDL_SetRenderVSync"), -1);

  // A swap interval the driver refuses leaves vsync off.
  fake().reset();
  fake().fail("SDL_GL_SetSwapInterval");
  open();
  ASSERT_TRUE(video);
  EXPECT_FALSE(video->vsync);
}

// Without an OpenGL window or context the processor draws; only the window
// made for OpenGL is dropped first.
TEST_F(VideoTest, NoOpenGlContextMeansTheProcessor) {
  fake().fail("SDL_CreateWindow(opengl)");
  open();
  ASSERT_TRUE(video);
  EXPECT_EQ(video->mode, PresentMode::Processor);
  EXPECT_EQ(out, "");
  EXPECT_EQ(position("SDL_DestroyWindow"), -1) << "no OpenGL window, nothing to drop";

  fake().reset();
  fake().fail("SDL_GL_CreateContext");
  open();
  ASSERT_TRUE(video);
  EXPECT_EQ(video->mode, PresentMode::Processor);
  EXPECT_EQ(out, "no OpenGL 3.3 here, so the processor draws\n");
  EXPECT_EQ(err, "");
  const long destroy_window = position("SDL_DestroyWindow");
  ASSERT_NE(destroy_window, -1);
  EXPECT_LT(destroy_window, position("SDL_CreateWindow(Zyrander,1280,960,0x20)"));
  EXPECT_EQ(position("SDL_GL_DestroyContext"), -1);
  EXPECT_EQ(video->sdl.SDL_GL_SwapWindow, nullptr);
  EXPECT_EQ(video->sdl.SDL_GL_GetProcAddress, nullptr);
}

// Every way the OpenGL attempt can fail once it has a context ends in a
// processor window, with the attempt's context and window dropped first.
TEST_F(VideoTest, FailedOpenGlFallsBackToTheProcessor) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string out_pattern, err;
  } cases[] = {
      {"an entry missing", [] { fake().hide_gl("glBlitFramebuffer"); }, "", "this OpenGL has no glBlitFramebuffer\n"},
      {"picture program", [] { fake().break_shaders_after(0); },
       "OpenGL [^\n]+ on [^\n]+\nOpenGL can't be used, so the processor draws: [\\s\\S]*error[\\s\\S]*", ""},
      {"overlay surface", [] { fake().fail("SDL_CreateSurface"); }, "OpenGL [^\n]+ on [^\n]+\n", ""},
      {"software renderer", [] { fake().fail("SDL_CreateSoftwareRenderer"); }, "OpenGL [^\n]+ on [^\n]+\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake().reset();
    c.arrange();
    open();
    ASSERT_TRUE(video);
    EXPECT_EQ(video->mode, PresentMode::Processor);
    EXPECT_TRUE(std::regex_match(out, std::regex(c.out_pattern))) << out;
    EXPECT_EQ(err, c.err);
    const long destroy_window = position("SDL_DestroyWindow");
    ASSERT_NE(destroy_window, -1);
    EXPECT_LT(destroy_window, position("SDL_CreateWindow(Zyrander,1280,960,0x20)"));
    const long destroy_context = position("SDL_GL_DestroyContext");
    ASSERT_NE(destroy_context, -1);
    EXPECT_LT(destroy_context, destroy_window) << "the context goes first";
    EXPECT_EQ(video->sdl.SDL_GL_SwapWindow, nullptr);
    EXPECT_EQ(video->sdl.SDL_GL_GetProcAddress, nullptr);
    EXPECT_EQ(fake().live_surfaces(), 0) << "the attempt's overlay surface is destroyed";
  }
}

TEST_F(VideoTest, NoVideoAtAll) {
  VideoEnvironment headless;
  headless.headless = true;
  open(headless);
  EXPECT_FALSE(video);
  EXPECT_EQ(calls(), std::vector<std::string>{}) << "headless touches no SDL3";

  fake().reset();
  fake().fail("SDL_Init(video)");
  open();
  EXPECT_FALSE(video);
  EXPECT_EQ(position("SDL_CreateWindow"), -1);

  VideoEnvironment cpu;
  cpu.glide_cpu = true;
  fake().reset();
  fake().fail("SDL_CreateWindow");
  open(cpu);
  EXPECT_FALSE(video);

  // A window without a renderer is closed again: the next game window tries
  // afresh and must not leave a second one behind.
  fake().reset();
  fake().fail("SDL_CreateRenderer");
  open(cpu);
  EXPECT_FALSE(video);
  EXPECT_LT(position("SDL_CreateRenderer"), position("SDL_DestroyWindow"));
}

TEST_F(VideoTest, OnlyAnIconOfExactly64By64PixelsIsUsed) {
  for (std::size_t bytes : {std::size_t(16383), std::size_t(16385), std::size_t(0)}) {
    fake().reset();
    open({}, std::vector<std::uint8_t>(bytes, 1));
    ASSERT_TRUE(video);
    EXPECT_EQ(position("SDL_CreateSurfaceFrom"), -1) << bytes;
    EXPECT_EQ(position("SDL_SetWindowIcon"), -1) << bytes;
  }
}

TEST_F(VideoTest, FullscreenWindowIsNeverResizedByTheGame) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  VideoEnvironment env;
  env.fullscreen = true;
  open(env);
  ASSERT_TRUE(video);
  EXPECT_TRUE(video->fullscreen);
  EXPECT_TRUE(called("SDL_SetWindowFullscreen(1)"));
  host::video::set_game_frame_size(*video, 800, 600);
  EXPECT_EQ(video->mode, PresentMode::FrameBuffer);
  EXPECT_EQ(position("SDL_SetWindowSize"), -1);
}

TEST_F(VideoTest, FullscreenProcessorWindowIsNeverResizedByTheGame) {
  VideoEnvironment env;
  env.fullscreen = true;
  env.glide_cpu = true;
  open(env);
  ASSERT_TRUE(video);
  EXPECT_TRUE(video->fullscreen);
  EXPECT_TRUE(called("SDL_SetWindowFullscreen(1)"));
  host::video::set_game_frame_size(*video, 800, 600);
  EXPECT_EQ(video->mode, PresentMode::Processor);
  EXPECT_EQ(position("SDL_SetWindowSize"), -1);
}

TEST_F(VideoTest, DisplayFramePeriodFromTheRefreshRate) {
  open();
  ASSERT_TRUE(video);
  struct Case {
    float rate;
    std::uint64_t period_ns;
  } cases[] = {
      {60.0f, 16'666'668},  // 1/60 in single precision
      {144.0f, 6'944'444},
      {24.0f, 41'666'668},
      {23.0f, 16'667'000},
      {0.0f, 16'667'000},   // unknown
  };
  for (const Case& c : cases) {
    fake().set_refresh_rate(c.rate);
    EXPECT_EQ(host::video::display_frame_period_ns(video.get()), c.period_ns) << c.rate;
  }
  fake().fail("SDL_GetCurrentDisplayMode");
  EXPECT_EQ(host::video::display_frame_period_ns(video.get()), 16'667'000u);
  EXPECT_EQ(host::video::display_frame_period_ns(nullptr), 16'667'000u);
}

TEST(VideoEnvironment, ValuesThatCount) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    VideoEnvironment expected;
  } cases[] = {
      {{}, {false, false, false, false}},
      {{{"RECOMP_HEADLESS", ""}}, {true, false, false, false}},
      {{{"RECOMP_GLIDE", "cpu"}}, {false, true, false, false}},
      {{{"RECOMP_GLIDE", "CPU"}}, {false, false, false, false}},
      {{{"RECOMP_GLIDE", "cpu "}}, {false, false, false, false}},
      {{{"RECOMP_NO_VSYNC", ""}}, {false, false, true, false}},
      {{{"RECOMP_NO_VSYNC", "0"}}, {false, false, true, false}},
      {{{"RECOMP_FULLSCREEN", "1"}}, {false, false, false, true}},
      {{{"RECOMP_FULLSCREEN", "true"}}, {false, false, false, false}},
      {{{"RECOMP_FULLSCREEN", "01"}}, {false, false, false, false}},
      {{{"RECOMP_FULLSCREEN", ""}}, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    const auto got = host::video::video_environment_from([&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    const std::string what = c.env.empty() ? "nothing" : c.env.begin()->first + "=" + c.env.begin()->second;
    EXPECT_EQ(got.headless, c.expected.headless) << what;
    EXPECT_EQ(got.glide_cpu, c.expected.glide_cpu) << what;
    EXPECT_EQ(got.no_vsync, c.expected.no_vsync) << what;
    EXPECT_EQ(got.fullscreen, c.expected.fullscreen) << what;
  }
}

TEST_F(VideoTest, DesktopSize) {
  fake().set_desktop(2560, 1440);
  EXPECT_EQ(host::video::query_desktop_size(), std::make_pair(2560, 1440));
  EXPECT_TRUE(called("SDL_Init(0x20)"));

  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"no width", [] { fake().set_desktop(0, 1080); }},
      {"no height", [] { fake().set_desktop(1920, 0); }},
      {"no mode", [] { fake().fail("SDL_GetDesktopDisplayMode"); }},
      {"no video", [] { fake().fail("SDL_Init(video)"); }},
  };
  for (const Case& c : cases) {
    fake().reset();
    c.arrange();
    EXPECT_EQ(host::video::query_desktop_size(), std::nullopt) << c.name;
  }
}

// Events written by SDL arrive through the record's slot with every field
// the input code reads where SDL put it.
TEST_F(VideoTest, EventsArriveThroughTheRecordIntact) {
  open();
  ASSERT_TRUE(video);
  sdl3::SDL_Event motion{};
  motion.motion.type = sdl3::SDL_EVENT_MOUSE_MOTION;
  motion.motion.x = 12.5f;
  motion.motion.yrel = -3.0f;
  sdl3::SDL_Event axis{};
  axis.gaxis.type = sdl3::SDL_EVENT_GAMEPAD_AXIS_MOTION;
  axis.gaxis.which = 7;
  axis.gaxis.axis = 2;
  axis.gaxis.value = -32768;
  fake().push_event(motion);
  fake().push_event(axis);

  sdl3::SDL_Event e;
  ASSERT_TRUE(video->sdl.SDL_PollEvent(&e));
  std::uint8_t raw[128];
  std::memcpy(raw, &e, sizeof raw);
  float f;
  std::memcpy(&f, raw + 28, 4);
  EXPECT_EQ(e.type, 1024u);
  EXPECT_EQ(f, 12.5f);
  std::memcpy(&f, raw + 40, 4);
  EXPECT_EQ(f, -3.0f);
  ASSERT_TRUE(video->sdl.SDL_PollEvent(&e));
  std::memcpy(raw, &e, sizeof raw);
  EXPECT_EQ(e.type, 1616u);
  EXPECT_EQ(raw[16], 7);
  EXPECT_EQ(raw[20], 2);
  std::int16_t value;
  std::memcpy(&value, raw + 24, 2);
  EXPECT_EQ(value, -32768);
  EXPECT_FALSE(video->sdl.SDL_PollEvent(&e));
}

// --- in processes of their own --------------------------------------------------

using test_support::ChildResult;
using test_support::TempFolder;
using Env = std::map<std::string, std::optional<std::string>>;

ChildResult probe(const std::vector<std::string>& args, Env env) {
  TempFolder folder("video-probe");
  for (const char* name : {"RECOMP_HEADLESS", "RECOMP_GLIDE", "RECOMP_NO_VSYNC", "RECOMP_FULLSCREEN"})
    env.try_emplace(name, std::nullopt);
  return test_support::run_child(VIDEO_PROBE, args, folder.path(), env);
}

TEST(VideoProcess, WithoutSdl3EverythingRunsHeadless) {
  // Skipped where a real SDL3 is installed: the probe would find it.
  if (void* sdl = sys::sdl_library(); sdl && !sys::library_symbol(sdl, "fake_sdl3_calls"))
    GTEST_SKIP() << "SDL3 is installed here";
  ChildResult r = probe({"setup"}, {});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "video: none\n");
  EXPECT_EQ(r.err, "");
  r = probe({"desktop"}, {});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "desktop: none\n");
}

TEST(VideoProcess, HeadlessTouchesNoSdl3WhateverItsValue) {
  const ChildResult r = probe({"setup", std::string("--sdl=") + FAKE_SDL3}, {{"RECOMP_HEADLESS", ""}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "video: none\ncalls:\n");
}

// Whether the stand-ins the probes load make OpenGL contexts (its variants
// are built alike).
const fake_sdl3::Control& stand_in() { return fake_sdl3::Control::load(FAKE_SDL3); }

TEST(VideoProcess, EnvironmentChoosesThePath) {
  const ChildResult r = probe({"setup", std::string("--sdl=") + FAKE_SDL3}, {{"RECOMP_GLIDE", "cpu"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("video: mode 2\n", 0), 0u) << r.out;
}

TEST(VideoProcess, EnvironmentSetsVsyncAndFullscreenOfOpenGl) {
  SKIP_WITHOUT_STAND_IN_GL(stand_in());
  const ChildResult r =
      probe({"setup", std::string("--sdl=") + FAKE_SDL3}, {{"RECOMP_NO_VSYNC", ""}, {"RECOMP_FULLSCREEN", "1"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("video: mode 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("SDL_GL_SetSwapInterval(0)\n"), std::string::npos);
  EXPECT_NE(r.out.find("SDL_SetWindowFullscreen(1)\n"), std::string::npos);
}

// An SDL3 without one function the set-up needs stops the run naming it,
// but only on the path that needs it.
TEST(VideoProcess, AnSdl3WithoutAFunctionItNeedsStopsTheRun) {
  SKIP_WITHOUT_STAND_IN_GL(stand_in());
  const ChildResult r = probe({"setup", std::string("--sdl=") + FAKE_SDL3_NOSWAP}, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "fatal: this SDL3 has no SDL_GL_SwapWindow\n");
}

TEST(VideoProcess, AnSdl3WithoutTheOpenGlSwapServesTheProcessor) {
  const ChildResult r = probe({"setup", std::string("--sdl=") + FAKE_SDL3_NOSWAP}, {{"RECOMP_GLIDE", "cpu"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("video: mode 2\n", 0), 0u) << r.out;
}

}  // namespace
