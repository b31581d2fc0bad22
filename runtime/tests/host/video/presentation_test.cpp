#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <regex>

#include "video_fixture.h"

namespace {

using namespace gl;
using host::video::CapturedPicture;
using host::video::Picture;
using host::video::PresentMode;
using host::video::ViewRect;
using test_video::VideoTest;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

bool near(const Rgb& a, const Rgb& b, int tolerance = 1) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

Rgb pixel(const CapturedPicture& p, int x, int y) {  // y from the top
  const std::size_t at = (std::size_t(y) * p.width + x) * 3;
  return {p.rgb[at], p.rgb[at + 1], p.rgb[at + 2]};
}

class Presentation : public test_video::VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    SKIP_WITHOUT_STAND_IN_GL(fake());
  }

  template <class F>
  F extra(const char* name) const {
    return reinterpret_cast<F>(video->sdl.SDL_GL_GetProcAddress(name));
  }

  // What the game does: clears its picture (the bound frame buffer) to a colour.
  void game_clears(int r, int g, int b, ViewRect area = {}) const {
    const GlFunctions& gl = video->gl;
    if (area.width > 0) {
      gl.glEnable(GL_SCISSOR_TEST);
      gl.glScissor(area.x, area.y, area.width, area.height);
    }
    gl.glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glDisable(GL_SCISSOR_TEST);
  }

  // The window's frame buffer as it is now, rows from the top.
  CapturedPicture read_window() const {
    const GlFunctions& gl = video->gl;
    GLint bound = 0;
    gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    int w = 0, h = 0;
    video->sdl.SDL_GetWindowSizeInPixels(video->window, &w, &h);
    CapturedPicture p{std::uint32_t(w), std::uint32_t(h), std::vector<std::uint8_t>(std::size_t(w) * h * 3)};
    std::vector<std::uint8_t> bottom_up(p.rgb.size());
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    for (int y = 0; y < h; ++y)
      std::copy_n(bottom_up.begin() + std::size_t(h - 1 - y) * w * 3, std::size_t(w) * 3,
                  p.rgb.begin() + std::size_t(y) * w * 3);
    return p;
  }

  GLint integer(GLenum name) const {
    GLint v = 0;
    video->gl.glGetIntegerv(name, &v);
    return v;
  }
};

// What works alike on both paths: the processor's always, OpenGL's where
// the stand-in makes contexts.
class PresentationOnEitherPath : public test_video::VideoTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    if (!processor()) {
      SKIP_WITHOUT_STAND_IN_GL(fake());
    }
  }
  bool processor() const { return GetParam(); }

  // A processor window, or an OpenGL one with a w x h frame buffer.
  void open_path(int w, int h) {
    if (!processor()) return open_frame_buffer(w, h);
    host::video::VideoEnvironment env;
    env.glide_cpu = true;
    open(env);
    ASSERT_TRUE(video);
    ASSERT_EQ(video->mode, PresentMode::Processor);
  }
};

