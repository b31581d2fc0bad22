// The model query interface over a parsed skeletal model and a mesh model.
#include "engine/crt/crt.h"
#include "parse_fixture.h"
#include "shared/crt/thread_data.h"

namespace engine::testing {
namespace {

using Words = std::vector<std::string>;

class ModelQueries : public ParseFixture {
 protected:
  ModelQueries() {
    const std::pair<Address, const char*> messages[] = {
        {0x4eecbc, "name: bad anim %d %s"},     {0x4eecf0, "frames: bad anim %d %s"},
        {0x4eee9c, "server: bad anim %d %s"},   {0x4eeed8, "server full %d %d %s"},
        {0x4eefa4, "vector a: bad anim %d %s"}, {0x4eefd4, "vector a: bad frame %d %s"},
        {0x4ef038, "value b: bad frame %d %s"}, {0x4ef100, "vector d: bad frame %d %s"},
        {0x4ef170, "flags: bad surface %d %s"}, {0x4eec18, "init words %s"},
    };
    for (const auto& [at, text] : messages) plant_text(at, text);
    fs.files["models/hero.skl"] = skeleton_file(2, {"body", "head", "Legs"});
    SkanFile walk;
    walk.bone_count = 2;
    walk.frame_time = 0.05f;
    walk.value_88 = 7.5f;
    walk.total_delta = {10, -20, 0.5f};
    walk.frames.resize(3);
    walk.frames[0].delta = {1, -2, 0};
    walk.frames[1].delta = {-3, 4, 0.25f};
    walk.frames[1].radius = 6;
    walk.frames[2].mins = {-2, -3, -4};
    walk.frames[2].maxs = {2, 3, 4};
    fs.files["models/walk.skan"] = walk.bytes();
    std::string commands;
    for (int i = 0; i < 130; ++i) commands += "every spam\n";
    fs.files["models/hero.def"] =
        "MODEL1\nsetup\n{\nskelmodel hero.skl\nscale 2\nsurface head shader h flags h40\n}\n"
        "init\n{\nserver\n{\none 1\n}\n}\n"
        "animations\n{\n"
        "run walk.skan weight 1\nrun2 walk.skan weight 3\nrun_fast walk.skan\nrunaway walk.skan\nwalk walk.skan\n"
        "Walk walk.skan\nfire walk.skan v180 9 f8\n{\nserver\n{\nevery always\n1 second\nexit leave\n}\n}\n"
        "spam walk.skan\n{\nclient\n{\n" + commands + "}\n}\n}\n";
    handle = invoke(model_register, guest_text("models/hero.def"));
    forget_texts();
  }
  std::vector<Words> collected(Ptr collection) const {
    std::vector<Words> out;
    for (i32 c = 0; c < m.i32(collection); ++c) {
      const Ptr command = collected_command(collection, c);
      Words w;
      for (i32 k = 0; k < m.i32(command); ++k) w.push_back(text_at(m.u32(command + 4 + 4 * u32(k))));
      out.push_back(w);
    }
    return out;
  }
  i32 anim(const char* name) { return invoke(model_find_animation, handle, guest_text(name)); }

