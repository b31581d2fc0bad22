// Glide on the graphics card (Mesa through the SDL3 stand-in): creating the
// back end and what goes wrong there, clears, frame-buffer reads and
// writes, the queue drawing with its batches, culling, clip window, depth
// and blending, the pixel pipeline of the shader program, the texture
// cache, the frame statistics and the anisotropy choice.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/gl/gl_functions.h"
#include "host/glide/glide_card.h"
#include "host/glide/glide_draw.h"
#include "host/glide/glide_fixture.h"
#include "host/glide/glide_frame.h"
#include "host/glide/glide_gl_window.h"
#include "host/glide_gl/glide_gl_backend.h"
#include "host/glide_gl/glide_gl_draw.h"

namespace host {
namespace {

using namespace gl;
using testing::GlideCardWindow;
using testing::GlideFixture;
using testing::ScopedEnvironment;
using u32 = std::uint32_t;

// Counts of the driver calls a test watches, each passed on to the driver.
struct Watched {
  int bind_framebuffer = 0, buffer_data = 0, draw_arrays = 0;
  decltype(GlFunctions::glBindFramebuffer) bind_framebuffer_driver = nullptr;
  decltype(GlFunctions::glBufferData) buffer_data_driver = nullptr;
  decltype(GlFunctions::glDrawArrays) draw_arrays_driver = nullptr;
};
Watched& watched() {
  static Watched w;
  return w;
}
void RECOMP_GLAPI watched_bind_framebuffer(GLenum target, GLuint framebuffer) {
  ++watched().bind_framebuffer;
  watched().bind_framebuffer_driver(target, framebuffer);
}
void RECOMP_GLAPI watched_buffer_data(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  ++watched().buffer_data;
  watched().buffer_data_driver(target, size, data, usage);
}
void RECOMP_GLAPI watched_draw_arrays(GLenum mode, GLint first, GLsizei count) {
  ++watched().draw_arrays;
  watched().draw_arrays_driver(mode, first, count);
}

// A triangle covering the whole 640 x 480 screen, at depth 1/w = oow.
QueuedTriangle whole_screen(u32 state_index, float r, float g, float b, float a, float oow = 0.5f) {
  QueuedTriangle t;
  t.state_index = state_index;
  t.vertices = {DrawVertex{0, 0, r, g, b, a, oow, 0, 0}, DrawVertex{1280, 0, r, g, b, a, oow, 2560 * oow, 0},
                DrawVertex{0, 960, r, g, b, a, oow, 0, 2560 * oow}};
  return t;
}

// One 64 x 64 level of a single colour (0xAARRGGBB).
TextureRef solid_texture(u32 colour) {
  auto texture = std::make_shared<DecodedTexture>();
  texture->levels.push_back({std::vector<u32>(64 * 64, colour), 64, 64});
  return texture;
}

class GlideOnTheCard : public GlideFixture {
 protected:
  GlideOnTheCard() : clock_(use_manual_clock()) { watched() = {}; }
  ~GlideOnTheCard() override { GlideCardWindow::close(*host_state); }

  // A window and Glide opened on the card at this scale; what the open said.
  bool open_card(std::uint64_t scale) {
    if (!card_.open(*host_state, clock_)) return false;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    open_glide_with(m, {scale, 1});
    opened_out_ = ::testing::internal::GetCapturedStdout();
    opened_err_ = ::testing::internal::GetCapturedStderr();
    return static_cast<bool>(glide().gl_backend);
  }
  GlideGlBackend& backend() { return *glide().gl_backend; }
  const GlFunctions& window_gl() { return host_state->video->gl; }

  // Colour buffer `index` as 0x00RRGGBB words, Glide row 0 first.
  std::vector<u32> picture(std::uint64_t index = 0) {
    const PixelView view = glide_gl::gl_read_picture(backend(), index);
    const u32* words = reinterpret_cast<const u32*>(view.pixels);
    std::vector<u32> out(words, words + std::size_t{view.width} * view.height);
    for (u32& w : out) w &= 0xFFFFFFu;
    return out;
  }
  u32 pixel(std::uint64_t index, u32 x, u32 y) { return picture(index)[std::size_t{y} * backend().scaled_width + x]; }

