// The back end's view set-up, the surface-list walks of commands 1 and 2,
// and the image overview.
#include <algorithm>

#include "gl_backend_fixture.h"
#include "engine/renderer/images/images.h"

namespace engine::testing {
namespace {

using namespace renderer;
using namespace renderer::backend;
using Lines = std::vector<std::string>;

constexpr u32 kWorld = 1022;

class BackendView : public GlBackendFixture {
 protected:
  BackendView() {
    stand_in(kBatchStart, "batch start", 2, false);
    stand_in(kBatchFlush, "flush", 0, false);
    stand_in(kTransformLights, "lights", 3, false);
    stand_in(kEntityShadingSetup, "entity shading", 0, false);
    stand_in(kDrawShadowOverlay, "shadow", 0, false);
    stand_in(kDrawFlares, "flares", 0, false);
    stand_in(kDrawScreenEffects, "effects", 0, false);
    stand_in(0x4626a0, "orientation", 3, false);
    stand_in(0x62300000, "surface", 1, false, 0, [this](Machine& mm, const std::vector<u32>&) {
      scene_times.push_back(mm.f32(kSceneTime));
      return 0u;
    });
    for (const u32 type : {1u, 14u}) plant_u32(kSurfaceFunctions + 4 * type, 0x62300000);
    entities = scratch(kSceneEntityBytes * 8);
    plant_u32(kBackEndScene + 0x17c, entities);
    plant_u32(kBackEndScene + 0x188, 2);
    plant_u32(kBackEndScene + 0x18c, 0x4444);
    plant_f32(kSceneTime, 10.0f);
    for (u32 i = 1; i <= 2; ++i) {
      shaders[i] = scratch(0x210);
      plant_u32(kSortedShaderTable + 4 * i, shaders[i]);
    }
  }
  Ptr surface(u32 type, u32 sorted = 0, u32 fog = 0, float time = 0) {
    const Ptr s = scratch(0x60);
    m.set_u32(s, type);
    m.set_u32(s + 8, sorted);
    m.set_u32(s + 0x50, fog);
    m.set_f32(s + 0x4c, time);
    return s;
  }
  Ptr list(std::initializer_list<std::pair<u32, Ptr>> entries) {
    const Ptr at = scratch(8 * u32(entries.size()) + 8);
    u32 i = 0;
    for (const auto& [key, s] : entries) {
      m.set_u32(at + 8 * i, key);
      m.set_u32(at + 8 * i + 4, s);
      ++i;
    }
    return at;
  }
  static u32 key(u32 sorted, u32 entity, u32 fog = 0, u32 light = 0) {
    return (sorted << 22) | (entity << 12) | (fog << 3) | light;
  }
  // The scene's entity records are 424 bytes apart, as the front end lays
  // them out in the frame data.
  static constexpr u32 kSceneEntityBytes = 424;
  Ptr entity(u32 n) const { return entities + kSceneEntityBytes * n; }
  // The calls after the view set-up (which ends with the clip plane).
  Lines walk() const {
    const Lines all = trace();
    const auto clip = std::find(all.begin(), all.end(), "glDisable");
    return Lines(clip + 1, all.end());
  }

