// The DirectDraw picture: the primary surface through the palette, DIB
// frames, what screenshots capture, what the event pump shows, and that a
// DirectDraw picture never reappears over frames another path drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "directdraw_fixture.h"
#include "host/kernel32/modules.h"
#include "host/opengl/gl_discovery.h"
#include "host/opengl/gl_frame_end.h"
#include "host/script/png_writer.h"
#include "host/user32/event_pump.h"
#include "host/video/frame_capture.h"
#include "host/video/video_state.h"
#include "host/winmm/small_libraries.h"
#include "support/child_process.h"
#include "support/fake_sdl3/fake_sdl3_control.h"

namespace host::testing {
namespace {

using Colour = std::array<std::uint8_t, 3>;

std::uint16_t rgb565(const Colour& c) {
  return static_cast<std::uint16_t>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3));
}
// What a capture makes of an RGB565 value: integer parts, no rounding.
Colour expanded(std::uint16_t v) {
  return {static_cast<std::uint8_t>((v >> 11) * 255 / 31), static_cast<std::uint8_t>(((v >> 5) & 63) * 255 / 63),
          static_cast<std::uint8_t>((v & 31) * 255 / 31)};
}

// An RGB picture the tests paint their expectations into.
struct Expected {
  std::uint32_t width, height;
  std::vector<std::uint8_t> rgb;
  Expected(std::uint32_t w, std::uint32_t h, Colour background) : width(w), height(h) {
    for (std::uint32_t i = 0; i < w * h; ++i) rgb.insert(rgb.end(), background.begin(), background.end());
  }
  void paint(std::uint32_t x, std::uint32_t y, Colour c) {
    std::copy(c.begin(), c.end(), rgb.begin() + (std::size_t{y} * width + x) * 3);
  }
};

// The capture equals the expectation; saved as a PNG in a temporary folder
// and read back.
void check_capture(cpu::MachineState& m, const Expected& expected, const std::string& file) {
  const std::optional<video::CapturedPicture> shot = video::capture_frame(m);
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, expected.width);
  ASSERT_EQ(shot->height, expected.height);
  for (std::size_t i = 0; i < expected.rgb.size(); i += 3) {
    ASSERT_TRUE(std::equal(expected.rgb.begin() + i, expected.rgb.begin() + i + 3, shot->rgb.begin() + i))
        << "pixel " << (i / 3) % expected.width << ", " << (i / 3) / expected.width;
  }
  test_support::TempFolder folder("directdraw-capture");
  const std::filesystem::path path = folder.path() / file;
  write_png(path.string(), shot->width, shot->height, shot->rgb);
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(written, png_file_bytes(shot->width, shot->height, shot->rgb)) << file;
}

// --- DIB bitmaps ---------------------------------------------------------------------------

constexpr std::uint32_t kHeader = 0x00600000;
constexpr std::uint32_t kBits = 0x00700000;

struct Dib {
  std::int32_t width, height;
  std::uint16_t bit_count;
  std::uint32_t header_size = 40;
  std::uint32_t colours_used = 0;
  bool bits_apart = false;  // the rows at their own address, else after the colour table
};

std::uint32_t table_size(const Dib& d) {
  if (d.bit_count != 8) return 0;
  return d.colours_used == 0 ? 1024 : std::min(d.colours_used, 256u) * 4;
}
// The colour table's entry i, and what stored row s holds at column x.
Colour table_colour(std::uint32_t i) {
  return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 3)};
}
std::uint32_t stored_index(const Dib& d, std::uint32_t s, std::uint32_t x) {
  const std::uint32_t i = (x + 2 * s) & 0xFF;
  return d.colours_used != 0 && d.colours_used < 256 ? i % d.colours_used : i;
}
Colour stored_colour(const Dib& d, std::uint32_t s, std::uint32_t x) {
  if (d.bit_count == 8) return table_colour(stored_index(d, s, x));
  return {static_cast<std::uint8_t>(x * 3 + s), static_cast<std::uint8_t>(x + s * 5), static_cast<std::uint8_t>(x ^ s)};
}
std::uint32_t row_count(const Dib& d) {
  return static_cast<std::uint32_t>(d.height < 0 ? -std::int64_t{d.height} : std::int64_t{d.height});
}
std::uint32_t stride(const Dib& d) {
  return (static_cast<std::uint32_t>(d.width) * d.bit_count / 8 + 3) & ~3u;
}