  void clear(u32 colour, float depth = 0.0f) { glide_gl::gl_clear_buffers(backend(), 0, true, colour, true, depth); }
  void draw(const std::vector<DrawState>& states, const std::vector<QueuedTriangle>& triangles) {
    glide_gl::gl_draw_queue(backend(), 0, states, triangles);
  }
  void watch_calls() {
    Watched& w = watched();
    w.bind_framebuffer_driver = backend().gl.glBindFramebuffer;
    w.buffer_data_driver = backend().gl.glBufferData;
    w.draw_arrays_driver = backend().gl.glDrawArrays;
    backend().gl.glBindFramebuffer = watched_bind_framebuffer;
    backend().gl.glBufferData = watched_buffer_data;
    backend().gl.glDrawArrays = watched_draw_arrays;
  }

  GlideCardWindow card_;
  std::shared_ptr<ManualClock> clock_;
  std::string opened_out_, opened_err_;
};

#define OPEN_ON_THE_CARD(scale)                        \
  SKIP_WITHOUT_STAND_IN_GL(GlideCardWindow::fake());   \
  ASSERT_TRUE(open_card(scale)) << opened_err_

// --- creation ---------------------------------------------------------------------------------

TEST_F(GlideOnTheCard, OpensWithFiveBuffersSizedByTheScale) {
  SKIP_WITHOUT_STAND_IN_GL(GlideCardWindow::fake());
  using GetTexLevel = void(RECOMP_GLAPI*)(GLenum, GLint, GLenum, GLint*);
  struct Case {
    std::uint64_t scale;
    const char* line;
    u32 sizes[5][2];
  };
  const Case cases[] = {
      {1, "Glide at 640x480, drawn by the graphics card\n", {{640, 480}, {640, 480}, {640, 480}, {48, 64}, {640, 480}}},
      {3, "Glide at 1920x1440, drawn by the graphics card\n",
       {{1920, 1440}, {1920, 1440}, {1920, 1440}, {144, 192}, {640, 480}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    GlideCardWindow::close(*host_state);
    ASSERT_TRUE(open_card(c.scale)) << opened_err_;
    EXPECT_EQ(opened_out_, c.line);
    EXPECT_EQ(opened_err_, "");
    EXPECT_TRUE(glide().colour_buffers[0].empty()) << "the processor's buffers stay empty";
    const auto get_tex_level = reinterpret_cast<GetTexLevel>(
        GlideCardWindow::fake().symbol<void* (*)(const char*)>("SDL_GL_GetProcAddress")("glGetTexLevelParameteriv"));
    ASSERT_NE(get_tex_level, nullptr);
    for (std::size_t i = 0; i < 5; ++i) {
      GLint width = 0, height = 0;
      window_gl().glBindTexture(GL_TEXTURE_2D, backend().buffers[i].colour_texture);
      get_tex_level(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
      get_tex_level(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
      EXPECT_EQ(static_cast<u32>(width), c.sizes[i][0]) << "buffer " << i;
      EXPECT_EQ(static_cast<u32>(height), c.sizes[i][1]) << "buffer " << i;
    }
    EXPECT_EQ(picture(0), std::vector<u32>(std::size_t{640} * 480 * c.scale * c.scale, 0u)) << "cleared to black";
    EXPECT_EQ(glide_picture(*host_state)->texture, backend().buffers[1].colour_texture) << "the front buffer is shown";
  }
}

GLenum RECOMP_GLAPI incomplete_framebuffer(GLenum) { return 0x8CDD; }
GLenum RECOMP_GLAPI invalid_operation() { return 0x502; }

TEST_F(GlideOnTheCard, ACreationThatFailsSaysWhyAndMakesNothing) {
  SKIP_WITHOUT_STAND_IN_GL(GlideCardWindow::fake());
  ASSERT_TRUE(card_.open(*host_state, clock_));
  struct Case {
    const char* name;
    void (*spoil)(GlFunctions&);
    std::uint64_t scale;
    const char* error;
  };
  const Case cases[] = {
      {"a buffer the driver can't draw to", [](GlFunctions& gl) { gl.glCheckFramebufferStatus = incomplete_framebuffer; },
       2, "a 1280x960 buffer can't be drawn to (status 0x8cdd)"},
      {"an error raised while setting up", [](GlFunctions& gl) { gl.glGetError = invalid_operation; }, 1,
       "OpenGL error 0x502 while setting up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlFunctions gl = window_gl();
    c.spoil(gl);
    HostArea<GlideGlBackend> slot;
    EXPECT_EQ(glide_gl::gl_create_backend(slot, gl, c.scale), std::optional<std::string>(c.error));
    EXPECT_FALSE(slot);
  }
}

decltype(GlFunctions::glShaderSource)& shader_source_driver() {
  static decltype(GlFunctions::glShaderSource) driver = nullptr;
  return driver;
}
void RECOMP_GLAPI broken_shader_source(GLuint shader, GLsizei, const GLchar* const*, const GLint*) {
  const GLchar* broken = "#version 330 core\nthis is not a shader;\n";
  shader_source_driver()(shader, 1, &broken, nullptr);
}

TEST_F(GlideOnTheCard, AProgramThatDoesNotBuildLetsTheProcessorDraw) {
  SKIP_WITHOUT_STAND_IN_GL(GlideCardWindow::fake());
  ASSERT_TRUE(card_.open(*host_state, clock_));
  GlFunctions& gl = host_state->video->gl;
  shader_source_driver() = gl.glShaderSource;
  gl.glShaderSource = broken_shader_source;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  open_glide_with(m, {2, 1});
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "Glide at 1280x960, drawn by the processor\n");
  EXPECT_TRUE(err.starts_with("Glide is drawn by the processor: ")) << err;
  EXPECT_GT(err.size(), std::string("Glide is drawn by the processor: \n").size()) << "the driver's reason follows";
  EXPECT_FALSE(glide().gl_backend);
  EXPECT_EQ(glide().colour_buffers[0].size(), 1280u * 960u);
  gl.glShaderSource = shader_source_driver();
}

// --- clears, frame-buffer writes and reads -----------------------------------------------------

TEST_F(GlideOnTheCard, ClearsFollowTheirSwitchesAndIgnoreTheClipWindow) {
  OPEN_ON_THE_CARD(1);
  struct Case {
    bool colour_on, depth_on;
    u32 colour_after;
    bool depth_cleared;
  };
  const Case cases[] = {{true, true, 0x102030, true}, {true, false, 0x102030, false},
                        {false, true, 0x404040, true}, {false, false, 0x404040, false}};
  DrawState tested;
  tested.render.depth_mode = 2;
  tested.render.depth_function = 1;  // nearer than what is stored
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colour_on) + " " + std::to_string(c.depth_on));
    clear(0x404040, 0.0f);
    glide_gl::gl_clear_buffers(backend(), 0, c.colour_on, 0xFF102030u, c.depth_on, 1.5f);
    EXPECT_EQ(pixel(0, 0, 0), c.colour_after) << "the top byte is dropped";
    EXPECT_EQ(pixel(0, 639, 479), c.colour_after);
    // A depth-tested triangle at 1/w 0.9 is behind a cleared 1.0 (1.5 clamped).
    draw({tested}, {whole_screen(0, 255, 255, 255, 255, 0.9f)});
    EXPECT_EQ(pixel(0, 320, 240), c.depth_cleared ? c.colour_after : 0xFFFFFFu);
  }
  // The clip window limits drawing but not a clear.
  tested.render.depth_mode = 0;
  tested.render.clip_max_x = 10;
  tested.render.clip_max_y = 10;
  draw({tested}, {whole_screen(0, 0, 0, 255, 255)});
  clear(0x00FF00);
  EXPECT_EQ(pixel(0, 320, 240), 0x00FF00u);
  EXPECT_EQ(pixel(0, 5, 5), 0x00FF00u);
}

TEST_F(GlideOnTheCard, FrameBufferWritesDrawOnlyTheWrittenPixelsEnlarged) {
  OPEN_ON_THE_CARD(3);
  clear(0x000000);
  std::vector<std::uint16_t> block(640 * 480, 0xF81F);
  glide_gl::gl_draw_lfb(backend(), 0, block.data(), block.size());
  EXPECT_EQ(picture(0), std::vector<u32>(std::size_t{1920} * 1440, 0u)) << "all magenta leaves the buffer";
  EXPECT_EQ(backend().stats.bytes_sent, 614400u);

  struct Case {
    u32 x;
    std::uint16_t value;
    u32 colour;  // within 1 per channel: the driver rounds where the processor truncates
  };
  const Case cases[] = {{10, 0xFFFF, 0xFFFFFF}, {11, 0x8410, 0x838183}, {12, 0xF81E, 0xFF00F7}, {13, 0xF83F, 0xFF04FF}};
  for (const Case& c : cases) block[20 * 640 + c.x] = c.value;
  glide_gl::gl_draw_lfb(backend(), 0, block.data(), block.size());
  const std::vector<u32> shown = picture(0);
  const auto near = [](u32 a, u32 b) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) return false;
    return true;
  };
  for (const Case& c : cases)
    for (u32 y = 60; y < 63; ++y)
      for (u32 x = 3 * c.x; x < 3 * c.x + 3; ++x)
        EXPECT_TRUE(near(shown[y * 1920 + x], c.colour)) << std::hex << c.value << " at " << std::dec << x << "," << y;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 0u), 1920 * 1440 - 4 * 9) << "nothing else changed";
}

