// The pixel-format choice and context, the display mode and game window,
// and the video-mode switches, over recording Win32 and wgl stand-ins.
#include <array>

#include "gl_backend_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer;
using namespace renderer::backend;
using Lines = std::vector<std::string>;
using Words = std::vector<std::vector<u32>>;

struct Format {
  u32 flags = 0x25;
  u8 colour = 32, depth = 24, stencil = 8, type = 0;
};

class WindowFixture : public GlBackendFixture {
 protected:
  WindowFixture() {
    const Behaviour describe = [this](Machine& mm, const std::vector<u32>& a) {
      const u32 number = a[1];
      if (number >= 1 && number <= formats.size()) {
        const Format& f = formats[number - 1];
        const Ptr d = a[3];
        for (u32 i = 0; i < 40; ++i) mm.set_u8(d + i, 0);
        mm.set_u16(d, 40);
        mm.set_u32(d + 4, f.flags);
        mm.set_u8(d + 8, f.type);
        mm.set_u8(d + 9, f.colour);
        mm.set_u8(d + 23, f.depth);
        mm.set_u8(d + 24, f.stencil);
      }
      return u32(formats.size());
    };
    stand_in_slot(0x4d5028, "DescribePixelFormat", 4, 0, describe);
    stand_in_slot(gl_call::wglDescribePixelFormat, "wglDescribePixelFormat", 4, 0, describe);
    stand_in_slot(0x4d502c, "SetPixelFormat", 3, 1);
    stand_in_slot(gl_call::wglSetPixelFormat, "wglSetPixelFormat", 3, 1);
    set_variable_text(0x9b3f10, "1");
    stand_in_slot(gl_call::wglCreateContext, "wglCreateContext", 1, 0x10001);
    stand_in_slot(gl_call::wglMakeCurrent, "wglMakeCurrent", 2, 1);
    stand_in_slot(gl_call::wglDeleteContext, "wglDeleteContext", 1, 1);
    plant_u32(kDeviceContext, 32);
  }
  // A request as the window code makes it.
  Ptr request(u32 colour, u32 depth, u32 stencil, bool stereo = false) {
    const Ptr d = scratch(40);
    invoke(render_fill_pixel_format, d, colour, depth, stencil, stereo ? 1 : 0);
    return d;
  }
  std::vector<Format> formats;
};

using PixelFormat = WindowFixture;

TEST_F(PixelFormat, RequestDescribesAWindowedDoubleBufferedRgbaFormat) {
  const Ptr d = request(0x120, 24, 8, true);
  EXPECT_EQ(m.u16(d), 40);
  EXPECT_EQ(m.u16(d + 2), 1);
  EXPECT_EQ(m.u32(d + 4), 0x27u);
  EXPECT_EQ(m.u8(d + 9), 0x20) << "the low byte only";
  EXPECT_EQ(m.u8(d + 23), 24);
  EXPECT_EQ(m.u8(d + 24), 8);
  EXPECT_EQ(m.u32(kStereoEnabled), 1u);
  request(16, 16, 0);
  EXPECT_EQ(m.u32(kStereoEnabled), 0u);
}

struct RankCase {
  const char* what;
  u32 colour, depth, stencil;
  bool stereo;
  std::vector<Format> offered;
  u32 chosen;  // 0: none
};

