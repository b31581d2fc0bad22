// The view's pass over the scene's entities: which entities a view draws,
// the shader surfaces with their fog volumes, the model kinds handed to
// their builders, the default surface, and the bad types that stop the pass.
#include <map>

#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/render_front.h"
#include "surfaces_fixture.h"

namespace entity_surface_doubles {
using namespace guest;
std::vector<std::pair<Address, Ptr>>* built = nullptr;  // builder, entity
std::vector<i32>* shader_lookups = nullptr;
std::map<i32, Ptr>* models = nullptr;

GUEST_CDECL(0x479bc0, shader_record, Ptr, (i32 handle)) {
  shader_lookups->push_back(handle);
  return m.u32(0xd1e3cc + 4 * u32(handle));
}
GUEST_CDECL(0x4740e0, model_record, Ptr, (i32 handle)) {
  (void)m;
  const auto it = models->find(handle);
  return it == models->end() ? 0 : it->second;
}
template <Address A>
void builder(Machine& m) {
  built->push_back({A, m.u32(m.esp + 4)});
  m.esp += 4;
}
}  // namespace entity_surface_doubles

namespace engine::testing {
namespace {

constexpr Address kEntityTypeTable = 0x464378, kModelTypeTable = 0x464398;
constexpr Address kShaderSurface = 0x463fee, kUnhandled = 0x4640b1, kModelEntity = 0x46426f;
constexpr Address kMeshBlock = 0x4642a7, kShaderListBlock = 0x4642b5, kLitBlock = 0x4642c3, kSkeletalBlock = 0x4642d1,
                  kShaderOnlyBlock = 0x4642dc, kDefaultBlock = 0x4642fa;
constexpr Address kMeshBuilder = 0x486c50, kShaderListBuilder = 0x48a820, kLitBuilder = 0x485d40,
                  kSkeletalBuilder = 0x489b40;
constexpr u32 kPortalOnlyLegacy = 0x1, kNeverInPortal = 0x2, kNestedOnly = 0x4000, kPortalOnly = 0x400000,
              kAlsoInPortal = 0x800000;
constexpr u32 kEntitySize = 424;

// Entity types of the test's image: 0 a model, 1 unhandled, the rest shader
// surfaces. Model types 0-5 name the six model handlings.
enum : u32 { kModelType = 0, kUnhandledType = 1, kShaderType = 2 };

class EntitySurfaces : public SurfacesFixture {
 protected:
  EntitySurfaces() {
    namespace d = entity_surface_doubles;
    d::built = &built;
    d::shader_lookups = &shader_lookups;
    d::models = &models;
    const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
        {0x479bc0, d::guest_0x479bc0},
        {0x4740e0, d::guest_0x4740e0},
        {kMeshBuilder, &d::builder<kMeshBuilder>},
        {kShaderListBuilder, &d::builder<kShaderListBuilder>},
        {kLitBuilder, &d::builder<kLitBuilder>},
        {kSkeletalBuilder, &d::builder<kSkeletalBuilder>}};
    for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
    plant_i32s(kEntityTypeTable,
               {i32(kModelEntity), i32(kUnhandled), i32(kShaderSurface), i32(kShaderSurface), i32(kShaderSurface),
                i32(kShaderSurface), i32(kShaderSurface), i32(kShaderSurface)});
    plant_i32s(kModelTypeTable, {i32(kMeshBlock), i32(kShaderListBlock), i32(kLitBlock), i32(kSkeletalBlock),
                                 i32(kShaderOnlyBlock), i32(kDefaultBlock), i32(kDefaultBlock)});
    for (const auto& [at, t] : std::vector<std::pair<Address, const char*>>{
             {0x4f40bc, "bad entity type"}, {0x4f4100, "unhandled entity"}, {0x4f40dc, "bad model type"}})
      plant_text(at, t);
    for (u32 i = 0; i < 8; ++i) m.set_u32(renderer::entities::kShaderTable + 4 * i, shader_with("s" + std::to_string(i), 10 + i));
    m.set_u32(renderer::kDefaultShader, shader_with("<default>", 1));
    cvar(renderer::cvar_word::kEntitySurfaces, 1);
    entities = scratch(kEntitySize * 16);
    m.set_u32(renderer::kEntityArray, entities);
    m.set_i32(renderer::kEntityCount, 0);
    world_record = scratch(0x100);
    m.set_u32(renderer::world::kCurrentWorld, world_record);
    fogs({});
    view(false, false);
    m.set_u32(renderer::kSceneFlags, 0);
  }