TEST_F(GlideOnTheCard, FrameBufferReadsGiveOneGuestPixelPerScaledSquare) {
  struct Case {
    std::uint64_t scale;
    u32 colour;
    std::uint16_t guest;
  };
  SKIP_WITHOUT_STAND_IN_GL(GlideCardWindow::fake());
  for (const Case c : {Case{1, 0xFFFFFF, 0xFFFF}, Case{2, 0xFF8040, 0xFC08}, Case{3, 0x000000, 0x0000}}) {
    SCOPED_TRACE(c.scale);
    GlideCardWindow::close(*host_state);
    ASSERT_TRUE(open_card(c.scale));
    clear(c.colour);
    std::vector<std::uint16_t> block(640 * 480, 0x1234);
    glide_gl::gl_read_lfb(backend(), 0, block.data(), block.size());
    EXPECT_EQ(std::count(block.begin(), block.end(), c.guest), 640 * 480);
    EXPECT_EQ(backend().stats.reads, 1u);
  }
}

// --- the queue ---------------------------------------------------------------------------------

TEST_F(GlideOnTheCard, DegenerateTrianglesMakeNoOpenGLCallAtAll) {
  OPEN_ON_THE_CARD(1);
  watch_calls();
  QueuedTriangle point, line;
  point.vertices = {DrawVertex{5, 5}, DrawVertex{5, 5}, DrawVertex{5, 5}};
  line.vertices = {DrawVertex{0, 0}, DrawVertex{10, 10}, DrawVertex{20, 20}};
  draw({DrawState{}}, {point, line});
  EXPECT_EQ(watched().bind_framebuffer, 0);
  EXPECT_EQ(watched().buffer_data, 0);
  EXPECT_EQ(backend().stats.draw_calls, 0u);
  EXPECT_EQ(backend().stats.bytes_sent, 0u);
}

