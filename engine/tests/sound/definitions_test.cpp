// Sound definition files read into their table: defaults, keywords, ranges
// checked against the bounds, a full table, and files read in number order.
#include "shared/crt/strings.h"
#include "sound_system_fixture.h"

namespace engine::testing {
namespace {

using namespace engine::audio;
using D = SoundDefinition;

class Definitions : public SoundSystemTest {
 protected:
  void load() { invoke(audio_load_sound_definitions); }
  i32 count() const { return m.i32(kSoundDefinitionCount); }
  Ptr def(i32 i) const { return sound_definition(i); }
  std::string name_of(i32 i) const { return crt::read_text(m, D::name.at(def(i))); }
  void expect_fresh(i32 i, float distance, float volume) {
    EXPECT_EQ(get(m, def(i), D::distance), distance) << i;
    EXPECT_EQ(get(m, def(i), D::volume), volume) << i;
    EXPECT_EQ(get(m, def(i), D::range_start), -1) << i;
    EXPECT_EQ(get(m, def(i), D::range_end), -1) << i;
    EXPECT_EQ(get(m, def(i), D::instance_limit), 5) << i;
    EXPECT_EQ(get(m, def(i), D::scale), -1.0f) << i;
    EXPECT_EQ(get(m, def(i), D::channel_flag), 0) << i;
  }
};

TEST_F(Definitions, WithoutFilesOnlyTheDefaultsRecordExists) {
  crt::write_text(m, def(0), "stale", true);
  set(m, def(1), D::volume, 0.25f);
  load();
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(name_of(0), "");
  expect_fresh(0, 160.0f, 1.0f);
  // Records past the count keep what was there.
  EXPECT_EQ(get(m, def(1), D::volume), 0.25f);
  EXPECT_TRUE(live_blocks.empty());
}

TEST_F(Definitions, EveryKeywordSetsItsFieldWhateverItsCase) {
  files["sound/def0.txt"] =
      "sound door.wav\n DIST 300 Volume 0.5 rstart 10 rend 20\n"
      "instances -1 scale 2.5 FLAG skipa 99 unknown\n"
      "sound other.wav skipb 7\n";
  load();
  ASSERT_EQ(count(), 3);
  EXPECT_EQ(name_of(1), "door.wav");
  EXPECT_EQ(get(m, def(1), D::distance), 300.0f);
  EXPECT_EQ(get(m, def(1), D::volume), 0.5f);
  EXPECT_EQ(get(m, def(1), D::range_start), 10);
  EXPECT_EQ(get(m, def(1), D::range_end), 20);
  EXPECT_EQ(get(m, def(1), D::instance_limit), -1);
  EXPECT_EQ(get(m, def(1), D::scale), 2.5f);
  EXPECT_EQ(get(m, def(1), D::channel_flag), 1);
  EXPECT_EQ(name_of(2), "other.wav");
  expect_fresh(2, 160.0f, 1.0f);
  EXPECT_EQ(texts_with_format(0x4ec4c4), (std::vector<std::string>{"reading sound/def0.txt\n"}));
}

TEST_F(Definitions, OutOfRangeValuesFallBackToTheDefaults) {
  struct Case {
    const char* text;
    float distance, volume;
    const char* message;
  };
  // The default volume in force is 0.75: a refused volume takes it.
  const Case cases[] = {
      {"dist -1", 160.0f, 0.75f, "bad distance -1 a\n"},
      {"dist nonsense", 0.0f, 0.75f, nullptr},  // no number reads as 0, which is allowed
      {"volume 1", 160.0f, 1.0f, nullptr},      // the upper bound itself is accepted
      {"volume 0", 160.0f, 0.0f, nullptr},      // and the lower one
      {"volume 1.01", 160.0f, 0.75f, "bad volume 1.01 a\n"},
      {"volume -0.5", 160.0f, 0.75f, "bad volume -0.5 a\n"},
  };
  for (const Case& c : cases) {
    printed.clear();
    files["sound/def0.txt"] = std::string("defaultvolume 0.75 sound a ") + c.text;
    load();
    EXPECT_EQ(get(m, def(1), D::volume), c.volume) << c.text;
    EXPECT_EQ(get(m, def(1), D::distance), c.distance) << c.text;
    std::vector<std::string> messages;
    for (const PrintedText& p : printed)
      if (p.developer) messages.push_back(p.text);
    EXPECT_EQ(messages, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.text;
  }
}

TEST_F(Definitions, DefaultsChangeOnlyWhatFollowsAndRecordZero) {
  files["sound/def0.txt"] =
      "instances 9 dist 50 sound a defaultdistance 200 defaultvolume 0.5 sound b\n"
      "defaultvolume 3 sound c defaultdistance -4 sound d";
  load();
  ASSERT_EQ(count(), 5);
  expect_fresh(1, 160.0f, 1.0f);
  expect_fresh(2, 200.0f, 0.5f);
  expect_fresh(3, 200.0f, 1.0f);  // a default volume out of range goes back to 1.0
  expect_fresh(4, 160.0f, 1.0f);
  // A field keyword before the first definition changed record 0; its distance
  // and volume are the defaults in force at the end.
  EXPECT_EQ(get(m, def(0), D::instance_limit), 9);
  EXPECT_EQ(get(m, def(0), D::distance), 160.0f);
  EXPECT_EQ(get(m, def(0), D::volume), 1.0f);
  EXPECT_EQ(texts_with_format(0x4ec398), (std::vector<std::string>{"bad default volume 3\n"}));
  EXPECT_EQ(texts_with_format(0x4ec3dc), (std::vector<std::string>{"bad default distance -4\n"}));
}

TEST_F(Definitions, FilesAreReadInNumberOrderAndAMissingArgumentEndsOnlyItsFile) {
  files["sound/def2.txt"] = "sound second dist";
  files["sound/def0.txt"] = "sound first SOUND";
  files["sound/def9.txt"] = "sound last";
  load();
  ASSERT_EQ(count(), 4);
  EXPECT_EQ(name_of(1), "first");
  EXPECT_EQ(name_of(2), "second");
  EXPECT_EQ(get(m, def(2), D::distance), 160.0f);
  EXPECT_EQ(name_of(3), "last");
  // Two definitions of one name give two records.
  files["sound/def0.txt"] = "sound same sound same volume 0.5";
  files.erase("sound/def2.txt");
  files.erase("sound/def9.txt");
  load();
  ASSERT_EQ(count(), 3);
  EXPECT_EQ(name_of(1), "same");
  EXPECT_EQ(get(m, def(1), D::volume), 1.0f);
  EXPECT_EQ(get(m, def(2), D::volume), 0.5f);
  EXPECT_TRUE(live_blocks.empty());
}

TEST_F(Definitions, AFullTableStopsTheFileButLaterFilesStillChangeTheLastRecord) {
  std::string many;
  for (int i = 0; i < 1000; ++i) many += "sound s" + std::to_string(i) + "\n";
  files["sound/def0.txt"] = many + "rstart 4\n";
  files["sound/def1.txt"] = "rend 8 sound extra rstart 6";
  load();
  EXPECT_EQ(count(), 1000);
  EXPECT_EQ(name_of(999), "s998");
  EXPECT_EQ(texts_with_format(0x4ec378).size(), 2u);
  // The first file stopped at its full definition; the second changed the
  // last record before its own definition stopped it.
  EXPECT_EQ(get(m, def(999), D::range_start), -1);
  EXPECT_EQ(get(m, def(999), D::range_end), 8);
}

TEST_F(Definitions, ALongNameIsCutToWhatTheFieldHolds) {
  files["sound/def0.txt"] = "sound " + std::string(80, 'n') + " volume 0.5";
  load();
  ASSERT_EQ(count(), 2);
  EXPECT_EQ(name_of(1), std::string(63, 'n'));
  EXPECT_EQ(get(m, def(1), D::volume), 0.5f);
}

}  // namespace
}  // namespace engine::testing