INSTANTIATE_TEST_SUITE_P(Paths, PresentationOnEitherPath, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Processor" : "OpenGl"; });

TEST(Letterbox, PictureAndOverlayPlacement) {
  using host::video::fit_four_three_centred;
  using host::video::fit_four_three_top_left;
  using host::video::fit_picture;
  struct Case {
    const char* name;
    std::uint32_t fw, fh;
    int ww, wh;
    ViewRect picture, overlay;
  } cases[] = {
      {"1024x768 in 1920x1080: pillars", 1024, 768, 1920, 1080, {240, 0, 1440, 1080}, {0, 0, 1440, 1080}},
      {"1024x768 in 1280x1024: bars; the overlay keeps to the top", 1024, 768, 1280, 1024, {0, 32, 1280, 960},
       {0, 64, 1280, 960}},
      {"same shape fills", 800, 600, 800, 600, {0, 0, 800, 600}, {0, 0, 800, 600}},
      {"wide picture in a 4:3 window", 1920, 1080, 1280, 960, {0, 120, 1280, 720}, {0, 0, 1280, 960}},
      {"odd margins truncate", 800, 600, 1001, 600, {100, 0, 800, 600}, {0, 0, 800, 600}},
      {"a minimised window", 640, 480, 0, 0, {0, 0, 1, 0}, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fit_picture(c.fw, c.fh, c.ww, c.wh), c.picture);
    EXPECT_EQ(fit_four_three_top_left(c.ww, c.wh), c.overlay);
  }
  EXPECT_EQ(fit_four_three_centred(1920, 1080), (ViewRect{240, 0, 1440, 1080}));
  EXPECT_EQ(fit_four_three_centred(1280, 1024), (ViewRect{0, 32, 1280, 960}));
  EXPECT_EQ(fit_four_three_centred(1001, 600), (ViewRect{100, 0, 800, 600}));
}

TEST_F(Presentation, TheFrameBufferIsBuiltAtTheGamesSize) {
  ASSERT_NO_FATAL_FAILURE(open_frame_buffer(800, 600));
  const auto& t = video->target;
  EXPECT_EQ(t.width, 800u);
  EXPECT_EQ(t.height, 600u);
  EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(t.framebuffer)) << "the game draws into it from now on";
  auto level_parameter = extra<void(RECOMP_GLAPI*)(GLenum, GLint, GLenum, GLint*)>("glGetTexLevelParameteriv");
  GLint w = 0, h = 0, format = 0;
  video->gl.glBindTexture(GL_TEXTURE_2D, t.colour_texture);
  level_parameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  level_parameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  video->gl.glBindTexture(GL_TEXTURE_2D, t.ramp_texture);
  level_parameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  level_parameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(format, GLint(GL_RGB16));
  EXPECT_TRUE(called("SDL_SetWindowSize(800,600)"));
  EXPECT_EQ(host::video::game_frame_size(video.get()), std::make_pair(800, 600));
  const auto frame = host::video::read_game_frame(*video);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 800u);
  EXPECT_EQ(frame->height, 600u);

  // The same size again keeps the target but still fits the window.
  const auto before = video->target;
  host::video::set_game_frame_size(*video, 800, 600);
  EXPECT_EQ(video->target.colour_texture, before.colour_texture);
  EXPECT_EQ(video->target.framebuffer, before.framebuffer);
  EXPECT_EQ(count("SDL_SetWindowSize(800,600)"), 2);

  // Another size replaces it and lets the old one go.
  host::video::set_game_frame_size(*video, 1024, 768);
  EXPECT_EQ(video->mode, PresentMode::FrameBuffer);
  EXPECT_EQ(video->target.width, 1024u);
  auto is_texture = extra<GLboolean(RECOMP_GLAPI*)(GLuint)>("glIsTexture");
  EXPECT_FALSE(is_texture(before.colour_texture));
  EXPECT_FALSE(is_texture(before.ramp_texture));

  // A size below 1 changes nothing, the window included.
  host::video::set_game_frame_size(*video, 0, 600);
  host::video::set_game_frame_size(*video, 640, -1);
  EXPECT_EQ(video->target.width, 1024u);
  EXPECT_EQ(position("SDL_SetWindowSize(0"), -1);
  EXPECT_EQ(position("SDL_SetWindowSize(640"), -1);
}

