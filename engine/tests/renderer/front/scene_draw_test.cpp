// Scene drawing: the scene description and main view built from a request,
// the scene's polygons queued per view kind, the collection of surfaces for
// the secondary view and the drawing of that view.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>

#include "engine/renderer/front/front.h"
#include "engine/renderer/view_records.h"
#include "engine/tests/renderer/render_front_fixture.h"
#include "shared/crt/strings.h"

namespace scene_draw_doubles {
using namespace guest;

struct DrawnView {
  std::vector<u8> view;         // the parameters handed over
  std::vector<u8> description;  // the scene description at that moment
  u32 secondary;                // the secondary-view flag at that moment
  u32 marks[2];                 // drawn-secondary and portal marks
};
std::vector<DrawnView> views;
std::vector<std::string> events;
i32 clock = 1000;
i32 list1_growth = 0, list2_growth = 0;
u32 leaf = 1;
std::map<Ptr, u32> offscreen;  // by surface data pointer; absent: on screen
struct Queued {
  Ptr surface, shader;
  i32 fog;
  u32 flags, key_bits, entity;
};
std::vector<Queued> queued;

GUEST_CDECL(0x60008000, fake_time, i32, ()) { return clock += 7; }
GUEST_CDECL(0x473b90, fake_gl_log_comment, void, (Ptr text)) { events.push_back("comment " + std::to_string(text)); }
// View rendering: makes the view current, as the real one does, and may
// queue surfaces.
GUEST_CDECL(0x4646d0, fake_draw_one_view, void, (Ptr view)) {
  DrawnView d{{m.ptr(view), m.ptr(view) + 640},
              {m.ptr(0xcdc73c), m.ptr(0xcdc73c) + 480},
              m.u32(0xcdc688),
              {m.u32(0xcdc734), m.u32(0xcdc738)}};
  views.push_back(d);
  std::memmove(m.ptr(0xcdc378), m.ptr(view), 640);
  m.set_i32(0xcdc73c + 0x198, m.i32(0xcdc73c + 0x198) + list1_growth);
  m.set_i32(0xcdc73c + 0x1a0, m.i32(0xcdc73c + 0x1a0) + list2_growth);
  events.push_back("view");
}
GUEST_CDECL(0x479bc0, fake_shader_record, Ptr, (i32 handle)) { return 0x70000000u + u32(handle); }
GUEST_CDECL(0x463da0, fake_queue_draw_surface, u32, (Ptr surface, Ptr shader, i32 fog, u32 flags)) {
  queued.push_back({surface, shader, fog, flags, m.u32(0xcdc370), m.u32(0xcdc368)});
  return 0;
}
GUEST_CDECL(0x463670, fake_surface_offscreen, u32, (Ptr data, Ptr shader, i32 entity)) {
  events.push_back("offscreen " + std::to_string(data) + " " + std::to_string(shader) + " " + std::to_string(entity));
  const auto it = offscreen.find(data);
  return it == offscreen.end() ? 0 : it->second;
}
GUEST_CDECL(0x486140, fake_world_leaf_at, Ptr, (Ptr point)) {
  events.push_back("leaf " + std::to_string(m.f32(point)) + " " + std::to_string(m.f32(point + 4)) + " " +
                   std::to_string(m.f32(point + 8)));
  return leaf;
}
GUEST_CDECL(0x4628a0, fake_world_orientation, void, ()) { events.push_back("orientation"); }
GUEST_CDECL(0x462c30, fake_view_volume, void, ()) { events.push_back("volume"); }

}  // namespace scene_draw_doubles