TEST_F(GlideOnTheCard, CullingDropsTrianglesByTheirWinding) {
  OPEN_ON_THE_CARD(1);
  struct Case {
    std::int32_t cull_mode;
    bool clockwise_drawn, counter_drawn;
  };
  QueuedTriangle positive, negative;  // twice the area +100 x 100 and -100 x 100
  positive.vertices = {DrawVertex{0, 0, 255, 255, 255, 255, 1}, DrawVertex{100, 0, 255, 255, 255, 255, 1},
                       DrawVertex{0, 100, 255, 255, 255, 255, 1}};
  negative.vertices = {positive.vertices[0], positive.vertices[2], positive.vertices[1]};
  for (const Case c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, true}}) {
    SCOPED_TRACE(c.cull_mode);
    DrawState state;
    state.render.cull_mode = c.cull_mode;
    clear(0);
    draw({state}, {positive});
    EXPECT_EQ(pixel(0, 10, 10), c.clockwise_drawn ? 0xFFFFFFu : 0u);
    clear(0);
    draw({state}, {negative});
    EXPECT_EQ(pixel(0, 10, 10), c.counter_drawn ? 0xFFFFFFu : 0u);
  }
}

TEST_F(GlideOnTheCard, OneUploadPerFlushAndOneDrawPerBatchInTheFrameStatistics) {
  OPEN_ON_THE_CARD(1);
  watch_calls();
  GlideContext& context = glide().context;
  const DrawVertex a{0, 0, 255, 0, 0, 255, 1}, b{100, 0, 255, 0, 0, 255, 1}, c{0, 100, 255, 0, 0, 255, 1};
  // States 0, 0, 1, 1, 0: three batches of 6, 6 and 3 vertices.
  for (std::int32_t cull : {0, 0, 2, 2, 0}) {
    context.render.cull_mode = cull;
    queue_triangle(glide().queue, context, a, c, b);  // kept by cull mode 2
  }
  ASSERT_EQ(glide().queue.states.size(), 3u);
  flush_glide_queue(*host_state, glide());
  EXPECT_EQ(watched().buffer_data, 1) << "one vertex upload for the whole queue";
  EXPECT_EQ(watched().draw_arrays, 3) << "one draw per batch";
  EXPECT_EQ(backend().stats.draw_calls, 3u);
  EXPECT_EQ(backend().stats.triangles, 5u);
  EXPECT_EQ(backend().stats.bytes_sent, 5u * 3u * 36u);

  // The swap hands the counters to the statistics that the script reads.
  gr_buffer_swap(m, 1);
  EXPECT_EQ(backend().stats.draw_calls, 0u);
  const std::optional<GlideFigures> figures = take_glide_figures(*host_state);
  ASSERT_TRUE(figures && figures->card);
  EXPECT_EQ(figures->card->draws, 3u);
  EXPECT_EQ(figures->card->triangles, 5u);
  EXPECT_EQ(figures->card->bytes_sent, 540u);
  EXPECT_EQ(figures->card->same_draws, 0u);
  EXPECT_EQ(figures->card->textures_sent, 0u);
}