// A colour the game draws reaches the window through the game's gamma ramp.
TEST_F(Presentation, TheGammaRampShapesThePresentedColour) {
  ASSERT_NO_FATAL_FAILURE(open_frame_buffer(800, 600));
  std::vector<std::uint16_t> inverted(768), red_only_half(768), step(768);
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) {
      inverted[c * 256 + v] = std::uint16_t((255 - v) * 257);
      red_only_half[c * 256 + v] = std::uint16_t(c == 0 ? v * 257 / 2 : v * 257);
      step[c * 256 + v] = v > 100 ? 65535 : 0;
    }
  struct Case {
    const char* name;
    std::vector<std::uint16_t> ramp;
    Rgb drawn, shown;
  } cases[] = {
      {"identity", host::video::collect_identity_gamma_ramp(), {128, 0, 255}, {128, 0, 255}},
      {"inverted", inverted, {10, 100, 200}, {245, 155, 55}},
      {"red halved", red_only_half, {200, 100, 50}, {100, 100, 50}},
      // Each level hits the centre of its own texel, never a blend of two.
      {"step after 100", step, {100, 101, 255}, {0, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(host::video::upload_gamma_ramp(*video, c.ramp));
    game_clears(c.drawn.r, c.drawn.g, c.drawn.b);
    host::video::present_frame(*video);
    const auto window = read_window();
    EXPECT_PRED3(near, pixel(window, 400, 300), c.shown, 1) << pixel(window, 400, 300);
    EXPECT_PRED3(near, pixel(window, 0, 0), c.shown, 1);
    // A screenshot sees the same; the game's own picture keeps its colours.
    const auto captured = host::video::capture_window(*video);
    ASSERT_TRUE(captured);
    EXPECT_PRED3(near, pixel(*captured, 400, 300), c.shown, 1);
    const auto game = host::video::read_game_frame(*video);
    ASSERT_TRUE(game);
    EXPECT_PRED3(near, pixel(*game, 400, 300), c.drawn, 0);
  }
  EXPECT_EQ(count("SDL_GL_SwapWindow"), 4);
}

TEST_F(Presentation, ThePictureIsLetterboxedInAResizedWindow) {
  ASSERT_NO_FATAL_FAILURE(open_frame_buffer(800, 600));
  // The game's picture: its top half green, bottom half red (GL rows from the bottom).
  game_clears(200, 0, 0);
  game_clears(0, 200, 0, {0, 300, 800, 300});
  ASSERT_TRUE(fake().resize_window(1000, 600));
  host::video::present_frame(*video);
  const auto window = read_window();
  ASSERT_EQ(window.width, 1000u);
  EXPECT_EQ(pixel(window, 99, 100), (Rgb{0, 0, 0}));
  EXPECT_EQ(pixel(window, 900, 100), (Rgb{0, 0, 0}));
  EXPECT_EQ(pixel(window, 100, 100), (Rgb{0, 200, 0})) << "the picture's top is the window's top";
  EXPECT_EQ(pixel(window, 899, 500), (Rgb{200, 0, 0}));

  const auto game = host::video::read_game_frame(*video);
  ASSERT_TRUE(game);
  EXPECT_EQ(pixel(*game, 10, 10), (Rgb{0, 200, 0})) << "rows come top first";
  EXPECT_EQ(pixel(*game, 10, 590), (Rgb{200, 0, 0}));
}

// The overlay keeps its 4:3 area at the window's top left; the statistics
// panel darkens what lies under it and nothing else.
TEST_F(Presentation, TheStatisticsOverlayLiesOverTheTopLeft43Area) {
  ASSERT_NO_FATAL_FAILURE(open_frame_buffer(1024, 768));
  ASSERT_TRUE(fake().resize_window(1280, 1024));
  video->stats_overlay = true;
  game_clears(200, 200, 200);
  host::video::present_frame(*video);
  EXPECT_TRUE(called("SDL_FlushRenderer"));
  const auto window = read_window();
  // The panel (2, 2)..(178, 80) of 640x480 lies at twice that in the window.
  const int dark = int(std::lround(200 * (1 - 225 / 255.0)));
  EXPECT_PRED3(near, pixel(window, 100, 100), (Rgb{dark, dark, dark}), 2) << pixel(window, 100, 100);
  EXPECT_EQ(pixel(window, 100, 200), (Rgb{200, 200, 200}));
  EXPECT_EQ(pixel(window, 600, 500), (Rgb{200, 200, 200}));
  EXPECT_EQ(pixel(window, 600, 10), (Rgb{0, 0, 0})) << "the picture's own bar above it";
}

TEST_P(PresentationOnEitherPath, StatisticsPanelShowsRateTimesAndClippedBars) {
  ASSERT_NO_FATAL_FAILURE(open_path(640, 480));
  for (int i = 0; i < 120; ++i) host::video::push_frame_time(*video, 16.7f);
  host::video::push_frame_time(*video, 60.0f);
  ASSERT_EQ(video->frame_times.size(), 120u);
  EXPECT_FLOAT_EQ(video->frame_times.back(), 60.0f);

  fake().forget_calls();
  video->stats_overlay = true;
  host::video::draw_statistics_overlay(*video);
  const auto lines = calls();
  EXPECT_EQ(count("SDL_SetRenderDrawColor(240,50,60,255)"), 1) << "one red bar";
  EXPECT_EQ(count("SDL_SetRenderDrawColor(60,220,60,255)"), 119);
  const long red = position("SDL_SetRenderDrawColor(240,50,60,255)");
  ASSERT_NE(red, -1);
  EXPECT_EQ(lines[red + 1], "SDL_RenderLine(123,78,123,28)") << "clipped at the 50 ms height";
  EXPECT_TRUE(called("SDL_RenderFillRect(2,2,176,78)"));
  EXPECT_TRUE(called("SDL_RenderLine(4,61.3333,124,61.3333)"));
  EXPECT_TRUE(called("SDL_RenderDebugText(4,4,59 FPS 17.1 ms max 60)"));
  EXPECT_TRUE(called("SDL_RenderDebugText(4,15,display 0.0 ms)"));
  EXPECT_EQ(lines.front(), "SDL_SetRenderDrawBlendMode(1)");
  EXPECT_EQ(lines.back(), "SDL_SetRenderDrawBlendMode(0)");
}

TEST_P(PresentationOnEitherPath, AMessageShowsForThreeSecondsBelowThePanel) {
  ASSERT_NO_FATAL_FAILURE(open_path(640, 480));
  host::video::set_video_message(*video, "HUD size 125% (F8)");
  host::video::present_frame(*video);
  EXPECT_TRUE(called("SDL_RenderFillRect(2,2,148,12)"));
  EXPECT_TRUE(called("SDL_RenderDebugText(4,4,HUD size 125% (F8))"));

  fake().forget_calls();
  video->stats_overlay = true;
  clock->advance_ms(2999);
  host::video::present_frame(*video);
  EXPECT_TRUE(called("SDL_RenderFillRect(2,84,148,12)"));
  EXPECT_TRUE(called("SDL_RenderDebugText(4,86,HUD size 125% (F8))"));

  fake().forget_calls();
  video->stats_overlay = false;
  clock->advance_ms(1);
  host::video::present_frame(*video);
  EXPECT_EQ(position("SDL_RenderDebugText"), -1) << "gone once 3 seconds have passed";
  EXPECT_EQ(position("SDL_FlushRenderer"), -1) << "no overlay, no upload";

  fake().forget_calls();
  host::video::set_video_message(*video, std::string("two\0parts", 9));
  host::video::present_frame(*video);
  EXPECT_TRUE(called("SDL_RenderDebugText(4,4,)"));
}

// The composite changes OpenGL state for its own drawing and puts back
// everything the game had set.
TEST_F(Presentation, TheGameFindsItsStateUnchangedAfterAPresent) {
  ASSERT_NO_FATAL_FAILURE(open_frame_buffer(800, 600));
  const GlFunctions& gl = video->gl;
  const auto program = link_program(gl, kFullViewportVertexStage, kPictureFragmentStage, {});
  ASSERT_TRUE(program);
  GLuint vertex_array = 0, buffer = 0, tex0 = 0, tex1 = 0, tex3 = 0;
  gl.glGenVertexArrays(1, &vertex_array);
  gl.glGenBuffers(1, &buffer);
  gl.glUseProgram(*program);
  gl.glBindVertexArray(vertex_array);
  gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
  tex0 = create_texture(gl, GL_LINEAR);
  gl.glActiveTexture(GL_TEXTURE1);
  tex1 = create_texture(gl, GL_LINEAR);
  gl.glActiveTexture(GL_TEXTURE0 + 3);
  tex3 = create_texture(gl, GL_LINEAR);
  gl.glEnable(GL_SCISSOR_TEST);
  gl.glScissor(5, 6, 7, 8);
  gl.glViewport(1, 2, 300, 200);
  gl.glEnable(GL_BLEND);
  gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  gl.glEnable(GL_DEPTH_TEST);
  gl.glDepthMask(GL_TRUE);
  gl.glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  gl.glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  video->stats_overlay = true;  // the overlay draw changes more

  host::video::present_frame(*video);

  auto is_enabled = extra<GLboolean(RECOMP_GLAPI*)(GLenum)>("glIsEnabled");
  EXPECT_EQ(integer(GL_CURRENT_PROGRAM), GLint(*program));
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), GLint(vertex_array));
  EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), GLint(buffer));
  EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GLint(GL_TEXTURE0 + 3));
  EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(tex3));
  gl.glActiveTexture(GL_TEXTURE1);
  EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(tex1));
  gl.glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(tex0));
  EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(video->target.framebuffer));
  EXPECT_TRUE(is_enabled(GL_SCISSOR_TEST));
  EXPECT_TRUE(is_enabled(GL_BLEND));
  EXPECT_TRUE(is_enabled(GL_DEPTH_TEST));
  GLint box[4], viewport[4];
  gl.glGetIntegerv(GL_SCISSOR_BOX, box);
  gl.glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{5, 6, 7, 8}));
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 300, 200}));
  EXPECT_EQ(integer(GL_BLEND_SRC), GLint(GL_SRC_ALPHA));
  EXPECT_EQ(integer(GL_BLEND_DST), GLint(GL_ONE));
  EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GLint(GL_TRUE));
  GLint mask[4];
  gl.glGetIntegerv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(std::vector<GLint>(mask, mask + 4), (std::vector<GLint>{1, 0, 1, 0}));
  GLfloat clear[4];
  gl.glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(std::vector<GLfloat>(clear, clear + 4), (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST_F(Presentation, PicturesMadeByTheProcessorAreShownUprightAt43) {
  open();
  ASSERT_TRUE(video);
  ASSERT_EQ(video->mode, PresentMode::Window);
  ASSERT_TRUE(fake().resize_window(1000, 600));
  // 2 x 2 pixels, rows from the top: red, blue.
  const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0};  // RGB8, 8-byte rows
  host::video::draw_picture(*video, Picture::of_pixels(2, 2, GL_RGB, GL_UNSIGNED_BYTE, pixels), false);
  auto window = read_window();
  EXPECT_EQ(pixel(window, 50, 300), (Rgb{0, 0, 0})) << "bars beside the 4:3 area";
  EXPECT_EQ(pixel(window, 500, 5), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(window, 500, 595), (Rgb{0, 0, 255}));
  EXPECT_EQ(video->last_picture_texture, video->linear_texture);

  // A screenshot in Window mode draws the last picture again.
  video->gl.glClearColor(0, 1, 0, 1);
  video->gl.glClear(GL_COLOR_BUFFER_BIT);
  const auto captured = host::video::capture_window(*video);
  ASSERT_TRUE(captured);
  EXPECT_EQ(pixel(*captured, 500, 5), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(*captured, 50, 300), (Rgb{0, 0, 0}));

  // With the overlay: the message box darkens the picture's top left.
  host::video::set_video_message(*video, "note");
  video->sdl.SDL_SetRenderDrawColor(video->renderer, 0, 0, 0, 0);
  video->sdl.SDL_RenderClear(video->renderer);
  host::video::draw_message_overlay(*video);
  host::video::draw_picture(*video, Picture::again(), true);
  window = read_window();
  EXPECT_LT(window.rgb[(5 * 1000 + 105) * 3], 60);
  EXPECT_EQ(pixel(window, 500, 5), (Rgb{255, 0, 0}));
}

TEST_F(Presentation, WithoutATargetTheGameDrawsToTheWindow) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string pattern;
  } cases[] = {
      {"no gamma program", [] { fake().break_shaders_after(2); },
       "no gamma program, so the game draws to the window: [\\s\\S]*error[\\s\\S]*"},
      {"incomplete frame buffer", [] { fake().fail("glCheckFramebufferStatus"); },
       "no 1024x768 frame buffer, so the game draws to the window\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake().reset();
    c.arrange();
    open();
    ASSERT_TRUE(video);
    ASSERT_EQ(video->mode, PresentMode::Window);
    ::testing::internal::CaptureStdout();
    host::video::set_game_frame_size(*video, 1024, 768);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(printed, std::regex(c.pattern))) << printed;
    EXPECT_EQ(video->mode, PresentMode::Window);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_TRUE(called("SDL_SetWindowSize(1024,768)"));
    EXPECT_EQ(host::video::game_frame_size(video.get()), std::make_pair(1024, 768)) << "the window's pixels";
    // The ramp has nowhere to go; presenting only swaps what the game drew.
    EXPECT_FALSE(host::video::upload_gamma_ramp(*video, host::video::collect_identity_gamma_ramp()));
    game_clears(30, 60, 90);
    host::video::present_frame(*video);
    EXPECT_EQ(pixel(read_window(), 10, 10), (Rgb{30, 60, 90}));
  }
}

