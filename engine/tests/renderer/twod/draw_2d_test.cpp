// The 2D colour, projection, scissor and the direct primitives, as the GL
// calls they make through the call table.
#include <cstring>

#include "twod_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::twod;
using Strings = std::vector<std::string>;

class Draw2dTest : public TwoDFixture {
 protected:
  Draw2dTest() {
    plant_f32(kByteScaleF, 255.0f);
    plant_f64(kShaderTimeScale, 0.001);
    plant_f64(kTexelInset, 0.5);
    plant_u32(kScratchImage, scratch_image = make_image());
    m.set_i32(scratch_image + image::kWidth, 16);
    m.set_i32(scratch_image + image::kHeight, 16);
  }
  std::vector<float> floats_of(const std::string& name, u32 n) const {
    std::vector<float> out;
    for (u32 w : words(name, n)) out.push_back(bits_f32(w));
    return out;
  }
  Ptr scratch_image = 0;
};

TEST_F(Draw2dTest, ColourScalesBytesWithoutClampingAndUsesTheDefaultForNull) {
  plant_f32s(kDefaultColour, {0.5f, 0.25f, 0.0f, 1.0f});
  const struct {
    const char* what;
    std::vector<float> colour;  // empty: null pointer
    i32 light;
    u32 bytes;  // R in the low byte
  } cases[] = {
      {"full white", {1, 1, 1, 1}, 255, 0xffffffff},
      {"null takes the default", {}, 255, 0xff003f7f},
      {"a product above 255 keeps its low byte", {1.5f, 0, 0, 0.5f}, 255, 0x7f00007e},
      {"the light byte scales colour, not alpha", {1, 1, 1, 1}, 128, 0xff808080},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_trace();
    m.set_i32(kIdentityLightByte, c.light);
    const Ptr colour = c.colour.empty() ? 0 : floats({c.colour[0], c.colour[1], c.colour[2], c.colour[3]});
    invoke(render_2d_set_colour, colour);
    EXPECT_EQ(m.u32(k2dColour), c.bytes);
    EXPECT_EQ(trace(), Strings{"glColor4ubv"});
    EXPECT_EQ(words("glColor4ubv"), std::vector<u32>{k2dColour});
  }
  EXPECT_TRUE(submits.empty());
}