TEST_F(GlideOnTheCard, ABatchLikeTheOneBeforeCountsAsTheSameState) {
  OPEN_ON_THE_CARD(1);
  DrawState first, other;
  other.render.constant_colour = 0x12345678;
  const QueuedTriangle t = whole_screen(0, 1, 2, 3, 4);
  QueuedTriangle dropped = t;
  dropped.vertices[1] = dropped.vertices[0];
  draw({first}, {t});
  draw({first}, {t});
  EXPECT_EQ(backend().stats.same_state_draws, 1u) << "the previous call's last batch counts";
  QueuedTriangle second = t;
  second.state_index = 1;
  draw({other, first}, {dropped, second});
  EXPECT_EQ(backend().stats.same_state_draws, 2u) << "only a dropped triangle between: still the same";
  draw({other}, {t});
  EXPECT_EQ(backend().stats.same_state_draws, 2u) << "another state";
  draw({other}, {t});
  EXPECT_EQ(backend().stats.same_state_draws, 3u);
  clear(0);
  draw({other}, {t});
  EXPECT_EQ(backend().stats.same_state_draws, 3u) << "a clear in between";
  std::vector<std::uint16_t> block(640 * 480, 0xF81F);
  glide_gl::gl_draw_lfb(backend(), 0, block.data(), block.size());
  draw({other}, {t});
  EXPECT_EQ(backend().stats.same_state_draws, 3u) << "a frame-buffer write in between";
}

TEST_F(GlideOnTheCard, TheClipWindowIsScaledAndNotTurned) {
  OPEN_ON_THE_CARD(2);
  struct Case {
    std::int32_t min_x, min_y, max_x, max_y;
    u32 inside_x, inside_y;  // a scaled pixel that must be drawn, or none when 0
  };
  const Case cases[] = {{0, 0, 640, 480, 1279, 959}, {100, 100, 200, 150, 250, 250}, {200, 100, 100, 150, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min_x);
    DrawState state;
    state.render.clip_min_x = c.min_x;
    state.render.clip_min_y = c.min_y;
    state.render.clip_max_x = c.max_x;
    state.render.clip_max_y = c.max_y;
    clear(0);
    draw({state}, {whole_screen(0, 255, 255, 255, 255)});
    const std::vector<u32> shown = picture(0);
    const auto drawn = std::count(shown.begin(), shown.end(), 0xFFFFFFu);
    const std::int64_t w = std::max(c.max_x - c.min_x, 0), h = std::max(c.max_y - c.min_y, 0);
    EXPECT_EQ(drawn, 4 * w * h);
    if (c.inside_x != 0) EXPECT_EQ(shown[c.inside_y * 1280 + c.inside_x], 0xFFFFFFu);
  }
}