  // Adds an entity and returns its record.
  Ptr entity(u32 type, u32 flags = 0, i32 shader = 0) {
    const i32 n = m.i32(renderer::kEntityCount);
    const Ptr e = entities + kEntitySize * u32(n);
    m.set_u32(e, type);
    m.set_u32(e + 4, flags);
    m.set_i32(e + 0xb4, shader);
    m.set_u32(e + 0x170, 0xdeadbeef);
    m.set_i32(renderer::kEntityCount, n + 1);
    return e;
  }
  Ptr model_entity(i32 handle, u32 model_type, u32 flags = 0) {
    const Ptr record = scratch(0x70);
    m.set_u32(record + 0x40, model_type);
    models[handle] = record;
    const Ptr e = entity(kModelType, flags);
    m.set_i32(e + 8, handle);
    return e;
  }
  void place(Ptr e, Vec3 origin, float radius) {
    m.set_f32(e + 0x44, origin.x);
    m.set_f32(e + 0x48, origin.y);
    m.set_f32(e + 0x4c, origin.z);
    m.set_f32(e + 0x164, radius);
  }
  // Fog volumes 1.. of the world (entry 0 stays zero and is never tested).
  void fogs(const std::vector<std::pair<Vec3, Vec3>>& boxes) {
    const Ptr array = scratch(92 * u32(boxes.size() + 1));
    for (u32 i = 0; i < boxes.size(); ++i) {
      const Ptr f = array + 92 * (i + 1);
      const auto& [lo, hi] = boxes[i];
      for (u32 k = 0; k < 3; ++k) {
        m.set_f32(f + 4 + 4 * k, (&lo.x)[k]);
        m.set_f32(f + 0x10 + 4 * k, (&hi.x)[k]);
      }
    }
    m.set_i32(world_record + 0xb4, i32(boxes.size() + 1));
    m.set_u32(world_record + 0xb8, array);
  }
  void view(bool portal, bool nested) {
    m.set_u32(renderer::kCurrentView + 0x104, portal ? 1u : 0u);
    m.set_u32(renderer::kNestedViewFlag, nested ? 1u : 0u);
  }
  void run() {
    clear_queue();
    built.clear();
    shader_lookups.clear();
    invoke(render_add_entity_surfaces);
  }