TEST_F(PixelFormat, FormatsAreFilteredThenRankedAgainstTheRequest) {
  const Format generic{0x65}, stereo{0x27}, palette{0x25, 32, 24, 8, 1};
  const RankCase cases[] = {
      {"identical formats: the first", 32, 24, 8, false, {{}, {}}, 1},
      {"24 colour bits beat 16", 32, 24, 8, false, {{0x25, 16}, {0x25, 24}}, 2},
      {"24 colour bits beat 16 in either order", 32, 24, 8, false, {{0x25, 24}, {0x25, 16}}, 1},
      {"exactly 32 beats both", 32, 24, 8, false, {{0x25, 16}, {0x25, 24}, {0x25, 32}}, 3},
      {"no stencil asked: more stencil never displaces", 32, 24, 0, false,
       {{0x25, 32, 24, 4}, {0x25, 32, 24, 8}}, 1},
      {"stencil asked: fewer than 4 dropped", 32, 24, 8, false, {{0x25, 32, 24, 2}, {0x25, 32, 24, 4}}, 2},
      {"stencil asked: more is better", 32, 24, 8, false, {{0x25, 32, 24, 4}, {0x25, 32, 24, 16}}, 2},
      {"depth below 15 dropped", 16, 16, 0, false, {{0x25, 16, 8, 0}}, 0},
      {"generic formats dropped", 32, 24, 8, false, {generic, {}}, 2},
      {"colour-index formats dropped", 32, 24, 8, false, {palette}, 0},
      {"a stereo request keeps only stereo formats", 32, 24, 8, true, {{}, stereo}, 2},
      {"a stereo best gives way without a stereo request", 32, 24, 8, false, {stereo, {}}, 2},
      {"no formats", 32, 24, 8, false, {}, 0},
  };
  for (const RankCase& c : cases) {
    SCOPED_TRACE(c.what);
    formats = c.offered;
    plant_u32(kPixelFormatSet, 0);
    plant_u32(kGlContext, 0);
    const Ptr d = request(c.colour, c.depth, c.stencil, c.stereo);
    clear_trace();
    const i32 result = invoke(render_setup_gl_context, d);
    if (c.chosen == 0) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(m.u32(kPixelFormatSet), 0u);
      EXPECT_TRUE(calls_of("SetPixelFormat").empty());
    } else {
      EXPECT_EQ(result, 0);
      ASSERT_EQ(calls_of("SetPixelFormat").size(), 1u);
      EXPECT_EQ(calls_of("SetPixelFormat")[0], (std::vector<u32>{32, c.chosen, d}));
      EXPECT_EQ(m.u8(d + 9), c.offered[c.chosen - 1].colour) << "the driver's own description";
      EXPECT_EQ(m.u32(kGlContext), 0x10001u);
    }
  }
}

TEST_F(PixelFormat, AtMost256FormatsAreExamined) {
  formats.assign(300, Format{0x25, 16});
  formats[255].colour = 32;
  formats[260].colour = 32;
  plant_text(0x4f84c4, "%i formats, using %i");
  plant_text(0x4f84b0, "count %i");
  invoke(render_setup_gl_context, request(32, 24, 8));
  EXPECT_EQ(calls_of("SetPixelFormat")[0][1], 256u);
  EXPECT_EQ(calls_of("DescribePixelFormat").size(), 1u + 256u + 1u);
  ASSERT_GE(prints.size(), 3u);
  EXPECT_EQ(prints[1].level, 3);
  EXPECT_EQ(prints[1].text, "300 formats, using 256");
  EXPECT_EQ(prints[2].text, "count 255");
}

TEST_F(PixelFormat, VerboseNamesTheFirstThreeRejections) {
  formats = {{0x65}, {0x25, 32, 24, 8, 1}, {0x21}, {0x25, 32, 8}, {}};
  plant_text(0x4f8484, "generic %i");
  plant_text(0x4f8464, "type %i");
  plant_text(0x4f842c, "flags %i %x %x");
  for (const char* verbose : {"0", "1"}) {
    set_variable_text(0xd3e430, verbose);
    plant_u32(kPixelFormatSet, 0);
    prints.clear();
    invoke(render_setup_gl_context, request(32, 24, 8));
    Lines texts;
    for (const RendererPrint& p : prints)
      if (p.format == 0x4f8484 || p.format == 0x4f8464 || p.format == 0x4f842c) texts.push_back(p.text);
    EXPECT_EQ(texts, verbose[0] == '1' ? (Lines{"generic 1", "type 2", "flags 3 21 25"}) : Lines{});
  }
}

TEST_F(PixelFormat, DriversOfTheirOwnAreAskedThroughWgl) {
  plant_u32(kDriverKind, 1);
  formats = {{}};
  stand_in_slot(gl_call::wglDescribePixelFormat, "wglDescribePixelFormat", 4, 1);
  stand_in_slot(gl_call::wglSetPixelFormat, "wglSetPixelFormat", 3, 1);
  EXPECT_EQ(invoke(render_setup_gl_context, request(32, 24, 8)), 1) << "the wgl description offers nothing usable";
  EXPECT_TRUE(calls_of("DescribePixelFormat").empty());
  EXPECT_EQ(calls_of("wglDescribePixelFormat").size(), 2u);
}

