// Draw-surface keys, the sort, the cull tests and the screenshot files.
#include <algorithm>
#include <random>

#include "engine/renderer/render_front.h"
#include "engine/renderer/render_start.h"
#include "engine/renderer/view_records.h"
#include "render_front_fixture.h"

namespace engine::testing {
namespace render_lists_doubles {
GUEST_STDCALL(0x60005000, fake_read_pixels, void, (i32 x, i32 y, i32 w, i32 h, u32 format, u32 type, Ptr into)) {
  EXPECT_EQ(format, 0x1907u);
  EXPECT_EQ(type, 0x1401u);
  for (i32 r = 0; r < h; ++r)
    for (i32 c = 0; c < w; ++c) {
      const Ptr p = into + 3 * u32(r * w + c);
      m.set_u8(p, u8(x + c));
      m.set_u8(p + 1, u8(y + r));
      m.set_u8(p + 2, 100);
    }
}
}  // namespace render_lists_doubles

namespace {

using namespace renderer;

class RenderLists : public RenderFrontFixture {
 protected:
  RenderLists() { m.dispatch_map.insert(0x60005000, render_lists_doubles::guest_0x60005000); }
  Ptr entries(const std::vector<u32>& keys) {
    const Ptr base = scratch(8 * u32(keys.size()) + 8);
    for (u32 i = 0; i < keys.size(); ++i) {
      m.set_u32(base + 8 * i, keys[i]);
      m.set_u32(base + 8 * i + 4, 0x1000 + i);  // which entry it was
    }
    return base;
  }
  std::vector<std::pair<u32, u32>> read(Ptr base, u32 n) const {
    std::vector<std::pair<u32, u32>> out;
    for (u32 i = 0; i < n; ++i) out.emplace_back(m.u32(base + 8 * i), m.u32(base + 8 * i + 4));
    return out;
  }
};

TEST_F(RenderLists, TheSortOrdersUnsignedKeysAndMovesWholeEntries) {
  std::mt19937 random(7);
  for (const u32 n : {0u, 1u, 2u, 8u, 9u, 100u, 5000u}) {
    SCOPED_TRACE(n);
    std::vector<u32> keys(n);
    for (u32& k : keys) k = (random() % 3 == 0) ? random() % 4 : random();  // duplicates and top bits
    const Ptr base = entries(keys);
    invoke(render_sort_draw_surfaces, base, n, 8u);
    const auto sorted = read(base, n);
    for (u32 i = 1; i < n; ++i) ASSERT_LE(sorted[i - 1].first, sorted[i].first) << i;
    for (const auto& [key, which] : sorted) EXPECT_EQ(keys[which - 0x1000], key) << "key and surface stay together";
  }
}

TEST_F(RenderLists, SmallRangesAreFinishedBySelection) {
  // Among equal largest keys the lowest-addressed one goes to the end.
  const Ptr base = entries({5, 9, 1, 9, 3});
  invoke(render_sort_draw_surfaces, base, 5u, 8u);
  EXPECT_EQ(read(base, 5), (std::vector<std::pair<u32, u32>>{{1, 0x1002}, {3, 0x1004}, {5, 0x1000}, {9, 0x1003}, {9, 0x1001}}));
  // A size of 0 or a count below 2 changes nothing.
  const Ptr untouched = entries({3, 1});
  invoke(render_sort_draw_surfaces, untouched, 2u, 0u);
  invoke(render_sort_draw_surfaces, untouched, 1u, 8u);
  EXPECT_EQ(read(untouched, 2), (std::vector<std::pair<u32, u32>>{{3, 0x1000}, {1, 0x1001}}));
}

TEST_F(RenderLists, QueuedKeysPackShaderEntityFogAndFlagsAndTheListWraps) {
  const Ptr list = scratch(8 * kListEntries);
  m.set_u32(kList1Base, list);
  m.set_u32(kList1Count, 0);
  const Ptr shader = scratch(0xb0);
  m.set_u32(shader + 0x48, 0x7ff);  // bits above ten are lost
  m.set_u32(kEntityKeyBits, 5u << 12);
  EXPECT_EQ(invoke(render_queue_draw_surface, 0xabcdu, shader, 3, 7u), 1u);
  EXPECT_EQ(m.u32(list), (0x3ffu << 22) | (5u << 12) | (3u << 3) | 3u);
  EXPECT_EQ(m.u32(list + 4), 0xabcdu);

  const Ptr outputs = scratch(16);
  m.set_u32(kSortedShaders + 4 * 0x3ff, 0x7777);
  invoke(render_decompose_sort_key, m.u32(list), outputs, outputs + 4, outputs + 8, outputs + 12);
  EXPECT_EQ(read(outputs, 2), (std::vector<std::pair<u32, u32>>{{5, 0x7777}, {3, 3}}));

  m.set_u32(kList1Count, kListEntries);
  EXPECT_EQ(invoke(render_queue_draw_surface, 0x1111u, shader, 0, 0u), kListEntries + 1);
  EXPECT_EQ(m.u32(list + 4), 0x1111u) << "the 65,537th entry overwrites entry 0";
}

TEST_F(RenderLists, CullTestsAgainstTheViewPlanes) {
  declare_variables();
  plant_f32s(kCurrentOrientation, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
  // Four sides facing +x; a far plane at x = 100 facing back.
  for (u32 j = 0; j < 4; ++j) plant_f32s(kCurrentView + kViewPlanes + 20 * j, {1, 0, 0, 0});
  plant_f32s(kCurrentView + kViewPlanes + 80, {-1, 0, 0, -100});
  struct Case {
    float x, radius;
    i32 extra;
    u32 sphere, box;  // box: the cube of half-size `radius` around x
  };
  const Case cases[] = {
      {50, 1, 0, 0, 0},   {-5, 1, 0, 2, 2},    {0.5f, 1, 0, 1, 1},  {200, 1, 0, 0, 0},
      {200, 1, 1, 2, 2},  {-1, 1, 0, 1, 2},    {1, 1, 0, 1, 1},     {0, 0, 0, 1, 2},
      {200, 1, 7, 2, 2},  // any other count takes the far plane as one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << " r " << c.radius << " extra " << c.extra);
    m.set_i32(kCurrentView + ViewParameters::ExtraPlanes::offset, c.extra);
    const Ptr centre = floats({c.x, 0, 0});
    EXPECT_EQ(invoke(render_cull_sphere, centre, c.radius), c.sphere);
    EXPECT_EQ(invoke(render_cull_local_sphere, centre, c.radius), c.sphere);
    const Ptr box = floats({c.x - c.radius, -1, -1, c.x + c.radius, 1, 1});
    plant_f32s(kCameraVector, {0, 0, 0});
    EXPECT_EQ(invoke(render_cull_local_box, box), c.box);
  }
  set_variable_text(cvar_word::kCullBypass, "1");
  EXPECT_EQ(invoke(render_cull_sphere, floats({-500, 0, 0}), 1.0f), 1u);
  EXPECT_EQ(invoke(render_cull_local_box, floats({-9, -9, -9, -8, -8, -8})), 1u);
}

TEST_F(RenderLists, NumberedScreenshotsScanOnceThenCountOn) {
  plant_text(0x4f335c, "shot%d%d%d%d.tga");
  plant_text(0x4f339c, "echo %s");
  plant_text(0x4f33ec, "silent");
  plant_text(0x4f33f4, "levelshot");
  plant_text(0x4f33b4, "all taken");
  plant_u32(kWindowWidth, 4);
  plant_u32(0xd3e3cc, 2);
  plant_u32(0x4f31bc, 0xFFFFFFFFu);
  file_lengths = {{"shot0000.tga", 10}, {"shot0001.tga", 10}, {"shot0002.tga", 10}, {"shot0004.tga", 10}};
  arguments = {"screenshot"};
  invoke(render_screenshot_command);
  arguments = {"screenshot", "silent", "ignored"};
  invoke(render_screenshot_command);
  EXPECT_EQ(saved_names, (std::vector<std::string>{"shot0003.tga", "shot0004.tga"})) << "no second scan";
  EXPECT_EQ(submitted, (std::vector<std::string>{"echo shot0003.tga"}));
  EXPECT_EQ(m.i32(0x4f31bc), 5);
  // The file: header and blue-green-red bytes.
  const std::string& file = saved_files[0];
  ASSERT_EQ(file.size(), 18u + 3 * 8);
  EXPECT_EQ(file.substr(0, 18), std::string("\0\0\2\0\0\0\0\0\0\0\0\0\4\0\2\0\x18\0", 18));

  plant_u32(0x4f31bc, 10000);
  prints.clear();
  invoke(render_screenshot_command);
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].text, "all taken");
  EXPECT_EQ(saved_names.size(), 2u);
}

TEST_F(RenderLists, ScaledScreenshotsAverageTwelveSamples) {
  plant_u32(kWindowWidth, 8);
  plant_u32(0xd3e3cc, 3);
  plant_u32(gl_call::glReadPixels, 0x60005000);
  plant_text(0x4f33d8, "%s.tga");
  plant_text(0x4f33f4, "levelshot");
  arguments = {"screenshot", "small", "2", "1"};
  invoke(render_screenshot_command);
  ASSERT_EQ(saved_files.size(), 1u);
  EXPECT_TRUE(submitted.empty()) << "a scaled picture runs no command line";
  EXPECT_EQ(saved_names[0], "small.tga");
  // Source pixel (column c, row r) holds red c, green r, blue 100; the left
  // output pixel takes columns 0-3, the right one 4-7, rows 0-2.
  const std::string& file = saved_files[0];
  ASSERT_EQ(file.size(), 18u + 6);
  EXPECT_EQ(file.substr(18), std::string("\x64\x01\x01\x64\x01\x05", 6));

  // Sizes that can't make a picture are refused.
  for (const auto& size : std::vector<std::vector<std::string>>{{"-2", "1"}, {"65536", "65536"}}) {
    arguments = {"screenshot", "small", size[0], size[1]};
    invoke(render_screenshot_command);
  }
  EXPECT_EQ(saved_files.size(), 1u);
}

}  // namespace


}  // namespace engine::testing