namespace engine::testing {
namespace {

using namespace renderer;
using namespace renderer::front;
namespace d = scene_draw_doubles;

constexpr Address kDescription = 0xcdc73c;
constexpr Address kVideoHeight = 0xd3e3cc;
constexpr Address kSecondaryFlag = 0xcdc688;
constexpr Address kCollected = 0xcdc68c;
constexpr Address kCollectedCount = 0xcdc70c;
constexpr Address kBoundsSource = 0xcdc684;
constexpr Address kBoundsMin = 0xcdc71c;
constexpr Address kBoundsMax = 0xcdc728;
constexpr Address kSecondaryDrawn = 0xcdc734;
constexpr Address kPortalMark = 0xcdc738;
constexpr Address kSceneTime = 0xcdc784;
constexpr Address kLastWarning = 0x736540;

class SceneDrawTest : public RenderFrontFixture {
 protected:
  SceneDrawTest() {
    d::views.clear();
    d::events.clear();
    d::queued.clear();
    d::offscreen.clear();
    d::clock = 1000;
    d::list1_growth = d::list2_growth = 0;
    d::leaf = 1;
    const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
        {0x60008000, d::guest_0x60008000}, {0x473b90, d::guest_0x473b90}, {0x4646d0, d::guest_0x4646d0},
        {0x479bc0, d::guest_0x479bc0},     {0x463da0, d::guest_0x463da0}, {0x463670, d::guest_0x463670},
        {0x486140, d::guest_0x486140},     {0x4628a0, d::guest_0x4628a0}, {0x462c30, d::guest_0x462c30}};
    for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
    plant_u32(kServiceTable + 4 * kTimeMs, 0x60008000);
    buffer = scratch(0x1d5be0);
    m.set_u32(kFrameBuffers, buffer);
    m.set_u32(kRegistered, 1);
    m.set_u32(kWorldRecord, scratch(0x100));
    m.set_i32(kVideoHeight, 480);
    plant_f64(0x4d5680, 0.001);
    for (const Address word : {0xd3cf00u, 0xd3e528u, 0xd3ceecu}) set_variable(word, 0);
    set_variable(0xd3cf18, 1);
    plant_text(0x4df804, "%f %f %f");
    plant_text(0x4fa278, "bad origin %s");
    request = scratch(444);
  }

  // A request whose every word is recognisable.
  void fill_request(u32 flags) {
    const i32 viewport[] = {10, 20, 300, 200};
    for (u32 i = 0; i < 4; ++i) m.set_i32(request + 4 * i, viewport[i]);
    plant_f32s(request + 0x10, {90.0f, 73.5f, 1, 2, 3, 0, 1, 0, -1, 0, 0, 0, 0, 1});
    m.set_i32(request + 0x48, 2500);
    m.set_u32(request + 0x4c, flags);
    for (u32 i = 0; i < 8; ++i) m.set_u32(request + 0x50 + 4 * i, 0xa0 + i);
    crt::write_text(m, request + 0x70, "scene text", true);
    for (u32 i = 0; i < 5; ++i) m.set_u32(request + 0x170 + 4 * i, 0xe0 + i);
    for (u32 i = 0; i < 14; ++i) m.set_u32(request + 0x184 + 4 * i, 0x50 + i);
  }
  i32 desc_i32(u32 offset) const { return m.i32(kDescription + offset); }
  u32 desc_u32(u32 offset) const { return m.u32(kDescription + offset); }
  static u32 word_of(const std::vector<u8>& bytes, u32 offset) {
    u32 v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
  }
  static float float_of(const std::vector<u8>& bytes, u32 offset) {
    float v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
  }

