// The shader system over script files in a game folder: start-up, lookup,
// finishing, the exports and reset.
#include "engine/files/file_system.h"
#include "engine/memory/tagged_memory.h"
#include "shader_fixture.h"
#include "shared/crt/strings.h"

namespace engine::testing {
namespace {

using namespace renderer::shaders;

class ShaderSystemTest : public ShaderFixture {
 protected:
  ShaderSystemTest() {
    add_image("textures/a.tga");
    add_image("textures/b.tga");
  }
  i32 field(Ptr record, u32 offset) const { return m.i32(record + offset); }
  float sort_of(Ptr shader) const { return m.f32(shader + 0x4c); }
  Ptr entry_of(const std::string& name) { return find_name_entry(m, 0, text(name), false); }
  i32 handle_3d(const std::string& name) { return invoke(render_shader_handle_3d, text(name)); }
};

TEST_F(ShaderSystemTest, StartIndexesScriptsWithTheLaterFileFirstAndBuildsTheBuiltIns) {
  write_script("a.shader", "shared\n{\n{\nmap textures/a.tga\n}\n}\nonly_a { { map textures/a.tga } }\n");
  write_script("b.shader", "shared\n{\n{\nmap textures/b.tga\n}\n}\n\"{quoted\" }\n");
  start();
  // The listing's order is the folder's: the file listed first must win.
  const Ptr count = scratch(4);
  const Ptr list = invoke(vfs_list_directory, text("scripts"), text(".shader"), count);
  ASSERT_EQ(m.i32(count), 2);
  const std::string first = text_at(m.u32(list)) == "a.shader" ? "textures/a.tga" : "textures/b.tga";
  const std::string second = first == "textures/a.tga" ? "textures/b.tga" : "textures/a.tga";
  invoke(vfs_release_listing, list);
  invoke(render_shader_system_start);
  const std::string script = text_at(m.u32(kScriptText));
  EXPECT_LT(script.find(second), script.find(first));
  EXPECT_EQ(script.rfind("\n", 0), 0u);  // each file follows a separator

  EXPECT_EQ(shader_count(), 3);
  EXPECT_EQ(default_shader(), table(0));
  EXPECT_EQ(field(default_shader(), 0x44), 0);
  EXPECT_EQ(m.u32(stage(table(1), 0) + 8), white_image);
  const Ptr third = m.u32(kThirdBuiltin);
  EXPECT_EQ(sort_of(third), 15.0f);
  EXPECT_EQ(m.u32(stage(third, 0) + 8), white_image);
  EXPECT_EQ(m.u32(kNamedBuiltins[0]), default_shader());  // no image, no definition
  EXPECT_TRUE(warned(0x4f8838));                          // no precache list

  const Ptr shared = lookup("shared");
  EXPECT_EQ(m.u32(stage(shared, 0) + 8), images[first]);
  EXPECT_EQ(field(shared, 0x54), 1);
  EXPECT_NE(entry_of("}"), 0u);  // a stray closing brace names a shader
  EXPECT_NE(entry_of("only_a"), 0u);
}

TEST_F(ShaderSystemTest, WithoutScriptsEveryNameIsADefaultShaderFromItsImage) {
  start_shaders();
  EXPECT_TRUE(warned(0x4f9e9c));
  EXPECT_EQ(m.u32(kScriptText), 0u);
  struct Case {
    i32 lightmap;
    i32 colour0, alpha0;
    u32 state0;
    bool second;
  } cases[] = {
      {-1, 10, 0, 0x100, false}, {-3, 5, 1, 0x100, false}, {-4, 15, 16, 0x465, false}, {-2, 2, 0, 0x100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lightmap);
    const Ptr s = lookup("textures/a", c.lightmap);
    ASSERT_NE(s, default_shader());
    EXPECT_EQ(field(stage(s, 0), 0x298), c.colour0);
    EXPECT_EQ(field(stage(s, 0), 0x2b0), c.alpha0);
    EXPECT_EQ(m.u32(stage(s, 0) + 0x2b4), c.state0);
    EXPECT_EQ(field(s, 0x190), c.second ? 2 : 1);
    EXPECT_EQ(lookup("TEXTURES/A.jpg", c.lightmap), s);
  }
  EXPECT_EQ(image_requests.back().name, "textures/a.tga");
  EXPECT_EQ(field(stage(lookup("textures/a", -4), 0), 0x2cc), 1);

  // A lightmap past the world's count behaves like -3.
  m.set_i32(kLightmapCount, 5);
  EXPECT_EQ(lookup("textures/a", 5), lookup("textures/a", -3));

  // A numbered lightmap draws the world's lightmap under the image.
  const Ptr lightmap = add_image("*lightmap0");
  m.set_u32(kLightmapImages, lightmap);
  m.set_u32(kMultitextureEntry, 0);
  const Ptr lit = lookup("textures/b", 0);
  EXPECT_EQ(m.u32(stage(lit, 0) + 8), lightmap);
  EXPECT_EQ(field(lit, 0x40), 0);

  const i32 before = shader_count();
  prints.clear();
  EXPECT_EQ(lookup("textures/missing"), default_shader());
  EXPECT_TRUE(warned(0x4f8914));
  EXPECT_EQ(lookup("textures/missing", -4), default_shader());  // the name now stands for the default
  EXPECT_EQ(lookup(""), default_shader());
  EXPECT_EQ(shader_count(), before);
}

TEST_F(ShaderSystemTest, SortValuesAndTheSortedTable) {
  write_script("s.shader",
               "plain { { map textures/a.tga } }\n"
               "blended_depth { { map textures/a.tga\n blendFunc blend\n depthWrite } }\n"
               "blended { { map textures/a.tga\n blendFunc add } { map textures/b.tga\n blendFunc blend } }\n"
               "sky { skyparms - 0 -\n { map textures/a.tga } }\n"
               "plain2 { { map textures/b.tga } }\n");
  start_shaders();
  const Ptr plain = lookup("plain"), depth = lookup("blended_depth"), blended = lookup("blended"), sky = lookup("sky"),
            plain2 = lookup("plain2");
  EXPECT_EQ(sort_of(plain), 4.0f);
  EXPECT_EQ(sort_of(depth), 6.0f);
  EXPECT_EQ(sort_of(blended), 10.0f);
  EXPECT_EQ(sort_of(sky), 3.0f);
  EXPECT_EQ(m.u32(sky + 0x20c), kIteratorSky);
  EXPECT_EQ(m.u32(plain + 0x20c), kIteratorGeneric);
  EXPECT_EQ(m.u32(lookup("textures/a") + 0x20c), kIteratorVertexColour);
  EXPECT_EQ(m.u32(blended + 0x20c), kIteratorGeneric);
  for (i32 i = 1; i < shader_count(); ++i) EXPECT_LE(sort_of(sorted(u32(i) - 1)), sort_of(sorted(u32(i))));
  for (i32 i = 0; i < shader_count(); ++i) EXPECT_EQ(field(sorted(u32(i)), 0x48), i);
  EXPECT_LT(field(plain, 0x48), field(plain2, 0x48));  // equal sorts keep registration order
}

TEST_F(ShaderSystemTest, TwoUnitCollapseAndTheFogOnlyShader) {
  write_script("c.shader",
               "lit { { map $lightmap } { map textures/a.tga\n blendFunc filter } { map textures/b.tga\n blendFunc add } }\n"
               "fog { fogonly }\n");
  m.set_u32(kMultitextureEntry, 1);
  m.set_u32(kAdditiveCombine, 0);
  start_shaders();
  const Ptr lit = lookup("lit");
  ASSERT_EQ(field(lit, 0x190), 2);
  const Ptr merged = stage(lit, 0);
  EXPECT_EQ(m.u32(merged + 0x280) & 3, 1u);
  EXPECT_EQ(m.u32(merged + 8), images["textures/a.tga"]);
  EXPECT_EQ(field(merged + 0x144, 0x12c), 1);  // the lightmap went to the second unit
  EXPECT_EQ(m.u32(stage(lit, 1) + 8), images["textures/b.tga"]);
  EXPECT_EQ(field(lit, 0x40), -1);

  const Ptr fog = lookup("fog");
  EXPECT_EQ(field(fog, 0x190), 0);
  EXPECT_EQ(field(fog, 0x1b4), 1);
  EXPECT_EQ(field(fog, 0x1d8), 1);
  EXPECT_EQ(m.u32(m.u32(fog + 0x1b8) + 0x2b4), 0x65u);
  EXPECT_EQ(m.u32(m.u32(fog + 0x1b8) + 8), density_image);
  EXPECT_EQ(sort_of(fog), 8.0f);
}

TEST_F(ShaderSystemTest, AMissingStageImageCutsTheRegisteredList) {
  start_shaders();
  std::memset(m.ptr(kShaderBuild), 0, ShaderRecord::size);
  for (u32 i = 0; i < 3; ++i) {
    m.set_u32(build_stage(i), 1);
    m.set_u32(build_stage(i) + 0x2b4, 0x22);
  }
  m.set_u32(build_stage(0) + 8, images["textures/a.tga"]);
  m.set_u32(build_stage(2) + 8, images["textures/b.tga"]);
  crt::write_text(m, kShaderBuild, "holes", true);
  m.set_i32(kShaderBuild + 0x40, -1);
  const Ptr s = invoke(render_shader_finalise);
  EXPECT_TRUE(warned(0x4f9d6c));
  EXPECT_EQ(field(s, 0x190), 1);
  EXPECT_EQ(m.u32(kNameCurrent), 0u);
}

TEST_F(ShaderSystemTest, ExportsHandOutHandlesAndRecords) {
  const std::string long_name(63, 'n');
  write_script("e.shader", "scripted { { map textures/a.tga } }\nbroken { bogus }\n" + long_name +
                               " { { map textures/b.tga } }\n");
  start_shaders();
  const i32 handle = handle_3d(long_name);
  EXPECT_GT(handle, 2);
  EXPECT_EQ(handle_3d(long_name + "x"), 0);
  EXPECT_TRUE(printed_format(0x4f9d94));
  EXPECT_EQ(invoke(render_shader_handle_2d, text(long_name)), handle);
  EXPECT_EQ(handle_3d("broken"), 0);

  const i32 scripted = handle_3d("scripted");
  const Ptr before = m.u32(stage(table(u32(scripted)), 0) + 8);
  EXPECT_EQ(invoke(render_shader_handle_variant, text("SCRIPTED.tga")), scripted);
  ASSERT_EQ(reloads.size(), 1u);
  EXPECT_EQ(reloads[0], "textures/a.tga");
  EXPECT_NE(m.u32(stage(table(u32(scripted)), 0) + 8), before);
  EXPECT_EQ(invoke(render_shader_handle_variant, Ptr(0)), 0);
  EXPECT_EQ(invoke(render_shader_handle_variant, text("")), 0);
  EXPECT_GT(invoke(render_shader_handle_variant, text("textures/b")), 0);  // unknown names are made

  prints.clear();
  EXPECT_EQ(invoke(render_shader_record, -1), default_shader());
  EXPECT_EQ(invoke(render_shader_record, shader_count()), default_shader());
  EXPECT_EQ(count_prints(0x4f9db4), 2);
  EXPECT_EQ(invoke(render_shader_record, 0), default_shader());
  EXPECT_EQ(invoke(render_shader_record, scripted), table(u32(scripted)));
  EXPECT_EQ(count_prints(0x4f9db4), 2);

  for (bool by_sort : {false, true}) {
    arguments = by_sort ? std::vector<std::string>{"shaderlist", "sort"} : std::vector<std::string>{"shaderlist"};
    prints.clear();
    invoke(render_shader_list_command);
    std::vector<std::string> names;
    for (const ShaderPrint& p : prints)
      if (p.format == 0x4f9df8 || p.format == 0x4f9e00) names.push_back(p.text);
    ASSERT_EQ(names.size(), u32(shader_count()));
    for (i32 i = 0; i < shader_count(); ++i)
      EXPECT_EQ(names[u32(i)], shader_name(by_sort ? sorted(u32(i)) : table(u32(i))) + "\n");
  }
}

TEST_F(ShaderSystemTest, ResetKeepsTheIndexAndShutdownReleasesIt) {
  write_script("r.shader", "kept { { map textures/a.tga } }\n");
  write_file("zyra/precache.txt", "kept\ntextures/b\n");
  start_shaders();
  EXPECT_EQ(shader_count(), 5);
  std::filesystem::remove_all(game / "zyra" / "scripts");
  invoke(tagmem_free_tag, 11);
  invoke(render_shader_system_reset);
  EXPECT_EQ(field(default_shader(), 0x44), 0);
  EXPECT_EQ(shader_count(), 5);
  EXPECT_EQ(field(lookup("kept"), 0x54), 1);

  const int index_blocks = tagged_blocks(3);
  EXPECT_GT(index_blocks, 0);
  invoke(render_shader_system_shutdown);
  EXPECT_EQ(m.u32(kScriptText), 0u);
  EXPECT_LT(tagged_blocks(3), index_blocks);
  for (u32 b = 0; b < kBucketCount; ++b) ASSERT_EQ(m.u32(kNameBuckets + 4 * b), 0u);
}

TEST_F(ShaderSystemTest, TheTableHoldsAThousandAndTwentyFourShaders) {
  start_shaders();
  for (i32 i = shader_count(); i < 1024; ++i) {
    const std::string name = "t/" + std::to_string(i);
    add_image(name + ".tga");
    ASSERT_NE(lookup(name), default_shader()) << i;
  }
  add_image("t/last.tga");
  EXPECT_EQ(lookup("t/last"), default_shader());
  EXPECT_TRUE(warned(0x4f9c94));
  EXPECT_EQ(lookup("t/last", -3), default_shader());  // the name now stands for the default
  EXPECT_EQ(shader_count(), 1024);
}

}  // namespace
}  // namespace engine::testing