TEST_F(Presentation, RampUploadsNeedAFullRampAndKeepTheGamesState) {
  ASSERT_NO_FATAL_FAILURE(open_frame_buffer(640, 480));
  const auto identity = host::video::collect_identity_gamma_ramp();
  ASSERT_EQ(identity.size(), 768u);
  EXPECT_EQ(identity[255], 65535);
  EXPECT_EQ(identity[256 + 1], 257);
  EXPECT_FALSE(host::video::upload_gamma_ramp(*video, std::span(identity).first(767)));

  const GLuint game_texture = create_texture(video->gl, GL_LINEAR);
  video->gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  EXPECT_TRUE(host::video::upload_gamma_ramp(*video, identity));
  EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(game_texture));
  EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1) << "the game's texture uploads rely on it";
}

TEST_F(Presentation, ScreenshotsNeedPixels) {
  ASSERT_NO_FATAL_FAILURE(open_frame_buffer(640, 480));
  video->gl.glPixelStorei(GL_PACK_ALIGNMENT, 8);
  ASSERT_TRUE(host::video::capture_window(*video));
  EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 8) << "the game's own read-backs keep their alignment";
  EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(video->target.framebuffer));
  ASSERT_TRUE(fake().resize_window(0, 480));
  EXPECT_FALSE(host::video::capture_window(*video)) << "a minimised window";
  EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(video->target.framebuffer));
}

