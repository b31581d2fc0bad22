// The model table: lookups by name, the detail levels of mesh files,
// definition and shader models, the registration's stamps and the decoders'
// treatment of their files.
#include <gtest/gtest.h>

#include "models_fixture.h"
#include "shared/crt/strings.h"

namespace engine::testing {
namespace {

using namespace renderer::models;

class ModelRegistryTest : public ModelsFixture {};

TEST_F(ModelRegistryTest, RecordOfAHandleOutsideTheTableIsTheDefaultModel) {
  files["a.md3"] = write_mesh({});
  ASSERT_EQ(load("a.md3"), 1);
  for (const i32 handle : {0, -1, 2, 700}) EXPECT_EQ(invoke(render_model_record, handle), record(0)) << handle;
  EXPECT_EQ(invoke(render_model_record, 1), record(1));
  EXPECT_EQ(name_of(0), "** default **");
}

TEST_F(ModelRegistryTest, SecondRequestReadsNoFileAndFailedNamesStayFailed) {
  files["a.md3"] = write_mesh({});
  EXPECT_EQ(load("a.md3"), 1);
  EXPECT_EQ(load("gone.md3"), 0);
  const auto reads = loaded_names.size();
  EXPECT_EQ(load("a.md3"), 1);
  EXPECT_EQ(load("gone.md3"), 0);
  EXPECT_EQ(loaded_names.size(), reads);
  EXPECT_EQ(load("A.md3"), 0) << "case counts";
  EXPECT_EQ(kind(2), kBad);
}

TEST_F(ModelRegistryTest, BadNamesAreRefusedWithTheirMessages) {
  EXPECT_EQ(invoke(render_load_model_by_name, Ptr(0)), 0);
  EXPECT_EQ(load(""), 0);
  EXPECT_TRUE(printed_level(0, 0x4f85b8));
  const std::string long_name(64, 'x');
  EXPECT_EQ(load(long_name), 0);
  EXPECT_TRUE(printed_format(0x4f870c));
  files[std::string(59, 'y') + ".md3"] = write_mesh({});
  EXPECT_EQ(load(std::string(59, 'y') + ".md3"), 1) << "63 characters load";
}

struct LevelCase {
  const char* title;
  std::vector<int> present;  // levels with a file
  int bias;
  int count;
  std::array<int, 3> slot_from;  // which file each slot holds, -1 none
};

TEST_F(ModelRegistryTest, DetailLevelsLoadDownToTheBiasAndFillTheRest) {
  const LevelCase cases[] = {
      {"all three, bias 0", {0, 1, 2}, 0, 3, {0, 1, 2}},
      {"all three, bias 1", {0, 1, 2}, 1, 3, {1, 1, 2}},
      {"only level 0", {0}, 0, 1, {0, -1, -1}},
      {"levels 2 and 0", {0, 2}, 0, 2, {0, -1, 2}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    set_variable(kLodBias, c.bias);
    const std::string base = "m" + std::to_string(n++);
    const std::string names[3] = {base + ".md3", base + "_1.md3", base + "_2.md3"};
    for (int level : c.present) files[names[level]] = write_mesh({});
    const i32 handle = load(names[0]);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(kind(handle), kMesh);
    EXPECT_EQ(level_count(handle), c.count);
    std::map<int, u32> copies;
    for (int level : c.present) copies[level] = slot(handle, u32(level));
    for (u32 s = 0; s < 3; ++s) {
      if (c.slot_from[s] < 0) EXPECT_EQ(slot(handle, s), 0u) << s;
      else EXPECT_EQ(slot(handle, s), copies[c.slot_from[s]]) << s;
    }
  }
}

TEST_F(ModelRegistryTest, FailedLevelDecodesEitherFillFromAboveOrFailTheModel) {
  MeshSpec bad;
  bad.version = 14;
  files["a.md3"] = write_mesh({});
  files["a_1.md3"] = write_mesh(bad);
  files["a_2.md3"] = write_mesh({});
  const i32 a = load("a.md3");
  ASSERT_GT(a, 0);
  EXPECT_EQ(level_count(a), 3);
  EXPECT_EQ(slot(a, 1), slot(a, 2));
  EXPECT_EQ(slot(a, 0), slot(a, 2));
  EXPECT_TRUE(printed_level(3, 0x4f874c));

  files["b.md3"] = write_mesh(bad);
  files["b_2.md3"] = write_mesh({});
  EXPECT_EQ(load("b.md3"), 0);
  files["c.md3"] = "JUNKJUNKJUNK";
  files["c_2.md3"] = write_mesh({});
  EXPECT_EQ(load("c.md3"), 0);
  EXPECT_TRUE(printed_level(3, 0x4f85d8));
  EXPECT_EQ(kind(3), kBad);
  u32 found = 0;
  for (const auto& n : loaded_names) found += files.count(n) ? 1 : 0;
  EXPECT_EQ(releases, found) << "every file read is released";
}

TEST_F(ModelRegistryTest, WeightedMeshFillsEveryLevelFromItsCopy) {
  files["w.md3"] = write_weighted({});
  const i32 w = load("w.md3");
  ASSERT_GT(w, 0);
  EXPECT_EQ(kind(w), kWeightedMesh);
  EXPECT_EQ(level_count(w), 4);
  for (u32 s = 0; s < 3; ++s) EXPECT_EQ(slot(w, s), slot(w, 3));
  EXPECT_EQ(m.i32(record(w) + 0x48), i32(files["w.md3"].size()));
}

TEST_F(ModelRegistryTest, MeshDecodeRewritesSurfacesAndRegistersShaders) {
  MeshSpec spec;
  spec.surfaces = {{.name = "Arm_L", .shaders = {"skin", "missing_one"}},
                   {.name = "ab_"},
                   {.name = "a_"},
                   {.name = "arm_left"}};
  MeshLayout layout;
  files["s.md3"] = write_mesh(spec, &layout);
  const i32 s = load("s.md3");
  ASSERT_GT(s, 0);
  const Ptr copy = slot(s, 0);
  const char* expected[] = {"arm", "ab_", "a_", "arm_left"};
  for (u32 i = 0; i < 4; ++i) {
    const Ptr surface = copy + u32(layout.surfaces[i]);
    EXPECT_EQ(m.i32(surface), 6) << "surface type";
    EXPECT_EQ(crt::read_text(m, surface + 4, 64), expected[i]);
  }
  const Ptr shaders = copy + u32(layout.surfaces[0]) + m.u32(copy + u32(layout.surfaces[0]) + 0x5c);
  EXPECT_EQ(m.i32(shaders + 0x40), m.i32(shader_records["skin"] + 0x44));
  EXPECT_EQ(m.i32(shaders + 68 + 0x40), 0) << "a defaulted shader gives index 0";
  for (const auto& flags : shader_flags) EXPECT_EQ(flags, (std::vector<i32>{1, 1, 1}));
}

TEST_F(ModelRegistryTest, VersionAndFrameFailuresOfBothFormats) {
  struct Case {
    const char* title;
    std::string file;
    Address format;
    bool allocated;
  };
  MeshSpec v14, v16, no_frames;
  v14.version = 14;
  v16.version = 16;
  no_frames.frames.clear();
  no_frames.surfaces.clear();
  WeightedSpec w2, w_no_frames;
  w2.version = 2;
  w_no_frames.frames = 0;
  const Case cases[] = {{"IDP3 version 14", write_mesh(v14), 0x4f874c, false},
                        {"IDP3 version 16", write_mesh(v16), 0x4f874c, false},
                        {"IDP3 without frames", write_mesh(no_frames), 0x4f872c, true},
                        {"IDP4 version 2", write_weighted(w2), 0x4f8698, false},
                        {"IDP4 without frames", write_weighted(w_no_frames), 0x4f8678, true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    prints.clear();
    const std::string name = "f" + std::to_string(n++) + ".md3";
    files[name] = c.file;
    const auto blocks = live_blocks.size();
    EXPECT_EQ(load(name), 0);
    EXPECT_TRUE(printed_level(3, c.format));
    EXPECT_EQ(live_blocks.size(), blocks + (c.allocated ? 1 : 0));
  }
}

TEST_F(ModelRegistryTest, SurfaceLimitsPassAtTheLimitAndEndTheLoadAbove) {
  struct Case {
    int vertexes, triangles;
    Address error;  // 0: loads
  };
  const Case cases[] = {{1000, 2000, 0}, {1001, 1, 0x4f8640}, {3, 2001, 0x4f8604}};
  int n = 0;
  for (const auto& c : cases) {
    for (bool weighted : {false, true}) {
      SCOPED_TRACE(std::to_string(c.vertexes) + " " + std::to_string(c.triangles) + (weighted ? " IDP4" : " IDP3"));
      const std::string name = "l" + std::to_string(n++) + ".md3";
      if (weighted) {
        WeightedSpec spec;
        spec.lods = {{{.vertexes = c.vertexes, .weights = 1, .triangles = c.triangles}}};
        files[name] = write_weighted(spec);
      } else {
        MeshSpec spec;
        spec.surfaces = {{.vertexes = c.vertexes, .triangles = c.triangles}};
        files[name] = write_mesh(spec);
      }
      if (c.error == 0) {
        EXPECT_GT(load(name), 0);
      } else {
        try {
          load(name);
          ADD_FAILURE() << "no error";
        } catch (const EngineError& e) {
          EXPECT_EQ(e.code, 1);
        }
        m.esp = 0x00f00000;  // the escape's state
      }
    }
  }
}

TEST_F(ModelRegistryTest, WeightedLodTablesAreAllConverted) {
  WeightedSpec spec;
  spec.lods = {{{.shader = "near"}}, {{.shader = "far"}, {.shader = "missing_x"}}};
  files["t.md3"] = write_weighted(spec);
  ASSERT_GT(load("t.md3"), 0);
  EXPECT_EQ(shader_requests, (std::vector<std::string>{"near", "far", "missing_x"}));
}

// The skeletal tessellator finds the frames through each surface's offset
// back to the header, so the copy must keep it as the file gives it.
TEST_F(ModelRegistryTest, WeightedSurfacesLeadBackToTheCopysHeader) {
  WeightedSpec spec;
  spec.lods = {{{.shader = "near"}, {.shader = "near"}}, {{.shader = "far"}}};
  files["t.md3"] = write_weighted(spec);
  const i32 w = load("t.md3");
  ASSERT_GT(w, 0);
  const Ptr copy = slot(w, 3);
  Ptr table = copy + m.u32(copy + 0x58);
  u32 surfaces = 0;
  for (i32 lod = 0; lod < m.i32(copy + 0x54); ++lod, table += m.u32(table + 8)) {
    Ptr surface = table + m.u32(table + 4);
    for (i32 i = 0; i < m.i32(table); ++i, surface += m.u32(surface + 0xa4), ++surfaces)
      EXPECT_EQ(surface + m.u32(surface + 0x88), copy) << "level " << lod << ", surface " << i;
  }
  EXPECT_EQ(surfaces, 3u);
}

TEST_F(ModelRegistryTest, DamagedFilesFailWithAMessageAndReadNothingOutside) {
  struct Case {
    const char* title;
    std::string file;
  };
  MeshLayout layout;
  const std::string good = write_mesh({}, &layout);
  const std::string weighted = write_weighted({});
  auto with = [](std::string s, std::size_t at, u32 v) {
    put32(s, at, v);
    return s;
  };
  const std::size_t surface = layout.surfaces[0];
  const Case cases[] = {
      {"IDP3 end past the file", with(good, 0x68, u32(good.size() + 1))},
      {"IDP3 end inside the header", with(good, 0x68, 8)},
      {"IDP3 truncated", good.substr(0, good.size() - 9)},
      {"IDP3 frames offset outside", with(good, 0x5c, 0x7fffff00)},
      {"IDP3 negative tag count", with(good, 0x50, 0xffffffff)},
      {"IDP3 huge tag count", with(good, 0x50, 0x10000000)},
      {"IDP3 surface count too large", with(good, 0x54, 5)},
      {"IDP3 surface offset negative", with(good, 0x64, 0x80000000)},
      {"IDP3 triangles outside", with(good, surface + 0x58, 0x7ffffff0)},
      {"IDP3 negative vertexes", with(good, surface + 0x50, 0xfffffff0)},
      {"IDP3 huge surface frames", with(good, surface + 0x48, 0x40000000)},
      {"IDP3 surface end zero", with(with(good, 0x54, 2), surface + 0x68, 0)},
      {"IDP4 end past the file", with(weighted, 0x5c, u32(weighted.size() + 4))},
      {"IDP4 huge matrix count", with(weighted, 0x4c, 0x20000000)},
      {"IDP4 lod offset outside", with(weighted, 0x58, 0x7fffffff)},
      {"IDP4 lod count too large", with(weighted, 0x54, 3)},
      {"IDP4 truncated", weighted.substr(0, weighted.size() - 5)},
      {"short file", std::string("IDP3\x0f", 5)},
  };
  const Literal* unused = nullptr;
  (void)unused;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string name = "d" + std::to_string(n++) + ".md3";
    files[name] = c.file;
    prints.clear();
    EXPECT_EQ(load(name), 0);
    EXPECT_FALSE(prints.empty()) << "a message says why";
  }
}

TEST_F(ModelRegistryTest, ShaderAndDefinitionModelsByExtension) {
  const Ptr body = scratch(24);
  shader_bodies["flat.shd"] = body;
  EXPECT_EQ(load("flat.shd"), 1);
  EXPECT_EQ(kind(1), kShaderModel);
  EXPECT_EQ(m.u32(record(1) + 0x64), body);
  EXPECT_EQ(load("none.SHD"), 0) << "no body";
  EXPECT_EQ(kind(2), kBad);

  definitions["man.def"] = 4;
  const Ptr definition = make_definition({{{"skin", "", "hair"}, 0x100}, {{"cloth"}, 0x200}});
  definition_records[4] = definition;
  EXPECT_EQ(load("man.DEF"), 0) << "not registered under that name";
  EXPECT_EQ(load("man.def"), 4);
  EXPECT_EQ(kind(4), kDefinition);
  EXPECT_EQ(m.i32(record(4) + 0x60), 4);
  const Ptr first = definition + 0x100;
  EXPECT_EQ(m.i32(first + 0x140), m.i32(shader_records["skin"] + 0x44));
  EXPECT_EQ(m.i32(first + 0x144), 0) << "an empty name stores 0";
  EXPECT_EQ(m.i32(definition + 0x100 + 348 + 0x140), m.i32(shader_records["cloth"] + 0x44));
  EXPECT_EQ(shader_flags, (std::vector<std::vector<i32>>{{0, 1, 1}, {0, 1, 1}, {1, 0, 1}}));
}

TEST_F(ModelRegistryTest, RegistrationKeepsWhatItAskedForAndReleasesTheRest) {
  definitions["keep.def"] = 3;
  definitions["drop.def"] = 5;
  definition_records[3] = make_definition({{{"skin"}, 0}});
  files["mesh.md3"] = write_mesh({});
  const Ptr config = scratch(5188);
  m.set_i32(kRegistrationSequence, 7);
  invoke(render_reset_assets, config);
  EXPECT_EQ(calls, (std::vector<std::string>{"free_all", "flares_reset", "scene_reset", "shader_reset", "screen_effects"}));
  EXPECT_EQ(m.u32(kRegistrationOpen), 1u);
  EXPECT_EQ(m.u32(kRenderReady), 1u);
  EXPECT_EQ(m.i32(kViewCluster), -1);
  EXPECT_EQ(load("keep.def"), 1);
  EXPECT_EQ(load("drop.def"), 2);
  EXPECT_EQ(load("mesh.md3"), 3);

  invoke(render_reset_assets, config);
  EXPECT_EQ(name_of(3), "") << "a mesh model is cleared at once";
  EXPECT_EQ(kind(1), kDefinition) << "definitions stay";
  shader_flags.clear();
  EXPECT_EQ(load("keep.def"), 1);
  EXPECT_EQ(shader_flags.size(), 1u) << "a found definition looks its shaders up again";
  calls.clear();
  invoke(render_finish_asset_loading);
  EXPECT_EQ(calls, (std::vector<std::string>{"debug_images 1", "images_free_unused"}));
  EXPECT_EQ(released_definitions, (std::vector<i32>{5}));
  EXPECT_EQ(name_of(2), "");
  EXPECT_EQ(name_of(1), "keep.def");
  EXPECT_EQ(m.u32(kRegistrationOpen), 0u);
  files["new.md3"] = write_mesh({});
  EXPECT_EQ(load("new.md3"), 2) << "the lowest free record is reused";
}

TEST_F(ModelRegistryTest, FullTableRefusesNewNamesAndChangesNothing) {
  for (u32 i = 1; i < kModelCapacity; ++i) {
    const Ptr world_model = invoke(render_model_alloc);
    ASSERT_EQ(world_model, record(i32(i)));
    crt::write_text(m, world_model, "*" + std::to_string(i), true);  // the world loader names it
  }
  EXPECT_EQ(invoke(render_model_alloc), 0u);
  EXPECT_EQ(load("late.md3"), 0);
  EXPECT_TRUE(printed_level(3, 0x4f86d8));
  EXPECT_EQ(m.i32(kModelCount), 700);
}

TEST_F(ModelRegistryTest, ListShowsDistinctLevelsAndTheTotal) {
  set_variable(kLodBias, 1);
  files["a.md3"] = write_mesh({});
  files["a_1.md3"] = write_mesh({});
  ASSERT_EQ(load("a.md3"), 1);
  prints.clear();
  invoke(render_model_list_command);
  ASSERT_EQ(prints.size(), 2u);
  const i32 size = m.i32(record(1) + 0x48);
  EXPECT_EQ(prints[0].text, std::to_string(size) + " 1 a.md3");
  EXPECT_EQ(prints[1].text, "total " + std::to_string(size));
}

TEST_F(ModelRegistryTest, ReloadingDefinitionsReleasesAndRegistersThemAgain) {
  definitions["a.def"] = 2;
  ASSERT_EQ(load("a.def"), 1);
  definitions["a.def"] = 9;
  invoke(render_reload_definition_models);
  EXPECT_EQ(released_definitions, (std::vector<i32>{2}));
  EXPECT_EQ(m.i32(record(1) + 0x60), 9);
  EXPECT_EQ(kind(1), kDefinition);
}

TEST_F(ModelRegistryTest, ShutdownClearsAllButDefinitions) {
  definitions["a.def"] = 2;
  files["b.md3"] = write_mesh({});
  load("a.def");
  load("b.md3");
  invoke(render_models_clear);
  EXPECT_EQ(name_of(0), "");
  EXPECT_EQ(name_of(1), "a.def");
  EXPECT_EQ(name_of(2), "");
}

}  // namespace
}  // namespace engine::testing