class DibFrames : public DirectDrawTest {
 protected:
  // Writes a bitmap the checks can decode; gives the bits argument.
  std::uint32_t plant(const Dib& d) {
    std::memset(m.ptr(kHeader), 0, d.header_size);
    m.set_u32(kHeader, d.header_size);
    m.set_u32(kHeader + 4, static_cast<std::uint32_t>(d.width));
    m.set_u32(kHeader + 8, static_cast<std::uint32_t>(d.height));
    m.set_u16(kHeader + 12, 1);
    m.set_u16(kHeader + 14, d.bit_count);
    m.set_u32(kHeader + 32, d.colours_used);
    const std::uint32_t table = kHeader + d.header_size;
    // The whole 256 entries: the frame reads the table past biClrUsed entries too.
    for (std::uint32_t i = 0; i < 256 && d.bit_count == 8; ++i) {
      if (i * 4 >= table_size(d)) break;
      const Colour c = table_colour(i);
      plant_bytes(table + 4 * i, {c[2], c[1], c[0], 0x99});
    }
    const std::uint32_t rows = d.bits_apart ? kBits : table + table_size(d);
    const std::uint32_t count = row_count(d);
    if (d.width > 0 && d.width <= 4096 && count <= 4096 && (d.bit_count == 8 || d.bit_count == 24)) {
      for (std::uint32_t s = 0; s < count; ++s) {
        const std::uint32_t row = rows + s * stride(d);
        for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(d.width); ++x) {
          if (d.bit_count == 8) {
            m.set_u8(row + x, static_cast<std::uint8_t>(stored_index(d, s, x)));
          } else {
            const Colour c = stored_colour(d, s, x);
            plant_bytes(row + 3 * x, {c[2], c[1], c[0]});
          }
        }
      }
    }
    return d.bits_apart ? kBits : 0;
  }

  std::uint32_t draw_dib(std::uint32_t bits) {
    static const ImportResolver resolver{msvfw32_library()};
    const std::uint32_t thunk = add_thunk(m, "msvfw32.dll!DrawDibDraw", resolver.resolve("msvfw32.dll", "DrawDibDraw"));
    return call(thunk, {0x104, 0x10001, 0, 0, 640, 480, kHeader, bits, 0, 0, 640, 480, 0});
  }

  // The frame a bitmap makes: its top-left part, rows from the top, the rest black.
  static std::vector<std::uint16_t> frame_of(const Dib& d) {
    std::vector<std::uint16_t> frame(640 * 480, 0);
    const std::uint32_t count = row_count(d);
    for (std::uint32_t k = 0; k < std::min(count, 480u); ++k) {
      const std::uint32_t s = d.height > 0 ? count - 1 - k : k;
      for (std::uint32_t x = 0; x < std::min<std::uint32_t>(d.width, 640); ++x)
        frame[k * 640 + x] = rgb565(stored_colour(d, s, x));
    }
    return frame;
  }
};

