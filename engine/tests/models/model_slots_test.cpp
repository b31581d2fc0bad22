// The model slot table: registration and the load policy, lookup by handle,
// release with the files' references, per-model alias lists, the console
// listing and the map-start reset.
#include <algorithm>

#include "engine/models/model_services.h"
#include "engine/utilities/choice_list.h"
#include "parse_fixture.h"

namespace engine::testing {
namespace {

using Words = std::vector<std::string>;

class ModelSlots : public ParseFixture {
 protected:
  ModelSlots() {
    set_developer(0);
    fs.files["models/hero.skl"] = skeleton_file(2, {"body"});
    fs.files["models/walk.skan"] = skan_file(2, 2);
    for (const char* name : {"models/a.def", "models/b.def", "models/c.def"})
      fs.files[name] = "MODEL1\nsetup\n{\nskelmodel hero.skl\n}\nanimations\n{\nwalk walk.skan\n}\n";
  }
  i32 reg(const std::string& name) { return invoke(model_register, guest_text(name)); }
  Ptr definition(i32 handle) const { return get(m, model_slot(handle), ModelSlot::definition); }
  bool opened(const std::string& name) const {
    return std::find(fs.opened.begin(), fs.opened.end(), name) != fs.opened.end();
  }
};

TEST_F(ModelSlots, TheLoadPolicyChoosesBetweenTheCompiledFileAndTheText) {
  // Developer 0 without a compiled file: the text is parsed and nothing written.
  EXPECT_EQ(reg("models/a.def"), 0);
  EXPECT_TRUE(fs.written.empty());
  EXPECT_EQ(m.i32(kModelLoadedCount), 1);
  EXPECT_EQ(get(m, model_slot(0), ModelSlot::block_size), u32(invoke(model_definition_block_size, kModelParseContext)));

  // Developer set and the compiled file stale: parsed again and written.
  set_developer(1);
  fs.times["models/b.def"] = 100;
  fs.times["models/b.mdc"] = 50;
  fs.files["models/b.mdc"] = "stale";
  EXPECT_EQ(reg("models/b.def"), 1);
  ASSERT_EQ(fs.written.count("models/b.mdc"), 1u);
  EXPECT_EQ(fs.written["models/b.mdc"].size(), 4 + get(m, model_slot(1), ModelSlot::block_size));

  // Developer 0 with a compiled file: read, the text is not opened.
  set_developer(0);
  fs.files["models/c.mdc"] = fs.written["models/b.mdc"];
  fs.files.erase("models/c.def");
  fs.opened.clear();
  EXPECT_EQ(reg("models/c.def"), 2);
  EXPECT_FALSE(opened("models/c.def"));
  EXPECT_EQ(m.i32(kModelLoadedCount), 3);
  EXPECT_EQ(get(m, skeleton_entry(0), FileCacheEntry::ref_count), 3);

  // Developer set, no compiled file anywhere: parsed, and written only while
  // the rebuild flag is up.
  set_developer(1);
  fs.written.clear();
  fs.files["models/d.def"] = fs.files["models/a.def"];
  fs.files["models/e.def"] = fs.files["models/a.def"];
  EXPECT_EQ(reg("models/d.def"), 3);
  EXPECT_TRUE(fs.written.empty());
  m.set_i32(kModelRebuildCompiled, 1);
  EXPECT_EQ(reg("models/e.def"), 4);
  EXPECT_EQ(fs.written.count("models/e.mdc"), 1u);
  m.set_i32(kModelRebuildCompiled, 0);

  // A name already loaded, in any letter case, gives its handle.
  EXPECT_EQ(reg("MODELS/A.DEF"), 0);
  EXPECT_EQ(m.i32(kModelLoadedCount), 5);
  EXPECT_EQ(invoke(model_handle_matches_name, 0, guest_text("models/A.def")), 1);
  EXPECT_EQ(invoke(model_handle_matches_name, 3, guest_text("models/a.def")), 0);
}

TEST_F(ModelSlots, HandlesAreCheckedAndFreedSlotsReused) {
  ASSERT_EQ(reg("models/a.def"), 0);
  ASSERT_EQ(reg("models/b.def"), 1);
  EXPECT_EQ(invoke(model_get_definition, 1), definition(1));
  forget_texts();
  EXPECT_EQ(invoke(model_definition_for_handle, 2), 0u);
  EXPECT_EQ(invoke(model_definition_for_handle, -1), 0u);
  EXPECT_EQ(fs.developer_texts, (Words{"handle range 2", "handle range -1"}));

  // A failed load still raises the highest handle.
  forget_texts();
  EXPECT_EQ(reg("models/none.def"), -1);
  EXPECT_EQ(m.i32(kModelHighestHandle), 2);
  EXPECT_EQ(invoke(model_definition_for_handle, 2), 0u);
  EXPECT_EQ(fs.developer_texts, (Words{"unreadable models/none.def", "empty slot "}));

  // Files are released with their last user.
  invoke(model_free, 0);
  EXPECT_EQ(get(m, skeleton_entry(0), FileCacheEntry::ref_count), 1);
  EXPECT_NE(get(m, skeleton_entry(0), FileCacheEntry::header), 0u);
  forget_texts();
  invoke(model_free, 0);
  EXPECT_EQ(fs.developer_texts, (Words{"free empty models/a.def"}));
  invoke(model_free, 1);
  EXPECT_EQ(get(m, skeleton_entry(0), FileCacheEntry::header), 0u);
  EXPECT_EQ(get(m, animation_entry(0), FileCacheEntry::header), 0u);
  EXPECT_EQ(m.i32(kModelLoadedCount), 0);
  EXPECT_EQ(tagged_blocks(kModelTag), 0);

  EXPECT_EQ(reg("models/c.def"), 0) << "the lowest free slot";
  EXPECT_EQ(invoke(model_handle_matches_name, 0, guest_text("models/a.def")), 0);
}

TEST_F(ModelSlots, AFullTableRefusesANewName) {
  ASSERT_EQ(reg("models/a.def"), 0);
  for (i32 s = 1; s < kModelSlots; ++s) m.set_u32(model_slot(s) + 100, definition(0));
  m.set_i32(kModelLoadedCount, kModelSlots);
  forget_texts();
  EXPECT_EQ(reg("models/b.def"), -1);
  EXPECT_EQ(fs.developer_texts, (Words{"table full models/b.def"}));
  for (i32 s = 1; s < kModelSlots; ++s) m.set_u32(model_slot(s) + 100, 0);
}

TEST_F(ModelSlots, EachModelKeepsItsOwnAliasList) {
  ASSERT_EQ(reg("models/a.def"), 0);
  ASSERT_EQ(reg("models/b.def"), 1);
  EXPECT_EQ(invoke(model_choices_add, 5, guest_text("x"), guest_text("y"), guest_text("")), 0);
  EXPECT_EQ(invoke(model_choice_list, 0), 0u);
  EXPECT_EQ(invoke(model_choices_pick, 0, guest_text("hit")), 0u);
  invoke(model_choices_clear, 0);
  invoke(model_choices_mark, 0, guest_text("hit"), 1, 1, 1);
  EXPECT_EQ(invoke(model_choice_list, 0), 0u) << "only adding makes a list";

  EXPECT_EQ(invoke(model_choices_add, 0, guest_text("hit"), guest_text("a_hit.wav"), guest_text("")), 1);
  EXPECT_EQ(invoke(model_choices_add, 1, guest_text("hit"), guest_text("b_hit.wav"), guest_text("")), 1);
  const Ptr list = invoke(model_choice_list, 0);
  ASSERT_NE(list, 0u);
  EXPECT_EQ(text_of(list), "models/a.def") << "named by the definition";
  EXPECT_EQ(text_of(invoke(model_choices_pick, 0, guest_text("hit"))), "a_hit.wav");
  EXPECT_EQ(text_of(invoke(model_choices_pick, 1, guest_text("hit"))), "b_hit.wav");

  invoke(model_choices_add, 0, guest_text("die"), guest_text("a_die.wav"), guest_text(""));
  EXPECT_NE(get(m, list, ChoiceList::unsorted), 0);
  invoke(model_alias_lists_reset);
  EXPECT_EQ(get(m, list, ChoiceList::unsorted), 0);
  EXPECT_EQ(get(m, list, ChoiceList::count), 2);

  invoke(model_free, 0);
  EXPECT_EQ(reg("models/a.def"), 0);
  EXPECT_EQ(invoke(model_choice_list, 0), 0u) << "registered again, it starts without a list";
}

TEST_F(ModelSlots, TheListingPrintsItsLinesInOrder) {
  const std::pair<Address, const char*> lines[] = {
      {0x4ef748, "no model"}, {0x4ef73c, "name %s"}, {0x4ef70c, "animations %d"},
      {0x4ef6cc, "anim %s %s %d %.1f %d %.1f %.1f %.1f"}, {0x4ef6bc, "surfaces %d"}, {0x4ef69c, "surface %s %d"},
      {0x4e2eb8, "shader %s"}, {0x4e0864, "-"}, {0x4ef690, "bones %d"}, {0x4ef67c, "bone %d %s %d"},
      {0x4ef600, "triangles %d"}, {0x4ef5e8, "bytes %d"}, {0x4ef5cc, "frames %d"},
  };
  for (const auto& [at, text] : lines) plant_text(at, text);
  fs.files["models/a.def"] =
      "MODEL1\nsetup\n{\nskelmodel hero.skl\nsurface body shader skin\n}\nanimations\n{\nwalk walk.skan\nrun walk.skan\n}\n";
  ASSERT_EQ(reg("models/a.def"), 0);
  core.prints.clear();
  invoke(model_print_info, 0);
  std::vector<Address> formats;
  for (const Printed& p : core.prints) formats.push_back(p.format);
  EXPECT_EQ(formats, (std::vector<Address>{0x4ef73c, 0x4ef70c, 0x4ef6cc, 0x4ef6cc, 0x4ef6bc, 0x4ef69c, 0x4e2eb8,
                                           0x4e0864, 0x4ef690, 0x4ef67c, 0x4ef67c, 0x4e0864, 0x4ef600, 0x4e0864,
                                           0x4ef5e8, 0x4e0864, 0x4ef5cc}));
  const i32 length = get(m, animation_entry(0), FileCacheEntry::length);
  EXPECT_EQ(core.prints[14].value(0), 2 * length) << "counted once per animation entry";
  EXPECT_EQ(core.prints[16].value(0), 4);
  core.prints.clear();
  invoke(model_print_info, -1);
  ASSERT_EQ(core.prints.size(), 1u);
  EXPECT_EQ(core.prints[0].format, 0x4ef748u);
}

}  // namespace
}  // namespace engine::testing
