#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "host/glide/glide_card.h"
#include "host/glide/glide_fixture.h"
#include "host/glide/glide_names.h"
#include "host/glide/glide_open.h"
#include "host/glide/glide_state_calls.h"
#include "host/glide/glide_texture_memory.h"
#include "host/mod/guest_heap.h"
#include "host/video/video_state.h"

namespace host {
namespace {

using testing::GlideFixture;
using testing::ScopedEnvironment;

GlideOpenSettings settings_from(std::optional<std::string> scale, std::optional<std::string> threads) {
  return glide_open_settings([&](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "RECOMP_SCALE") return scale;
    if (std::string(name) == "RECOMP_THREADS") return threads;
    return std::nullopt;
  });
}

TEST(GlideOpenSettingsTest, RenderScaleFromTheEnvironment) {
  struct Case {
    std::optional<std::string> text;
    std::uint64_t scale;
  };
  const Case cases[] = {
      {std::nullopt, 3}, {"0", 1}, {"1", 1}, {"+2", 2}, {"6", 6}, {"9", 6}, {"2x", 3}, {"-1", 3}, {"", 3}, {"+", 3},
      {" 2", 3},         {"18446744073709551615", 6},  {"18446744073709551616", 3},  {"0004", 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(settings_from(c.text, "1").scale, c.scale) << (c.text ? "\"" + *c.text + "\"" : "unset");
}

TEST(GlideOpenSettingsTest, ThreadCountFromTheEnvironment) {
  const unsigned hardware = std::thread::hardware_concurrency();
  const std::uint64_t system = hardware == 0 ? 1 : hardware;
  struct Case {
    std::optional<std::string> text;
    std::uint64_t threads;
  };
  const Case cases[] = {
      {std::nullopt, system}, {"0", 0}, {"1", 1}, {"+15", 15}, {"four", system}, {"", system}, {"4 ", system},
  };
  for (const Case& c : cases)
    EXPECT_EQ(settings_from("1", c.text).threads, c.threads) << (c.text ? "\"" + *c.text + "\"" : "unset");
}

// SDL's texture maker as the renderer-mode window would call it.
struct TextureRequest {
  sdl3::SDL_Renderer* renderer = nullptr;
  sdl3::SDL_PixelFormat format = 0;
  sdl3::SDL_TextureAccess access = 0;
  int width = 0, height = 0;
  int calls = 0;
};
TextureRequest texture_request;
sdl3::SDL_Texture* texture_answer = nullptr;
sdl3::SDL_Texture* RECOMP_SDLCALL fake_create_texture(sdl3::SDL_Renderer* renderer, sdl3::SDL_PixelFormat format,
                                                      sdl3::SDL_TextureAccess access, int width, int height) {
  texture_request = {renderer, format, access, width, height, texture_request.calls + 1};
  return texture_answer;
}
sdl3::SDL_Texture* destroyed_texture = nullptr;
void RECOMP_SDLCALL fake_destroy_texture(sdl3::SDL_Texture* texture) { destroyed_texture = texture; }

template <class T>
T* fake_handle(std::uintptr_t value) {
  return reinterpret_cast<T*>(value);
}

class GlideOpen : public GlideFixture {
 protected:
  struct Output {
    std::string out, err;
  };
  Output open_capturing(std::uint64_t scale, std::uint64_t threads = 1) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    open_glide_with(m, {scale, threads});
    Output output;
    output.err = ::testing::internal::GetCapturedStderr();
    output.out = ::testing::internal::GetCapturedStdout();
    return output;
  }
  video::VideoState& window(video::PresentMode mode) {
    video::VideoState& video = host_state->video.emplace();
    video.mode = mode;
    video.renderer = fake_handle<sdl3::SDL_Renderer>(0x5000);
    video.processor_texture = fake_handle<sdl3::SDL_Texture>(0x6000);
    video.processor_texture_width = 640;
    video.processor_texture_height = 480;
    video.sdl.SDL_CreateTexture = fake_create_texture;
    video.sdl.SDL_DestroyTexture = fake_destroy_texture;
    texture_request = {};
    destroyed_texture = nullptr;
    return video;
  }
};

TEST_F(GlideOpen, WithoutAWindowTheProcessorDrawsAtTheRenderScale) {
  struct Case {
    std::uint64_t scale;
    const char* line;
  };
  const Case cases[] = {
      {1, "Glide at 640x480, drawn by the processor\n"},
      {3, "Glide at 1920x1440, drawn by the processor\n"},
  };
  const auto clock = use_manual_clock();
  for (const Case& c : cases) {
    clock->advance_ms(5);
    const Output output = open_capturing(c.scale);
    EXPECT_EQ(output.out, c.line);
    EXPECT_EQ(output.err, "");
    const GlideState& g = glide();
    EXPECT_FALSE(g.gl_backend);
    EXPECT_EQ(g.width, 640 * c.scale);
    EXPECT_EQ(g.height, 480 * c.scale);
    const std::size_t pixels = g.width * g.height;
    for (const auto& buffer : g.colour_buffers) {
      ASSERT_EQ(buffer.size(), pixels);
      EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0u), static_cast<std::ptrdiff_t>(pixels));
    }
    ASSERT_EQ(g.depth_buffer.size(), pixels);
    EXPECT_EQ(std::count(g.depth_buffer.begin(), g.depth_buffer.end(), 0.0f), static_cast<std::ptrdiff_t>(pixels));
    EXPECT_EQ(guest_heap_length(m, g.lfb_address), 614400u);
    EXPECT_EQ(g.last_swap_time_ns, clock->monotonic_ns());
  }
}