TEST_F(DibFrames, AcceptedBitmapsFillTheTopLeftOfABlackFrame) {
  struct Case {
    const char* name;
    Dib dib;
  };
  const Case cases[] = {
      {"320 x 200, 8 bits, bottom-up, rows after a full table", {320, 200, 8}},
      {"8 bits with 2 colours: an 8-byte table", {64, 16, 8, 40, 2}},
      {"8 bits claiming 300 colours: 256", {64, 16, 8, 40, 300}},
      {"a longer header moves the table", {17, 5, 8, 52, 0}},
      {"1024 x 768, 24 bits, bottom-up: the last 480 stored rows", {1024, 768, 24, 40, 0, true}},
      {"3 wide at 24 bits: rows of 12 bytes, top-down", {3, -7, 24, 40, 0, true}},
      {"8 bits top-down, rows apart", {641, -481, 8, 40, 0, true}},
      {"4096 x 1", {4096, 1, 24, 40, 0, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t frames = host_state->presented_frames;
    EXPECT_EQ(draw_dib(plant(c.dib)), 1u);
    ASSERT_TRUE(state().dib_frame);
    EXPECT_EQ(*state().dib_frame, frame_of(c.dib));
    EXPECT_EQ(host_state->presented_frames, frames + 1);
  }
}

TEST_F(DibFrames, RefusedBitmapsLeaveThePictureAsItWas) {
  const Dib shown{8, 8, 24};
  ASSERT_EQ(draw_dib(plant(shown)), 1u);
  const std::uint64_t frames = host_state->presented_frames;
  const Dib refused[] = {
      {16, 16, 16},          {16, 16, 32},       {16, 16, 4},       {16, 16, 1},
      {4097, 1, 24},         {0, 16, 8},         {-16, 16, 8},      {16, 0, 24},
      {16, 4097, 8},         {16, -4097, 24},    {16, INT32_MIN, 24},
  };
  for (const Dib& d : refused) {
    SCOPED_TRACE(std::to_string(d.width) + " x " + std::to_string(d.height) + " at " + std::to_string(d.bit_count));
    EXPECT_EQ(draw_dib(plant(d)), 0u);
    EXPECT_EQ(*state().dib_frame, frame_of(shown));
    EXPECT_EQ(host_state->presented_frames, frames);
  }
}

// --- the primary surface as a picture ---------------------------------------------------------

TEST_F(DirectDrawTest, AnEightBitPrimaryIsShownThroughTheCurrentPaletteOrInGreys) {
  const std::uint32_t dd = directdraw();
  set_display_mode(dd, 320, 200, 8);
  const std::uint32_t shown = primary(dd, false);
  for (std::uint32_t x = 0; x < 256; ++x) set_pixel(shown, x, 1, x);

  std::optional<PixelView> picture = host_state->picture_sources.directdraw(*host_state);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 320u);
  EXPECT_EQ(picture->height, 200u);
  EXPECT_EQ(picture->pitch, 640u);
  EXPECT_EQ(picture->bytes_per_pixel, 2u);
  auto shown_at = [&](std::uint32_t x, std::uint32_t y) {
    std::uint16_t v;
    std::memcpy(&v, picture->pixels + y * picture->pitch + x * 2, 2);
    return v;
  };
  for (std::uint32_t v = 0; v < 256; ++v) {
    const auto g = static_cast<std::uint8_t>(v);
    ASSERT_EQ(shown_at(v, 1), rgb565({g, g, g})) << v;
  }

  plant_entries(kEntries, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}});
  const std::uint32_t palette = create_palette(dd, kEntries);
  EXPECT_EQ(method(offscreen(dd, 4, 4), slot::kSetPalette, {palette}), 0u) << "any surface sets it";
  picture = host_state->picture_sources.directdraw(*host_state);
  ASSERT_TRUE(picture);
  EXPECT_EQ(shown_at(1, 1), 0xF800);
  EXPECT_EQ(shown_at(2, 1), 0x07E0);
  EXPECT_EQ(shown_at(3, 1), 0x0000) << "entries not set stay black";
}

TEST_F(DirectDrawTest, ASixteenBitPrimaryIsShownFromItsOwnPixelsAtItsRealSize) {
  const std::uint32_t dd = directdraw();
  set_display_mode(dd, 800, 600, 16);
  const std::uint32_t shown = primary(dd, true);
  const std::optional<PixelView> picture = host_state->picture_sources.directdraw(*host_state);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 800u);
  EXPECT_EQ(picture->height, 600u);
  EXPECT_EQ(picture->pitch, 1600u);
  EXPECT_EQ(picture->pixels, m.ptr(surface(shown).pixels));
}

TEST_F(DirectDrawTest, CapturesExpandThePrimarysPixels) {
  const std::uint32_t dd = directdraw();
  EXPECT_FALSE(video::capture_frame(m)) << "no primary yet";

  set_display_mode(dd, 4, 2, 16);
  const std::uint32_t wide = primary(dd, false);
  set_pixel(wide, 0, 0, 0x07E0);
  set_pixel(wide, 1, 0, 0x001F);
  set_pixel(wide, 2, 0, 0xFFFF);
  set_pixel(wide, 3, 0, 0x0841);
  Expected sixteen(4, 2, {0, 0, 0});
  sixteen.paint(0, 0, {0, 255, 0});
  sixteen.paint(1, 0, {0, 0, 255});
  sixteen.paint(2, 0, {255, 255, 255});
  sixteen.paint(3, 0, {8, 8, 8});
  check_capture(m, sixteen, "sixteen.png");

  set_display_mode(dd, 3, 1, 8);
  const std::uint32_t narrow = primary(dd, false);
  set_pixel(narrow, 0, 0, 7);
  set_pixel(narrow, 1, 0, 200);
  Expected grey(3, 1, {0, 0, 0});
  grey.paint(0, 0, {7, 7, 7});
  grey.paint(1, 0, {200, 200, 200});
  check_capture(m, grey, "grey.png");
}