  Ptr entities = 0, world_record = 0;
  std::vector<std::pair<Address, Ptr>> built;
  std::vector<i32> shader_lookups;
  std::map<i32, Ptr> models;
};

TEST_F(EntitySurfaces, ShaderEntitiesQueueTheSharedRecordKeyedByShaderEntityAndFog) {
  entity(kShaderType, 0, 3);
  entity(kShaderType, 0, 5);
  run();
  const auto q = queued();
  ASSERT_EQ(q.size(), 2u);
  for (u32 i = 0; i < 2; ++i) {
    EXPECT_EQ(q[i].surface, renderer::kEntitySurfaceRecord);
    EXPECT_EQ(q[i].entity(), i);
    EXPECT_EQ(q[i].fog(), 0u);
    EXPECT_EQ(q[i].flag(), 0u);
  }
  EXPECT_EQ(q[0].shader(), 13u);
  EXPECT_EQ(q[1].shader(), 15u);
  EXPECT_EQ(shader_lookups, (std::vector<i32>{3, 5}));
  EXPECT_EQ(m.i32(renderer::kEntityNumber), 2) << "the pass leaves the number at the count";
  EXPECT_EQ(m.u32(renderer::kEntityKeyBits), 1u << 12);
  EXPECT_EQ(m.u32(renderer::kCurrentEntity), entities + kEntitySize);
  EXPECT_EQ(m.u32(entities + 0x170), 0u);
}

TEST_F(EntitySurfaces, SwitchedOffThePassTouchesNothing) {
  const Ptr e = entity(kShaderType);
  m.set_i32(renderer::kEntityNumber, 9);
  cvar(renderer::cvar_word::kEntitySurfaces, 0);
  run();
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(m.u32(e + 0x170), 0xdeadbeefu);
  EXPECT_EQ(m.i32(renderer::kEntityNumber), 9);
}

TEST_F(EntitySurfaces, EachViewDrawsTheEntitiesItsFlagsAllow) {
  enum View { kNormal, kPortal, kNested };
  const struct {
    u32 flags;
    bool normal, portal, nested;
  } cases[] = {
      {0, true, false, false},
      {kNeverInPortal, true, false, false},
      {kNeverInPortal | kAlsoInPortal, true, false, false},
      {kPortalOnly, false, true, false},
      {kAlsoInPortal, true, true, false},
      {kNestedOnly, false, false, true},
      {kNestedOnly | kAlsoInPortal, false, false, true},
      {kPortalOnlyLegacy, false, false, false},
      {kPortalOnlyLegacy | kAlsoInPortal, false, true, false},
  };
  for (const auto& c : cases) {
    m.set_i32(renderer::kEntityCount, 0);
    const Ptr e = entity(kShaderType, c.flags, 2);
    for (View v : {kNormal, kPortal, kNested}) {
      view(v == kPortal, v == kNested);
      run();
      const bool want = v == kNormal ? c.normal : v == kPortal ? c.portal : c.nested;
      EXPECT_EQ(queued().size(), want ? 1u : 0u) << std::hex << c.flags << " in view " << v;
      EXPECT_EQ(m.u32(e + 0x170), 0u) << "every entity's word is cleared, drawn or not";
    }
  }
}

TEST_F(EntitySurfaces, TheFogNumberIsTheFirstVolumeTheSphereReallyEnters) {
  // Volume 1 is a box from 0 to 10 on every axis; volume 2 overlaps it.
  const std::vector<std::pair<Vec3, Vec3>> world = {{{0, 0, 0}, {10, 10, 10}}, {{5, 5, 5}, {30, 30, 30}}};
  const struct {
    Vec3 centre;
    float radius;
    u32 scene_flags;
    std::size_t volumes;
    u32 fog;
  } cases[] = {
      {{5, 5, 5}, 1, 0, 2, 1},
      {{20, 20, 20}, 1, 0, 2, 2},
      {{8, 8, 8}, 1, 0, 2, 1},     // in both: the first wins
      {{-2, 5, 5}, 2, 0, 2, 0},    // touches volume 1's face from outside
      {{12, 5, 5}, 2, 0, 1, 0},    // touches the other face
      {{-1.5f, 5, 5}, 2, 0, 2, 1}, // enters by half a unit
      {{5, 5, 5}, 1, 1, 2, 0},     // the scene shows no world
      {{5, 5, 5}, 1, 0, 0, 0},     // a world with no volume besides entry 0
      {{50, 50, 50}, 1, 0, 2, 0},
  };
  for (const auto& c : cases) {
    fogs(std::vector<std::pair<Vec3, Vec3>>(world.begin(), world.begin() + long(c.volumes)));
    m.set_u32(renderer::kSceneFlags, c.scene_flags);
    m.set_i32(renderer::kEntityCount, 0);
    place(entity(kShaderType, 0, 1), c.centre, c.radius);
    run();
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].fog(), c.fog) << c.centre.x << " r " << c.radius << " flags " << c.scene_flags;
  }
}