  Ptr buffer, request;
};

TEST_F(SceneDrawTest, RequestBecomesTheDescriptionAndTheMainView) {
  const std::pair<Address, i32> counters[] = {{kEntitiesUsed, 5}, {kFirstEntity, 2},   {kSpecialsUsed, 3},
                                              {kFirstSpecial, 1}, {kLightsUsed, 4},    {kFirstLight, 0},
                                              {kPolygonsUsed, 6}, {kFirstPolygon, 6},  {kList1Used, 10},
                                              {kList2Used, 4}};
  for (const auto& [at, value] : counters) m.set_i32(at, value);
  fill_request(0);
  m.set_u32(kSecondaryDrawn, 1);
  m.set_u32(kPortalMark, 1);
  m.set_u32(0x96ce30, 9);
  m.set_u32(0xcdb548, 9);
  m.set_u32(0xcdbd78, 2);
  m.set_u32(0xcdbd6c, 40);
  m.set_i32(0xcdc97c, 100);
  d::list1_growth = 3;
  d::list2_growth = 1;
  invoke(render_scene_draw, request);

  ASSERT_EQ(d::views.size(), 1u);
  EXPECT_EQ(d::events.front(), "comment " + std::to_string(0x4fa220));
  const auto& desc = d::views[0].description;
  EXPECT_EQ(std::vector<u8>(desc.begin(), desc.begin() + 0x50), std::vector<u8>(m.ptr(request), m.ptr(request) + 0x50));
  EXPECT_EQ(crt::read_text(m, kDescription + 0x78), "scene text");
  EXPECT_EQ(m.f32(kDescription + 0x74), 2.5f);
  const std::pair<u32, u32> ranges[] = {
      {0x178, 3}, {0x17c, buffer + 0x100580 + 424 * 2}, {0x180, 2}, {0x184, buffer + 0x180bd8 + 84},
      {0x188, 4}, {0x18c, buffer + 0x100000},            {0x190, 0}, {0x194, buffer + 0x16a3d8 + 24 * 6},
      {0x198, 10}, {0x19c, buffer},                      {0x1a0, 4}, {0x1a4, buffer + 0x80000}};
  for (const auto& [offset, value] : ranges) EXPECT_EQ(word_of(desc, offset), value) << std::hex << offset;
  for (u32 i = 0; i < 14; ++i) EXPECT_EQ(desc_u32(0x1a8 + 4 * i), 0x50 + i);

  const auto& view = d::views[0].view;
  const std::vector<float> origin_axes = {1, 2, 3, 0, 1, 0, -1, 0, 0, 0, 0, 1};
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(float_of(view, 4 * i), origin_axes[i]) << i;
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(float_of(view, 0xf8 + 4 * i), origin_axes[i]);
  const std::pair<u32, u32> view_words[] = {{0x104, 0}, {0x128, 10}, {0x12c, 480 - 220}, {0x130, 300}, {0x134, 200}};
  for (const auto& [offset, value] : view_words) EXPECT_EQ(word_of(view, offset), value) << std::hex << offset;
  EXPECT_EQ(float_of(view, 0x138), 90.0f);
  EXPECT_EQ(float_of(view, 0x13c), 73.5f);
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(word_of(view, 0x26c + 4 * i), 0xe0 + i);
  for (u32 offset = 0x30; offset < 0xf8; offset += 4) EXPECT_EQ(word_of(view, offset), 0u) << "zeroed " << offset;
  EXPECT_EQ(d::views[0].marks[0], 0u);
  EXPECT_EQ(d::views[0].marks[1], 0u);

  EXPECT_EQ(m.u32(0x96ce30), 0u);
  EXPECT_EQ(m.u32(0xcdb548), 0u);
  EXPECT_EQ(m.u32(0xcdbd78), 3u);
  EXPECT_EQ(m.u32(0xcdbd6c), 41u);
  EXPECT_EQ(m.i32(kList1Used), 13) << "what view rendering queued is kept";
  EXPECT_EQ(m.i32(kList2Used), 5);
  const std::pair<Address, i32> firsts[] = {{kFirstEntity, 5}, {kFirstSpecial, 3}, {kFirstLight, 4}, {kFirstPolygon, 6}};
  for (const auto& [at, value] : firsts) EXPECT_EQ(m.i32(at), value);
  EXPECT_EQ(m.i32(0xcdc97c), 107) << "one clock step between the two readings";
}

TEST_F(SceneDrawTest, SomeConfigurationsDropTheScenesLights) {
  struct Case {
    i32 dynamic_lights, vertex_light, hardware, lights;
  };
  const Case cases[] = {{1, 0, 1, 3}, {0, 0, 1, 0}, {1, 1, 1, 0}, {1, 2, 1, 3}, {1, 0, 4, 0}, {1, 0, 2, 3}};
  fill_request(0);
  for (const auto& c : cases) {
    set_variable(0xd3cf18, c.dynamic_lights);
    set_variable(0xd3e528, c.vertex_light);
    m.set_i32(0xd3e3b8, c.hardware);
    m.set_i32(kFirstLight, 0);
    m.set_i32(kLightsUsed, 3);
    invoke(render_scene_draw, request);
    EXPECT_EQ(desc_i32(0x188), c.lights) << c.dynamic_lights << " " << c.vertex_light << " " << c.hardware;
  }
}

TEST_F(SceneDrawTest, AreaMaskIsComparedWithTheLastOneUnlessTheSceneHasNoWorld) {
  struct Case {
    u32 flags, first_word;
    i32 changed;
    u32 kept;
  };
  const Case cases[] = {{0, 0x11, 1, 0x11}, {0, 0x11, 0, 0x11}, {1, 0x22, 0, 0x11}, {0, 0x22, 1, 0x22}};
  fill_request(0);
  for (const auto& c : cases) {
    m.set_u32(request + 0x4c, c.flags);
    m.set_u32(request + 0x50 + 28, c.first_word);
    invoke(render_scene_draw, request);
    EXPECT_EQ(desc_i32(0x70), c.changed) << c.flags << " " << c.first_word;
    EXPECT_EQ(desc_u32(0x50 + 28), c.kept);
  }
}

TEST_F(SceneDrawTest, ScenesAreRefusedWithoutRendererRefreshOrWorld) {
  fill_request(0);
  m.set_u32(kRegistered, 0);
  invoke(render_scene_draw, request);
  EXPECT_TRUE(d::events.empty()) << "not even the log comment";
  m.set_u32(kRegistered, 1);
  set_variable(0xd3cf00, 1);
  invoke(render_scene_draw, request);
  EXPECT_EQ(d::events, (std::vector<std::string>{"comment " + std::to_string(0x4fa220)}));
  EXPECT_EQ(m.u32(0xcdbd78), 0u);
  set_variable(0xd3cf00, 0);

  m.set_u32(kWorldRecord, 0);
  const u32 esp = m.esp;
  try {
    invoke(render_scene_draw, request);
    ADD_FAILURE() << "a world scene without a world";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.code, 1);
  }
  m.esp = esp;
  EXPECT_TRUE(d::views.empty());
  m.set_u32(request + 0x4c, 1);
  invoke(render_scene_draw, request);
  EXPECT_EQ(d::views.size(), 1u) << "a scene without a world needs none";
}

