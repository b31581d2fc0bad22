// Shader pictures drawn through the batch in their three variants, and the
// image size behind a shader.
#include "twod_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::twod;
namespace batch = renderer::backend::batch;

struct Vertex {
  float x, y, z, s, t;
  bool operator==(const Vertex&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Vertex& v) {
  return o << "(" << v.x << ", " << v.y << ", " << v.z << " / " << v.s << ", " << v.t << ")";
}

class ShaderQuadTest : public TwoDFixture {
 protected:
  ShaderQuadTest() {
    plant_f32(engine::kZeroF, 0.0f);
    shaders[7] = picture_shader(64, 32, 64, 64);
    m.set_u32(k2dColour, 0xffffffff);
  }
  std::vector<Vertex> vertexes() const {
    std::vector<Vertex> out;
    for (u32 i = 0; i < m.u32(batch::kVertexCount); ++i) {
      const Ptr p = batch::kPositions + 16 * i, t = batch::kTexcoords + 16 * i;
      out.push_back({m.f32(p), m.f32(p + 4), m.f32(p + 8), m.f32(t), m.f32(t + 4)});
    }
    return out;
  }
};

TEST_F(ShaderQuadTest, VariantsPlaceVertexesAndTextureCoordinates) {
  const struct {
    const char* what;
    int variant;  // export slot
    float x, y, width, height;
    i32 offset_x, offset_y;
    std::vector<Vertex> expected;
  } cases[] = {
      {"picture with its own coordinates",
       20, 10, 20, 30, 40, 0, 0,
       {{10, 20, 0, 0.25f, 0.5f}, {40, 20, 0, 0.75f, 0.5f}, {10, 60, 0, 0.25f, 1}, {40, 60, 0, 0.75f, 1}}},
      {"tiled with the screen",
       21, 128, 32, 64, 16, 0, 0,
       {{128, 32, 0, 2, 0.5f}, {192, 32, 0, 3, 0.5f}, {128, 48, 0, 2, 0.75f}, {192, 48, 0, 3, 0.75f}}},
      {"tiled and moved by the offset",
       22, 128, 32, 64, 16, 5, -3,
       {{133, 29, 0, 2, 0.5f}, {197, 29, 0, 3, 0.5f}, {133, 45, 0, 2, 0.75f}, {197, 45, 0, 3, 0.75f}}},
      {"a zero width takes the picture's size, whatever the height",
       20, 1, 2, 0, 99, 0, 0,
       {{1, 2, 0, 0, 0}, {65, 2, 0, 1, 0}, {1, 34, 0, 0, 1}, {65, 34, 0, 1, 1}}},
      {"a width just above zero is used as given",
       20, 1, 2, 0.5f, 99, 0, 0,
       {{1, 2, 0, 0, 0}, {1.5f, 2, 0, 1, 0}, {1, 101, 0, 0, 1}, {1.5f, 101, 0, 1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    submits.clear();
    clear_trace();
    // Slot 20 is given the texture coordinates (0.25, 0.5) to (0.75, 1) unless the picture's size is taken.
    const bool own = c.width > 0.0f && c.width != 0.5f;
    if (c.variant == 20)
      invoke(render_2d_draw_quad, c.x, c.y, c.width, c.height, own ? 0.25f : 0.0f, own ? 0.5f : 0.0f,
             own ? 0.75f : 1.0f, 1.0f, 7);
    else if (c.variant == 21)
      invoke(render_2d_draw_quad_b, c.x, c.y, c.width, c.height, 7);
    else
      invoke(render_2d_draw_quad_c, c.x, c.y, c.width, c.height, 7, c.offset_x, c.offset_y);
    EXPECT_EQ(submits, std::vector<size_t>{0});
    EXPECT_EQ(vertexes(), c.expected);
    EXPECT_EQ(m.u32(batch::kShader), shaders[7]);
    EXPECT_EQ(m.i32(batch::kFogNumber), 0);
    // Strip order: two triangles, drawn by the shader's iterator.
    EXPECT_EQ(count("iterator"), 1u);
  }
}

TEST_F(ShaderQuadTest, HandleZeroDrawsTheDefaultShader) {
  invoke(render_2d_draw_quad_b, 0.0f, 0.0f, 8.0f, 8.0f, 0);
  EXPECT_EQ(m.u32(batch::kShader), m.u32(kDefaultShader));
}

TEST_F(ShaderQuadTest, QuadColourIsTheTwoDBytesThroughTheEmitterScales) {
  // 255 x 255 keeps only its low byte: the emitter scales the bytes again.
  m.set_i32(kIdentityLightByte, 255);
  invoke(render_2d_draw_quad, 0.0f, 0.0f, 8.0f, 8.0f, 0.0f, 0.0f, 1.0f, 1.0f, 7);
  EXPECT_EQ(m.u32(batch::kVertexColours), 0x01010101u);
  m.set_i32(kIdentityLightByte, 1);
  plant_f32(kByteScaleF, 1.0f);
  m.set_u32(k2dColour, 0x80402010);
  invoke(render_2d_draw_quad, 0.0f, 0.0f, 8.0f, 8.0f, 0.0f, 0.0f, 1.0f, 1.0f, 7);
  EXPECT_EQ(m.u32(batch::kVertexColours + 12), 0x80402010u);
}

TEST_F(ShaderQuadTest, ImageSizeQueriesAnswerTheUploadSize) {
  shaders[3] = picture_shader(10, 20, 128, 256);
  EXPECT_EQ(invoke(render_get_shader_image_width, 3), 128);
  EXPECT_EQ(invoke(render_get_shader_image_height, 3), 256);
  // Handle 0 and an unknown handle both answer the default shader's picture.
  for (i32 handle : {0, 999}) {
    EXPECT_EQ(invoke(render_get_shader_image_width, handle), 32);
    EXPECT_EQ(invoke(render_get_shader_image_height, handle), 16);
  }
}

}  // namespace
}  // namespace engine::testing
