// Compiled definition files: writing, reading back, registering the files a
// block names, and staleness by file time.
#include <cstring>

#include "definition_writer.h"
#include "engine/models/model_definition.h"
#include "engine/models/model_services.h"
#include "model_fixture.h"

namespace engine::testing {
namespace {

constexpr Address kBadVersion = 0x4eeadc;
const std::string kDamaged = "The compiled model definition of models/hero.tik is damaged.\n";

class CompiledDefinitions : public ModelFixture {
 protected:
  CompiledDefinitions() {
    plant_text(kCompiledDefinitionExtension, ".mdc");
    plant_message(kBadVersion, "compiled version %s");
    plant_message(0x4edf14, "skl missing %s");
    plant_message(0x4edd48, "anim missing %s");
    plant_message(0x4edf38, "skl get handle %d");
    fs.files["models/hero.skl"] = chain_skeleton(4).bytes();
    SkanFile walk;
    walk.bone_count = 4;
    walk.frames.resize(2);
    fs.files["models/walk.skan"] = walk.bytes();
    spec.skeleton_file = "models/hero.skl";
    spec.skeleton_handle = 77;
    spec.choice_list = 0x1234;
    spec.surfaces = {{"body", {"skin", "metal"}, 3, 0.5f}, {"head", {}, 0, 0}};
    spec.server_init = {{0, {"health", "100"}}};
    spec.client_init = {{0, {"light", "1", "0.5"}}, {0, {}}};
    spec.animations = {{"idle", "models/walk.skan", 1, 200, 55, 0, {{0, {"sound", "step"}}}, {{-1, {"fx"}}}},
                       {"run", "models/gone.skan", 2, 100, 56, 8, {}, {}}};
  }

  struct Loaded {
    i32 result;
    Ptr block;
    i32 size;
  };
  Loaded load(const std::string& name) {
    const Ptr out = scratch(8);
    m.set_u32(out, 0xdead);
    m.set_u32(out + 4, 0xdead);
    const i32 r = invoke(model_definition_load_compiled, guest_text(name), out, out + 4);
    return {r, m.u32(out), m.i32(out + 4)};
  }
  std::string compiled_file(const std::string& block) {
    return std::string("\x01\0\0\0", 4) + block;
  }
  i32 ref_count(Ptr entry) const { return get(m, entry, FileCacheEntry::ref_count); }

  DefinitionSpec spec;
};

TEST_F(CompiledDefinitions, AWrittenBlockReadsBackAndRegistersItsFiles) {
  const std::string block = spec.bytes();
  const Ptr source = scratch(u32(block.size()));
  std::memcpy(m.ptr(source), block.data(), block.size());
  invoke(model_definition_write_compiled, guest_text("models/hero.tik"), source, i32(block.size()));
  ASSERT_EQ(fs.written.count("models/hero.mdc"), 1u);
  EXPECT_EQ(fs.written["models/hero.mdc"], compiled_file(block)) << "version word, then the block as it lies";
  EXPECT_TRUE(fs.creating.empty());

  fs.files["models/hero.mdc"] = fs.written["models/hero.mdc"];
  const Loaded loaded = load("models/hero.tik");
  ASSERT_EQ(loaded.result, 1);
  ASSERT_EQ(loaded.size, i32(block.size()));
  EXPECT_EQ(get(m, loaded.block, ModelDefinition::skeleton_handle), 0);
  EXPECT_EQ(get(m, loaded.block, ModelDefinition::choice_list), 0u);
  EXPECT_EQ(ref_count(skeleton_entry(0)), 1);
  const Ptr idle = definition_animation(m, loaded.block, 0), run = definition_animation(m, loaded.block, 1);
  EXPECT_EQ(get(m, idle, ModelAnimation::anim_handle), 0);
  EXPECT_EQ(ref_count(animation_entry(0)), 1);
  EXPECT_EQ(get(m, run, ModelAnimation::anim_handle), -1) << "a missing animation file still loads the model";
  EXPECT_EQ(fs.developer_texts, std::vector<std::string>{"anim missing models/gone.skan"});
  // Everything but the three run-time words is the block as written.
  std::string expected = block;
  const auto word = [&](u32 at, i32 v) { std::memcpy(expected.data() + at, &v, 4); };
  word(140, 0);
  word(228, 0);
  word(idle - loaded.block + 184, 0);
  word(run - loaded.block + 184, -1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(loaded.block)), block.size()), expected);
  EXPECT_TRUE(fs.open.empty());
}