// Nothing the processor shows passes through OpenGL.
TEST_F(VideoTest, TheProcessorHasNoPicturesToReadOrRamp) {
  host::video::VideoEnvironment cpu;
  cpu.glide_cpu = true;
  open(cpu);
  ASSERT_TRUE(video);
  EXPECT_FALSE(host::video::capture_window(*video));
  EXPECT_FALSE(host::video::read_game_frame(*video));
  EXPECT_FALSE(host::video::upload_gamma_ramp(*video, host::video::collect_identity_gamma_ramp()));
}

// The frame end records the frame's time; a present records none of its
// own, or every OpenGL frame would count twice.
TEST_P(PresentationOnEitherPath, EveryPresentIsTimedButOnlyOpenGlModesSwap) {
  host::video::VideoEnvironment env;
  env.glide_cpu = processor();
  open(env);
  ASSERT_TRUE(video);
  ASSERT_EQ(video->mode, processor() ? PresentMode::Processor : PresentMode::Window);
  clock->advance_ms(20);
  host::video::present_frame(*video);  // Window mode: the game's own back buffer
  EXPECT_EQ(count("SDL_GL_SwapWindow"), processor() ? 0 : 1);
  EXPECT_TRUE(video->frame_times.empty());
  EXPECT_EQ(video->last_present_ns, clock->monotonic_ns());
}

}  // namespace