TEST_F(PixelFormat, AFailedContextIsRetriedWithoutANewFormat) {
  formats = {{}};
  set_answer("wglMakeCurrent", 0);
  EXPECT_EQ(invoke(render_setup_gl_context, request(32, 24, 8)), 2);
  EXPECT_EQ(calls_of("wglDeleteContext"), (Words{{0x10001}}));
  EXPECT_EQ(m.u32(kGlContext), 0u);
  EXPECT_EQ(m.u32(kPixelFormatSet), 1u);

  set_answer("wglMakeCurrent", 1);
  clear_trace();
  EXPECT_EQ(invoke(render_setup_gl_context, request(32, 24, 8)), 0);
  EXPECT_EQ(trace(), (Lines{"wglCreateContext", "wglMakeCurrent"}));
  clear_trace();
  EXPECT_EQ(invoke(render_setup_gl_context, request(32, 24, 8)), 0);
  EXPECT_TRUE(trace().empty()) << "format and context exist";

  set_answer("wglCreateContext", 0);
  plant_u32(kGlContext, 0);
  EXPECT_EQ(invoke(render_setup_gl_context, request(32, 24, 8)), 2);
}

// --- the display mode and the window ---------------------------------------

class GameWindow : public WindowFixture {
 protected:
  GameWindow() {
    const std::pair<Address, const char*> calls[] = {
        {0x4d5214, "DestroyWindow"},     {0x4d522c, "LoadIconA"},         {0x4d523c, "LoadCursorA"},
        {0x4d5244, "ReleaseDC"},         {0x4d5250, "UpdateWindow"},      {0x4d5258, "ShowWindow"},
        {0x4d5260, "SetForegroundWindow"}, {0x4d5270, "SetFocus"}};
    const u32 arguments[] = {1, 2, 2, 2, 1, 2, 1, 1};
    for (u32 i = 0; i < 8; ++i) stand_in_slot(calls[i].first, calls[i].second, arguments[i], 1);
    stand_in_slot(0x4d5240, "RegisterClassA", 1, 0xC001);
    stand_in_slot(0x4d5248, "GetDesktopWindow", 0, 16);
    stand_in_slot(0x4d524c, "GetDC", 1, 32);
    stand_in_slot(0x4d5290, "CreateWindowExA", 12, 0x99);
    stand_in_slot(0x4d51e0, "MessageBoxA", 4, 1);
    stand_in_slot(0x4d529c, "ChangeDisplaySettingsA", 2, 0);
    stand_in_slot(0x4d5238, "AdjustWindowRect", 3, 1, [](Machine& mm, const std::vector<u32>& a) {
      mm.set_i32(a[0], mm.i32(a[0]) - 4);
      mm.set_i32(a[0] + 4, mm.i32(a[0] + 4) - 20);
      mm.set_i32(a[0] + 8, mm.i32(a[0] + 8) + 4);
      mm.set_i32(a[0] + 12, mm.i32(a[0] + 12) + 4);
      return 1u;
    });
    stand_in_slot(0x4d5050, "GetDeviceCaps", 2, 0, [this](Machine&, const std::vector<u32>& a) {
      return a[1] == 12 ? desktop_bits : a[1] == 8 ? 1024u : 768u;
    });
    stand_in_slot(0x4d52a0, "EnumDisplaySettingsA", 3, 0, [this](Machine& mm, const std::vector<u32>& a) {
      if (a[1] == 0xFFFFFFFF) {
        mm.set_u32(a[2] + 120, 75);
        return 1u;
      }
      if (a[1] >= modes.size()) return 0u;
      mm.set_u32(a[2] + 104, modes[a[1]][2]);
      mm.set_u32(a[2] + 108, modes[a[1]][0]);
      mm.set_u32(a[2] + 112, modes[a[1]][1]);
      return 1u;
    });
    stand_in(0x45fe20, "render_mode_dimensions", 4, false, 1, [](Machine& mm, const std::vector<u32>& a) {
      if (i32(a[3]) < -1 || i32(a[3]) > 8) return 0u;
      mm.set_i32(a[0], 640);
      mm.set_i32(a[1], 480);
      mm.set_f32(a[2], 1.0f);
      return 1u;
    });
    formats = {{}};
    plant_u32(kDeviceContext, 0);
    plant_text(0x4f5650, "3dfxvgl");
    name = text("opengl32");
  }
  i32 display(i32 mode, i32 colour, i32 full) { return invoke(render_set_display_mode, name, mode, colour, full); }
  std::vector<u32> created() const { return calls_of("CreateWindowExA").at(0); }