TEST_F(GlideOnTheCard, DepthAndBlendingFollowTheDrawState) {
  OPEN_ON_THE_CARD(1);
  // Depth written without a test wherever the batch draws.
  DrawState writes, tested;
  writes.render.depth_mask = true;
  tested.render.depth_mode = 2;
  tested.render.depth_function = 1;
  clear(0, 1.0f);
  draw({writes}, {whole_screen(0, 0, 0, 255, 255, 0.25f)});
  EXPECT_EQ(pixel(0, 320, 240), 0x0000FFu) << "drawn over a nearer depth";
  draw({tested}, {whole_screen(0, 255, 0, 0, 255, 0.1f)});
  EXPECT_EQ(pixel(0, 320, 240), 0x0000FFu) << "farther than the written 0.25";
  draw({tested}, {whole_screen(0, 255, 0, 0, 255, 0.5f)});
  EXPECT_EQ(pixel(0, 320, 240), 0xFF0000u) << "nearer";

  struct Case {
    std::int32_t src, dst;
    u32 colour;
  };
  // Red at alpha 128 over grey 0x404040.
  const Case cases[] = {{4, 0, 0xFF0000}, {4, 4, 0xFF4040}, {1, 5, 0xA02020}, {0, 4, 0x404040}, {2, 0, 0x400000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.src) + "/" + std::to_string(c.dst));
    DrawState blended;
    blended.render.blend_src = c.src;
    blended.render.blend_dst = c.dst;
    clear(0x404040);
    draw({blended}, {whole_screen(0, 255, 0, 0, 128)});
    const u32 shown = pixel(0, 320, 240);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((shown >> shift) & 0xFF), static_cast<int>((c.colour >> shift) & 0xFF), 1)
          << std::hex << shown;
  }
}