TEST_F(SceneDrawTest, SecondSceneWithoutResetStartsAfterTheFirst) {
  fill_request(0);
  const Ptr entity = scratch(364);
  const Ptr origin = floats({0, 0, 0});
  plant_f32(0x4d5338, 0.0f);
  invoke(render_scene_add_entity, entity);
  invoke(render_scene_add_entity, entity);
  invoke(render_scene_add_light, origin, 10.0f, 1.0f, 1.0f, 1.0f, 0u);
  invoke(render_scene_draw, request);
  EXPECT_EQ(desc_i32(0x178), 2);
  EXPECT_EQ(desc_i32(0x188), 1);
  for (int i = 0; i < 3; ++i) invoke(render_scene_add_entity, entity);
  invoke(render_scene_draw, request);
  EXPECT_EQ(desc_i32(0x178), 3);
  EXPECT_EQ(desc_u32(0x17c), buffer + 0x100580 + 424 * 2);
  EXPECT_EQ(desc_i32(0x188), 0);
  EXPECT_EQ(desc_u32(0x18c), buffer + 0x100000 + 44);
}

TEST_F(SceneDrawTest, PolygonsAreQueuedByViewKind) {
  struct Case {
    u32 flags;
    u32 portal, secondary;
    bool queued;
  };
  const Case cases[] = {
      {0, 0, 0, true},         {0, 1, 0, false},        {0x1, 0, 0, false},       {0x1, 1, 0, false},
      {0x800001, 1, 0, true},  {0x400000, 0, 0, false}, {0x400000, 1, 0, true},   {0x800000, 0, 0, true},
      {0x800000, 1, 0, true},  {0x4000, 0, 0, false},   {0x4000, 0, 1, true},     {0, 0, 1, false},
      {0x404000, 1, 1, true},  {0x404000, 0, 1, false},
  };
  const Ptr polygons = scratch(24 * std::size(cases));
  for (u32 i = 0; i < std::size(cases); ++i) {
    const Ptr p = polygons + 24 * i;
    m.set_i32(p + 4, 30 + i32(i));
    m.set_i32(p + 8, i32(i % 3));
    m.set_u32(p + 0x14, cases[i].flags);
  }
  m.set_u32(kDescription + 0x194, polygons);
  for (u32 i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // One polygon of the list at a time: the others are filtered by their flags alone.
    m.set_u32(kDescription + 0x194, polygons + 24 * i);
    m.set_i32(kDescription + 0x190, 1);
    m.set_u32(kCurrentView + 0x104, c.portal);
    m.set_u32(kSecondaryFlag, c.secondary);
    d::queued.clear();
    invoke(render_add_scene_polygon_surfaces);
    SCOPED_TRACE(std::to_string(c.flags) + " portal " + std::to_string(c.portal) + " secondary " +
                 std::to_string(c.secondary));
    ASSERT_EQ(d::queued.size(), c.queued ? 1u : 0u);
    if (!c.queued) continue;
    const auto& q = d::queued[0];
    EXPECT_EQ(q.surface, polygons + 24 * i);
    EXPECT_EQ(q.shader, 0x70000000u + 30 + i);
    EXPECT_EQ(q.fog, i32(i % 3));
    EXPECT_EQ(q.flags, 0u);
    EXPECT_EQ(q.entity, 1022u);
    EXPECT_EQ(q.key_bits, 0x3fe000u);
  }
  m.set_u32(kDescription + 0x194, polygons);
  m.set_i32(kDescription + 0x190, 4);
  m.set_u32(kCurrentView + 0x104, 0);
  m.set_u32(kSecondaryFlag, 0);
  d::queued.clear();
  invoke(render_add_scene_polygon_surfaces);
  ASSERT_EQ(d::queued.size(), 2u) << "of the first four the two without flags";
  EXPECT_EQ(d::queued[0].surface, polygons);
  EXPECT_EQ(d::queued[1].surface, polygons + 24);
}

