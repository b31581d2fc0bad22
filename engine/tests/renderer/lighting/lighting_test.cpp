// Worked values of the lighting passes: shadow projection and volumes,
// gamma ramps, flare fades, light contributions, the light-grid lighting,
// the colour callbacks, the world's light settings and the screen-effect
// definitions.
#include <cmath>
#include <vector>

#include "engine/renderer/lighting/screen_effects.h"
#include "lighting_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::lighting;
namespace batch = renderer::backend::batch;

class LightingTest : public LightingFixture {
 protected:
  float position(u32 v, u32 axis) const { return m.f32(batch::kPositions + 16 * v + 4 * axis); }
};

TEST_F(LightingTest, ProjectedShadowFlattensOntoThePlaneAlongTheLight) {
  plant_f64(0x4d5688, 0.5);
  plant_f32s(kBackendOrientation, {0, 0, 10, 1, 0, 0, 0, 1, 0, 0, 0, 1});
  m.set_f32(entity + entity::kShadowPlane, 4.0f);  // ground 6 below the origin
  struct Case {
    float light[3];
    float point[3];
    float expected[3];
  };
  const Case cases[] = {
      {{0, 0, 1}, {1, 2, 3}, {1, 2, -6}},        // straight down
      {{0.6f, 0, 0.8f}, {0, 0, 2}, {-6, 0, -6}},  // steeper than the limit: unchanged
      {{1, 0, 0}, {0, 0, 0}, {-12, 0, -6}},       // flat light lifted to the limit (1, 0, 0.5)
  };
  for (const Case& c : cases) {
    plant_f32s(entity + entity::kLightDirection, {c.light[0], c.light[1], c.light[2]});
    plant_f32s(batch::kPositions, {c.point[0], c.point[1], c.point[2]});
    m.set_u32(batch::kVertexCount, 1);
    invoke(render_shadow_project_batch);
    for (u32 a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(position(0, a), c.expected[a]) << a;
    EXPECT_EQ(m.f32(entity + entity::kLightDirection), c.light[0]) << "the entity's light is left alone";
  }
}

TEST_F(LightingTest, ShadowVolumeExtrudesAndDrawsTheSilhouetteTwice) {
  plant_f32(0x4d6000, 100.0f);
  m.set_i32(kStencilBits, 8);
  plant_f32s(entity + entity::kLightDirection, {0, 0, 1});
  // One triangle facing the light (counter-clockwise seen from +z).
  plant_f32s(batch::kPositions, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0});
  const u32 tri[3] = {0, 1, 2};
  for (u32 i = 0; i < 3; ++i) m.set_u32(batch::kIndexes + 4 * i, tri[i]);
  m.set_u32(batch::kIndexCount, 3);
  m.set_u32(batch::kVertexCount, 3);
  clear_trace();
  invoke(render_shadow_draw_volumes);
  EXPECT_FLOAT_EQ(position(3, 2), -100.0f);
  EXPECT_FLOAT_EQ(position(4, 0), 1.0f);
  EXPECT_EQ(count("glBegin"), 6u);  // three silhouette edges, two passes
  EXPECT_EQ(words("glCullFace", 0)[0], 0x0405u);
  EXPECT_EQ(words("glStencilOp", 0)[2], 0x1e02u);
  m.set_u32(kBackendMirrorView, 1);
  clear_trace();
  invoke(render_shadow_draw_volumes);
  EXPECT_EQ(words("glCullFace", 0)[0], 0x0404u);
  EXPECT_EQ(words("glStencilOp", 0)[2], 0x1e02u);

  // A triangle facing away casts nothing; 500 vertexes leave the batch alone.
  plant_f32s(entity + entity::kLightDirection, {0, 0, -1});
  clear_trace();
  invoke(render_shadow_draw_volumes);
  EXPECT_EQ(count("glBegin"), 0u);
  m.set_u32(batch::kVertexCount, 500);
  m.set_f32(batch::kPositions + 16 * 500, 9.0f);
  invoke(render_shadow_draw_volumes);
  EXPECT_EQ(m.f32(batch::kPositions + 16 * 500), 9.0f);
}

