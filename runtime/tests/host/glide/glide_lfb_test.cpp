#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/glide/glide_draw.h"
#include "host/glide/glide_fixture.h"
#include "host/glide/glide_frame.h"
#include "host/glide/glide_lfb.h"

namespace host {
namespace {

using testing::fatal_message;
using testing::GlideFixture;

constexpr cpu::GuestAddress kInfo = 0x3000;
constexpr std::uint32_t kWrite = 1, kRead = 0;
constexpr std::uint32_t kFront = 0, kBack = 1;

TEST(LfbConversion, ExpansionIsTheFloorOfTheScaledComponent) {
  for (std::uint32_t r = 0; r < 32; ++r) {
    for (std::uint32_t g = 0; g < 64; ++g) {
      for (std::uint32_t b = 0; b < 32; ++b) {
        const auto pixel = static_cast<std::uint16_t>(r << 11 | g << 5 | b);
        const std::uint32_t want = (r * 255 / 31) << 16 | (g * 255 / 63) << 8 | (b * 255 / 31);
        ASSERT_EQ(xrgb_from_rgb565(pixel), want) << std::hex << pixel;
        // Dropping the low bits again gives the pixel back.
        ASSERT_EQ(rgb565_from_xrgb(want), pixel) << std::hex << pixel;
      }
    }
  }
}

TEST(LfbConversion, WorkedValues) {
  struct Case {
    std::uint16_t rgb565;
    std::uint32_t xrgb;
  };
  const Case expansions[] = {{0xFFFF, 0xFFFFFF}, {0x8410, 0x838183}, {0x0841, 0x080808}, {0x07E0, 0x00FF00},
                             {0x001F, 0x0000FF}, {0x0000, 0x000000}};
  for (const Case& c : expansions) EXPECT_EQ(xrgb_from_rgb565(c.rgb565), c.xrgb) << std::hex << c.rgb565;
  const Case reductions[] = {{0xFC08, 0xFF8040}, {0xFFFF, 0xFFFFFF}, {0x0000, 0x070307}, {0xFFFF, 0xFFFFFFFF}};
  for (const Case& c : reductions) EXPECT_EQ(rgb565_from_xrgb(c.xrgb), c.rgb565) << std::hex << c.xrgb;
}

TEST(LfbCursorArea, RectangleAroundTheCursorWithinThePicture) {
  struct Case {
    std::int32_t x, y;
    std::uint64_t scale;
    CursorArea want;
  };
  const Case cases[] = {
      {5, 470, 1, {0, 454, 37, 26}},
      {320, 240, 3, {912, 672, 144, 192}},
      {639, 479, 2, {1246, 926, 34, 34}},
      {0, 0, 1, {0, 0, 32, 48}},
      {700, 500, 1, {684, 484, 0, 0}},  // off the picture: nothing
      {-50, -50, 1, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const CursorArea got = cursor_area(c.x, c.y, c.scale, 640 * c.scale, 480 * c.scale);
    EXPECT_EQ(got.x0, c.want.x0) << c.x << "," << c.y;
    EXPECT_EQ(got.y0, c.want.y0) << c.x << "," << c.y;
    EXPECT_EQ(got.width, c.want.width) << c.x << "," << c.y;
    EXPECT_EQ(got.height, c.want.height) << c.x << "," << c.y;
  }
}

// A plain per-pixel drawing of the block, to check the job-cut one against.
std::vector<std::uint32_t> reference_compose(const std::vector<std::uint16_t>& block, std::vector<std::uint32_t> target,
                                             std::uint64_t s) {
  for (std::uint64_t y = 0; y < 480 * s; ++y)
    for (std::uint64_t x = 0; x < 640 * s; ++x) {
      const std::uint16_t pixel = block[y / s * 640 + x / s];
      if (pixel != kLfbUnwritten) target[y * 640 * s + x] = xrgb_from_rgb565(pixel);
    }
  return target;
}

TEST(LfbCompose, EveryThreadCountDrawsWhatAPlainDrawingDraws) {
  std::mt19937 random(7);
  for (std::uint64_t scale : {1u, 3u}) {
    std::vector<std::uint16_t> block(kLfbPixels);
    // Runs of written and unwritten pixels of random lengths, the marker
    // among them, up to the last row.
    for (std::size_t i = 0; i < block.size();) {
      const std::size_t run = 1 + random() % 40;
      const bool written = random() % 2 == 0;
      for (std::size_t k = 0; k < run && i < block.size(); ++k, ++i)
        block[i] = written ? static_cast<std::uint16_t>(random()) : kLfbUnwritten;
    }
    std::vector<std::uint32_t> start(640 * 480 * scale * scale);
    for (auto& p : start) p = random() & 0xFFFFFF;
    const std::vector<std::uint32_t> want = reference_compose(block, start, scale);
    for (std::size_t threads : {1u, 4u, 15u}) {
      std::vector<std::uint32_t> target = start;
      compose_lfb(block, target, scale, pool_new(threads));
      EXPECT_TRUE(target == want) << "scale " << scale << ", " << threads << " threads";
    }
  }
}

class GlideLfb : public GlideFixture {
 protected:
  void SetUp() override { use_manual_clock(); }
  std::uint32_t lock(std::uint32_t type, std::uint32_t buffer, std::uint32_t mode = 0, std::uint32_t origin = 0) {
    return call_glide<gr_lfb_lock>({type, buffer, mode, origin, 0, kInfo});
  }
  std::uint32_t unlock(std::uint32_t type, std::uint32_t buffer) { return call_glide<gr_lfb_unlock>({type, buffer}); }
  void swap() { call_glide<gr_buffer_swap>({1}); }
  std::uint16_t block(std::uint32_t x, std::uint32_t y) { return m.u16(glide().lfb_address + 2 * (y * 640 + x)); }
  void write(std::uint32_t x, std::uint32_t y, std::uint16_t pixel) {
    m.set_u16(glide().lfb_address + 2 * (y * 640 + x), pixel);
  }
  std::vector<std::uint32_t>& buffer(std::uint64_t index) { return glide().colour_buffers[index]; }
  std::uint32_t pixel(std::uint64_t index, std::uint64_t x, std::uint64_t y) {
    return buffer(index)[y * glide().width + x];
  }
  void fill(std::uint64_t index, std::uint32_t colour) { std::fill(buffer(index).begin(), buffer(index).end(), colour); }
};

TEST_F(GlideLfb, AWriteLockHandsOutMarkersAndAnUntouchedUnlockChangesNothing) {
  open_with(2);
  fill(0, 0x112233);
  fill(1, 0x445566);
  const std::vector<std::uint32_t> front = buffer(1), back = buffer(0);
  EXPECT_EQ(lock(kWrite, kFront), 1u);
  for (std::uint32_t i : {0u, 1234u, kLfbPixels - 1}) EXPECT_EQ(block(i % 640, i / 640), kLfbUnwritten);
  EXPECT_EQ(unlock(kWrite, kFront), 1u);
  // The back buffer in a frame that drew 3D: no starting picture either.
  glide().drew_3d = true;
  lock(kWrite, kBack);
  unlock(kWrite, kBack);
  EXPECT_TRUE(buffer(1) == front);
  EXPECT_TRUE(buffer(0) == back);
}

TEST_F(GlideLfb, WrittenPixelsBecomeSquaresOfTheScale) {
  open_with(3);
  glide().drew_3d = true;
  fill(0, 0x0000AA);
  lock(kWrite, kBack);
  write(10, 20, 0xFFFF);
  write(11, 20, 0x8410);
  write(12, 20, kLfbUnwritten);  // the guest's own 0xF81F is not drawn
  write(639, 479, 0x001F);
  unlock(kWrite, kBack);
  for (std::uint64_t dy = 0; dy < 3; ++dy)
    for (std::uint64_t dx = 0; dx < 3; ++dx) {
      EXPECT_EQ(pixel(0, 30 + dx, 60 + dy), 0xFFFFFFu);
      EXPECT_EQ(pixel(0, 33 + dx, 60 + dy), 0x838183u);
      EXPECT_EQ(pixel(0, 36 + dx, 60 + dy), 0x0000AAu);
      EXPECT_EQ(pixel(0, 1917 + dx, 1437 + dy), 0x0000FFu);
    }
  EXPECT_EQ(pixel(0, 29, 60), 0x0000AAu);
  EXPECT_EQ(pixel(0, 30, 59), 0x0000AAu);
  EXPECT_EQ(pixel(0, 30, 63), 0x0000AAu);
}

TEST_F(GlideLfb, AReadLockReportsTheTopLeftPixelOfEachSquare) {
  open_with(2);
  glide().back_buffer = 1;  // the front buffer is 0
  buffer(0)[2 * 1280 + 2] = 0xFF8040;
  buffer(0)[2 * 1280 + 3] = 0xFFFFFF;  // not the top-left pixel of its square
  buffer(1)[2 * 1280 + 2] = 0x00FF00;
  lock(kRead, kFront);
  EXPECT_EQ(block(1, 1), 0xFC08);
  EXPECT_EQ(block(0, 0), 0x0000);
  lock(kRead, 5);  // any buffer but 0 is the back buffer
  EXPECT_EQ(block(1, 1), 0x07E0);
  EXPECT_EQ(unlock(kRead, kBack), 1u);
  EXPECT_EQ(block(1, 1), 0x07E0) << "a read unlock leaves the block";
}

TEST_F(GlideLfb, TheInfoRecordAlwaysDescribesTheSameBlock) {
  open_with(1);
  m.set_u32(kInfo, 0x1234);
  for (std::uint32_t type : {kRead, kWrite}) {
    lock(type, kFront, 3, 1);
    EXPECT_EQ(m.u32(kInfo), 0x1234u) << "the size word is the guest's";
    EXPECT_EQ(m.u32(kInfo + 4), glide().lfb_address);
    EXPECT_EQ(m.u32(kInfo + 8), 1280u);
    EXPECT_EQ(m.u32(kInfo + 12), 0u);
    EXPECT_EQ(m.u32(kInfo + 16), 0u);
  }
  EXPECT_EQ(glide().lfb_lock_count, 2.0);
}

TEST_F(GlideLfb, FrontUnlocksShowAPictureAndSaveNoCursor) {
  open_with(1);
  glide().drew_3d = true;
  lock(kWrite, kFront);
  unlock(kWrite, kFront);
  EXPECT_EQ(glide().shown_pictures, 1u);
  EXPECT_EQ(glide().cursor_save.width, 0u);
  lock(kWrite, kBack);
  unlock(kWrite, kBack);
  EXPECT_EQ(glide().shown_pictures, 1u);
  EXPECT_EQ(glide().cursor_save.width, 48u) << "a back unlock over 3D saves the cursor area";
  unlock(0x100, kFront);  // only bit 0 of the type counts
  EXPECT_EQ(glide().shown_pictures, 1u);
}

TEST_F(GlideLfb, ALockFlushesTheQueueFirst) {
  open_with(1);
  glide().queue.triangles.push_back({});
  glide().queue.states.push_back({});
  lock(kWrite, kBack);
  EXPECT_TRUE(glide().queue.triangles.empty());
  EXPECT_TRUE(glide().drew_3d);
  EXPECT_FALSE(glide().background_applied) << "a frame with 3D drawing keeps its own picture";
}

TEST_F(GlideLfb, FramesDrawnOnlyIn2DStartFromTheLastPictureWithoutTheOldCursor) {
  open_with(2);
  constexpr std::uint32_t kBlue = 0x0000FF, kWhite = 0xFFFFFF;
  const auto draw_cursor = [&](std::uint32_t x, std::uint32_t y) {
    host_state->cursor_pos = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    lock(kWrite, kBack);
    for (std::uint32_t dy = 0; dy < 4; ++dy)
      for (std::uint32_t dx = 0; dx < 4; ++dx) write(x + dx, y + dy, 0xFFFF);
    unlock(kWrite, kBack);
  };
  // A 3D frame: cleared blue, the cursor drawn over it.
  call_glide<gr_buffer_clear>({kBlue, 0, 0xFFFF});
  draw_cursor(100, 100);
  swap();
  const std::uint64_t shown = 1 - glide().back_buffer;
  EXPECT_EQ(pixel(shown, 200, 200), kWhite);

  // A 2D-only frame: it starts from that picture with the cursor area as it
  // was before the cursor was drawn.
  fill(glide().back_buffer, 0x123456);  // the frame before last, stale
  draw_cursor(150, 120);
  const std::uint64_t back = glide().back_buffer;
  EXPECT_EQ(pixel(back, 200, 200), kBlue);
  EXPECT_EQ(pixel(back, 300, 240), kWhite);
  EXPECT_EQ(pixel(back, 0, 0), kBlue);
  ASSERT_TRUE(glide().lfb_background);
  // A second lock in the same frame keeps what the frame drew.
  lock(kWrite, kBack);
  unlock(kWrite, kBack);
  EXPECT_EQ(pixel(back, 300, 240), kWhite);
  swap();

  // The next 2D-only frame reuses the composed picture: no cursor of the
  // frame before.
  draw_cursor(10, 10);
  EXPECT_EQ(pixel(glide().back_buffer, 300, 240), kBlue);
  EXPECT_EQ(pixel(glide().back_buffer, 20, 20), kWhite);
  swap();

  // A frame that draws 3D drops the composed picture at its swap.
  call_glide<gr_buffer_clear>({0x00FF00, 0, 0xFFFF});
  swap();
  EXPECT_FALSE(glide().lfb_background);
}

TEST_F(GlideLfb, ClosedGlideStopsLocksAndWriteUnlocks) {
  m.import_filter = "lfb";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(fatal_message([&] { lock(kWrite, kBack, 2, 1); }), "Glide isn't open");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "lfb lock kind 1 buffer 1 mode 2 origin 1 frame 0 3d false queued 0\n");
  EXPECT_EQ(fatal_message([&] { unlock(kWrite, kBack); }), "Glide isn't open");
  EXPECT_EQ(unlock(kRead, kBack), 1u);
}

TEST_F(GlideLfb, TraceLinesOnlyForTheFilterLfb) {
  open_with(1);
  glide().swap_count = 12;
  glide().drew_3d = true;
  glide().queue.states.push_back({});
  glide().queue.triangles.resize(3);
  struct Case {
    const char* filter;
    bool traced;
  };
  for (const Case c : {Case{"lfb", true}, Case{"LFB", false}, Case{"lfb2", false}, Case{"", false}}) {
    m.import_filter = c.filter;
    ::testing::internal::CaptureStdout();
    lock(kWrite, 0xFFFFFFFFu, 0xFFFFFFFEu, 0);
    write(10, 20, 0x1234);
    write(300, 7, 0x1234);
    unlock(kWrite, 0xFFFFFFFFu);
    lock(kWrite, kFront);
    unlock(kWrite, kFront);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (!c.traced) {
      EXPECT_EQ(out, "") << c.filter;
      continue;
    }
    EXPECT_EQ(out,
              "lfb lock kind 1 buffer -1 mode -2 origin 0 frame 12 3d true queued 3\n"
              "lfb unlock buffer -1: 2 pixels written, x 10-300, y 7-20\n"
              "lfb lock kind 1 buffer 0 mode 0 origin 0 frame 12 3d true queued 0\n"
              "lfb unlock buffer 0: 0 pixels written, x 0-0, y 0-0\n");
  }
}

}  // namespace
}  // namespace host