TEST_F(SceneDrawTest, CollectionKeepsThirtyTwoSurfacesButWidensTheBoundsForAll) {
  m.set_u32(kBoundsSource, 0x1234);
  m.set_u32(kCollectedCount, 7);
  invoke(render_reset_visible_bounds);
  EXPECT_EQ(m.u32(kBoundsSource), 0u);
  EXPECT_EQ(m.u32(kCollectedCount), 0u);
  for (u32 a = 0; a < 3; ++a) {
    EXPECT_EQ(m.f32(kBoundsMin + 4 * a), 8192.0f);
    EXPECT_EQ(m.f32(kBoundsMax + 4 * a), -8192.0f);
  }
  const Ptr leaf = scratch(0x20);
  m.set_u32(kBoundsSource, leaf);
  for (u32 i = 0; i < 33; ++i) {
    const float f = float(i);
    plant_f32s(leaf + 8, {-f, 0, 1, f, 2, 3});
    invoke(render_collect_secondary_surface, 0x9000u + i);
  }
  EXPECT_EQ(m.u32(kCollectedCount), 32u);
  for (u32 i = 0; i < 32; ++i) EXPECT_EQ(m.u32(kCollected + 4 * i), 0x9000u + i);
  EXPECT_EQ(m.f32(kBoundsMin), -32.0f) << "the 33rd surface's box counts";
  EXPECT_EQ(m.f32(kBoundsMax), 32.0f);
  EXPECT_EQ(m.f32(kBoundsMin + 4), 0.0f);
  EXPECT_EQ(m.f32(kBoundsMax + 8), 3.0f);

  m.set_u32(kBoundsSource, 0);
  m.set_u32(kCollectedCount, 0);
  invoke(render_collect_secondary_surface, 0x7777u);
  EXPECT_EQ(m.u32(kCollected), 0x7777u) << "no bounds source, still collected";

  m.set_u32(kSecondaryFlag, 1);
  invoke(render_reset_visible_bounds);
  EXPECT_EQ(m.u32(kCollectedCount), 1u) << "nothing is reset inside the secondary view";
}