TEST_F(LightingTest, DarkeningNeedsStencilModeAndBits) {
  const struct {
    i32 mode, bits;
    bool drawn;
  } cases[] = {{2, 8, true}, {3, 8, false}, {2, 3, false}, {0, 8, false}};
  for (const auto& c : cases) {
    set_int(cvar::kShadowMode, c.mode);
    m.set_i32(kStencilBits, c.bits);
    clear_trace();
    invoke(render_shadow_darken_screen);
    EXPECT_EQ(count("glBegin"), c.drawn ? 1u : 0u) << c.mode << " " << c.bits;
  }
}

TEST_F(LightingTest, GammaTablesRepeatEachByteInBothHalves) {
  static std::vector<u16> written;
  written.clear();
  m.dispatch_map.insert(0x60005100, [](Machine& mm) {
    const Ptr ramp = mm.u32(mm.esp + 8);
    for (u32 i = 0; i < 768; ++i) written.push_back(mm.u16(ramp + 2 * i));
    mm.eax = 1;
    mm.esp += 12;
  });
  plant_u32(0x4d5020, 0x60005100);
  const Ptr table = scratch(256);
  for (u32 i = 0; i < 256; ++i) m.set_u8(table + i, u8(i == 7 ? 0x80 : 255 - i));
  m.set_i32(0xd3e3bc, 1);
  invoke(render_gamma_set_tables, table, table, table);
  EXPECT_TRUE(written.empty()) << "no device context yet";
  m.set_u32(0xcdad44, 0x1234);
  invoke(render_gamma_set_tables, table, table, table);
  ASSERT_EQ(written.size(), 768u);
  EXPECT_EQ(written[7], 0x8080);
  EXPECT_EQ(written[0], 0xffff);
  EXPECT_EQ(written[512 + 255], 0);
}

