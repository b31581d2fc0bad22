// The sample calls by their decorated names: handles and records, loading,
// playback control, loops, levels, positions and lengths.
#include <gtest/gtest.h>

#include "host/audio/miles_samples.h"
#include "miles_fixture.h"

namespace host::miles {
namespace {

using testing::Bytes;

class Samples : public testing::MilesTest {
 protected:
  static constexpr cpu::GuestAddress kImage = 0x00400000;
  static constexpr cpu::GuestAddress kOut = 0x00300000;

  // A 44,100 Hz stereo sample of 88,200 values (one second).
  std::uint32_t loaded_stereo_second() {
    const std::uint32_t sample = ail("_AIL_allocate_sample_handle@4", {kMilesDigitalDriver});
    const Bytes image = testing::pcm_wave(2, 44100, std::vector<std::int16_t>(88200, 100));
    EXPECT_EQ(load(sample, kImage, image), 1u);
    return sample;
  }
};

TEST_F(Samples, HandlesCountUpAcrossBothAllocationsAndShutdown) {
  EXPECT_EQ(ail("_AIL_allocate_sample_handle@4", {kMilesDigitalDriver}), kFirstMilesSample);
  EXPECT_EQ(ail("_AIL_allocate_3D_sample_handle@4", {kMiles3DProvider}), kFirstMilesSample + 1);
  EXPECT_FALSE(record(kFirstMilesSample).is_3d);
  EXPECT_TRUE(record(kFirstMilesSample + 1).is_3d);
  EXPECT_EQ(ail("_AIL_shutdown@0", {}), 0u);
  EXPECT_EQ(ail("_AIL_sample_status@4", {kFirstMilesSample}), kSampleFree);
  EXPECT_EQ(ail("_AIL_3D_sample_status@4", {kFirstMilesSample + 1}), kSampleFree);
  EXPECT_EQ(ail("_AIL_allocate_sample_handle@4", {kMilesDigitalDriver}), kFirstMilesSample + 2);
}

TEST_F(Samples, UnknownHandlesComeBackAsDefaultRecords) {
  constexpr std::uint32_t kStranger = 0x12345678;
  EXPECT_EQ(ail("_AIL_sample_status@4", {kStranger}), kSampleFree);
  EXPECT_FALSE(miles().samples.contains(kStranger));  // the query makes nothing
  ail("_AIL_set_sample_volume@8", {kStranger, 64});
  EXPECT_EQ(ail("_AIL_sample_status@4", {kStranger}), kSampleDone);

  // Released, then brought back by a call: a fresh record.
  ail("_AIL_release_sample_handle@4", {kStranger});
  EXPECT_EQ(ail("_AIL_sample_status@4", {kStranger}), kSampleFree);
  ail("_AIL_release_3D_sample_handle@4", {kStranger});  // nothing to release: ignored
  ail("_AIL_set_sample_pan@8", {kStranger, 0});
  EXPECT_EQ(record(kStranger).volume, 1.0f);
  EXPECT_EQ(record(kStranger).pan, 0.0f);

  // AIL_init_sample makes every field default, the 3D flag too.
  const std::uint32_t sample = ail("_AIL_allocate_3D_sample_handle@4", {kMiles3DProvider});
  ail("_AIL_set_3D_sample_volume@8", {sample, 10});
  ail("_AIL_init_sample@4", {sample});
  EXPECT_FALSE(record(sample).is_3d);
  EXPECT_EQ(record(sample).volume, 1.0f);
}

TEST_F(Samples, PlaybackControlFollowsTheStatusRules) {
  const std::uint32_t empty = ail("_AIL_allocate_sample_handle@4", {kMilesDigitalDriver});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(load(empty, kImage, Bytes(40, 0x33)), 0u);  // a failed load
  ::testing::internal::GetCapturedStdout();
  ail("_AIL_start_sample@4", {empty});
  EXPECT_EQ(ail("_AIL_sample_status@4", {empty}), kSampleDone);
  ail("_AIL_stop_sample@4", {empty});
  EXPECT_EQ(ail("_AIL_sample_status@4", {empty}), kSampleDone);
  record(empty).status = kSampleStopped;
  ail("_AIL_resume_sample@4", {empty});  // no data: the status stays
  EXPECT_EQ(ail("_AIL_sample_status@4", {empty}), kSampleStopped);

  const std::uint32_t sample = loaded_stereo_second();
  struct Step {
    const char* call;
    double position_before;
    std::uint32_t status_after;
    double position_after;
  };
  const Step steps[] = {
      {"_AIL_start_sample@4", 500, kSamplePlaying, 0},  {"_AIL_stop_sample@4", 300, kSampleStopped, 300},
      {"_AIL_stop_sample@4", 300, kSampleStopped, 300}, {"_AIL_resume_sample@4", 300, kSamplePlaying, 300},
      {"_AIL_end_sample@4", 400, kSampleDone, 400},     {"_AIL_resume_3D_sample@4", 400, kSamplePlaying, 400},
      {"_AIL_end_3D_sample@4", 400, kSampleDone, 400},  {"_AIL_start_3D_sample@4", 10, kSamplePlaying, 0},
      {"_AIL_stop_3D_sample@4", 20, kSampleStopped, 20},
  };
  for (const Step& s : steps) {
    record(sample).position = s.position_before;
    EXPECT_EQ(ail(s.call, {sample}), 0u) << s.call;
    EXPECT_EQ(record(sample).status, s.status_after) << s.call;
    EXPECT_EQ(record(sample).position, s.position_after) << s.call;
  }
  ail("_AIL_start_sample@4", {sample});
  ail("_AIL_start_sample@4", {empty});
  EXPECT_EQ(ail("_AIL_active_sample_count@4", {0}), 1u);
}

TEST_F(Samples, LoadingResetsPlaybackButKeepsLevelsAndLoops) {
  const std::uint32_t sample = ail("_AIL_allocate_3D_sample_handle@4", {kMiles3DProvider});
  ail("_AIL_set_sample_loop_count@8", {sample, 3});
  ail("_AIL_set_sample_volume@8", {sample, 0});
  MilesSample& r = record(sample);
  r.position = 7;
  r.loop_end = 5;
  r.loop_start = 2;
  r.status = kSamplePlaying;
  EXPECT_EQ(load(sample, kImage, testing::pcm_wave(1, 8000, {1, 2, 3})), 1u);
  EXPECT_EQ(r.position, 0);
  EXPECT_EQ(r.loop_start, 0);
  EXPECT_FALSE(r.loop_end.has_value());
  EXPECT_EQ(r.status, kSampleDone);
  EXPECT_EQ(r.loop_count, 3u);
  EXPECT_EQ(r.volume, 0.0f);
  EXPECT_TRUE(r.is_3d);

  // The 3D load takes the size from the header and plays once.
  const Bytes image = testing::pcm_wave(1, 8000, {4, 5});
  plant(kImage + 0x1000, image);
  EXPECT_EQ(ail("_AIL_set_3D_sample_file@8", {sample, kImage + 0x1000}), 1u);
  EXPECT_EQ(r.loop_count, 1u);
  EXPECT_EQ(r.data->values.size(), 2u);
  // A failed load leaves no data.
  plant(kImage + 0x2000, Bytes(16, 0));
  EXPECT_EQ(ail("_AIL_set_3D_sample_file@8", {sample, kImage + 0x2000}), 0u);
  EXPECT_EQ(r.data, nullptr);
}

TEST_F(Samples, LevelsTakeUnsignedValuesUpTo127) {
  const std::pair<std::uint32_t, float> levels[] = {
      {127, 1.0f}, {128, 1.0f}, {300, 1.0f}, {static_cast<std::uint32_t>(-5), 1.0f}, {0, 0.0f}, {64, 64 / 127.0f},
  };
  const std::uint32_t sample = ail("_AIL_allocate_sample_handle@4", {kMilesDigitalDriver});
  for (const auto& [value, level] : levels) {
    ail("_AIL_set_sample_volume@8", {sample, value});
    EXPECT_EQ(record(sample).volume, level) << value;
    ail("_AIL_set_3D_sample_volume@8", {sample, value});
    EXPECT_EQ(record(sample).volume, level) << value;
    ail("_AIL_set_sample_pan@8", {sample, value});
    EXPECT_EQ(record(sample).pan, level) << value;
  }
  EXPECT_NEAR(record(sample).pan, 0.504f, 0.0001f);  // 64 is not quite the centre
}

TEST_F(Samples, PositionsAndLengthsCountTwoBytesAValue) {
  const std::uint32_t stereo = loaded_stereo_second();
  const std::uint32_t bare = ail("_AIL_allocate_sample_handle@4", {kMilesDigitalDriver});

  ail("_AIL_set_sample_position@8", {stereo, 4000});
  EXPECT_EQ(record(stereo).position, 1000);
  ail("_AIL_set_sample_position@8", {bare, 4000});
  EXPECT_EQ(record(bare).position, 2000);
  ail("_AIL_set_3D_sample_offset@8", {stereo, 0xFFFFFFFFu});  // unsigned
  EXPECT_EQ(record(stereo).position, 0xFFFFFFFFu / 4.0);

  ail("_AIL_set_sample_loop_block@12", {stereo, 4000, 8000});
  EXPECT_EQ(record(stereo).loop_start, 1000);
  EXPECT_EQ(record(stereo).loop_end, 2000);
  ail("_AIL_set_3D_sample_loop_block@12", {stereo, static_cast<std::uint32_t>(-400), static_cast<std::uint32_t>(-1)});
  EXPECT_EQ(record(stereo).loop_start, 0);
  EXPECT_FALSE(record(stereo).loop_end.has_value());
  ail("_AIL_set_sample_loop_block@12", {stereo, 6, 10});
  EXPECT_EQ(record(stereo).loop_start, 1.5);  // fractions stay
  EXPECT_EQ(record(stereo).loop_end, 2.5);
  ail("_AIL_set_sample_loop_count@8", {stereo, static_cast<std::uint32_t>(-2)});
  EXPECT_EQ(record(stereo).loop_count, 0xFFFFFFFEu);
  ail("_AIL_set_3D_sample_loop_count@8", {stereo, 0});
  EXPECT_EQ(record(stereo).loop_count, 0u);

  ail("_AIL_set_sample_ms_position@8", {stereo, 250});
  EXPECT_EQ(record(stereo).position, 11025);
  ail("_AIL_set_sample_ms_position@8", {bare, 1000});
  EXPECT_EQ(record(bare).position, 22050);

  m.set_u32(kOut, 0xAAAAAAAA);
  m.set_u32(kOut + 4, 0xAAAAAAAA);
  EXPECT_EQ(ail("_AIL_sample_ms_position@12", {stereo, kOut, kOut + 4}), 0u);
  EXPECT_EQ(m.u32(kOut), 1000u);
  EXPECT_EQ(m.u32(kOut + 4), 250u);
  ail("_AIL_sample_ms_position@12", {bare, kOut, 0});
  EXPECT_EQ(m.u32(kOut), 0u);
  EXPECT_EQ(m.u32(kOut + 4), 250u);  // a null out-pointer is not written

  struct Query {
    const char* call;
    std::uint32_t with_data, without;
  };
  const Query queries[] = {
      {"_AIL_sample_playback_rate@4", 44100, 22050},
      {"_AIL_sample_granularity@4", 4, 2},
      {"_AIL_3D_sample_length@4", 176400, 0},
  };
  for (const Query& q : queries) {
    EXPECT_EQ(ail(q.call, {stereo}), q.with_data) << q.call;
    EXPECT_EQ(ail(q.call, {bare}), q.without) << q.call;
  }
}

TEST_F(Samples, DistancesTakeMaximumFirstAndFloorTheMinimum) {
  const std::uint32_t sample = ail("_AIL_allocate_3D_sample_handle@4", {kMiles3DProvider});
  ail("_AIL_set_3D_sample_distances@12", {sample, bits(500.0f), bits(0.0f)});
  EXPECT_EQ(record(sample).max_distance, 500.0f);
  EXPECT_EQ(record(sample).min_distance, 0.001f);
  ail("_AIL_set_3D_sample_distances@12", {sample, bits(-3.0f), bits(25.0f)});
  EXPECT_EQ(record(sample).max_distance, -3.0f);
  EXPECT_EQ(record(sample).min_distance, 25.0f);
}

}  // namespace
}  // namespace host::miles