  u32 desktop_bits = 16;
  std::vector<std::array<u32, 3>> modes;
  Ptr name = 0;
};

TEST_F(GameWindow, FramedWindowGetsItsFrameAndStaysOnTheDesktop) {
  plant_text(0x4f30d8, "vid_x");
  plant_text(0x4f30cc, "vid_y");
  set_cvar(0, "vid_x", "-20");
  set_cvar(0, "vid_y", "5000");
  EXPECT_EQ(display(3, 32, 0), 0);
  const std::vector<u32> w = created();
  EXPECT_EQ(w[0], 0u);
  EXPECT_EQ(w[3], 0x10C80000u);
  EXPECT_EQ(i32(w[4]), 0) << "negative raised to 0";
  EXPECT_EQ(w[6], 648u);
  EXPECT_EQ(w[7], 504u);
  EXPECT_EQ(i32(w[5]), 768 - 504) << "kept on the desktop";
  EXPECT_TRUE(calls_of("MessageBoxA").empty()) << "a 16-bit desktop is fine";
  EXPECT_EQ(m.u32(kFullScreen), 0u);
  EXPECT_EQ(m.u32(kDisplayFrequency), 75u);
  EXPECT_EQ(m.u32(kMainWindow), 0x99u);
  EXPECT_EQ(m.u32(kColourBits), 32u);
  EXPECT_EQ(m.u32(kWindowClassRegistered), 1u);
}

TEST_F(GameWindow, LowDesktopDepthAsksFirst) {
  const struct {
    u32 desktop;
    i32 colour, full;
    u32 driver_kind, answer;
    bool asked;
    i32 result;
  } cases[] = {{24, 16, 0, 0, 1, true, 0}, {24, 16, 0, 0, 2, true, 2}, {8, 0, 1, 0, 2, true, 2},
               {16, 32, 0, 0, 2, false, 0}, {24, 16, 1, 0, 2, false, 0}, {8, 0, 0, 2, 2, false, 0}};
  for (const auto& c : cases) {
    desktop_bits = c.desktop;
    plant_u32(kDriverKind, c.driver_kind);
    plant_u32(kMainWindow, 0);
    plant_u32(kPixelFormatSet, 0);
    plant_u32(kGlContext, 0);
    plant_u32(kDisplayModeChanged, 0);
    set_answer("MessageBoxA", c.answer);
    clear_trace();
    EXPECT_EQ(display(3, c.colour, c.full), c.result) << c.desktop << " " << c.colour << " " << c.full;
    EXPECT_EQ(calls_of("MessageBoxA").size(), c.asked ? 1u : 0u);
  }
}

TEST_F(GameWindow, RefusedFullScreenTakesTheFirstLargeEnoughMode) {
  plant_u32(kDepthChangeAllowed, 1);
  set_variable_text(0xd3e47c, "0");
  modes = {{640, 480, 8}, {1024, 768, 16}, {800, 600, 32}};
  i32 refusals = 1;
  stand_in_slot(0x4d529c, "ChangeDisplaySettingsA", 2, 0, [&](Machine&, const std::vector<u32>& a) {
    return a[0] != 0 && refusals-- > 0 ? u32(-2) : 0u;
  });
  EXPECT_EQ(display(3, 16, 1), 0);
  const Words changes = calls_of("ChangeDisplaySettingsA");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(m.u32(changes[1][0] + 108), 1024u) << "the first mode at least as large with 15 bits or more";
  EXPECT_EQ(m.u32(kDisplayModeChanged), 1u);
  EXPECT_EQ(created()[6], 640u) << "the window keeps the requested size";
  EXPECT_EQ(created()[3], 0x90080000u);
  EXPECT_EQ(m.u32(kFullScreen), 1u);

  // Already full screen: no display change for a new full-screen request.
  clear_trace();
  EXPECT_EQ(display(3, 16, 1), 0);
  EXPECT_TRUE(calls_of("ChangeDisplaySettingsA").empty());
}