TEST_F(LightingTest, DeviceRampIsCheckedAndRepaired) {
  static std::vector<u16> device;
  m.dispatch_map.insert(0x60005110, [](Machine& mm) {  // GetDesktopWindow
    mm.eax = 0x99;
    mm.esp += 4;
  });
  m.dispatch_map.insert(0x60005120, [](Machine& mm) {  // GetDC
    mm.eax = 0x77;
    mm.esp += 8;
  });
  m.dispatch_map.insert(0x60005130, [](Machine& mm) {  // ReleaseDC
    mm.eax = 1;
    mm.esp += 12;
  });
  m.dispatch_map.insert(0x60005140, [](Machine& mm) {  // GetDeviceGammaRamp
    const Ptr ramp = mm.u32(mm.esp + 8);
    for (u32 i = 0; i < 768; ++i) mm.set_u16(ramp + 2 * i, device[i]);
    mm.eax = 1;
    mm.esp += 12;
  });
  plant_u32(0x4d5248, 0x60005110);
  plant_u32(0x4d524c, 0x60005120);
  plant_u32(0x4d5244, 0x60005130);
  plant_u32(0x4d5024, 0x60005140);
  struct Case {
    const char* what;
    bool green_flat, saturated;
    i32 device_gamma;
    u32 messages;
  };
  const Case cases[] = {{"rising", false, false, 1, 0},
                        {"flat green", true, false, 0, 1},
                        {"saturated", false, true, 1, 1},
                        {"both", true, true, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device.assign(768, 0);
    for (u32 ch = 0; ch < 3; ++ch)
      for (u32 i = 0; i < 256; ++i) device[256 * ch + i] = u16(i * 257);
    if (c.green_flat) device[256 + 255] = 0;
    if (c.saturated) device[181] = 0xff00;
    prints.clear();
    invoke(render_gamma_read_device_ramp);
    EXPECT_EQ(m.i32(0xd3e3bc), c.device_gamma);
    EXPECT_EQ(prints.size(), c.messages);
    if (c.saturated) {
      EXPECT_EQ(m.u16(0x96ce34 + 2 * 181), 181u << 8);
      EXPECT_EQ(m.u16(0x96d234 + 2 * 255), 255u * 257) << "entry 255 keeps what was read";
    }
  }
  m.set_i32(0xd3e3b4, 1);  // a driver that may not use the gdi32 ramp
  invoke(render_gamma_read_device_ramp);
  EXPECT_EQ(m.i32(0xd3e3bc), 0);
}

TEST_F(LightingTest, FlaresFadeInWhileVisibleAndOutFromTheStartValue) {
  plant_f32(0x4d5ff0, 1.0f);
  plant_f32(0x4d5740, 0.001f);
  set_float_cvar(cvar::kFlareFade, 2.0f);
  set_int(cvar::kFlares, 1);
  // Projection with P[10] = -1, P[11] = -1, P[14] = -2: depth 0.5 reads back at 2 units.
  plant_f32(kBackendProjection + 40, -1.0f);
  plant_f32(kBackendProjection + 44, -1.0f);
  plant_f32(kBackendProjection + 56, -2.0f);
  static float depth = 0.5f;
  m.dispatch_map.insert(0x60005200, [](Machine& mm) {
    mm.set_f32(mm.u32(mm.esp + 28), depth);
    mm.esp += 32;
  });
  plant_u32(0xcdb758, 0x60005200);
  invoke(render_reset_flares);
  EXPECT_EQ(m.u32(0xc9f4a4), 0xca1284u);
  EXPECT_EQ(m.u32(0xca1284), 0xca1284u - 60);
  EXPECT_EQ(m.u32(0xc9f4c0), 0u);

  const Ptr f = 0xc9f4c0;
  m.set_f32(f + 0x2c, -2.5f);  // half a unit behind the surface: visible
  auto at = [&](i32 time, float d) {
    depth = d;
    m.set_i32(kBackendTimeMs, time);
    invoke(render_flare_test_visibility, f);
    return m.f32(f + 0x20);
  };
  EXPECT_FLOAT_EQ(at(1000, 0.5f), 0.002f);  // became visible at 999
  EXPECT_FLOAT_EQ(at(1200, 0.5f), 0.402f);
  EXPECT_FLOAT_EQ(at(2000, 0.5f), 1.0f);
  m.set_f32(f + 0x2c, -4.0f);  // two units behind: hidden
  EXPECT_FLOAT_EQ(at(2100, 0.5f), 0.998f);
  EXPECT_FLOAT_EQ(at(2300, 0.5f), 0.598f);
  EXPECT_FLOAT_EQ(at(4000, 0.5f), 0.0f);
}

TEST_F(LightingTest, FlarePassRetiresStaleAndFadedRecords) {
  set_int(cvar::kFlares, 1);
  invoke(render_reset_flares);
  // Take two records from the free list into the active list.
  const Ptr a = m.u32(0xc9f4a4), b = m.u32(a);
  m.set_u32(0xc9f4a4, m.u32(b));
  m.set_u32(0xc9f4a0, a);
  m.set_u32(a, b);
  m.set_u32(b, 0);
  m.set_i32(kBackendFrameCount, 10);
  m.set_i32(a + 4, 8);  // two frames old
  m.set_i32(b + 4, 9);
  m.set_i32(b + 0xc, 5);  // another scene: kept, not drawn
  clear_trace();
  invoke(render_draw_flares);
  EXPECT_EQ(m.u32(0xc9f4a0), b);
  EXPECT_EQ(m.u32(0xc9f4a4), a);
  EXPECT_EQ(count("glOrtho"), 0u);
}

TEST_F(LightingTest, PointLightSharesFollowTheInverseSquareAndFacing) {
  m.set_f32(kLightRadius, 1.0f);
  plant_f32s(kLightPointLocal, {0, 0, 0});
  plant_f32s(kLightPoint, {0, 0, 0});
  for (u32 k = 0; k < 6; ++k) set_cube(k, 0, 0, 0);
  m.set_u32(entity + entity::kFlags, entity::kFlagCubeLight);
  const Ptr light = scratch(world_light::kSize);
  plant_f32s(light, {100, 0, 0, 1, 0.5f, 0, 1000});
  invoke(render_entity_light_add_point, light);
  // s = 7500 * 1000 / 100^2, within the fast inverse square root's error;
  // weights along +x near 1.
  EXPECT_NEAR(cube(0, 0), 750.0f, 7.5f);
  EXPECT_NEAR(cube(0, 1), 375.0f, 3.75f);
  EXPECT_EQ(cube(1, 0), 0.0f) << "-x faces away";
  EXPECT_GT(cube(2, 0), 0.0f) << "a light beside the centre still reaches +y a little";
  EXPECT_LT(cube(2, 0), 10.0f);

  // The sign filter: a positive light does not reach an entity of the signed kind.
  for (u32 k = 0; k < 6; ++k) set_cube(k, 0, 0, 0);
  m.set_u32(entity + entity::kFlags, entity::kFlagCubeLightSigned);
  invoke(render_entity_light_add_point, light);
  EXPECT_EQ(cube(0, 0), 0.0f);
  m.set_f32(light + world_light::kIntensity, -1000.0f);
  invoke(render_entity_light_add_point, light);
  EXPECT_NEAR(cube(0, 0), 750.0f, 7.5f);

  // A weak light (strength below 1) adds nothing; a blocked traced one neither.
  for (u32 k = 0; k < 6; ++k) set_cube(k, 0, 0, 0);
  m.set_u32(entity + entity::kFlags, entity::kFlagCubeLight);
  m.set_f32(light + world_light::kIntensity, 1.0f);
  invoke(render_entity_light_add_point, light);
  EXPECT_EQ(cube(0, 0), 0.0f);
  m.set_f32(light + world_light::kIntensity, 1000.0f);
  m.set_u32(light + world_light::kTraced, 1);
  trace_fraction = 0.5f;
  invoke(render_entity_light_add_point, light);
  EXPECT_EQ(cube(0, 0), 0.0f);
}

TEST_F(LightingTest, SpotConeEdgeFactors) {
  plant_f32(kMinimumAmbient, 2.0f);
  plant_f32(kSpotEdgeSlope, 0.25f);
  m.set_f32(kLightRadius, 1.0f);
  plant_f32s(kLightPointLocal, {0, 0, 0});
  plant_f32s(kLightPoint, {0, 0, 0});
  m.set_u32(entity + entity::kFlags, entity::kFlagCubeLight);
  // A spot 10 above, pointing down, slope 1: h = 10, reach 10.
  const Ptr light = scratch(world_light::kSize);
  plant_f32s(light, {0, 0, 10, 1, 1, 1, 1000});
  m.set_u32(light + world_light::kDirected, 1);
  const struct {
    float x;  // the light's offset from the axis through the centre
    bool lit;
    float factor;
  } cases[] = {{0, true, 1.0f}, {9, true, 0.25f}, {10, false, 0}, {11, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    for (u32 k = 0; k < 6; ++k) set_cube(k, 0, 0, 0);
    plant_f32s(light, {c.x, 0, 10});
    m.set_f32(light + world_light::kSlope, 1.0f);
    plant_f32s(light + world_light::kDirection, {0, 0, -1});
    invoke(render_entity_light_add_spot, light);
    const double s = 7500.0 * 1000 / (c.x * c.x + 100);
    if (c.lit)
      EXPECT_NEAR(cube(4, 0), c.factor * s, 0.01 * s);
    else
      EXPECT_EQ(cube(4, 0), 0.0f);
    EXPECT_EQ(cube(5, 0), 0.0f) << "-z faces away from a downward light";
  }
}

TEST_F(LightingTest, LightGridSamplesTheEightCorners) {
  plant_f32(kLightScale, 1.0f);
  m.set_i32(kLightByteMax, 255);
  plant_f32(0x4d6054, 100.0f);
  plant_f64(0x4d6058, 1.5);
  set_float_cvar(cvar::kAmbientScale, 1.0f);
  set_float_cvar(cvar::kDirectedScale, 1.0f);
  for (u32 i = 0; i < 1024; ++i) plant_f32(kSineTable + 4 * i, float(std::sin(i * 3.14159265358979 / 512)));
  plant_u32(0x496210, 0);
  m.dispatch_map.insert(0x496210, [](Machine& mm) {
    mm.eax = u32(i32(std::nearbyint(mm.f32(mm.esp + 4))));
    mm.esp += 4;
  });
  // A 2 x 1 x 1 grid of 64-unit cells: ambient 100 then 200, directed 40 and 0.
  const Ptr world = scratch(0x100), cells = scratch(16), view = scratch(0x1e0);
  plant_f32s(world + 0xbc, {0, 0, 0});
  plant_f32s(world + 0xd4, {1.0f / 64, 1.0f / 64, 1.0f / 64});
  plant_i32s(world + 0xe0, {2, 1, 1});
  m.set_u32(world + 0xec, cells);
  const u8 bytes[16] = {100, 100, 100, 40, 40, 40, 0, 0, 200, 200, 200, 0, 0, 0, 0, 0};
  for (u32 i = 0; i < 16; ++i) m.set_u8(cells + i, bytes[i]);
  m.set_u32(kLoadedWorld, world);
  auto light_at = [&](float x) {
    m.set_i32(entity + entity::kLightingDone, 0);
    invoke(render_compute_entity_light, view, entity, floats({x, 0, 0}));
  };
  light_at(16.0f);  // a quarter of the way: 0.75 * 100 + 0.25 * 200
  EXPECT_FLOAT_EQ(m.f32(entity + entity::kAmbient), 125.0f);
  EXPECT_FLOAT_EQ(m.f32(entity + entity::kDirected), 30.0f);
  EXPECT_EQ(m.u8(entity + entity::kAmbientBytes), 125u);
  EXPECT_EQ(m.u8(entity + entity::kAmbientBytes + 3), 255u);
  EXPECT_NEAR(m.f32(entity + entity::kLightDirection + 8), 1.0f, 1e-6);  // byte 6 = 0: straight up

  invoke(render_compute_entity_light, view, entity, floats({48.0f, 0, 0}));
  EXPECT_FLOAT_EQ(m.f32(entity + entity::kAmbient), 125.0f) << "once a frame";

  m.set_u32(view + 0x4c, 1);  // no world: the fixed levels
  light_at(16.0f);
  EXPECT_FLOAT_EQ(m.f32(entity + entity::kAmbient), 100.0f);
  EXPECT_FLOAT_EQ(m.f32(entity + entity::kDirected + 8), 100.0f);
}

TEST_F(LightingTest, DynamicLightsAddToTheDirectedLightAndTheLimitScalesBoth) {
  plant_f32(kLightScale, 1.0f);
  m.set_i32(kLightByteMax, 255);
  plant_f32(0x4d6054, 100.0f);
  plant_f32(kStrengthFactor, 1.0f);
  m.dispatch_map.insert(0x496210, [](Machine& mm) {
    mm.eax = u32(i32(std::nearbyint(mm.f32(mm.esp + 4))));
    mm.esp += 4;
  });
  const Ptr view = scratch(0x1e0);
  m.set_u32(view + 0x4c, 1);
  const Ptr lights = scratch(2 * 44);
  // At distance 10 with radius 10 (reaches): f = 10 / 100 = 0.1; colour 5000 adds 500 to red.
  plant_f32s(lights, {10, 0, 0, 5000, 0, 0, 10});
  plant_f32s(lights + 44, {10.5f, 0, 0, 5000, 5000, 5000, 10});  // beyond its radius
  m.set_i32(view + 0x188, 2);
  m.set_u32(view + 0x18c, lights);
  invoke(render_compute_entity_light, view, entity, floats({0, 0, 0}));
  // Directed (600, 100, 100) is limited to 255 on red: everything times 255/600.
  EXPECT_FLOAT_EQ(m.f32(entity + entity::kDirected), 255.0f);
  EXPECT_NEAR(m.f32(entity + entity::kDirected + 4), 42.5f, 1e-4);
  EXPECT_NEAR(m.f32(entity + entity::kAmbient), 42.5f, 1e-4);
}

TEST_F(LightingTest, LightCubeColoursFollowTheNormal) {
  m.dispatch_map.insert(0x496210, [](Machine& mm) {
    mm.eax = u32(i32(std::nearbyint(mm.f32(mm.esp + 4))));
    mm.esp += 4;
  });
  set_cube(0, 10, 0, 0);
  set_cube(1, 0, 20, 0);
  set_cube(2, 0, 0, 30);
  set_cube(3, 40, 0, 0);
  set_cube(4, 300, 50, 60);
  set_cube(5, 70, 80, 90);
  const struct {
    float normal[3];
    u32 rgba;
  } cases[] = {
      {{0, 0, 1}, 0xff3c32ffu},    // +z, red limited to 255
      {{0, 0, -1}, 0xff5a5046u},   // -z
      {{-0.0f, 0, 0}, 0xff000000u},  // -0 selects -x, with weight 0
      {{0.5f, -0.5f, 0}, 0xff000019u},  // (10 + 40) / 2 red
  };
  m.set_u32(batch::kVertexCount, 4);
  for (u32 i = 0; i < 4; ++i)
    plant_f32s(batch::kNormals + 16 * i, {cases[i].normal[0], cases[i].normal[1], cases[i].normal[2]});
  const Ptr colours = scratch(16);
  invoke(render_colour_from_light_cube, colours);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(m.u32(colours + 4 * i), cases[i].rgba) << i;

  invoke(render_colour_white, colours);
  EXPECT_EQ(m.u32(colours + 12), 0xffffffffu);
}

TEST_F(LightingTest, DynamicLightColoursRescaleWhenAChannelPassesAByte) {
  plant_f32(kStrengthFactor, 1.0f);
  set_int(cvar::kWorldLightShift, 0);
  m.set_i32(kOverbrightShift, 0);
  for (u32 k = 0; k < 6; ++k) set_cube(k, 0, 100, 0);
  m.set_u32(batch::kVertexCount, 1);
  plant_f32s(batch::kPositions, {0, 0, 0});
  plant_f32s(batch::kNormals, {0, 0, 1});
  // A light 4 above with radius 4: w = 4 / 64 * 4 = 0.25; red 1200 adds 300.
  const Ptr lights = light_words(0, 0, 4, 1200, 0, 0, 4);
  m.set_u32(kBackendLights, lights);
  plant_f32s(kVertexLights, {0, 0, 4});
  m.set_i32(kVertexLights + 12, 0);
  m.set_i32(kVertexLightCount, 1);
  const Ptr colours = scratch(4);
  invoke(render_colour_from_light_cube_and_lights, colours);
  EXPECT_EQ(m.u8(colours), 255u);
  EXPECT_EQ(m.u8(colours + 1), 85u);  // trunc(100 * 255 / about 300)
  EXPECT_EQ(m.u8(colours + 2), 0u);
  EXPECT_EQ(m.u8(colours + 3), 255u);

  plant_f32s(kVertexLights, {0, 0, -4});  // behind the vertex: nothing
  invoke(render_colour_from_light_cube_and_lights, colours);
  EXPECT_EQ(m.u32(colours), 0xff006400u);
}

TEST_F(LightingTest, LightsReachASubmodelWhenTheirCubesTouchItsBox) {
  plant_f32s(kCurrentOrientation, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
  const Ptr lights = scratch(3 * 44);
  plant_f32s(lights, {14, 0, 0, 0, 0, 0, 4});       // touches the face x = 10
  plant_f32s(lights + 44, {14.01f, 0, 0, 0, 0, 0, 4});  // a hair beyond
  plant_f32s(lights + 88, {0, 0, 0, 0, 0, 0, 1});   // inside
  m.set_i32(kSceneLightCount, 3);
  m.set_u32(kSceneLights, lights);
  const Ptr scene_entity = scratch(entity::kSize);
  m.set_u32(kCurrentSceneEntity, scene_entity);
  m.set_u32(kFrameBufferIndex, 1);
  const Ptr submodel = scratch(0x20), headers = scratch(48);
  plant_f32s(submodel, {-10, -10, -10, 10, 10, 10});
  m.set_u32(submodel + 0x18, headers);
  m.set_i32(submodel + 0x1c, 3);
  const Ptr face = scratch(0x40), patch = scratch(0x40), other = scratch(0x40);
  m.set_i32(face, 2);
  m.set_i32(patch, 3);
  m.set_i32(other, 5);
  m.set_u32(other + 8, 0x1234);
  m.set_u32(headers + 0xc, face);
  m.set_u32(headers + 16 + 0xc, patch);
  m.set_u32(headers + 32 + 0xc, other);
  invoke(render_mark_submodel_lights, submodel);
  EXPECT_EQ(m.u32(face + 0x1c), 0x5u);
  EXPECT_EQ(m.u32(patch + 0x8), 0x5u);
  EXPECT_EQ(m.u32(other + 8), 0x1234u);
  EXPECT_EQ(m.i32(scene_entity + entity::kLitByDlight), 1);
  EXPECT_FLOAT_EQ(m.f32(lights + scene_light::kLocalOrigin), 14.0f);
}

TEST_F(LightingTest, WorldTextSetsTheSunAmbientAndSunEffect) {
  plant_text(0x4fb244, "_suncolor");
  plant_text(0x4fb234, "_sunangles");
  plant_text(0x4fb228, "_sunflare");
  plant_text(0x4fb210, "_sunflaresky");
  plant_text(0x4fb200, "_ambient");
  plant_text(0x4df804, "%f %f %f");
  plant_f64(0x4d57b0, 3.14159265358979 / 180);
  set_int(cvar::kWorldLightShift, 2);
  m.set_i32(kOverbrightShift, 1);
  entity_text =
      "{ \"classname\" \"worldspawn\" \"_suncolor\" \"1 2 3\" \"_ambient\" \"4 5 6\" \"_sunflare\" \"7 8 9\" "
      "\"_sunflaresky\" \"0\" \"note\" \"_ambient\" \"10 11 12\" }";
  m.set_u32(kColourCallback, 0);
  invoke(render_parse_world_entity_text);
  EXPECT_EQ(m.u8(kWorldSunPresent), 1u);
  EXPECT_EQ(m.f32(kWorldSunColour + 8), 6.0f);
  EXPECT_EQ(m.f32(kWorldAmbient), 10.0f) << "a keyword as a value is still a keyword";
  EXPECT_EQ(m.f32(0x96d43c), 8.0f);
  EXPECT_EQ(m.u8(0x96d78c), 1u);
  EXPECT_EQ(m.u8(0x96d5e0), 0u) << "value 0 leaves the sky marking alone";
  EXPECT_EQ(m.u32(kColourCallback), 0x48e6e0u);

  entity_text = "{ \"_sunangles\" \"90 0 0\" \"_sunflaresky\" \"1\" }";
  invoke(render_parse_world_entity_text);
  EXPECT_EQ(m.u8(kWorldSunPresent), 1u);
  EXPECT_EQ(m.f32(kWorldSunColour + 8), 6.0f) << "the colour of the map before stays";
  EXPECT_NEAR(m.f32(kWorldSunDirection + 8), -1.0f, 1e-6);
  EXPECT_EQ(m.f32(kWorldAmbient), 0.0f);
  EXPECT_EQ(m.u8(0x96d5e0), 1u);

  has_entity_text = false;
  invoke(render_parse_world_entity_text);
  EXPECT_EQ(m.u8(kWorldSunPresent), 0u);
}

class ScreenEffectDefinitionTest : public LightingTest {
 protected:
  ScreenEffectDefinitionTest() {
    plant_text(effect::kFileName, "scripts/effects.txt");
    plant_text(effect::kBlockWord, "effect");
    plant_text(effect::kConeWord, "cone");
    plant_text(effect::kLayerWord, "flare");
    plant_text(effect::kGlareStrengthWord, "glare");
    plant_text(effect::kGlareShaderWord, "glareshader");
    plant_text(effect::kFadeWord, "fade");
    plant_text(effect::kEndWord, "end");
    plant_text(effect::kSunName, "sun");
    m.dispatch_map.insert(0x4759b0, [](Machine& mm) {
      mm.eax = 0x5500;
      mm.esp += 4;
    });
  }
  Ptr load(const std::string& text, const char* name) {
    files["scripts/effects.txt"] = text;
    const Ptr object = scratch(effect::kCoronaSize);
    const Ptr block = scratch(32);
    plant_text(block, name);
    prints.clear();
    invoke(render_load_screen_effects, object, block);
    return object;
  }
  float layer(Ptr object, u32 k, u32 field) const {
    return m.f32(object + effect::kLayers + effect::kLayerSize * k + field);
  }
};

TEST_F(ScreenEffectDefinitionTest, BlocksAreFoundByNameWhateverTheCase) {
  const Ptr e = load(
      "effect other\n flare 1 2 x\nend\n"
      "effect\nSUN\n"  // a name on the next line does not match
      "EFFECT Sun\n cone 0.5\n FLARE 0.1 0.2 s 0.3\n flare 0.4 0.5 t\n glare 0.9\n glareshader g\n fade 300\nend\n",
      "sun");
  EXPECT_EQ(m.i32(e + effect::kLoaded), 1);
  EXPECT_FLOAT_EQ(m.f32(e + effect::kCone), 0.5f);
  EXPECT_EQ(m.i32(e + effect::kLayerCount), 2);
  EXPECT_FLOAT_EQ(layer(e, 0, effect::kLayerAlpha), 0.3f);
  EXPECT_FLOAT_EQ(layer(e, 1, effect::kLayerAlpha), 1.0f);
  EXPECT_FLOAT_EQ(layer(e, 1, effect::kLayerPosition), 0.5f);
  EXPECT_EQ(m.u32(e + effect::kGlareShader), 0x5500u);
  EXPECT_EQ(m.i32(e + effect::kGlareFade), 300);
  EXPECT_TRUE(prints.empty());
  EXPECT_EQ(released, 1u);
}

TEST_F(ScreenEffectDefinitionTest, IncompleteEntriesWarnAndKeepTheirDefaults) {
  struct Case {
    const char* text;
    i32 loaded, layers;
    u32 warnings;
  };
  const Case cases[] = {
      {"effect sun\n flare 1 2\n flare 3\nend\n", 1, 0, 4},  // two short layers, no layers, no glare
      {"effect sun\n cone\n 0.3\n flare 1 2 s\n glareshader g\n", 1, 1, 2},  // cone value on the next line, no end
      {"effect moon\n flare 1 2 s\nend\n", 0, 0, 1},
      {"", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Ptr e = load(c.text, "sun");
    EXPECT_EQ(m.i32(e + effect::kLoaded), c.loaded);
    EXPECT_EQ(m.i32(e + effect::kLayerCount), c.layers);
    EXPECT_EQ(prints.size(), c.warnings);
    if (c.loaded) EXPECT_FLOAT_EQ(m.f32(e + effect::kGlareStrength), 0.7f);
  }
}

TEST_F(ScreenEffectDefinitionTest, LayersBeyondTheTableAreLeftOut) {
  std::string text = "effect corona\n";
  for (u32 i = 0; i < 25; ++i) text += " flare 1 2 s\n";
  text += "end\n";
  const Ptr e = load(text, "corona");
  EXPECT_EQ(m.i32(e + effect::kLayerCount), 20);
  EXPECT_EQ(prints.size(), 5u);  // five refused layers; a missing glare is only reported for the sun
}

}  // namespace
}  // namespace engine::testing