TEST_F(EntitySurfaces, TheNestedViewFindsNoFog) {
  fogs({{{0, 0, 0}, {10, 10, 10}}});
  place(entity(kShaderType, kNestedOnly, 1), {5, 5, 5}, 1);
  view(false, true);
  run();
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0].fog(), 0u);
}

TEST_F(EntitySurfaces, ModelEntitiesGoToTheBuilderOfTheirModelType) {
  const struct {
    u32 model_type;
    Address builder;
  } builders[] = {{0, kMeshBuilder}, {1, kShaderListBuilder}, {2, kLitBuilder}, {3, kSkeletalBuilder}};
  for (const auto& b : builders) model_entity(i32(10 + b.model_type), b.model_type);
  const Ptr last = model_entity(20, 0);
  place(last, {7, 8, 9}, 1);
  run();
  ASSERT_EQ(built.size(), 5u);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(built[i].first, builders[i].builder);
    EXPECT_EQ(built[i].second, entities + kEntitySize * i);
  }
  EXPECT_TRUE(queued().empty()) << "the builders queue their own surfaces";
  EXPECT_EQ(m.u32(renderer::kCurrentModel), models[20]);
  EXPECT_EQ(m.f32(renderer::kCurrentOrientation), 7.0f) << "the entity's orientation is set before its builder runs";
  EXPECT_EQ(m.f32(renderer::kCurrentOrientation + 8), 9.0f);
}

TEST_F(EntitySurfaces, ModelsWithoutABuilderQueueTheDefaultSurface) {
  const struct {
    const char* what;
    i32 handle;  // 0: no model record
    u32 model_type, flags;
    bool portal;
    bool queued;
    std::vector<i32> lookups;
  } cases[] = {
      {"no model", 0, 0, 0, false, true, {}},
      {"default handling", 1, 5, 0, false, true, {}},
      {"shader only", 1, 4, 0, false, true, {6}},
      {"shader only, portal-only flag, normal view", 1, 4, kPortalOnlyLegacy, false, false, {}},
      {"shader only, portal-only flag, portal view", 1, 4, kPortalOnlyLegacy | kAlsoInPortal, true, true, {6}},
  };
  for (const auto& c : cases) {
    m.set_i32(renderer::kEntityCount, 0);
    models.clear();
    entity(kShaderType, kNestedOnly);  // not drawn here; makes the model entity number 1
    const Ptr e = c.handle != 0 ? model_entity(c.handle, c.model_type, c.flags) : entity(kModelType, c.flags);
    m.set_i32(e + 0xb4, 6);
    view(c.portal, false);
    run();
    EXPECT_EQ(shader_lookups, c.lookups) << c.what;
    EXPECT_TRUE(built.empty()) << c.what;
    ASSERT_EQ(queued().size(), c.queued ? 1u : 0u) << c.what;
    if (!c.queued) continue;
    const Queued q = queued()[0];
    EXPECT_EQ(q.surface, renderer::kEntitySurfaceRecord) << c.what;
    EXPECT_EQ(q.key, 1u << 22 | 1u << 12) << c.what << ": the default shader, entity 1, no fog";
  }
}

TEST_F(EntitySurfaces, BadTypesStopThePassWithTheirError) {
  const struct {
    const char* what;
    u32 type, model_type;
    Address text;
  } cases[] = {
      {"entity type 8", 8, 0, 0x4f40bc},
      {"unhandled entity type", kUnhandledType, 0, 0x4f4100},
      {"model type 7", kModelType, 7, 0x4f40dc},
  };
  for (const auto& c : cases) {
    m.set_i32(renderer::kEntityCount, 0);
    models.clear();
    entity(kShaderType, 0, 1);
    const Ptr bad = c.type == kModelType ? model_entity(4, c.model_type) : entity(c.type);
    (void)bad;
    entity(kShaderType, 0, 2);
    clear_queue();
    const EngineError e = expect_engine_error(m, 1, c.text, [&] { invoke(render_add_entity_surfaces); });
    (void)e;
    EXPECT_EQ(queued().size(), 1u) << c.what << ": the entities after the bad one are not drawn";
    EXPECT_EQ(m.i32(renderer::kEntityNumber), 1) << c.what;
  }
}