  Ptr entities = 0;
  Ptr shaders[3] = {};
  std::vector<float> scene_times;
};

TEST_F(BackendView, SurfacesShareBatchesUntilShaderFogLightsOrEntityRequireANewOne) {
  m.set_u32(shaders[1] + 0x60, 1);   // may continue across entities
  m.set_u32(shaders[1] + 0x1fc, 1);  // entity shading applies
  m.set_u32(entity(3) + 0x170, 1);
  m.set_u32(entity(3) + 0x15c, 1);
  m.set_u8(entity(3) + 4, 4);  // depth hack
  m.set_f32(entity(3) + 0xc4, 1.5f);
  const Ptr a = surface(1), b = surface(1), c = surface(1), d = surface(1), e = surface(14, 2, 0, 0.25f);
  const Ptr entries = list({{key(1, kWorld), a}, {key(1, kWorld), b}, {key(1, 3), c}, {key(2, 3), d}, {0, e}});
  plant_u32(kBackEndSurfaceCount, 10);
  invoke(render_backend_execute_surface_list, entries, 5);

  EXPECT_EQ(walk(), (Lines{"batch start", "lights", "glLoadMatrixf", "surface", "surface", "orientation", "lights",
                           "glLoadMatrixf", "glDepthRange", "entity shading", "surface", "flush", "batch start",
                           "surface", "flush", "batch start", "lights", "glLoadMatrixf", "glDepthRange", "surface",
                           "flush", "glLoadMatrixf", "shadow", "flares", "effects"}));
  EXPECT_EQ(calls_of("surface"), (std::vector<std::vector<u32>>{{a}, {b}, {c}, {d}, {e}}));
  EXPECT_EQ(calls_of("batch start"),
            (std::vector<std::vector<u32>>{{shaders[1], 0}, {shaders[2], 0}, {shaders[2], 0}}));
  EXPECT_EQ(calls_of("orientation")[0], (std::vector<u32>{entity(3), kBackEndView, kBackEndOrientation}));
  EXPECT_EQ(calls_of("lights")[0], (std::vector<u32>{2, 0x4444, kBackEndOrientation}));
  EXPECT_EQ(scene_times, (std::vector<float>{10.0f, 10.0f, 8.5f, 8.5f, 9.75f}));
  EXPECT_EQ(m.f32(kSceneTime), 10.0f);
  EXPECT_EQ(m.u32(kBackEndSurfaceCount), 15u);
  const Lines lines = described_trace();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "glDepthRange 0 0.3"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "glDepthRange 0 1"), 1);
  EXPECT_EQ(gl_words("glLoadMatrixf", 1), std::vector<u32>{kBackEndOrientation + 0x3c});
  EXPECT_EQ(gl_words("glLoadMatrixf", 4), std::vector<u32>{kBackEndWorldMatrix});
}

TEST_F(BackendView, EntityOfAKeyIsTheFrontEndsSceneEntityRecordOfThatNumber) {
  // The front end fills the scene's entity array with 424-byte records.
  constexpr u32 kSceneEntityBytes = 424;
  m.set_u8(entities + kSceneEntityBytes * 3 + 4, 4);  // depth hack
  m.set_f32(entities + kSceneEntityBytes * 3 + 0xc4, 2.0f);
  invoke(render_backend_execute_surface_list, list({{key(1, 3), surface(1)}}), 1);
  EXPECT_EQ(calls_of("orientation")[0], (std::vector<u32>{entities + kSceneEntityBytes * 3, kBackEndView,
                                                          kBackEndOrientation}));
  EXPECT_EQ(m.u32(kBackEndEntity), entities + kSceneEntityBytes * 3);
  EXPECT_EQ(scene_times, std::vector<float>{8.0f});
  const Lines lines = described_trace();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "glDepthRange 0 0.3"), 1);
}

TEST_F(BackendView, EveryKeyChangeRestartsTheBatchOfAShaderThatAsksForIt) {
  m.set_u8(shaders[1] + 0x208, 1);
  // Bit 8 of a key is not one of its parts: the third key differs only there.
  const Ptr entries = list({{key(1, kWorld), surface(1)}, {key(1, kWorld), surface(1)},
                            {key(1, kWorld) | 0x100, surface(1)}});
  invoke(render_backend_execute_surface_list, entries, 3);
  EXPECT_EQ(calls_of("batch start").size(), 2u) << "equal keys share, a new key restarts";
  EXPECT_EQ(calls_of("flush").size(), 2u);
}

TEST_F(BackendView, ListEndingInADepthHackedEntityRestoresTheRange) {
  m.set_u8(entity(5) + 4, 4);
  invoke(render_backend_execute_surface_list, list({{key(1, 5), surface(1)}}), 1);
  const Lines lines = described_trace();
  const auto last_range = std::find(lines.rbegin(), lines.rend(), "glDepthRange 0 1");
  ASSERT_NE(last_range, lines.rend());
  EXPECT_EQ(*(last_range - 1), "shadow") << "after the world matrix, before the after-passes";
}

TEST_F(BackendView, EmptyListStillSetsTheViewUpAndRunsTheAfterPasses) {
  invoke(render_backend_execute_surface_list, Ptr{0}, 0);
  EXPECT_EQ(walk(), (Lines{"glLoadMatrixf", "shadow", "flares", "effects"}));
}

