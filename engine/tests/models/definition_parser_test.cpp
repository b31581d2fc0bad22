// The model-definition parser: definition texts of the test's making, read
// through macros and included files, become definition blocks whose layout,
// commands, surfaces, bounds and references are checked.
#include <cmath>
#include <cstring>

#include "engine/models/model_parse.h"
#include "parse_fixture.h"

namespace engine::testing {
namespace {

using D = ModelDefinition;
using A = ModelAnimation;
using Cmd = ModelCommand;

class DefinitionParser : public ParseFixture {
 protected:
  DefinitionParser() {
    fs.files["models/hero.skl"] = skeleton_file(3, {"body", "arm_l", "ARM_r"});
    fs.files["models/walk.skan"] = skan_file(3, 2);
    fs.files["models/idle.skan"] = skan_file(3, 1);
  }
  std::vector<std::string> words(Ptr command) const {
    std::vector<std::string> out;
    for (i32 w = 0; w < get(m, command, Cmd::arg_count); ++w)
      out.push_back(text_of(command + u32(get(m, command, Cmd::arg_offsets, u32(w)))));
    return out;
  }
  Ptr animation(Ptr block, i32 a) const { return definition_animation(m, block, a); }
  Ptr server_command(Ptr anim, i32 k) const {
    return anim + u32(get(m, anim, A::server_command_offset)) + Cmd::size * u32(k);
  }
  Ptr client_command(Ptr anim, i32 k) const {
    return anim + u32(get(m, anim, A::client_command_offset)) + Cmd::size * u32(k);
  }
  Ptr surface(Ptr block, i32 s) const {
    return block + u32(get(m, block, D::surfaces_offset)) + ModelSurface::size * u32(s);
  }
  std::vector<std::string> shaders(Ptr surface_record) const {
    std::vector<std::string> out;
    for (i32 k = 0; k < get(m, surface_record, ModelSurface::shader_count); ++k)
      out.push_back(text_of(ModelSurface::shaders.at(surface_record, 64 * u32(k))));
    return out;
  }
  // A definition around an animations section body.
  std::string with_animations(const std::string& body, const std::string& setup = "skelmodel hero.skl") {
    return "MODEL1\nsetup\n{\n" + setup + "\n}\nanimations\n{\n" + body + "\n}\n";
  }
  using Words = std::vector<std::string>;
};

TEST_F(DefinitionParser, AWholeDefinitionWithMacrosAndAnIncludeBecomesItsBlock) {
  fs.files["models/common.inc"] =
      "init\n{\n  server\n  {\n    health 100\n  }\n  client\n  {\n    light 1 0.5\n  }\n}\n";
  fs.files["models/hero.def"] =
      "$define SPEED 2\n"
      "MODEL1 // the header\n"
      "setup\n{\n  scale 2\n  skelmodel hero.skl\n"
      "  surface all shader base.tga flags a1\n"
      "  surface arm* shader arm flags a2 value 0.5\n"
      "  surface body shader skin\n}\n"
      "$include models/common.inc\n"
      "animations\n{\n"
      "  walk walk.skan weight $SPEED$ loop\n  {\n"
      "    server\n    {\n      first footstep left\n      lst footstep right\n    }\n"
      "    client\n    {\n      every sparkle\n    }\n  }\n"
      "  Idle idle.skan ; comment\n}\n";
  const Parsed p = parse("models/hero.def");
  ASSERT_EQ(p.result, 1) << ::testing::PrintToString(fs.developer_texts);
  EXPECT_TRUE(fs.developer_texts.empty()) << ::testing::PrintToString(fs.developer_texts);
  EXPECT_EQ(m.u32(kModelParsePoolUsed), 0u);
  EXPECT_EQ(text_of(p.block), "models/hero.def");
  EXPECT_EQ(get(m, p.block, D::animation_count), 2);
  EXPECT_EQ(get(m, p.block, D::bone_count), 3);
  EXPECT_EQ(get(m, p.block, D::surface_count), 3);
  EXPECT_EQ(get(m, p.block, D::scale), 2.0f);
  EXPECT_EQ(get(m, p.block, D::skeleton_handle), 0);
  EXPECT_EQ(text_of(D::skeleton_file.at(p.block)), "models/hero.skl");
  EXPECT_EQ(ref_count(skeleton_entry(0)), 1);

  // Animations in name order; the file order is walk, Idle.
  const Ptr idle = animation(p.block, 0), walk = animation(p.block, 1);
  EXPECT_EQ(text_of(idle), "Idle");
  EXPECT_EQ(text_of(A::file.at(idle)), "models/idle.skan");
  EXPECT_EQ(get(m, idle, A::weight), 1.0f);
  EXPECT_EQ(get(m, idle, A::value_180), 200);
  EXPECT_EQ(text_of(walk), "walk");
  EXPECT_EQ(get(m, walk, A::weight), 2.0f);
  EXPECT_EQ(get(m, walk, A::flags), 1u);
  for (Ptr a : {idle, walk}) EXPECT_EQ(ref_count(animation_entry(get(m, a, A::anim_handle))), 1);
  ASSERT_EQ(get(m, walk, A::server_command_count), 2);
  EXPECT_EQ(get(m, server_command(walk, 0), Cmd::frame), 0);
  EXPECT_EQ(words(server_command(walk, 0)), (Words{"footstep", "left"}));
  EXPECT_EQ(get(m, server_command(walk, 1), Cmd::frame), 1) << "the last frame of two";
  EXPECT_EQ(words(server_command(walk, 1)), (Words{"footstep", "right"}));
  ASSERT_EQ(get(m, walk, A::client_command_count), 1);
  EXPECT_EQ(get(m, client_command(walk, 0), Cmd::frame), -1);
  EXPECT_EQ(words(client_command(walk, 0)), (Words{"sparkle"}));

  // Initialisation commands from the included file.
  ASSERT_EQ(get(m, p.block, D::server_init_count), 1);
  EXPECT_EQ(words(p.block + u32(get(m, p.block, D::server_init_offset))), (Words{"health", "100"}));
  ASSERT_EQ(get(m, p.block, D::client_init_count), 1);
  EXPECT_EQ(words(p.block + u32(get(m, p.block, D::client_init_offset))), (Words{"light", "1", "0.5"}));

  // Surfaces: the every-surface word, a prefix pattern in any case, an exact name.
  EXPECT_EQ(shaders(surface(p.block, 0)), (Words{"models/base.tga", "skin"}));
  EXPECT_EQ(get(m, surface(p.block, 0), ModelSurface::flags), 1);
  for (i32 s : {1, 2}) {
    EXPECT_EQ(shaders(surface(p.block, s)), (Words{"models/base.tga", "arm"}));
    EXPECT_EQ(get(m, surface(p.block, s), ModelSurface::flags), 3);
    EXPECT_EQ(get(m, surface(p.block, s), ModelSurface::value_344), 0.5f);
  }
  EXPECT_EQ(text_of(surface(p.block, 2)), "ARM_r");

  // Bounds over the frames, the radius from the farthest corner times the scale.
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_EQ(get(m, p.block, D::mins, k), -1.0f);
    EXPECT_EQ(get(m, p.block, D::maxs, k), 1.0f);
  }
  EXPECT_EQ(get(m, p.block, D::radius), float(double(float(std::sqrt(3.0))) * 2.0));
  EXPECT_TRUE(definition_block_fits(m, p.block, u32(p.size))) << "every region lies inside the computed size";
}

TEST_F(DefinitionParser, TheBlockLayoutIsPackedWithoutPadding) {
  fs.files["models/a.def"] =
      "MODEL1\nsetup\n{\nskelmodel hero.skl\n}\ninit\n{\nserver\n{\nx yz\n}\n}\n"
      "animations\n{\nb walk.skan\n{\nserver\n{\n0 abc\n}\n}\nA idle.skan\n}\n";
  const Parsed p = parse("models/a.def");
  ASSERT_EQ(p.result, 1);
  const i32 server_at = get(m, p.block, D::server_init_offset);
  EXPECT_EQ(get(m, p.block, D::surfaces_offset), 360 + 8);
  EXPECT_EQ(server_at, 368 + 348 * 3);
  EXPECT_EQ(get(m, p.block + u32(server_at), Cmd::arg_offsets, 0), 136);
  EXPECT_EQ(get(m, p.block + u32(server_at), Cmd::arg_offsets, 1), 138);
  EXPECT_EQ(get(m, p.block, D::client_init_offset), server_at + 141);
  const Ptr first = animation(p.block, 0), second = animation(p.block, 1);
  EXPECT_EQ(text_of(first), "A");
  EXPECT_EQ(i32(first - p.block), server_at + 141) << "the entries follow the client list directly";
  EXPECT_EQ(second, first + 208);
  EXPECT_EQ(get(m, second, A::server_command_offset), 208);
  EXPECT_EQ(get(m, second, A::client_command_offset), 208 + 136 + 4);
  EXPECT_EQ(p.size, i32(second - p.block) + 348);
}

TEST_F(DefinitionParser, FileStructureFailuresAndSkippedSections) {
  struct Case {
    const char* what;
    std::string text;
    i32 result;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"header in another case", "model1\n", 0, {"bad header models/x.def model1"}},
      {"header only", "MODEL1\n", 0, {"no animations models/x.def"}},
      {"section words in any case",
       "MODEL1\nSETUP\n{\nskelmodel hero.skl\n}\nAnimations\n{\nwalk walk.skan\n}\n", 1, {}},
      {"an unknown section with nested braces",
       "MODEL1\nextra\n{\n{ animations }\n}\nsetup\n{\nskelmodel hero.skl\n}\nanimations\n{\nwalk walk.skan\n}\n", 1,
       {"unknown section extra models/x.def"}},
      {"an unknown word followed by a plain word drops that word",
       "MODEL1\nextra setup\nanimations\n{\nwalk walk.skan\n}\n", 0,
       {"unknown section extra models/x.def", "first not tan animation models/x.def"}},
      {"an unterminated unknown section runs to the end", "MODEL1\nextra\n{\nanimations\n{\nwalk walk.skan\n}\n", 0,
       {"unknown section extra models/x.def", "no animations models/x.def"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forget_texts();
    fs.files["models/x.def"] = c.text;
    const Parsed p = parse("models/x.def");
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(fs.developer_texts, c.messages);
    EXPECT_EQ(m.u32(kModelParsePoolUsed), 0u);
    if (c.result == 0 && c.messages.size() == 1) EXPECT_EQ(p.block, 0xdeadu) << "the block pointer is not written";
  }
  forget_texts();
  EXPECT_EQ(parse("models/none.def").result, 0);
  EXPECT_EQ(fs.developer_texts, (Words{"unreadable models/none.def"}));
}

TEST_F(DefinitionParser, BoundsTooLargeBecomeAFixedBoxAndAGivenRadiusIsKept) {
  fs.files["models/big.skan"] = skan_file(3, 1, 800);
  fs.files["models/big.def"] = with_animations("walk big.skan");
  Parsed p = parse("models/big.def");
  ASSERT_EQ(p.result, 1);
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_EQ(get(m, p.block, D::mins, k), -4.0f);
    EXPECT_EQ(get(m, p.block, D::maxs, k), 4.0f);
  }
  EXPECT_EQ(get(m, p.block, D::radius), float(std::sqrt(48.0)));

  fs.files["models/r.def"] = with_animations("walk walk.skan", "skelmodel hero.skl\nscale 3\nradius 7.5");
  p = parse("models/r.def");
  ASSERT_EQ(p.result, 1);
  EXPECT_EQ(get(m, p.block, D::radius), 7.5f) << "taken as it is, not scaled";
}

TEST_F(DefinitionParser, SetupValues) {
  fs.files["models/s.def"] = with_animations(
      "walk walk.skan", "scale 0\nvalue168 3\nvalue172 4\norigin 1 2 3\nvector 4 5 6\npath models\nskelmodel hero.skl\n"
                        "skelmodel again.skl\nbogus 1 2\n");
  const Parsed p = parse("models/s.def");
  ASSERT_EQ(p.result, 1) << ::testing::PrintToString(fs.developer_texts);
  EXPECT_EQ(get(m, p.block, D::scale), 1.0f) << "a scale not above zero is 1";
  EXPECT_EQ(get(m, p.block, D::value_168), 1.5f);
  EXPECT_EQ(get(m, p.block, D::value_172), 4.0f);
  EXPECT_EQ(get(m, p.block, D::origin_offset, 2), 3.0f);
  EXPECT_EQ(get(m, p.block, D::vector_176, 0), 4.0f);
  EXPECT_EQ(text_of(D::skeleton_file.at(p.block)), "models/hero.skl");
  EXPECT_EQ(fs.developer_texts,
            (Words{"second skeleton skelmodel models/s.def", "unknown setup again.skl models/s.def 11",
                   "unknown setup bogus models/s.def 12"}));
  EXPECT_EQ(text_of(animation(p.block, 0) + 48), "models/walk.skan");

  fs.files["models/t.def"] = with_animations("walk walk.skan", "skelmodel gone.skl");
  forget_texts();
  EXPECT_EQ(parse("models/t.def").result, 0) << "a skeleton that cannot be had ends the parse";
}

TEST_F(DefinitionParser, SurfaceStatementsGatherAcrossLines) {
  fs.files["models/s.def"] = with_animations(
      "walk walk.skan",
      "skelmodel hero.skl\nsurface body shader s1 flags a1\nsurface BODY shader s2 flags a2 flags h80\n"
      "surface body shader s3 shader s4 shader s5 value 2 what\nsurface nothing shader x\nsurface *dy shader y\n");
  const Parsed p = parse("models/s.def");
  ASSERT_EQ(p.result, 1);
  const Ptr body = surface(p.block, 0);
  EXPECT_EQ(shaders(body), (Words{"s1", "s2", "s3", "s4"}));
  EXPECT_EQ(get(m, body, ModelSurface::flags), 0x83);
  EXPECT_EQ(get(m, body, ModelSurface::value_344), 2.0f);
  EXPECT_EQ(get(m, surface(p.block, 1), ModelSurface::shader_count), 0) << "a leading asterisk selects nothing";
  EXPECT_EQ(fs.developer_texts,
            (Words{"statement shaders full body models/s.def", "unknown surface word what models/s.def body 7",
                   "no skl surface nothing models/s.def"}));
}

TEST_F(DefinitionParser, FrameCommandsAndTheirFrames) {
  fs.files["models/f.def"] = with_animations(
      "walk walk.skan\n{\nserver\n{\nstart a\nend b\nexit c\nenter d\n1 e\ncy f\ng h\nfirst i\nj k\nnc l\n"
      "2 bad\n-4 bad\n}\n}");
  const Parsed p = parse("models/f.def");
  ASSERT_EQ(p.result, 1);
  const Ptr walk = animation(p.block, 0);
  const std::vector<std::pair<i32, Words>> expected = {
      {0, {"a"}},          {1, {"b"}}, {-2, {"c"}}, {-3, {"d"}}, {1, {"e"}},           {1, {"cy", "f"}},
      {1, {"g", "h"}},     {0, {"i"}}, {0, {"j", "k"}}, {0, {"nc", "l"}},
  };
  ASSERT_EQ(get(m, walk, A::server_command_count), i32(expected.size()));
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(get(m, server_command(walk, i32(k)), Cmd::frame), expected[k].first);
    EXPECT_EQ(words(server_command(walk, i32(k))), expected[k].second);
  }
  EXPECT_EQ(fs.developer_texts, (Words{"bad frame 2 22 models/f.def", "bad frame -4 23 models/f.def"}));
}

