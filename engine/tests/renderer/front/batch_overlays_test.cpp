// The batch's normals overlay and the flagged stage iterator.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/renderer/front/front.h"
#include "engine/renderer/gl_functions.h"
#include "engine/tests/renderer/render_front_fixture.h"

namespace batch_overlay_doubles {
using namespace guest;
using engine::testing::RenderFrontFixture;

// State changes with the number of driver calls made before them.
std::vector<std::pair<std::string, std::size_t>> state;
std::vector<u32> state_words_seen;
GUEST_CDECL(0x4708b0, fake_bind_texture, void, (Ptr image)) {
  state.emplace_back("bind " + std::to_string(image), RenderFrontFixture::front->driver_calls.size());
}
GUEST_CDECL(0x470ad0, fake_apply_bits, void, (u32 bits)) {
  state.emplace_back("bits " + std::to_string(bits), RenderFrontFixture::front->driver_calls.size());
}
// The driver's glVertex3fv, keeping the three floats it was pointed at.
GUEST_STDCALL(0x60009000, fake_vertex3fv, void, (Ptr v)) {
  auto& f = *RenderFrontFixture::front;
  f.driver_calls.push_back({f.row_of("glVertex3fv"), std::string(reinterpret_cast<const char*>(m.ptr(v)), 12), 0});
}
GUEST_CDECL(0x60009010, fake_stage_iterator, void, ()) { state_words_seen.push_back(m.u32(0xd3e508)); }

}  // namespace batch_overlay_doubles

namespace engine::testing {
namespace {

namespace d = batch_overlay_doubles;

class BatchOverlayTest : public RenderFrontFixture {
 protected:
  BatchOverlayTest() {
    d::state.clear();
    d::state_words_seen.clear();
    const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
        {0x4708b0, d::guest_0x4708b0}, {0x470ad0, d::guest_0x470ad0}, {0x60009000, d::guest_0x60009000},
        {0x60009010, d::guest_0x60009010}};
    for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
    plant_u32(renderer::gl_call::glVertex3fv, 0x60009000);
    m.set_u32(0xcdbd9c, 0x5151);
    batch = scratch(0x1a600);
  }
  std::vector<float> vertex(u32 n) const {
    const std::vector<u32> words = gl_words("glVertex3fv", n);
    std::vector<float> v(words.size());
    std::memcpy(v.data(), words.data(), 4 * words.size());
    return v;
  }
  std::vector<double> depth_range(u32 n) const {
    const std::vector<u32> words = gl_words("glDepthRange", n);
    std::vector<double> v(2);
    std::memcpy(v.data(), words.data(), 16);
    return v;
  }
  Ptr batch;
};

TEST_F(BatchOverlayTest, NormalsAreWhiteLinesTwiceTheirLength) {
  m.set_i32(batch + 0x1a5f4, 2);
  plant_f32s(batch + 0x5dc0, {1, 2, 3, 0, -4, 5, 6, 0});
  plant_f32s(batch + 0x9c40, {0, 0, 1, 0, 0.5f, -0.25f, 0, 0});
  for (const i32 depth_tested : {1, 0}) {
    SCOPED_TRACE(depth_tested);
    driver_calls.clear();
    d::state.clear();
    invoke(render_draw_batch_normals, batch, depth_tested);
    const std::vector<std::string> lines = {"glColor3f", "glBegin", "glVertex3fv", "glVertex3fv",
                                            "glVertex3fv", "glVertex3fv", "glEnd"};
    std::vector<std::string> expected = lines;
    if (depth_tested == 0) {
      expected.insert(expected.begin() + 1, "glDepthRange");
      expected.push_back("glDepthRange");
    }
    EXPECT_EQ(gl_names(), expected);
    ASSERT_EQ(d::state.size(), 2u);
    EXPECT_EQ(d::state[0], (std::pair<std::string, std::size_t>{"bind " + std::to_string(0x5151), 0}));
    EXPECT_EQ(d::state[1], (std::pair<std::string, std::size_t>{depth_tested ? "bits 512" : "bits 768", 1}))
        << "after the colour, before anything is drawn";
    EXPECT_EQ(gl_words("glColor3f"), (std::vector<u32>{0x3f800000, 0x3f800000, 0x3f800000}));
    EXPECT_EQ(gl_words("glBegin"), (std::vector<u32>{1}));
    EXPECT_EQ(vertex(0), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(vertex(1), (std::vector<float>{1, 2, 5}));
    EXPECT_EQ(vertex(2), (std::vector<float>{-4, 5, 6}));
    EXPECT_EQ(vertex(3), (std::vector<float>{-3, 4.5f, 6}));
    if (depth_tested == 0) {
      EXPECT_EQ(depth_range(0), (std::vector<double>{0, 0}));
      EXPECT_EQ(depth_range(1), (std::vector<double>{0, 1}));
    }
  }
}

TEST_F(BatchOverlayTest, EmptyBatchStillRestoresTheDepthRange) {
  invoke(render_draw_batch_normals, batch, 0);
  EXPECT_EQ(gl_names(), (std::vector<std::string>{"glColor3f", "glDepthRange", "glBegin", "glEnd", "glDepthRange"}));
  EXPECT_EQ(depth_range(1), (std::vector<double>{0, 1}));
}

TEST_F(BatchOverlayTest, FlaggedIteratorHoldsTheBitOnlyWhileTheShadersIteratorRuns) {
  const Ptr shader = scratch(0x210);
  m.set_u32(shader + 0x20c, 0x60009010);
  m.set_u32(0xcdacc0, shader);
  for (const u32 word : {0x12u, 0x8012u}) {
    m.set_u32(0xd3e508, word);
    invoke(render_stage_iterator_flagged);
    EXPECT_EQ(m.u32(0xd3e508), 0x12u) << "cleared even when it was set before";
  }
  EXPECT_EQ(d::state_words_seen, (std::vector<u32>{0x8012, 0x8012}));
}

}  // namespace
}  // namespace engine::testing