TEST_F(BackendView, SpecialListBatchesByShaderOnlyAndLoadsTheMatrixPerSurface) {
  m.set_u32(shaders[2] + 0x60, 1);
  const Ptr entries = list({{0, surface(1, 1, 0, 0.5f)}, {0, surface(1, 1, 3)}, {0, surface(1, 2)}});
  invoke(render_backend_execute_surface_list_b, entries, 3);
  EXPECT_EQ(trace(), (Lines{"batch start", "glLoadMatrixf", "surface", "glLoadMatrixf", "surface", "glLoadMatrixf",
                            "surface", "flush", "glLoadMatrixf"}))
      << "a fog change alone, or a shader that keeps batches, starts none";
  EXPECT_EQ(scene_times, (std::vector<float>{9.5f, 10.0f, 10.0f}));
  EXPECT_EQ(m.u32(kBackEndEntity), kWorldEntityRecord);
}

struct ClearCase {
  const char* what;
  u8 scene_flags;
  float fog_distance;
  u32 front_word;
  const char *debug_clear, *stencil, *shadow;
  Lines sent;
};

TEST_F(BackendView, ViewClearsFollowSceneFlagsAndVariables) {
  plant_f32(0x4d5338, 0.0f);
  plant_f64(0x4d5f68, 1.0 / 255.0);
  plant_f32(0xcdc5f8, 2.0f);
  plant_f32s(kBackEndView + 0x22c, {0.25f, 0.5f, 0.125f});
  const ClearCase cases[] = {
      {"depth only", 1, 5.0f, 0, "1", "0", "0", {"glClear 256"}},
      {"fog colour, scaled", 0, 5.0f, 0, "1", "0", "0", {"glClearColor 0.5 1 0.25 0", "glClear 16640"}},
      {"front-end word blocks the fog colour", 0, 5.0f, 1, "0", "0", "0", {"glClear 256"}},
      {"debug colour", 0, 0.0f, 0, "1", "0", "0", {"glClearColor 0.8 0.7 0.4 1", "glClear 16640"}},
      {"stencil for shadows", 1, 0.0f, 0, "0", "0", "2", {"glClear 1280"}},
      {"stencil for the measurement", 1, 0.0f, 0, "0", "1", "0", {"glClear 1280"}},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.what);
    m.set_u8(kBackEndScene + 0x4c, c.scene_flags);
    plant_f32(kBackEndView + 0x26c, c.fog_distance);
    plant_u32(0xcdc734, c.front_word);
    set_variable_text(0xd3e464, c.debug_clear);
    set_variable_text(0xd3e45c, c.stencil);
    set_variable_text(0xd3e440, c.shadow);
    clear_trace();
    invoke(render_backend_begin_view);
    Lines lines = described_trace();
    lines.erase(lines.begin(), std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                  return l.rfind("glClear", 0) == 0;
                }));
    lines.pop_back();  // the clip plane
    EXPECT_EQ(lines, c.sent);
  }
}

TEST_F(BackendView, FlashClearSkipsTheCullResetAndTheClipPlane) {
  plant_f64(0x4d5f68, 1.0 / 255.0);
  m.set_u8(kBackEndScene + 0x4c, 5);
  m.set_u8(kBackEndScene + 0x48, 51);
  plant_u32(kCullMode, 1);
  invoke(render_backend_begin_view);
  const Lines lines = described_trace();
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()), (Lines{"glClear 256", "glClearColor 0.2 0.2 0.2 1", "glClear 16384"}));
  EXPECT_EQ(m.u32(kFlashCleared), 1u);
  EXPECT_EQ(m.u32(kCullMode), 1u);
}