TEST_F(DefinitionParser, CommandWordLimitsAndDroppedAnimations) {
  fs.files["models/w.def"] =
      "MODEL1\nsetup\n{\nskelmodel hero.skl\n}\ninit\n{\nclient\n{\n1 2 3 4 5 6 7 8 9 10 11 12\n}\n}\n"
      "animations\n{\ngone gone.skan loop\n{\nserver\n{\n0 x\n{ }\n}\n}\nwalk walk.skan bogus v180 7 f8 f10\n}\n";
  const Parsed p = parse("models/w.def");
  ASSERT_EQ(p.result, 1);
  const Ptr command = p.block + u32(get(m, p.block, D::client_init_offset));
  EXPECT_EQ(words(command), (Words{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  EXPECT_EQ(get(m, p.block, D::animation_count), 1) << "an animation whose file is missing is dropped with its block";
  const Ptr walk = animation(p.block, 0);
  EXPECT_EQ(get(m, walk, A::value_180), 7);
  EXPECT_EQ(get(m, walk, A::flags), 0x18u);
  EXPECT_EQ(fs.developer_texts, (Words{"init words models/w.def", "init words models/w.def",
                                       "anim missing models/gone.skan", "unknown option bogus models/w.def"}));
}

TEST_F(DefinitionParser, MeshModelsCheckEveryAnimationAndKeepReferencesOnFailure) {
  TanFile one;
  one.frames.resize(2);
  one.tags = {{"tag_a", {{}, {}}}};
  one.surfaces = {{"hull"}};
  TanFile two = one;
  two.tags.push_back({"tag_b", {{}, {}}});
  fs.files["models/one.tan"] = one.bytes();
  fs.files["models/two.tan"] = two.bytes();
  fs.files["models/m.def"] = "MODEL1\nanimations\n{\nfly one.tan\nhover one.tan\n}\n";
  Parsed p = parse("models/m.def");
  ASSERT_EQ(p.result, 1);
  EXPECT_EQ(get(m, p.block, D::skeleton_handle), -1);
  EXPECT_EQ(get(m, p.block, D::bone_count), 1) << "the tags count as bones";
  EXPECT_EQ(ref_count(animation_entry(0)), 2);

  fs.files["models/bad.def"] = "MODEL1\nanimations\n{\nfly one.tan\nhover two.tan\n}\n";
  p = parse("models/bad.def");
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.block, 0u);
  EXPECT_GT(p.size, 360) << "the size was stored before the checks";
  EXPECT_EQ(ref_count(animation_entry(0)), 2) << "unchanged by the rejected definition";
  EXPECT_EQ(ref_count(animation_entry(1)), 0);
  EXPECT_EQ(texts_beginning("tag count"), (Words{"tag count mesh models/bad.def"}));
}

TEST_F(DefinitionParser, SkeletalModelsRefuseAnimationsThatDoNotFit) {
  fs.files["models/four.skan"] = skan_file(4, 1);
  fs.files["models/b.def"] = with_animations("walk walk.skan\nodd four.skan");
  const Parsed p = parse("models/b.def");
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(texts_beginning("bone count"), (Words{"bone count animation skeleton"}));
  EXPECT_EQ(ref_count(skeleton_entry(0)), 0);
  EXPECT_EQ(ref_count(animation_entry(0)), 0);
  EXPECT_EQ(ref_count(animation_entry(1)), 0);
}

TEST_F(DefinitionParser, DirectoryPartOfAPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"models/x.txt", "models/"}, {"a\\b\\c.txt", "a\\b\\"}, {"x.txt", "def/"},
      {"/x.txt", "def/"},      {"x", "def/"},         {"", "def/"},
  };
  for (const auto& [path, directory] : cases) {
    const Ptr out = scratch(256);
    invoke(model_path_directory, guest_text(path), out);
    EXPECT_EQ(text_of(out), directory) << path;
  }
}

TEST_F(DefinitionParser, ThePoolHandsOutWhatFitsAndIsResetAfterEveryParse) {
  invoke(model_parse_pool_clear);
  m.set_u32(kModelParsePoolUsed, kModelParsePoolBytes - 10);
  EXPECT_EQ(parse_pool_take(m, 11), 0u);
  EXPECT_EQ(m.u32(kModelParsePoolUsed), kModelParsePoolBytes - 10);
  EXPECT_EQ(parse_pool_take(m, 10), kModelParsePool + kModelParsePoolBytes - 10);
  EXPECT_EQ(m.u32(kModelParsePoolUsed), kModelParsePoolBytes);
  invoke(model_parse_pool_reset);
  EXPECT_EQ(m.u32(kModelParsePoolUsed), 0u);
}

}  // namespace
}  // namespace engine::testing