TEST_F(SceneDrawTest, CollectionInsideTheSecondaryViewWarnsOncePerSecond) {
  m.set_u32(kSecondaryFlag, 1);
  m.set_i32(kLastWarning, 0);
  struct Step {
    i32 time;
    bool warned;
  };
  const Step steps[] = {{5000, true}, {5500, false}, {6000, false}, {6001, true}, {6500, false}};
  for (const auto& s : steps) {
    prints.clear();
    m.set_i32(kSceneTime, s.time);
    invoke(render_collect_secondary_surface, 0x9000u);
    EXPECT_EQ(prints.size(), s.warned ? 1u : 0u) << s.time;
    if (s.warned) {
      EXPECT_EQ(prints[0].level, 3);
      EXPECT_EQ(prints[0].format, 0x4fa240u);
    }
  }
  EXPECT_EQ(m.i32(kLastWarning), 6001);
  EXPECT_EQ(m.u32(kCollectedCount), 0u);
}

class SecondaryViewTest : public SceneDrawTest {
 protected:
  SecondaryViewTest() {
    // The current view: a turn of 90 degrees about z, some other fields.
    for (u32 i = 0; i < 160; ++i) m.set_u32(kCurrentView + 4 * i, 0x1000 + i);
    plant_f32s(kCurrentView, {5, 6, 7, 0, 1, 0, -1, 0, 0, 0, 0, 1});
    before = std::vector<u8>(m.ptr(kCurrentView), m.ptr(kCurrentView) + 640);
    m.set_i32(kDescription + 0x1a8, 1);
    plant_f32s(kDescription + 0x1b0, {100, 200, 300, 1, 0, 0, 0, 0, -1, 0, 1, 0});
    surfaces[0] = surface(0x8100);
    surfaces[1] = surface(0x8200);
    for (u32 i = 0; i < 2; ++i) m.set_u32(kCollected + 4 * i, surfaces[i]);
    m.set_u32(kCollectedCount, 2);
  }
  Ptr surface(Ptr data) {
    const Ptr s = scratch(16);
    m.set_u32(s + 4, data + 1);
    m.set_u32(s + 12, data);
    return s;
  }
  std::vector<u8> before;
  std::array<Ptr, 2> surfaces{};
};

TEST_F(SecondaryViewTest, ViewIsSkippedWhenNothingAsksForIt) {
  struct Case {
    const char* what;
    Address at;
    u32 value;
  };
  const Case cases[] = {{"nothing collected", kCollectedCount, 0},
                        {"not enabled", kDescription + 0x1a8, 0},
                        {"already drawn", kSecondaryDrawn, 1}};
  for (const auto& c : cases) {
    const u32 saved = m.u32(c.at);
    m.set_u32(c.at, c.value);
    invoke(render_draw_secondary_view);
    EXPECT_TRUE(d::events.empty()) << c.what;
    m.set_u32(c.at, saved);
  }
  EXPECT_TRUE(prints.empty());
  m.set_u32(kSecondaryFlag, 1);
  invoke(render_draw_secondary_view);
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].format, 0x4fa2a0u);
  EXPECT_EQ(prints[0].level, 3);
  EXPECT_TRUE(d::views.empty());
}

TEST_F(SecondaryViewTest, SurfacesAllOffScreenDrawNothing) {
  d::offscreen = {{0x8100, 1}, {0x8200, 1}};
  invoke(render_draw_secondary_view);
  EXPECT_EQ(d::events, (std::vector<std::string>{"offscreen " + std::to_string(0x8100) + " " + std::to_string(0x8101) +
                                                     " 1022",
                                                 "offscreen " + std::to_string(0x8200) + " " + std::to_string(0x8201) +
                                                     " 1022"}));
  EXPECT_EQ(m.u32(kSecondaryDrawn), 0u);
  EXPECT_EQ(m.u32(kCollectedCount), 2u);
}