TEST_F(CompiledDefinitions, ABlockWithoutSkeletonKeepsItsStoredHandle) {
  spec.skeleton_file.clear();
  spec.skeleton_handle = -1;
  fs.files["models/hero.mdc"] = compiled_file(spec.bytes());
  const Loaded loaded = load("models/hero.tik");
  ASSERT_EQ(loaded.result, 1);
  EXPECT_EQ(get(m, loaded.block, ModelDefinition::skeleton_handle), -1);
  EXPECT_EQ(m.i32(kSkeletonCacheLoadedCount), 0);
}

TEST_F(CompiledDefinitions, RefusedFilesLeaveNothingBehind) {
  std::string wrong_version = compiled_file(spec.bytes());
  wrong_version[0] = 2;
  DefinitionSpec no_skeleton = spec;
  no_skeleton.skeleton_file = "models/gone.skl";
  std::string bad_offset = spec.bytes();
  Bytes patch{bad_offset};
  patch.put_i32(360, 1 << 20);
  std::string bad_count = spec.bytes();
  Bytes patch2{bad_count};
  patch2.put_i32(144, 3000);
  std::string unterminated = spec.bytes();
  std::memset(unterminated.data() + 232, 'x', 128);
  const std::string block = spec.bytes();
  const struct {
    const char* label;
    std::string file;
    std::vector<std::string> messages;
  } cases[] = {
      {"version 2", wrong_version, {"compiled version models/hero.tik"}},
      {"skeleton gone", compiled_file(no_skeleton.bytes()), {"skl missing models/gone.skl", "skl get handle -1"}},
      {"empty", "", {kDamaged}},
      {"version only", compiled_file(""), {kDamaged}},
      {"header cut", compiled_file(block.substr(0, 300)), {kDamaged}},
      {"block cut", compiled_file(block.substr(0, block.size() - 1)), {kDamaged}},
      {"animation offset outside", compiled_file(patch.data), {kDamaged}},
      {"command count outside", compiled_file(patch2.data), {kDamaged}},
      {"skeleton name unterminated", compiled_file(unterminated), {kDamaged}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    forget_texts();
    fs.files["models/hero.mdc"] = c.file;
    const Loaded loaded = load("models/hero.tik");
    EXPECT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.block, 0xdeadu);
    EXPECT_EQ(tagged_blocks(kModelTag), 0);
    EXPECT_EQ(m.i32(kAnimCacheLoadedCount), 0) << "nothing registered";
    EXPECT_EQ(fs.developer_texts, c.messages);
    EXPECT_TRUE(fs.open.empty());
  }
  fs.files.erase("models/hero.mdc");
  forget_texts();
  EXPECT_EQ(load("models/hero.tik").result, 0);
  EXPECT_TRUE(fs.developer_texts.empty()) << "a missing compiled file is no error";
}

TEST_F(CompiledDefinitions, TheNameIsCutAtItsFirstDot) {
  const struct {
    std::string name, compiled;
  } cases[] = {{"models/hero.tik", "models/hero.mdc"},
               {"models.v2/hero.tik", "models.mdc"},
               {"plain", "plain.mdc"},
               {std::string(123, 'a') + ".tik", std::string(123, 'a') + ".mdc"}};
  for (const auto& c : cases) {
    fs.written.clear();
    invoke(model_definition_write_compiled, guest_text(c.name), scratch(4), 0);
    EXPECT_EQ(fs.written.begin()->first, c.compiled);
  }
  fs.written.clear();
  invoke(model_definition_write_compiled, guest_text(std::string(124, 'a') + ".tik"), scratch(4), 0);
  EXPECT_TRUE(fs.written.empty()) << "a name that does not fit its buffer is refused";
  fs.refuse_create = true;
  invoke(model_definition_write_compiled, guest_text("models/hero.tik"), scratch(4), 0);
  EXPECT_TRUE(fs.written.empty());
  EXPECT_TRUE(fs.developer_texts.empty());
}

TEST_F(CompiledDefinitions, ACompiledFileIsStaleWhenMissingOrStrictlyOlder) {
  const struct {
    const char* label;
    bool text, compiled;
    i64 text_time, compiled_time;
    i32 stale;
  } cases[] = {
      {"newer compiled", true, true, 100, 200, 0}, {"same time", true, true, 100, 100, 0},
      {"older compiled", true, true, 200, 100, 1}, {"no compiled", true, false, 100, 0, 1},
      {"text only in an archive", false, true, 0, 100, 0},
  };
  for (const auto& c : cases) {
    fs.times.clear();
    if (c.text) fs.times["models/hero.tik"] = c.text_time;
    if (c.compiled) fs.times["models/hero.mdc"] = c.compiled_time;
    EXPECT_EQ(invoke(model_definition_compiled_stale, guest_text("models/hero.tik")), c.stale) << c.label;
  }
}

}  // namespace
}  // namespace engine::testing