TEST_F(BackendView, ViewSetUpLoadsTheViewAndAClipPlaneForPortals) {
  set_variable_text(0xd3cf60, "1");
  m.set_u8(kBackEndScene + 0x4c, 1);
  plant_i32s(kBackEndView + 0x128, {1, 2, 300, 200});
  plant_f32s(kBackEndView, {1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1});  // origin and axes
  plant_u32(kBackEndView + 0x104, 1);
  plant_f32s(kBackEndView + 0x114, {0, 0, 1, 2});  // plane z = 2
  plant_u32(kTwoDimensional, 1);
  plant_u32(kSkyWord, 9);
  invoke(render_backend_begin_view);
  EXPECT_EQ(trace(), (Lines{"glFinish", "glMatrixMode", "glLoadMatrixf", "glMatrixMode", "glViewport", "glScissor",
                            "glDepthMask", "glClear", "glLoadMatrixf", "glClipPlane", "glEnable"}))
      << "state word 0x100 turns depth writes on from a zero cache";
  EXPECT_EQ(gl_words("glViewport"), (std::vector<u32>{1, 2, 300, 200}));
  EXPECT_EQ(gl_words("glLoadMatrixf", 0), std::vector<u32>{kBackEndView + 0x140});
  EXPECT_EQ(gl_words("glLoadMatrixf", 1), std::vector<u32>{0x4f742c});
  EXPECT_EQ(gl_words("glEnable"), std::vector<u32>{0x3000});
  EXPECT_EQ(m.u32(kFinishDone), 1u);
  EXPECT_EQ(m.u32(kTwoDimensional), 0u);
  EXPECT_EQ(m.u32(kSkyWord), 0u);
  EXPECT_EQ(m.u32(kCullMode), 0xFFFFFFFFu);
  EXPECT_EQ(m.u32(kStateBits), 0x100u);
}

TEST_F(BackendView, ImageOverviewDrawsEveryImageInATwentyColumnGrid) {
  using images::ImageRecord;
  stand_in(k2dSetProjection, "2d", 10, false);
  stand_in_service(kTimeMs, "time", 0, 0, [n = 100u](Machine&, const std::vector<u32>&) mutable { return n += 7; });
  plant_u32(kVideoWidth, 200);
  plant_u32(kVideoHeight, 150);
  plant_u32(images::kImageCount, 21);
  for (u32 i = 0; i < 21; ++i) {
    set(m, images::image_at(i), ImageRecord::TextureNumber{}, 100 + i);
    set(m, images::image_at(i), ImageRecord::UploadWidth{}, 2);
    set(m, images::image_at(i), ImageRecord::UploadHeight{}, 4);
  }
  plant_u32(kFrameCounter, 6);
  plant_text(0x4f75c4, "%i msec");
  invoke(render_debug_draw_images, 0);

  const Lines lines = described_trace();
  EXPECT_EQ(lines[0], "2d 0 0 200 150 0 " + std::to_string(f32_bits(200.0f)) + " " +
                          std::to_string(f32_bits(150.0f)) + " 0 0 " + std::to_string(f32_bits(1.0f)));
  EXPECT_EQ(Lines(lines.begin() + 1, lines.begin() + 4), (Lines{"glClear 16384", "glFinish", "time"}));
  // Image 20 starts the second row.
  const auto image20 = std::find(lines.begin(), lines.end(), "glBindTexture 3553 120");
  ASSERT_NE(image20, lines.end());
  EXPECT_EQ(Lines(image20 + 1, image20 + 11),
            (Lines{"glBegin 7", "glTexCoord2f 0 0", "glVertex2f 0 10", "glTexCoord2f 1 0", "glVertex2f 10 10",
                   "glTexCoord2f 1 1", "glVertex2f 10 20", "glTexCoord2f 0 1", "glVertex2f 0 20", "glEnd"}));
  EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"glFinish", "time"}));
  EXPECT_EQ(m.u32(images::image_at(20) + 0x54), 6u);
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].text, "7 msec");

  // Mode 2 sizes each quad by its image: 2 x 10 x k wide, 4 x 10 x k high.
  plant_f64(0x4d5f48, 0.5);
  set_variable_text(0xd3cf8c, "2");
  plant_u32(images::kImageCount, 1);
  plant_u32(kBoundTexture, 0);
  clear_trace();
  prints.clear();
  invoke(render_debug_draw_images, 1);
  const Lines scaled = described_trace();
  EXPECT_NE(std::find(scaled.begin(), scaled.end(), "glVertex2f 10 20"), scaled.end());
  EXPECT_TRUE(prints.empty()) << "quiet";
}

}  // namespace
}  // namespace engine::testing