TEST_F(SecondaryViewTest, ViewFromTheSceneOriginTurnedByTheRotation) {
  d::offscreen = {{0x8100, 1}};
  invoke(render_draw_secondary_view);
  ASSERT_EQ(d::views.size(), 1u);
  const auto& v = d::views[0];
  EXPECT_EQ(v.secondary, 1u);
  const std::vector<float> expected = {100, 200, 300,
                                       // current axes times the rotation, row by row
                                       0, 0, -1, -1, 0, 0, 0, 1, 0};
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(float_of(v.view, 4 * i), expected[i]) << i;
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(float_of(v.view, 0xf8 + 4 * i), expected[i]);
  for (u32 offset = 0x30; offset < 640; offset += 4)
    if (offset < 0xf8 || offset >= 0x104) EXPECT_EQ(word_of(v.view, offset), 0x1000 + offset / 4) << offset;
  EXPECT_EQ(d::events.back(), "volume");
  EXPECT_EQ(d::events[d::events.size() - 2], "orientation");
  EXPECT_EQ(d::events[d::events.size() - 3], "view");
  EXPECT_EQ(d::events[d::events.size() - 4], "leaf 100.000000 200.000000 300.000000");
  EXPECT_EQ(std::vector<u8>(m.ptr(kCurrentView), m.ptr(kCurrentView) + 640), before) << "the main view is back";
  EXPECT_EQ(m.u32(kSecondaryFlag), 0u);
  EXPECT_EQ(m.u32(kCollectedCount), 0u);
  EXPECT_EQ(m.u32(kSecondaryDrawn), 1u);

  m.set_u32(kCollectedCount, 2);
  d::views.clear();
  invoke(render_draw_secondary_view);
  EXPECT_TRUE(d::views.empty()) << "once per scene";
}

TEST_F(SecondaryViewTest, OriginOutsideTheWorldDrawsNothingButRestores) {
  d::leaf = 0;
  invoke(render_draw_secondary_view);
  EXPECT_TRUE(d::views.empty());
  EXPECT_EQ(d::events.back(), "volume");
  EXPECT_EQ(m.u32(kSecondaryFlag), 0u);
  EXPECT_EQ(m.u32(kSecondaryDrawn), 1u);
}

TEST_F(SecondaryViewTest, FixedOriginFromTheConsoleKeepsTheAxes) {
  set_variable(0xd3ceec, 1);
  set_variable_text(0xd3e428, "7 8.5 -9");
  invoke(render_draw_secondary_view);
  ASSERT_EQ(d::views.size(), 1u);
  const std::vector<float> expected = {7, 8.5f, -9, 0, 1, 0, -1, 0, 0, 0, 0, 1};
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(float_of(d::views[0].view, 4 * i), expected[i]) << i;

  m.set_u32(kSecondaryDrawn, 0);
  m.set_u32(kCollectedCount, 2);
  d::views.clear();
  set_variable_text(0xd3e428, "7 8");
  invoke(render_draw_secondary_view);
  EXPECT_TRUE(d::views.empty());
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].text, "bad origin 7 8");
  EXPECT_EQ(prints[0].level, 3);
  EXPECT_EQ(m.u32(kSecondaryDrawn), 1u) << "the mark stays until the next scene";
  EXPECT_EQ(std::vector<u8>(m.ptr(kCurrentView), m.ptr(kCurrentView) + 640), before);
}

TEST_F(SecondaryViewTest, ClearEndsTheViewAndItsCollection) {
  m.set_u32(kSecondaryFlag, 1);
  invoke(render_secondary_view_clear);
  EXPECT_EQ(m.u32(kSecondaryFlag), 0u);
  EXPECT_EQ(m.u32(kCollectedCount), 0u);
}

}  // namespace
}  // namespace engine::testing