TEST_F(EntitySurfaces, AnEntityTheViewDoesNotDrawIsNotCheckedForItsType) {
  entity(8, kNestedOnly);
  entity(kUnhandledType, kPortalOnly);
  entity(kShaderType, 0, 1);
  run();
  EXPECT_EQ(queued().size(), 1u);
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

// The view's pass over the scene's special records: one surface each in the
// second list, keyed by shader and then by nearness, farther first.
class SpecialRecordSurfaces : public EntitySurfaces {
 protected:
  SpecialRecordSurfaces() {
    cvar(renderer::cvar_word::kSpecialSurfaces, 1);
    records = scratch(84 * 16);
    m.set_u32(renderer::kSpecialArray, records);
    m.set_i32(renderer::kSpecialCount, 0);
    list2 = scratch(8 * 0x10010);
    m.set_u32(renderer::kList2Base, list2);
    m.set_u32(renderer::kList2Count, 0);
    plant_f32(0x4d5f08, kFarthest);
    // Model 1: a data block of radius 2 x 1.5 with shader s4.
    const Ptr model = scratch(0x70), data = scratch(0x20);
    m.set_u32(model + 0x64, data);
    m.set_f32(data, 2);
    m.set_f32(data + 0x10, 1.5f);
    m.set_u32(data + 0x14, m.u32(renderer::entities::kShaderTable + 4 * 4));
    models[1] = model;
    models[2] = scratch(0x70);  // no data block
  }
  Ptr record(i32 model, Vec3 at, u32 flags = 0, float scale = 1) {
    const i32 n = m.i32(renderer::kSpecialCount);
    const Ptr s = records + 84 * u32(n);
    m.set_i32(s + 4, model);
    m.set_u32(s + 8, 0xdeadbeef);
    m.set_f32(s + 0x0c, at.x);
    m.set_f32(s + 0x10, at.y);
    m.set_f32(s + 0x14, at.z);
    m.set_f32(s + 0x18, scale);
    m.set_u32(s + 0x48, flags);
    m.set_u32(s + 0x50, 0xdeadbeef);
    m.set_i32(renderer::kSpecialCount, n + 1);
    return s;
  }
  std::vector<Queued> list() const {
    std::vector<Queued> out;
    for (u32 i = 0; i < (m.u32(renderer::kList2Count) & 0xffff); ++i)
      out.push_back({m.u32(list2 + 8 * i + 4), m.u32(list2 + 8 * i)});
    return out;
  }
  void run_special() {
    m.set_u32(renderer::kList2Count, 0);
    invoke(render_add_special_record_surfaces);
  }
  static constexpr float kFarthest = 10000;
  Ptr records = 0, list2 = 0;
};

TEST_F(SpecialRecordSurfaces, KeysSortByShaderThenFarthestFirst) {
  for (u32 k = 0; k < 3; ++k) m.set_f32(renderer::kSceneViewOrigin + 4 * k, 100);
  const Ptr near = record(1, {110, 100, 100});
  const Ptr far = record(1, {100, 150, 100});
  const Ptr beyond = record(1, {100, 100, 300});
  run_special();
  const auto q = list();
  ASSERT_EQ(q.size(), 3u);
  const struct {
    Ptr s;
    u32 distance_term;
  } want[] = {{near, 10000 - 100}, {far, 10000 - 2500}, {beyond, 0}};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(q[i].surface, want[i].s);
    EXPECT_EQ(q[i].key, 14u << 22 | want[i].distance_term) << i;
    EXPECT_EQ(m.u32(want[i].s + 8), 14u) << "the record keeps its shader's sorted index";
  }
  EXPECT_EQ(m.u32(renderer::kEntityNumber), 1022u) << "the records are drawn as the world";
  EXPECT_EQ(m.u32(renderer::kEntityKeyBits), 1022u << 12);
  EXPECT_EQ(m.i32(renderer::kSpecialIndex), 3);
}