TEST_F(GlideOpen, ThePoolHasOneWorkerFewerThanTheThreadCount) {
  struct Case {
    std::uint64_t threads, workers;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{8, 7}}) {
    open_with(1, c.threads);
    EXPECT_EQ(glide().pool.workers, c.workers) << c.threads;
    EXPECT_NE(glide().pool.pool, nullptr);
  }
}

TEST_F(GlideOpen, AnOpenGLWindowWithoutTheCardBackEndFallsBackToTheProcessor) {
  window(video::PresentMode::FrameBuffer);
  const Output output = open_capturing(2);
  EXPECT_EQ(output.out, "Glide at 1280x960, drawn by the processor\n");
  EXPECT_EQ(output.err, "Glide is drawn by the processor: this build has no OpenGL back end for Glide\n");
  EXPECT_FALSE(glide().gl_backend);
  EXPECT_EQ(glide().colour_buffers[0].size(), 1280u * 960u);
  EXPECT_EQ(texture_request.calls, 0) << "no streaming texture outside renderer mode";
}

TEST_F(GlideOpen, ACardBackEndThatCannotBeMadeIsReportedAndTheProcessorDraws) {
  static GlideCardOperations refusing;
  refusing.create = [](HostArea<GlideGlBackend>&, const gl::GlFunctions&, std::uint64_t scale) {
    return std::optional<std::string>("no frame buffer at scale " + std::to_string(scale));
  };
  install_glide_card_operations(&refusing);
  window(video::PresentMode::Window);
  const Output output = open_capturing(4);
  install_glide_card_operations(nullptr);
  EXPECT_EQ(output.err, "Glide is drawn by the processor: no frame buffer at scale 4\n");
  EXPECT_EQ(output.out, "Glide at 2560x1920, drawn by the processor\n");
  EXPECT_FALSE(glide().gl_backend);
}