TEST_F(GameWindow, NothingFitsFallsBackToAFramedWindow) {
  modes = {{320, 200, 16}};
  set_answer("ChangeDisplaySettingsA", u32(-1));
  stand_in_slot(0x4d529c, "ChangeDisplaySettingsA", 2, 0, [](Machine&, const std::vector<u32>& a) {
    return a[0] != 0 ? u32(-1) : 0u;
  });
  EXPECT_EQ(display(3, 16, 1), 1);
  EXPECT_EQ(created()[3], 0x10C80000u);
  EXPECT_EQ(m.u32(kDisplayModeChanged), 0u);
  EXPECT_EQ(m.u32(kFullScreen), 0u);
  EXPECT_EQ(calls_of("ChangeDisplaySettingsA").back(), (std::vector<u32>{0, 0})) << "restored";
}

TEST_F(GameWindow, DisplaySettingsCarryTheRefreshRateAndDepthWhenAllowed) {
  const struct {
    const char* refresh;
    u32 depth_allowed;
    i32 colour;
    u32 fields;
  } cases[] = {{"0", 0, 32, 0x180000}, {"0", 1, 32, 0x1C0000}, {"85", 0, 32, 0x580000}, {"85", 1, 32, 0x5C0000},
               {"0", 1, 0, 0x180000}};
  for (const auto& c : cases) {
    set_variable_text(0xd3e47c, c.refresh);
    plant_u32(kDepthChangeAllowed, c.depth_allowed);
    plant_u32(kDisplayModeChanged, 0);
    u32 fields = 0;
    stand_in_slot(0x4d529c, "ChangeDisplaySettingsA", 2, 0, [&](Machine& mm, const std::vector<u32>& a) {
      if (a[0] != 0) fields = mm.u32(a[0] + 40);
      return 0u;
    });
    display(3, c.colour, 1);
    EXPECT_EQ(fields, c.fields) << c.refresh << " " << c.depth_allowed << " " << c.colour;
  }
}

TEST_F(GameWindow, PixelFormatRequestAndSecondAttempt) {
  const struct {
    i32 colour;
    u32 desktop;
    const char *depth, *stencil, *colour_variable;
    std::vector<std::array<u32, 3>> requests;  // colour, depth, stencil per attempt
  } cases[] = {
      {0, 32, "0", "8", "0", {{32, 24, 8}, {32, 24, 0}}},
      {16, 16, "0", "8", "16", {{16, 16, 0}}},
      {32, 16, "16", "8", "32", {{32, 16, 0}, {16, 16, 0}}},
      {32, 16, "24", "8", "32", {{32, 24, 8}, {16, 24, 0}}},
  };
  formats = {};  // nothing usable: every attempt fails
  for (const auto& c : cases) {
    plant_u32(kDesktopColourBits, c.desktop);
    set_variable_text(0xd3e3e4, c.depth);
    set_variable_text(0xd3e458, c.stencil);
    set_variable_text(0xd3cf80, c.colour_variable);
    plant_u32(kMainWindow, 0);
    std::vector<std::array<u32, 3>> asked;
    stand_in_slot(0x4d5028, "DescribePixelFormat", 4, 0, [&](Machine& mm, const std::vector<u32>& a) {
      if (a[1] == 1 && a[3] != 0) {
        const Ptr r = kPixelFormat;
        asked.push_back({mm.u8(r + 9), mm.u8(r + 23), mm.u8(r + 24)});
      }
      return 0u;
    });
    clear_trace();
    EXPECT_EQ(invoke(render_create_gl_window, name, 640, 480, c.colour, 0), 0u);
    EXPECT_EQ(asked, c.requests) << c.colour << " " << c.desktop << " " << c.depth;
    EXPECT_EQ(m.u32(kMainWindow), 0u);
    EXPECT_EQ(m.u32(kDeviceContext), 0u);
    EXPECT_EQ(trace().back(), "DestroyWindow");
  }
}