TEST_F(GlideOnTheCard, TheProgramRunsTheGlidePixelPipeline) {
  OPEN_ON_THE_CARD(1);
  const TextureRef texel = solid_texture(0x80FF4020u);
  struct Case {
    const char* name;
    void (*set)(GlideRenderState&);
    bool textured;
    float r, g, b, a;
    std::optional<u32> colour;  // none: every fragment is discarded
  };
  const Case cases[] = {
      {"function 1, factor 0: the local colour", [](GlideRenderState&) {}, false, 10, 20, 30, 255, 0x0A141E},
      {"function 3, factor 8, other = texture: the texel",
       [](GlideRenderState& r) { r.colour_function = 3, r.colour_factor = 8, r.colour_other = 1; }, true, 10, 20, 30,
       255, 0xFF4020},
      {"a constant local colour", [](GlideRenderState& r) { r.colour_local = 1, r.constant_colour = 0x00336699; },
       false, 0, 0, 0, 255, 0x336699},
      {"inverted 255 gives 0", [](GlideRenderState& r) { r.colour_invert = true; }, false, 255, 255, 255, 255, 0},
      {"300 is clamped before inversion",
       [](GlideRenderState& r) { r.colour_function = 4, r.colour_factor = 8, r.colour_invert = true; }, false, 150,
       150, 100, 255, 0x000037},
      {"alpha test 0 discards everything", [](GlideRenderState& r) { r.alpha_test_function = 0; }, false, 255, 255,
       255, 255, std::nullopt},
      {"alpha test 2 passes its reference exactly",
       [](GlideRenderState& r) { r.alpha_test_function = 2, r.alpha_reference = 128; }, false, 255, 255, 255, 128,
       0xFFFFFF},
      {"alpha test 2 discards other values",
       [](GlideRenderState& r) { r.alpha_test_function = 2, r.alpha_reference = 128; }, false, 255, 255, 255, 129,
       std::nullopt},
      {"an untextured chroma key of white discards everything",
       [](GlideRenderState& r) { r.chroma_key_on = true, r.chroma_key_value = 0xFFFFFF; }, false, 1, 2, 3, 255,
       std::nullopt},
      {"the chroma key looks at the texel",
       [](GlideRenderState& r) { r.chroma_key_on = true, r.chroma_key_value = 0xFF4020; }, true, 1, 2, 3, 255,
       std::nullopt},
      {"fog from iterated alpha",
       [](GlideRenderState& r) { r.fog_mode = 1, r.fog_colour = 0x00FF0000; }, false, 0, 0, 255, 255, 0xFF0000},
      {"fog mode 0x102 fogs from the table",
       [](GlideRenderState& r) { r.fog_mode = 0x102, r.fog_colour = 0x0000FF00, r.fog_table.fill(255); }, false, 255,
       0, 0, 255, 0x00FF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawState state;
    c.set(state.render);
    if (c.textured) state.texture = texel;
    clear(0x123456);
    draw({state}, {whole_screen(0, c.r, c.g, c.b, c.a)});
    EXPECT_EQ(pixel(0, 320, 240), c.colour.value_or(0x123456));
  }
}

TEST_F(GlideOnTheCard, ATextureIsSentOnceAndDeletedWhenNothingHoldsIt) {
  OPEN_ON_THE_CARD(1);
  GlideContext& context = glide().context;
  context.textures[0x1000] = solid_texture(0xFF00FF00u);
  context.texture_source = 0x1000;
  context.render.colour_function = 3;
  context.render.colour_factor = 8;
  context.render.colour_other = 1;
  const DrawVertex a{0, 0, 0, 0, 0, 255, 1, 0, 0}, b{640, 0, 0, 0, 0, 255, 1, 256, 0}, c{0, 480, 0, 0, 0, 255, 1, 0, 256};
  for (int frame = 0; frame < 2; ++frame) {
    queue_triangle(glide().queue, context, a, b, c);
    gr_buffer_swap(m, 1);
  }
  EXPECT_EQ(pixel(1 - glide().back_buffer, 10, 10), 0x00FF00u);
  std::optional<GlideFigures> figures = take_glide_figures(*host_state);
  ASSERT_TRUE(figures && figures->card);
  EXPECT_EQ(figures->card->textures_sent, 1u) << "drawn in two frames, sent once";
  EXPECT_EQ(figures->card->bytes_sent, 2u * 3u * 36u + 64u * 64u * 4u);
  EXPECT_EQ(backend().texture_cache.size(), 1u);

  // A new download to the same key: the old card texture goes at the next swap.
  context.textures[0x1000] = solid_texture(0xFFFF0000u);
  queue_triangle(glide().queue, context, a, b, c);
  gr_buffer_swap(m, 1);
  EXPECT_EQ(pixel(1 - glide().back_buffer, 10, 10), 0xFF0000u);
  ASSERT_EQ(backend().texture_cache.size(), 1u);
  EXPECT_EQ(backend().texture_cache.begin()->first, context.textures[0x1000].get());
  figures = take_glide_figures(*host_state);
  EXPECT_EQ(figures->card->textures_sent, 1u);

  // A texture without levels has nothing to sample: the batch is left out.
  context.textures[0x1000] = std::make_shared<DecodedTexture>();
  glide_gl::gl_clear_buffers(backend(), glide().back_buffer, true, 0x123456, true, 0.0f);
  queue_triangle(glide().queue, context, a, b, c);
  gr_buffer_swap(m, 1);
  EXPECT_EQ(pixel(1 - glide().back_buffer, 10, 10), 0x123456u);
}

TEST_F(GlideOnTheCard, ASwapShowsTheFrontBuffersTextureAndScreenshotsReadItBack) {
  OPEN_ON_THE_CARD(1);
  glide_gl::gl_clear_buffers(backend(), glide().back_buffer, true, 0x00FF00, false, 0.0f);
  const std::uint32_t drawn = backend().buffers[glide().back_buffer].colour_texture;
  GlideCardWindow::fake().forget_calls();
  gr_buffer_swap(m, 1);
  EXPECT_TRUE(GlideCardWindow::fake().called("SDL_GL_SwapWindow"));
  EXPECT_EQ(host_state->video->last_picture_texture, drawn) << "presented from the card, not uploaded";
  const std::optional<PixelView> front = read_glide_front(*host_state);
  ASSERT_TRUE(front);
  EXPECT_EQ(front->width, 640u);
  EXPECT_EQ(reinterpret_cast<const u32*>(front->pixels)[0] & 0xFFFFFFu, 0x00FF00u);
}

// --- translations and the anisotropy choice ---------------------------------------------------

TEST(GlideOnTheCardTables, DepthComparisonsAreMirroredAndBlendFactorsMapped) {
  const GLenum depth[] = {0x0200, 0x0204, 0x0202, 0x0206, 0x0201, 0x0205, 0x0203, 0x0207, 0x0207};
  const std::int32_t functions[] = {0, 1, 2, 3, 4, 5, 6, 7, -1};
  for (std::size_t i = 0; i < std::size(functions); ++i)
    EXPECT_EQ(glide_gl::depth_function_for(functions[i]), depth[i]) << functions[i];

  struct Case {
    std::int32_t glide;
    GLenum source, destination;
  };
  const Case cases[] = {{0, GL_ZERO, GL_ZERO},
                        {1, GL_SRC_ALPHA, GL_SRC_ALPHA},
                        {2, 0x0306, 0x0300},
                        {3, GL_ONE, GL_ONE},
                        {4, GL_ONE, GL_ONE},
                        {5, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                        {6, 0x0307, 0x0301},
                        {7, GL_ZERO, GL_ZERO},
                        {8, GL_ONE, GL_ONE},
                        {14, GL_ONE, GL_ONE},
                        {15, GL_ONE, 0x0300},
                        {16, GL_ONE, GL_ONE},
                        {-1, GL_ONE, GL_ONE}};
  for (const Case& c : cases) {
    const glide_gl::BlendFactors f = glide_gl::blend_factors_for(c.glide, c.glide);
    EXPECT_EQ(f.source, c.source) << c.glide;
    EXPECT_EQ(f.destination, c.destination) << c.glide;
  }
}

struct StandInDriver {
  float offered = 0;
  const char* renderer = "";
  int errors = 0;
  int queries = 0;
};
StandInDriver& stand_in() {
  static StandInDriver driver;
  return driver;
}
void RECOMP_GLAPI offered_anisotropy(GLenum name, GLfloat* value) {
  ++stand_in().queries;
  if (name == GL_MAX_TEXTURE_MAX_ANISOTROPY && stand_in().offered > 0) *value = stand_in().offered;
  if (stand_in().offered == 0) stand_in().errors = 1;
}
GLenum RECOMP_GLAPI pending_error() { return stand_in().errors-- > 0 ? 0x500 : 0; }
const GLubyte* RECOMP_GLAPI renderer_text(GLenum) { return reinterpret_cast<const GLubyte*>(stand_in().renderer); }

TEST(GlideOnTheCardTables, TheAnisotropyLevelIsChosenOncePerRun) {
  struct Case {
    float offered;
    const char* renderer;
    const char* setting;
    float level;
    const char* line;
  };
  const Case cases[] = {
      {16, "Radeon", "8", 8, "anisotropic filtering 8x (driver offers 16x)"},
      {4, "Radeon", "16", 4, "anisotropic filtering 4x (driver offers 4x)"},
      {0, "Radeon", "16", 1, "anisotropic filtering 1x (driver offers 0x)"},
      {16, "llvmpipe (LLVM 15.0.6, 256 bits)", "16", 1, "anisotropic filtering 1x (driver offers 16x)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ScopedEnvironment setting("RECOMP_ANISOTROPY", c.setting);
    glide_gl::forget_glide_anisotropy();
    GlideCardWindow::log_lines().clear();
    stand_in() = {c.offered, c.renderer, 0, 0};
    GlFunctions gl;
    gl.glGetFloatv = offered_anisotropy;
    gl.glGetError = pending_error;
    gl.glGetString = renderer_text;
    const LogLine log = [](std::string_view line) { GlideCardWindow::log_lines().emplace_back(line); };
    EXPECT_EQ(glide_gl::choose_anisotropy(gl, log), c.level);
    EXPECT_EQ(glide_gl::choose_anisotropy(gl, log), c.level);
    EXPECT_EQ(stand_in().queries, 1) << "chosen once";
    EXPECT_EQ(GlideCardWindow::log_lines(), std::vector<std::string>{c.line});
  }
  glide_gl::forget_glide_anisotropy();
}

}  // namespace
}  // namespace host