// The picture: an 8-bit primary with a back buffer and a palette, a
// colour fill and a colour-keyed copy into the back buffer, a flip, then a
// 24-bit DIB on top.
TEST_F(DibFrames, ThePrimaryAfterFillsAKeyedCopyAndAFlipThenADibFrame) {
  const std::uint32_t dd = directdraw();
  set_display_mode(dd, 640, 480, 8);
  const std::uint32_t shown = primary(dd, true);
  std::vector<std::array<std::uint8_t, 3>> colours(256, {10, 20, 30});
  colours[1] = {255, 0, 0};
  colours[2] = {0, 255, 0};
  colours[3] = {0, 0, 255};
  colours[5] = {255, 0, 255};  // the key colour, never shown
  plant_entries(kEntries, colours);
  const std::uint32_t palette = create_palette(dd, kEntries);
  EXPECT_EQ(method(shown, slot::kSetPalette, {palette}), 0u);

  m.set_u32(kOut, 0);
  EXPECT_EQ(method(shown, slot::kGetAttachedSurface, {0x4, kOut}), 0u);
  const std::uint32_t back = m.u32(kOut);

  const std::uint32_t sprite = offscreen(dd, 32, 32);
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 32; ++x) set_pixel(sprite, x, y, x < 16 ? 5 : 2);
  m.set_u32(kKey, 5);
  m.set_u32(kKey + 4, 5);
  EXPECT_EQ(method(sprite, slot::kSetColorKey, {0x8, kKey}), 0u);

  m.set_u32(kFx, 100);
  m.set_u32(kFx + 80, 3);
  EXPECT_EQ(method(back, slot::kBlt, {0, 0, 0, 0x400, kFx}), 0u);
  plant_rect(kRect, 100, 100, 200, 150);
  m.set_u32(kFx + 80, 1);
  EXPECT_EQ(method(back, slot::kBlt, {kRect, 0, 0, 0x400, kFx}), 0u);
  EXPECT_EQ(method(back, slot::kBltFast, {150, 120, sprite, 0, 0x11}), 0u);
  EXPECT_EQ(method(shown, slot::kFlip, {0, 0}), 0u);

  Expected flipped(640, 480, {0, 0, 255});
  for (std::uint32_t y = 100; y < 150; ++y)
    for (std::uint32_t x = 100; x < 200; ++x) flipped.paint(x, y, {255, 0, 0});
  for (std::uint32_t y = 120; y < 152; ++y)
    for (std::uint32_t x = 166; x < 182; ++x) flipped.paint(x, y, {0, 255, 0});
  check_capture(m, flipped, "flipped.png");

  const Dib intro{200, 100, 24, 40, 0, true};
  ASSERT_EQ(draw_dib(plant(intro)), 1u);
  Expected dib(640, 480, {0, 0, 0});
  for (std::uint32_t k = 0; k < 100; ++k)
    for (std::uint32_t x = 0; x < 200; ++x) dib.paint(x, k, expanded(rgb565(stored_colour(intro, 99 - k, x))));
  check_capture(m, dib, "dib.png");

  EXPECT_EQ(method(shown, slot::kFlip, {0, 0}), 0u);
  Expected back_again(640, 480, {10, 20, 30});  // the first front buffer, never drawn: entry 0
  check_capture(m, back_again, "flipped-again.png");
}

// --- stale pictures ---------------------------------------------------------------------------

TEST_F(DibFrames, AFrameOfAnotherPathMakesTheDirectDrawPictureStaleUntilItsNextPicture) {
  const PictureSources& sources = host_state->picture_sources;
  EXPECT_FALSE(sources.directdraw(*host_state)) << "no DirectDraw at all";
  ++host_state->presented_frames;
  EXPECT_FALSE(sources.directdraw(*host_state));

  ASSERT_EQ(draw_dib(plant({8, 8, 24})), 1u);
  EXPECT_TRUE(sources.directdraw(*host_state));
  ++host_state->presented_frames;  // an OpenGL frame end
  EXPECT_FALSE(sources.directdraw(*host_state)) << "the DIB frame is stale";
  EXPECT_TRUE(sources.dib_frame(*host_state)) << "screenshots still see it";

  const std::uint32_t dd = directdraw();
  const std::uint32_t shown = primary(dd, false);
  EXPECT_TRUE(sources.directdraw(*host_state)) << "a new primary is a new picture";
  ++host_state->presented_frames;
  EXPECT_FALSE(sources.directdraw(*host_state));
  EXPECT_EQ(method(shown, slot::kFlip, {0, 0}), 0u);
  EXPECT_TRUE(sources.directdraw(*host_state)) << "a flip is";
}