TEST_F(GlideOpen, RendererModeStreamsThePictureThroughATextureOfItsSize) {
  video::VideoState& video = window(video::PresentMode::Processor);
  texture_answer = fake_handle<sdl3::SDL_Texture>(0x7000);
  const Output output = open_capturing(3);
  EXPECT_EQ(output.err, "") << "renderer mode is no failure of the card";
  EXPECT_EQ(texture_request.calls, 1);
  EXPECT_EQ(texture_request.renderer, video.renderer);
  EXPECT_EQ(texture_request.format, 0x16161804u);
  EXPECT_EQ(texture_request.access, 1);
  EXPECT_EQ(texture_request.width, 1920);
  EXPECT_EQ(texture_request.height, 1440);
  EXPECT_EQ(video.processor_texture, texture_answer);
  EXPECT_EQ(video.processor_texture_width, 1920);
  EXPECT_EQ(video.processor_texture_height, 1440);
  EXPECT_EQ(destroyed_texture, fake_handle<sdl3::SDL_Texture>(0x6000)) << "the replaced texture is released";

  // A texture SDL refuses leaves the window as it was.
  texture_answer = nullptr;
  destroyed_texture = nullptr;
  open_capturing(1);
  EXPECT_EQ(texture_request.calls, 2);
  EXPECT_EQ(video.processor_texture, fake_handle<sdl3::SDL_Texture>(0x7000));
  EXPECT_EQ(video.processor_texture_width, 1920);
  EXPECT_EQ(destroyed_texture, nullptr);
}

TEST_F(GlideOpen, OpeningAgainForgetsEverything) {
  const ScopedEnvironment scale("RECOMP_SCALE", "1");
  const ScopedEnvironment threads("RECOMP_THREADS", "1");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(call_glide<gr_sst_win_open>({0, 7, 0, 0, 0, 2, 1}), 1u);  // an 800 x 600 request changes nothing
  ::testing::internal::GetCapturedStdout();
  GlideState& first = glide();
  const cpu::GuestAddress first_block = first.lfb_address;
  EXPECT_EQ(first.width, 640u);
  call_glide<gu_tex_allocate_memory>({0, 3, 256, 256, 10, 0, 8, 0, 3, 1, 1, 1, 1, 0, 0});
  call_glide<gr_fog_color_value>({0x123456});
  call_glide<gr_cull_mode>({2});
  first.context.palette[5] = 0xABCDEF;
  first.context.textures[1] = std::make_shared<DecodedTexture>();
  first.context.texture_source = 1;
  first.back_buffer = 1;
  first.swap_count = 9;

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(call_glide<gr_sst_win_open>({0, 0, 0, 0, 0, 0, 0}), 1u);
  ::testing::internal::GetCapturedStdout();
  const GlideState& second = glide();
  EXPECT_TRUE(second.context.allocations.empty());
  EXPECT_TRUE(second.context.textures.empty());
  EXPECT_FALSE(second.context.texture_source);
  EXPECT_EQ(second.context.palette, decltype(second.context.palette){});
  EXPECT_EQ(second.context.render, GlideRenderState{});
  EXPECT_EQ(second.back_buffer, 0u);
  EXPECT_EQ(second.swap_count, 0u);
  EXPECT_NE(second.lfb_address, first_block) << "a new block at every open";
  EXPECT_EQ(guest_heap_length(m, first_block), 614400u) << "the old block stays the guest's";
}

TEST_F(GlideOpen, ThePictureSourceShowsTheFrontBuffer) {
  EXPECT_FALSE(glide_picture(*host_state));
  open_with(2);
  ASSERT_NE(host_state->picture_sources.glide, nullptr);
  GlideState& g = glide();
  for (std::uint64_t back : {0u, 1u}) {
    g.back_buffer = back;
    g.shown_pictures = 10 + back;
    const std::optional<GlidePicture> picture = host_state->picture_sources.glide(*host_state);
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->on_card);
    EXPECT_EQ(picture->shown_pictures, 10 + back);
    EXPECT_EQ(picture->front.width, 1280u);
    EXPECT_EQ(picture->front.height, 960u);
    EXPECT_EQ(picture->front.pitch, 1280u * 4);
    EXPECT_EQ(picture->front.bytes_per_pixel, 4u);
    EXPECT_EQ(picture->front.pixels, reinterpret_cast<const std::uint8_t*>(g.colour_buffers[1 - back].data()));
  }
}

}  // namespace
}  // namespace host