// --- video mode and full screen ---------------------------------------------

TEST_F(GameWindow, VideoModeResizesTheWindowAndUndoesARefusedDisplayChange) {
  stand_in_slot(0x4d5298, "SetWindowPos", 7, 1);
  stand_in_slot(0x4d5254, "SetWindowLongA", 3, 0);
  stand_in(kMouseRecapture, "recapture", 0, false);
  plant_u32(kMainWindow, 0x99);
  plant_u32(kVideoWidth, 800);
  plant_u32(kVideoHeight, 600);
  plant_f32(kWindowAspect, 0.75f);

  // Framed: the frame is added.
  EXPECT_EQ(invoke(render_set_video_mode, 3), 1u);
  EXPECT_EQ(calls_of("SetWindowPos"), (Words{{0x99, 0, 0, 0, 648, 504, 4}}));
  EXPECT_EQ(m.u32(kVideoWidth), 640u);

  // Full screen, refused: every GlConfig field back, the old size again.
  plant_u32(kDisplayModeChanged, 1);
  plant_u32(kVideoWidth, 800);
  plant_u32(kVideoHeight, 600);
  plant_f32(kWindowAspect, 0.75f);
  set_answer("ChangeDisplaySettingsA", u32(-2));
  clear_trace();
  EXPECT_EQ(invoke(render_set_video_mode, 3), 0u);
  EXPECT_EQ(calls_of("SetWindowPos"), (Words{{0x99, 0, 0, 0, 640, 480, 4}, {0x99, 0, 0, 0, 800, 600, 4}}));
  EXPECT_EQ(m.u32(kVideoWidth), 800u);
  EXPECT_EQ(m.f32(kWindowAspect), 0.75f);
  EXPECT_TRUE(calls_of("recapture").empty());

  // To a framed window and back to full screen.
  set_answer("ChangeDisplaySettingsA", 0);
  clear_trace();
  EXPECT_EQ(invoke(render_set_fullscreen, 0), 1u);
  EXPECT_EQ(calls_of("SetWindowLongA"), (Words{{0x99, u32(-20), 0}, {0x99, u32(-16), 0x10C80000}}));
  EXPECT_EQ(calls_of("SetWindowPos"), (Words{{0x99, 0, 0, 0, 807, 623, 4}, {0x99, 0, 0, 0, 808, 624, 4}}));
  EXPECT_EQ(m.u32(kDisplayModeChanged), 0u);
  clear_trace();
  EXPECT_EQ(invoke(render_set_fullscreen, 1), 1u);
  EXPECT_EQ(calls_of("SetWindowPos"), (Words{{0x99, 0, 0, 0, 799, 599, 4}, {0x99, 0, 0, 0, 800, 600, 4}}));
  EXPECT_EQ(m.u32(kFullScreen), 1u);
  clear_trace();
  EXPECT_EQ(invoke(render_set_fullscreen, 1), 1u);
  EXPECT_EQ(trace(), (Lines{"EnumDisplaySettingsA", "recapture"})) << "the state it has: only the refresh rate";

  set_answer("ChangeDisplaySettingsA", u32(-1));
  plant_u32(kDisplayModeChanged, 0);
  clear_trace();
  EXPECT_EQ(invoke(render_set_fullscreen, 1), 0u);
  EXPECT_EQ(trace(), (Lines{"ChangeDisplaySettingsA"}));
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

using VideoModeExports = GameWindow;

// The client learns from the export whether the switch took effect.
TEST_F(VideoModeExports, ApplyEntriesHandBackTheResultWithTheConfiguration) {
  stand_in(0x473d40, "video mode", 1, false, 0);
  stand_in(0x473ee0, "full screen", 1, false, 1);
  plant_u32(kVideoWidth, 512);
  const Ptr copy = scratch(kGlConfigBytes);
  EXPECT_EQ(invoke_at<Cdecl>(0x460b70, 3, copy), 0u);
  EXPECT_EQ(m.u32(copy + 0x1428), 512u);
  EXPECT_EQ(invoke_at<Cdecl>(0x460ba0, 1, copy), 1u);
}

}  // namespace
}  // namespace engine::testing