TEST_F(Draw2dTest, ProjectionSetsTheViewAndFixesTheFrameTimeOnce) {
  m.set_i32(kBackend2dMode, 0);
  clock_ms = 1500;
  invoke(render_2d_set_projection, 10, 20, 640, 480, 0.0f, 640.0f, 480.0f, 0.0f, -1.0f, 1.0f);
  EXPECT_EQ(submits, std::vector<size_t>{0});
  EXPECT_EQ(trace(), (Strings{"glViewport", "glScissor", "glMatrixMode", "glLoadIdentity", "glOrtho", "glMatrixMode",
                              "glLoadIdentity", "state", "glEnable", "glDisable", "glDisable"}));
  EXPECT_EQ(words("glViewport"), (std::vector<u32>{10, 20, 640, 480}));
  EXPECT_EQ(words("glScissor"), (std::vector<u32>{10, 20, 640, 480}));
  EXPECT_EQ(words("glMatrixMode", 0), std::vector<u32>{gl::kProjection});
  EXPECT_EQ(words("glMatrixMode", 1), std::vector<u32>{gl::kModelview});
  const std::vector<u32> ortho = words("glOrtho");
  ASSERT_EQ(ortho.size(), 12u);
  const double expected[] = {0, 640, 480, 0, -1, 1};
  for (u32 i = 0; i < 6; ++i) {
    double d;
    std::memcpy(&d, ortho.data() + 2 * i, 8);
    EXPECT_EQ(d, expected[i]) << i;
  }
  EXPECT_EQ(words("state"), std::vector<u32>{0x465});
  EXPECT_EQ(words("glEnable"), std::vector<u32>{gl::kBlend});
  EXPECT_EQ(words("glDisable", 0), std::vector<u32>{gl::kCullFace});
  EXPECT_EQ(words("glDisable", 1), std::vector<u32>{gl::kClipPlane0});
  EXPECT_EQ(m.i32(kBackend2dMode), 1);
  EXPECT_EQ(m.i32(kBackendTimeMs), 1500);
  EXPECT_FLOAT_EQ(m.f32(kBackendShaderTime), 1.5f);

  clock_ms = 4000;
  invoke(render_2d_set_projection, 0, 0, 8, 8, 0.0f, 8.0f, 8.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(m.i32(kBackendTimeMs), 1500);
  EXPECT_FLOAT_EQ(m.f32(kBackendShaderTime), 1.5f);
}

TEST_F(Draw2dTest, ScissorSwitchesTheTestOnWithoutSubmitting) {
  invoke(render_2d_set_scissor, 1, 2, 3, 4);
  EXPECT_EQ(trace(), (Strings{"glEnable", "glScissor"}));
  EXPECT_EQ(words("glEnable"), std::vector<u32>{gl::kScissorTest});
  EXPECT_EQ(words("glScissor"), (std::vector<u32>{1, 2, 3, 4}));
  EXPECT_TRUE(submits.empty());
}

TEST_F(Draw2dTest, FilledRectanglesDrawFourCornersWithTheirStateWord) {
  for (const u32 state : {0x465u, 0x422u}) {
    clear_trace();
    submits.clear();
    if (state == 0x465)
      invoke(render_2d_fill_rect, 10.0f, 20.0f, 30.0f, 5.5f);
    else
      invoke(render_2d_fill_rect_b, 10.0f, 20.0f, 30.0f, 5.5f);
    EXPECT_EQ(submits, std::vector<size_t>{0});
    EXPECT_EQ(trace(), (Strings{"glColor4ubv", "glDisable", "state", "glBegin", "glVertex2f", "glVertex2f",
                                "glVertex2f", "glVertex2f", "glEnd", "glEnable"}));
    EXPECT_EQ(words("state"), std::vector<u32>{state});
    EXPECT_EQ(words("glBegin"), std::vector<u32>{gl::kQuads});
    EXPECT_EQ(floats_of("glVertex2f", 0), (std::vector<float>{10, 20}));
    EXPECT_EQ(floats_of("glVertex2f", 1), (std::vector<float>{40, 20}));
    EXPECT_EQ(floats_of("glVertex2f", 2), (std::vector<float>{40, 25.5f}));
    EXPECT_EQ(floats_of("glVertex2f", 3), (std::vector<float>{10, 25.5f}));
    EXPECT_EQ(words("glDisable"), std::vector<u32>{gl::kTexture2d});
    EXPECT_EQ(words("glEnable"), std::vector<u32>{gl::kTexture2d});
  }
}

TEST_F(Draw2dTest, LineLoopTruncatesPointsAndStipplesOnlyWithAFactor) {
  const Ptr points = floats({-1.7f, 2.9f, 100.5f, -0.5f});
  invoke(render_2d_draw_line, points, 2, 0, 0xffffu);
  EXPECT_EQ(trace(), (Strings{"glDisable", "glBegin", "glVertex2i", "glVertex2i", "glEnd", "glEnable"}));
  EXPECT_EQ(words("glBegin"), std::vector<u32>{gl::kLineLoop});
  EXPECT_EQ(words("glVertex2i", 0), (std::vector<u32>{u32(-1), 2}));
  EXPECT_EQ(words("glVertex2i", 1), (std::vector<u32>{100, 0}));

  clear_trace();
  invoke(render_2d_draw_line, points, 0, 3, 0x0f0fu);
  EXPECT_EQ(trace(), (Strings{"glDisable", "glEnable", "glLineStipple", "glBegin", "glEnd", "glEnable", "glDisable"}));
  EXPECT_EQ(words("glEnable", 0), std::vector<u32>{gl::kLineStipple});
  EXPECT_EQ(words("glLineStipple"), (std::vector<u32>{3, 0x0f0f}));
  EXPECT_EQ(words("glDisable", 1), std::vector<u32>{gl::kLineStipple});
}

TEST_F(Draw2dTest, PixelBlocksCreateTheTextureOnceAndThenRewriteIt) {
  const Ptr data = scratch(256 * 128 * 4);
  invoke(render_2d_draw_pixels, 0, 0, 256, 128, 256, 128, data);
  EXPECT_EQ(trace(), (Strings{"bind", "glTexImage2D", "glTexParameterf", "glTexParameterf", "glBegin", "glTexCoord2f",
                              "glVertex2f", "glTexCoord2f", "glVertex2f", "glTexCoord2f", "glVertex2f",
                              "glTexCoord2f", "glVertex2f", "glEnd"}));
  EXPECT_EQ(words("bind"), std::vector<u32>{scratch_image});
  EXPECT_EQ(words("glTexImage2D"), (std::vector<u32>{gl::kTexture2d, 0, 3, 256, 128, 0, gl::kRgba, gl::kUnsignedByte, data}));
  EXPECT_EQ(words("glTexParameterf", 0), (std::vector<u32>{gl::kTexture2d, gl::kMinFilter, f32_bits(9729.0f)}));
  EXPECT_EQ(words("glTexParameterf", 1), (std::vector<u32>{gl::kTexture2d, gl::kMagFilter, f32_bits(9729.0f)}));
  for (u32 field : {image::kWidth, image::kUploadWidth}) EXPECT_EQ(m.i32(scratch_image + field), 256);
  for (u32 field : {image::kHeight, image::kUploadHeight}) EXPECT_EQ(m.i32(scratch_image + field), 128);

  clear_trace();
  invoke(render_2d_draw_pixels, 5, 6, 10, 20, 256, 128, data);
  EXPECT_EQ(count("glTexImage2D"), 0u);
  EXPECT_EQ(words("glTexSubImage2D"), (std::vector<u32>{gl::kTexture2d, 0, 0, 0, 256, 128, gl::kRgba, gl::kUnsignedByte, data}));
  // Half a texel in from each edge; corners at the integer sums.
  const float s0 = 0.5f / 256, s1 = 255.5f / 256, t0 = 0.5f / 128, t1 = 127.5f / 128;
  const std::vector<std::vector<float>> coords = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
  const std::vector<std::vector<float>> corners = {{5, 6}, {15, 6}, {15, 26}, {5, 26}};
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(floats_of("glTexCoord2f", i), coords[i]) << i;
    EXPECT_EQ(floats_of("glVertex2f", i), corners[i]) << i;
  }
}

TEST_F(Draw2dTest, PixelBlockSizesMustBePowersOfTwo) {
  const struct {
    i32 cols, rows;
    bool accepted;
  } cases[] = {{1, 1, true}, {2, 64, true}, {0, 0, false}, {3, 4, false}, {4, 6, false}, {-4, 4, false},
               {1 << 30, 1, true}, {i32(0x7fffffff), 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
    clear_trace();
    m.set_i32(scratch_image + image::kWidth, c.cols);
    m.set_i32(scratch_image + image::kHeight, c.rows);
    if (c.accepted) {
      invoke(render_2d_draw_pixels, 0, 0, 1, 1, c.cols, c.rows, scratch(16));
      EXPECT_EQ(count("glTexSubImage2D"), 1u);
    } else {
      try {
        invoke(render_2d_draw_pixels, 0, 0, 1, 1, c.cols, c.rows, scratch(16));
        ADD_FAILURE() << "accepted";
      } catch (const EngineError& e) {
        EXPECT_EQ(e.code, 1);
      }
      EXPECT_EQ(count("bind"), 0u);
    }
  }
}

}  // namespace
}  // namespace engine::testing