// --- shown in a window ---------------------------------------------------------------------------

class InAWindow : public DibFrames {
 protected:
  static const fake_sdl3::Control& fake() { return fake_sdl3::Control::load(FAKE_SDL3); }
  InAWindow() { fake().reset(); }
  ~InAWindow() override {
    host_state->video.reset();
    fake().reset();
  }
  // A window presented by the SDL renderer, or by OpenGL.
  void open_window(bool renderer) {
    video::VideoEnvironment environment;
    environment.glide_cpu = renderer;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    std::unique_ptr<video::VideoState> video = video::load_sdl_video("Zyrander", {}, environment, clock);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(video);
    host_state->video.emplace(std::move(*video));
  }
  long count(const std::string& line) {
    const auto lines = fake().call_lines();
    return std::count(lines.begin(), lines.end(), line);
  }
  // What one message poll's pump presented.
  std::vector<std::string> pump() {
    fake().forget_calls();
    pump_host_events(m);
    std::vector<std::string> shown;
    for (const std::string& line : fake().call_lines())
      if (line.starts_with("SDL_UpdateTexture") || line == "SDL_GL_SwapWindow") shown.push_back(line);
    return shown;
  }
  using Lines = std::vector<std::string>;
};

TEST_F(InAWindow, AFlipPresentsThePrimaryAtItsRealPitch) {
  open_window(true);
  const std::uint32_t dd = directdraw();
  struct Case {
    std::uint32_t width, height, depth;
    const char* update;
  };
  const Case cases[] = {{800, 600, 16, "SDL_UpdateTexture(1600)"},
                        {640, 480, 8, "SDL_UpdateTexture(1280)"},
                        {320, 240, 8, "SDL_UpdateTexture(640)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    set_display_mode(dd, c.width, c.height, c.depth);
    const std::uint32_t shown = primary(dd, true);
    fake().forget_calls();
    EXPECT_EQ(method(shown, slot::kFlip, {0, 0}), 0u);
    EXPECT_EQ(count(c.update), 1);
    EXPECT_EQ(count("SDL_RenderPresent"), 1);
  }
}

TEST_F(InAWindow, TheRendererNeverShowsAStaleDirectDrawPicture) {
  open_window(true);
  ASSERT_EQ(draw_dib(plant({8, 8, 24})), 1u);
  EXPECT_EQ(pump(), Lines{"SDL_UpdateTexture(1280)"}) << "the message poll shows the DIB frame";

  ++host_state->presented_frames;  // a frame of another path
  host_state->frame_end_ns = clock->monotonic_ns();
  EXPECT_EQ(pump(), Lines{});
  clock->advance_ms(200);
  EXPECT_EQ(pump(), Lines{}) << "nor when idle";
}

TEST_F(InAWindow, AnOpenGLRunNeverPresentsAStaleDirectDrawPicture) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  open_window(false);
  opengl::install_opengl_names(*host_state);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(call(resolve_opengl_name(m, "wglCreateContext"), {opengl::kGlContextHandle}), opengl::kGlContextHandle);
  ::testing::internal::GetCapturedStdout();
  auto gl_frame = [&] {
    fake().forget_calls();
    opengl::finish_gl_frame(m);
    return count("SDL_GL_SwapWindow");
  };

  for (int i = 0; i < 3; ++i) EXPECT_EQ(gl_frame(), 1) << "only the OpenGL frame's own present";
  EXPECT_EQ(pump(), Lines{});

  // An intro bitmap, shown by the next poll; then the game draws with OpenGL.
  ASSERT_EQ(draw_dib(plant({8, 8, 24})), 1u);
  EXPECT_EQ(pump(), Lines{"SDL_GL_SwapWindow"});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(gl_frame(), 1) << "the intro never comes back over an OpenGL frame";
    clock->advance_ms(100);
    EXPECT_EQ(pump(), Lines{}) << "nor in an idle repaint";
  }
}

}  // namespace
}  // namespace host::testing