  i32 handle = -1;
};

TEST_F(ModelQueries, CountsNamesAndLookups) {
  ASSERT_EQ(handle, 0);
  EXPECT_EQ(invoke(model_animation_count, handle), 8);
  EXPECT_EQ(invoke(model_surface_count, handle), 3);
  EXPECT_EQ(invoke(model_bone_count, handle), 2);
  EXPECT_EQ(invoke(model_animation_count, 9), 0);
  EXPECT_EQ(anim("WALK"), anim("walk")) << "the lower of two names equal in any case";
  EXPECT_EQ(text_at(invoke(model_animation_name, handle, anim("fire"))), "fire");
  EXPECT_EQ(invoke(model_find_animation, handle, guest_text("swim")), -1);
  EXPECT_EQ(invoke(model_find_surface, handle, guest_text("HEAD")), 1);
  EXPECT_EQ(invoke(model_find_surface, handle, guest_text("Legs")), -1) << "a surface no statement named has no name";
  EXPECT_EQ(invoke(model_surface_value_340, handle, 1), 0x40);
  EXPECT_EQ(invoke(model_surface_value_336, handle, 1), 1);
  EXPECT_EQ(text_at(invoke(model_surface_name, handle, 1)), "head");
  EXPECT_EQ(invoke(model_surface_value_340, handle, 3), 0);
  EXPECT_EQ(invoke(model_animation_value_180, handle, anim("fire")), 9);
  EXPECT_EQ(invoke(model_animation_value_188, handle, anim("fire")), 8u);
  EXPECT_EQ(invoke(model_animation_has_server_commands, handle, anim("fire")), 1);
  EXPECT_EQ(invoke(model_animation_has_client_commands, handle, anim("fire")), 0);
  EXPECT_EQ(invoke(model_animation_name, handle, 8), 0u);
  EXPECT_EQ(fs.developer_texts, (Words{"handle range 9", "flags: bad surface 3 models/hero.def",
                                       "name: bad anim 8 models/hero.def"}));
}

TEST_F(ModelQueries, AWeightedPickStaysWithinItsFamily) {
  EXPECT_EQ(invoke(model_pick_animation, handle, guest_text("")), -1);
  EXPECT_EQ(invoke(model_pick_animation, handle, Ptr(0)), -1);
  EXPECT_EQ(invoke(model_pick_animation, handle, guest_text("swim")), -1);
  // run (1), run2 (3) and runaway (1) are candidates; run_fast is not.
  std::map<i32, int> seen;
  for (int i = 0; i < 400; ++i) ++seen[invoke(model_pick_animation, handle, guest_text("run"))];
  EXPECT_EQ(seen.count(anim("run_fast")), 0u);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_GT(seen[anim("run2")], seen[anim("run")]);
  // Each pick is one draw of the runtime's generator: x = K sum r.
  crt::rand_seed(m, kCrt, 1);
  const u32 next = 1u * 214013u + 2531011u;
  const double x = double(1.0f / 32768) * (5.0 * double((next >> 16) & 0x7fff));
  const i32 expected = x <= 1 ? anim("run") : x <= 4 ? anim("run2") : anim("runaway");
  EXPECT_EQ(invoke(model_pick_animation, handle, guest_text("run")), expected);
  EXPECT_EQ(m.u32(crt::thread_data(m, kCrt) + 0x14), next);
}

TEST_F(ModelQueries, FileDataOfAnimationsAndFrames) {
  const i32 walk = anim("walk");
  EXPECT_EQ(invoke(model_animation_frame_count, handle, walk), 3);
  EXPECT_EQ(invoke(model_animation_frame_time, handle, walk), double(0.05f));
  const Ptr v = scratch(12), w = floats({9, 9, 9});
  invoke(model_animation_movement, handle, walk, v);
  EXPECT_EQ(f32_at(v, 1), -40.0f);
  invoke(model_animation_frame_movement, handle, walk, v);
  EXPECT_EQ(f32_at(v, 0), 8.0f);
  EXPECT_EQ(f32_at(v, 1), 12.0f);
  EXPECT_EQ(f32_at(v, 2), 0.5f);
  invoke(model_animation_frame_vector_a, handle, walk, 1, v);
  EXPECT_EQ(f32_at(v, 0), -6.0f);
  EXPECT_EQ(invoke(model_animation_frame_value_b, handle, walk, 1000), double(7.5f)) << "no frame test for SKAN";
  EXPECT_EQ(invoke(model_animation_frame_value_c, handle, walk, 1), 12.0);
  invoke(model_animation_frame_vector_d, handle, walk, 2, 0.5f, v, w);
  EXPECT_EQ(f32_at(v, 2), -4.0f);
  EXPECT_EQ(f32_at(w, 1), 3.0f);
  const Ptr untouched = floats({5, 5, 5});
  invoke(model_animation_frame_vector_d, handle, walk, 3, 0.5f, untouched, untouched);
  EXPECT_EQ(f32_at(untouched, 0), 5.0f);
  invoke(model_animation_frame_vector_a, handle, walk, -1, v);
  EXPECT_EQ(f32_at(v, 0), 0.0f);
  const Ptr mins = scratch(12), maxs = scratch(12);
  invoke(model_bounds_scaled, handle, 0.5f, mins, maxs);
  EXPECT_EQ(f32_at(mins, 0), -2.0f);
  EXPECT_EQ(f32_at(maxs, 2), 4.0f);
  EXPECT_EQ(fs.developer_texts,
            (Words{"vector d: bad frame 3 models/hero.def", "vector a: bad frame -1 models/hero.def"}));
}

TEST_F(ModelQueries, CommandListsByFrame) {
  const Ptr collection = scratch(CommandCollection::size);
  EXPECT_EQ(invoke(model_server_init_commands, handle, collection), 1);
  EXPECT_EQ(collected(collection), (std::vector<Words>{{"one", "1"}}));
  const i32 fire = anim("fire");
  const std::pair<i32, std::vector<Words>> cases[] = {
      {0, {{"always"}}},
      {1, {{"always"}, {"second"}}},
      {-1, {{"always"}}},
      {-2, {{"leave"}}},
      {-3, {}},
  };
  for (const auto& [frame, expected] : cases) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(invoke(model_frame_server_commands, handle, fire, frame, collection), expected.empty() ? 0 : 1);
    EXPECT_EQ(collected(collection), expected);
  }
  // Frame commands are limited to 96 per animation by the parser; a full
  // collection still reports its overflow.
  EXPECT_EQ(invoke(model_frame_client_commands, handle, anim("spam"), 0, collection), 1);
  EXPECT_EQ(m.i32(collection), 96);
  EXPECT_EQ(texts_beginning("frame list full").size(), 0u);
}

}  // namespace
}  // namespace engine::testing