TEST_F(SpecialRecordSurfaces, RecordsWithoutAModelOrDataBlockDrawNothing) {
  const Ptr none = record(7, {0, 0, 0});
  const Ptr empty = record(2, {0, 0, 0});
  const Ptr drawn = record(1, {0, 0, 0});
  run_special();
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0].surface, drawn);
  for (Ptr s : {none, empty}) {
    EXPECT_EQ(m.u32(s + 8), 0xdeadbeefu);
    EXPECT_EQ(m.u32(s + 0x50), 0xdeadbeefu);
  }
}

TEST_F(SpecialRecordSurfaces, EachViewDrawsTheRecordsItsFlagsAllow) {
  enum View { kNormal, kPortal, kNested };
  const struct {
    u32 flags;
    bool normal, portal, nested;
  } cases[] = {
      {0, true, false, false},
      {kPortalOnlyLegacy, false, false, false},
      {kPortalOnlyLegacy | kAlsoInPortal, false, true, false},
      {kNeverInPortal | kAlsoInPortal, true, true, false},  // the never-in-portal bit means nothing here
      {kPortalOnly, false, true, false},
      {kNestedOnly, false, false, true},
  };
  for (const auto& c : cases) {
    m.set_i32(renderer::kSpecialCount, 0);
    record(1, {0, 0, 0}, c.flags);
    for (View v : {kNormal, kPortal, kNested}) {
      view(v == kPortal, v == kNested);
      run_special();
      const bool want = v == kNormal ? c.normal : v == kPortal ? c.portal : c.nested;
      EXPECT_EQ(list().size(), want ? 1u : 0u) << std::hex << c.flags << " in view " << v;
    }
  }
}

TEST_F(SpecialRecordSurfaces, TheFogSphereIsTheModelsRadiusScaledByTheRecord) {
  fogs({{{0, 0, 0}, {10, 10, 10}}});
  // Radius 2 x 1.5 x scale: 3 reaches past x = 0 from -2.5; 1.5 does not.
  const Ptr whole = record(1, {-2.5f, 5, 5});
  const Ptr half = record(1, {-2.5f, 5, 5}, 0, 0.5f);
  run_special();
  EXPECT_EQ(m.u32(whole + 0x50), 1u);
  EXPECT_EQ(m.u32(half + 0x50), 0u);
  m.set_u32(renderer::kSceneFlags, 1);
  run_special();
  EXPECT_EQ(m.u32(whole + 0x50), 0u);
}

TEST_F(SpecialRecordSurfaces, TheSecondListIndexesByTheCountsLow16Bits) {
  record(1, {0, 0, 0});
  invoke(render_add_special_record_surfaces);  // list count 0 -> 1
  m.set_u32(renderer::kList2Count, 0x10003);
  invoke(render_add_special_record_surfaces);
  EXPECT_EQ(m.u32(renderer::kList2Count), 0x10004u);
  EXPECT_EQ(m.u32(list2 + 8 * 3 + 4), records);
}

TEST_F(SpecialRecordSurfaces, SwitchedOffThePassTouchesNothing) {
  const Ptr s = record(1, {0, 0, 0});
  cvar(renderer::cvar_word::kSpecialSurfaces, 0);
  run_special();
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(m.u32(s + 8), 0xdeadbeefu);
}

}  // namespace
}  // namespace engine::testing
