#include "host/video/frame_capture.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/mod/host_state.h"

namespace host::video {
namespace {

TEST(Rgb565, ExpandsEachComponentToItsIntegerPart) {
  const struct {
    std::uint16_t value;
    Rgb rgb;
  } cases[] = {
      {0xFFFF, {255, 255, 255}}, {0x0841, {8, 8, 8}},  {0x07E0, {0, 255, 0}},
      {0x001F, {0, 0, 255}},     {0xF800, {255, 0, 0}}, {0x0000, {0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_rgb565(c.value), c.rgb) << std::hex << c.value;
}

// The sources a test offers, reached through the host state's picture sources.
struct Sources {
  std::vector<std::uint16_t> dib;          // 2 x 1 RGB565 when set
  std::vector<std::uint8_t> primary;       // 2 x 1 bytes, 1 or 2 a pixel
  std::uint32_t primary_bytes = 0;
  std::vector<std::uint8_t> palette;       // 768 bytes when set
  std::optional<GlidePicture> glide;
  std::vector<std::uint32_t> glide_words{0x00102030, 0x00A0B0C0};
  bool read_back_fails = false;
};
Sources& sources() {
  static Sources s;
  return s;
}

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    sources() = Sources{};
    latest_gl_frame().reset();
    m.host = host.get();
    PictureSources& p = host->picture_sources;
    p.dib_frame = [](::HostState&) -> std::optional<PixelView> {
      if (sources().dib.empty()) return std::nullopt;
      return PixelView{2, 1, 4, 2, reinterpret_cast<const std::uint8_t*>(sources().dib.data())};
    };
    p.primary_surface = [](::HostState&) -> std::optional<PixelView> {
      const Sources& s = sources();
      if (s.primary.empty()) return std::nullopt;
      return PixelView{2, 1, 2 * s.primary_bytes, s.primary_bytes, s.primary.data(),
                       s.palette.empty() ? nullptr : s.palette.data()};
    };
    p.glide = [](::HostState&) { return sources().glide; };
    p.read_glide_front = [](::HostState&) -> std::optional<PixelView> {
      if (sources().read_back_fails) return std::nullopt;
      return PixelView{2, 1, 8, 4, reinterpret_cast<const std::uint8_t*>(sources().glide_words.data())};
    };
  }
  void TearDown() override { latest_gl_frame().reset(); }

  std::vector<std::uint8_t> captured() {
    const std::optional<CapturedPicture> picture = capture_frame(m);
    if (!picture) return {};
    EXPECT_EQ(picture->rgb.size(), std::size_t{picture->width} * picture->height * 3);
    return picture->rgb;
  }
  void open_glide(bool on_card) {
    GlidePicture g;
    g.on_card = on_card;
    g.front = PixelView{2, 1, 8, 4, reinterpret_cast<const std::uint8_t*>(sources().glide_words.data())};
    sources().glide = g;
  }
  void primary_16(std::uint16_t a, std::uint16_t b) {
    sources().primary = {std::uint8_t(a), std::uint8_t(a >> 8), std::uint8_t(b), std::uint8_t(b >> 8)};
    sources().primary_bytes = 2;
  }

  std::unique_ptr<::HostState> host = new_host_state("game");
  cpu::MachineState m;
};

using Bytes = std::vector<std::uint8_t>;

TEST_F(Capture, NothingToCaptureGivesNothing) { EXPECT_FALSE(capture_frame(m)); }

TEST_F(Capture, TheSourcesAreTakenInTheirOrder) {
  primary_16(0x07E0, 0x001F);
  EXPECT_EQ(captured(), (Bytes{0, 255, 0, 0, 0, 255})) << "the primary surface alone";

  open_glide(false);
  EXPECT_EQ(captured(), (Bytes{0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0})) << "Glide by the processor";
  open_glide(true);
  EXPECT_EQ(captured(), (Bytes{0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0})) << "Glide on the card, read back";
  sources().read_back_fails = true;
  EXPECT_EQ(captured(), (Bytes{0, 255, 0, 0, 0, 255})) << "a failed read-back falls to the primary";

  sources().dib = {0xFFFF, 0x0841};
  EXPECT_EQ(captured(), (Bytes{255, 255, 255, 8, 8, 8})) << "a DIB frame comes before Glide and the primary";

  latest_gl_frame() = CapturedPicture{1, 1, {1, 2, 3}};
  EXPECT_EQ(captured(), (Bytes{1, 2, 3})) << "the OpenGL frame first";
  EXPECT_TRUE(latest_gl_frame()) << "the slot keeps its picture";
}

TEST_F(Capture, EightBitPrimaryGoesThroughThePaletteOrTheGreyRamp) {
  sources().primary = {7, 200};
  sources().primary_bytes = 1;
  EXPECT_EQ(captured(), (Bytes{7, 7, 7, 200, 200, 200})) << "no palette: grey levels";
  sources().palette.assign(768, 0);
  sources().palette[7 * 3] = 1, sources().palette[7 * 3 + 1] = 2, sources().palette[7 * 3 + 2] = 3;
  sources().palette[200 * 3 + 2] = 250;
  EXPECT_EQ(captured(), (Bytes{1, 2, 3, 0, 0, 250}));
}

}  // namespace
}  // namespace host::video
