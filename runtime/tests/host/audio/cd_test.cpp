// CD music: track file names and sources, the Ogg reader, mixing the
// decoded samples, running on into the next track, and the MCI commands.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>

#include "host/audio/audio_fixture.h"
#include "host/audio/cd_music.h"
#include "host/audio/mci_commands.h"
#include "host/audio/mixer_device.h"
#include "host/audio/ogg_track_reader.h"
#include "support/child_process.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using u32 = std::uint32_t;
using testing::kSixtiethNs;
using testing::test_sound;

// Frames of the tracks the build makes (audio.cmake).
struct MadeTrack {
  const char* name;
  u32 channels, rate, frames;
};
constexpr MadeTrack kStereo44k{"stereo44k.ogg", 2, 44100, 88200};
constexpr MadeTrack kMono22k{"mono22k.ogg", 1, 22050, 5512};
constexpr MadeTrack kShort44k{"short44k.ogg", 2, 44100, 4410};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes, std::size_t fail_after = SIZE_MAX)
      : bytes_(std::move(bytes)), fail_after_(fail_after) {}
  std::optional<std::size_t> read(std::uint8_t* buffer, std::size_t count) override {
    if (at_ >= fail_after_) return std::nullopt;
    const std::size_t n = std::min({count, bytes_.size() - at_, fail_after_ - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer);
    at_ += n;
    return n;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0, fail_after_;
};

std::unique_ptr<OggTrackReader> reader_of(std::vector<std::uint8_t> bytes, std::size_t fail_after = SIZE_MAX) {
  return OggTrackReader::open(std::make_unique<MemorySource>(std::move(bytes), fail_after));
}

// Every sample of a track file, interleaved, as the mixer receives them.
std::vector<float> decoded_samples(const fs::path& file) {
  std::unique_ptr<OggTrackReader> reader = reader_of(testing::file_bytes(file));
  std::vector<float> all;
  if (!reader) {
    ADD_FAILURE() << file << " does not open";
    return all;
  }
  std::vector<std::int16_t> packet;
  while (reader->next_packet(packet) == CdTrackDecoder::Packet::Samples)
    for (std::int16_t v : packet) all.push_back(static_cast<float>(v) / 32768.0f);
  return all;
}

// --- names and sources ------------------------------------------------------------

TEST(CdTrackNames, TrackNumbersHaveAtLeastTwoDigits) {
  const std::pair<u32, const char*> cases[] = {
      {2, "track02.ogg"}, {0, "track00.ogg"}, {12, "track12.ogg"}, {123, "track123.ogg"},
      {4294967295u, "track4294967295.ogg"},
  };
  for (const auto& [track, name] : cases) EXPECT_EQ(cd_track_file_name("track", track), name);
}

TEST(CdTrackNames, ASourcePathSplitsAtItsLastSlash) {
  auto host = new_host_state("game");
  const struct {
    const char* path;
    fs::path folder;
    const char* prefix;
  } cases[] = {
      {"music/Track", fs::path("game") / "music", "track"},
      {"cd/music/TR", fs::path("game") / "cd/music", "tr"},
      {"Track", fs::path("game"), "track"},
      {"music/", fs::path("game") / "music", ""},
  };
  for (const auto& c : cases) {
    const CdTrackFolder split = split_cd_track_source(*host, c.path);
    EXPECT_EQ(split.folder, c.folder) << c.path;
    EXPECT_EQ(split.prefix, c.prefix) << c.path;
  }
}

// --- the Ogg reader -------------------------------------------------------------------

TEST(OggReader, MadeTracksDecodeWholeWithTheirFormat) {
  for (const MadeTrack& track : {kStereo44k, kMono22k, kShort44k}) {
    std::unique_ptr<OggTrackReader> reader = reader_of(testing::file_bytes(test_sound(track.name)));
    ASSERT_NE(reader, nullptr) << track.name;
    EXPECT_EQ(reader->channels(), track.channels) << track.name;
    EXPECT_EQ(reader->rate(), track.rate) << track.name;
    std::size_t samples = 0;
    float peak = 0;
    std::vector<std::int16_t> packet;
    CdTrackDecoder::Packet result;
    while ((result = reader->next_packet(packet)) == CdTrackDecoder::Packet::Samples) {
      samples += packet.size();
      for (std::int16_t v : packet) peak = std::max(peak, std::fabs(v / 32768.0f));
    }
    EXPECT_EQ(result, CdTrackDecoder::Packet::End) << track.name;
    EXPECT_EQ(samples, std::size_t{track.frames} * track.channels) << track.name;
    EXPECT_GT(peak, 0.2f) << track.name;
    EXPECT_LT(peak, 0.6f) << track.name;
  }
}

TEST(OggReader, DamagedStreamsAreRefusedOrEndWithoutAHang) {
  const std::vector<std::uint8_t> good = testing::file_bytes(test_sound(kStereo44k.name));
  ASSERT_GT(good.size(), 8000u) << "long enough for the cuts to fall after the headers";
  std::mt19937 random(15);
  std::vector<std::uint8_t> noise(100000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  std::vector<std::uint8_t> capture_patterns;  // "OggS" again and again, never a page
  for (int i = 0; i < 200000; ++i) capture_patterns.push_back(static_cast<std::uint8_t>("OggS"[i % 4]));

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool opens;
  };
  const Case cases[] = {
      {"empty", {}, false},
      {"noise", noise, false},
      {"only capture patterns", capture_patterns, false},
      {"the first 100 bytes", {good.begin(), good.begin() + 100}, false},
      {"an MP3 frame header", {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(reader_of(c.bytes) != nullptr, c.opens) << c.what;

  // Cut or spoilt after the headers: what decodes plays, then the stream ends.
  std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 3 / 4));
  std::vector<std::uint8_t> spoilt = good;
  for (std::size_t i = good.size() * 2 / 3; i < good.size(); ++i) spoilt[i] = static_cast<std::uint8_t>(random());
  for (const auto* bytes : {&cut, &spoilt}) {
    std::unique_ptr<OggTrackReader> reader = reader_of(*bytes);
    ASSERT_NE(reader, nullptr);
    std::vector<std::int16_t> packet;
    std::size_t samples = 0;
    int packets = 0;
    CdTrackDecoder::Packet result;
    while ((result = reader->next_packet(packet)) == CdTrackDecoder::Packet::Samples) {
      samples += packet.size();
      ASSERT_LT(++packets, 100000) << "the reader must come to an end";
    }
    EXPECT_GT(samples, 0u);
    EXPECT_LT(samples, std::size_t{kStereo44k.frames} * 2);
  }
}

TEST(OggReader, ACommentHeaderWhoseCountsPassItsPacketIsRefused) {
  const std::vector<std::uint8_t> good = testing::file_bytes(test_sound(kShort44k.name));
  static constexpr std::uint8_t kComment[] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
  const auto found = std::search(good.begin(), good.end(), std::begin(kComment), std::end(kComment));
  ASSERT_NE(found, good.end());
  const auto vendor_at = static_cast<std::size_t>(found - good.begin()) + 7;
  auto word = [](const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
  };
  const std::size_t count_at = vendor_at + 4 + word(good, vendor_at);
  ASSERT_GE(word(good, count_at), 1u) << "the build names each track in a comment";
  const std::size_t first_length_at = count_at + 4;
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"a vendor text past the packet", vendor_at, 0x7FFFFFFF},
      {"a vendor length of 2^32 - 1", vendor_at, 0xFFFFFFFF},
      {"2^29 + 1 comments: 8 bytes of table once multiplied", count_at, 0x20000001},
      {"a negative comment count", count_at, 0x80000000},
      {"a comment past the packet", first_length_at, 0x10000000},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bad = good;
    for (int i = 0; i < 4; ++i) bad[c.at + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
    EXPECT_EQ(reader_of(bad), nullptr) << c.what;
  }
  EXPECT_NE(reader_of(good), nullptr);
}

TEST(OggReader, AFailingReadIsAnErrorOfTheStream) {
  const std::vector<std::uint8_t> good = testing::file_bytes(test_sound(kStereo44k.name));
  EXPECT_EQ(reader_of(good, 50), nullptr) << "failing inside the headers";
  std::unique_ptr<OggTrackReader> reader = reader_of(good, good.size() * 3 / 4);
  ASSERT_NE(reader, nullptr);
  std::vector<std::int16_t> packet;
  CdTrackDecoder::Packet result;
  while ((result = reader->next_packet(packet)) == CdTrackDecoder::Packet::Samples) {
  }
  EXPECT_EQ(result, CdTrackDecoder::Packet::Error);
}

// --- mixing decoded samples ------------------------------------------------------------

class ScriptedDecoder final : public CdTrackDecoder {
 public:
  explicit ScriptedDecoder(std::deque<std::vector<std::int16_t>> packets, Packet last = Packet::End)
      : packets_(std::move(packets)), last_(last) {}
  Packet next_packet(std::vector<std::int16_t>& samples) override {
    ++calls;
    if (packets_.empty()) return last_;
    samples = packets_.front();
    packets_.pop_front();
    return Packet::Samples;
  }
  int calls = 0;

 private:
  std::deque<std::vector<std::int16_t>> packets_;
  Packet last_;
};

CdPlayback scripted_playback(u32 channels, double rate, std::deque<std::vector<std::int16_t>> packets,
                             CdTrackDecoder::Packet last = CdTrackDecoder::Packet::End) {
  CdPlayback playback;
  playback.decoder = std::make_unique<ScriptedDecoder>(std::move(packets), last);
  playback.channels = channels;
  playback.rate = rate;
  playback.track = 2;
  playback.end_track = 3;
  return playback;
}

TEST(CdMixing, ExactSamplesForRatesChannelsAndVolumes) {
  const float seven = 0.7f;
  const float half_volume = 32768.0f / 65535.0f * 0.7f;
  struct Case {
    const char* what;
    u32 channels;
    double rate;
    u32 volume;
    std::deque<std::vector<std::int16_t>> packets;
    std::size_t frames;
    std::vector<float> block;
    float peak;
    bool ended;
  };
  const Case cases[] = {
      {"stereo at 44,100 Hz: first and last channel; the last frame is never heard", 2, 44100, 65535,
       {{16384, -8192}, {}, {-32768, 32767}}, 3, {0.5f * seven, -0.25f * seven}, 0.5f, true},
      {"a full-scale sample is 0.7 out and 1.0 in the peak", 1, 44100, 65535,
       {{-32768, 0}}, 1, {-1.0f * seven, -1.0f * seven}, 1.0f, false},
      {"mono at 22,050 Hz: both sides, every frame twice", 1, 22050, 65535,
       {{8192, 16384, 0}}, 4, {0.25f * seven, 0.25f * seven, 0.25f * seven, 0.25f * seven,
                               0.5f * seven, 0.5f * seven, 0.5f * seven, 0.5f * seven}, 0.5f, false},
      {"three channels: left is the first, right the last", 3, 44100, 65535,
       {{8192, 1, 16384, 0, 0, 0}}, 1, {0.25f * seven, 0.5f * seven}, 0.25f, false},
      {"volume 0 is silence with no peak", 1, 44100, 0, {{16384, 16384}}, 1, {0, 0}, 0.0f, false},
      {"half volume: the peak follows the volume", 1, 44100, 32768, {{16384, 16384}}, 1,
       {0.5f * half_volume, 0.5f * half_volume}, 0.5f * half_volume / seven, false},
      {"a volume past the range counts as full", 1, 44100, 70000, {{16384, 16384}}, 1,
       {0.5f * seven, 0.5f * seven}, 0.5f, false},
      {"88,200 Hz skips every other frame", 1, 88200, 65535, {{8192, 1, 16384, 1, 0, 0}}, 2,
       {0.25f * seven, 0.25f * seven, 0.5f * seven, 0.5f * seven}, 0.5f, false},
      {"an empty stream ends before the first frame", 2, 44100, 65535, {}, 2, {0, 0, 0, 0}, 0.0f, true},
  };
  for (const Case& c : cases) {
    CdPlayback playback = scripted_playback(c.channels, c.rate, c.packets);
    std::vector<float> block(2 * c.frames, 0.0f);
    const CdMix mix = mix_cd_music(playback, block.data(), c.frames, c.volume);
    std::vector<float> expected = c.block;
    expected.resize(block.size(), 0.0f);
    for (std::size_t i = 0; i < block.size(); ++i) EXPECT_FLOAT_EQ(block[i], expected[i]) << c.what << " at " << i;
    EXPECT_FLOAT_EQ(mix.peak, c.peak) << c.what;
    EXPECT_EQ(mix.ended, c.ended) << c.what;
  }
}

TEST(CdMixing, AFastTrackSkipsWholeFramesInOneStep) {
  // Four billion frames a second: each output frame drops all that is queued.
  CdPlayback playback = scripted_playback(1, 4e9, {{8192, 16384}, {4096, 1}, {2048, 1}});
  std::vector<float> block(6, 0.0f);
  const CdMix mix = mix_cd_music(playback, block.data(), 3, 65535);
  EXPECT_FALSE(mix.ended);
  EXPECT_FLOAT_EQ(block[0], 0.25f * 0.7f);
  EXPECT_FLOAT_EQ(block[2], 0.125f * 0.7f);
  EXPECT_FLOAT_EQ(block[4], 0.0625f * 0.7f);
  EXPECT_LT(playback.frac, 1.0);
}

TEST(CdMixing, DecodingGoesOnlyAsFarAsTheQueueNeeds) {
  CdPlayback playback = scripted_playback(1, 44100, {{1, 2}, {3, 4}, {5, 6}, {7, 8}});
  auto& decoder = static_cast<ScriptedDecoder&>(*playback.decoder);
  std::vector<float> block(2, 0.0f);
  mix_cd_music(playback, block.data(), 1, 65535);
  EXPECT_EQ(decoder.calls, 1);
  mix_cd_music(playback, block.data(), 1, 65535);
  EXPECT_EQ(decoder.calls, 2);
  EXPECT_EQ(playback.queue.size(), 2u);
}

// --- playback through the commands -------------------------------------------------------

constexpr u32 kParams = 0x300000;

class CdPlay : public testing::AudioFixture {
 protected:
  CdPlay() {
    host_state->game_folder = game.path();
    host_state->cd_audio_sources = {{"music/track", 0, 0}};
  }
  ~CdPlay() override { audio().cd.reset(); }  // the track file is closed before its folder goes
  void put_track(const std::string& relative, const MadeTrack& track) {
    fs::create_directories((game.path() / relative).parent_path());
    fs::copy_file(test_sound(track.name), game.path() / relative, fs::copy_options::overwrite_existing);
  }
  u32 mci(u32 message, u32 flags, std::initializer_list<u32> words) {
    u32 at = kParams;
    for (u32 word : words) {
      m.set_u32(at, word);
      at += 4;
    }
    return api(resolver, "audio.dll", "mciSendCommandA", {0, message, flags, kParams});
  }
  u32 play(u32 from, u32 to) { return mci(kMciPlay, 0x0C, {0, from, to}); }
  u32 status(u32 item, u32 flags = kMciStatusItem) {
    mci(kMciStatus, flags, {0, 0xDEADBEEF, item, 0});
    return m.u32(kParams + 4);
  }
  std::size_t notifications() const {
    std::size_t count = 0;
    for (const GuestMessage& message : host_state->message_queue) {
      EXPECT_EQ(message.message, kMciNotifyMessage);
      EXPECT_EQ(message.wparam, 1u);
      EXPECT_EQ(message.lparam, 1u);
      ++count;
    }
    return count;
  }
  // 60 Hz cycles until the playback ends or `limit` cycles have run;
  // the number run.
  int cycles_until_silent(int limit) {
    int cycles = 0;
    while (audio().cd && cycles < limit) {
      mix_after_ns(kSixtiethNs);
      ++cycles;
    }
    return cycles;
  }

  test_support::TempFolder game{"cd-play"};
  ImportResolver resolver{audio_mixer_library()};
};

TEST_F(CdPlay, OpenAnswersTheDeviceAndOtherCommandsDoNothing) {
  EXPECT_EQ(mci(kMciOpen, 0x2000, {0, 0xDEADBEEF, 0, 0}), 0u);
  EXPECT_EQ(m.u32(kParams + 4), 1u);
  for (u32 message : {0x0804u /* close */, 0x0809u /* pause */, 0x080Du /* set */, 0x1234u}) {
    EXPECT_EQ(mci(message, 0, {7, 7, 7, 7}), 0u);
    EXPECT_EQ(m.u32(kParams + 4), 7u);
  }
  EXPECT_FALSE(audio().cd);
  EXPECT_EQ(notifications(), 0u);
}

TEST_F(CdPlay, StatusAnswersTheModeAlwaysAndOnlyWithTheItemFlag) {
  EXPECT_EQ(status(kMciStatusMode), 526u);
  EXPECT_EQ(status(kMciStatusMode, 0), 0xDEADBEEFu) << "without MCI_STATUS_ITEM nothing is written";
  EXPECT_EQ(status(99), 0u);
  mci(kMciStop, 0, {0});
  EXPECT_EQ(status(kMciStatusMode), 526u);
}

TEST_F(CdPlay, TheTrackCountIsTheHighestNumberNamed) {
  struct Case {
    std::vector<const char*> files;
    u32 count;
  };
  const Case cases[] = {
      {{"track01.ogg", "Track03.OGG", "track10.ogg.bak"}, 3},
      {{"track7.ogg", "track02.ogg"}, 7},
      {{"track+12.ogg", "track.ogg", "other40.ogg"}, 12},
      {{"track4294967295.ogg", "track04.ogg"}, 4294967295u},
      {{"track4294967296.ogg", "track-5.ogg", "track1a.ogg", "track05.ogg"}, 5},
      {{}, 0},
  };
  for (const Case& c : cases) {
    fs::remove_all(game.path() / "music");
    fs::create_directories(game.path() / "music");
    for (const char* file : c.files) testing::write_file(game.path() / "music" / file, {0});
    EXPECT_EQ(status(kMciStatusNumberOfTracks), c.count) << c.files.size() << " files";
  }
  host_state->cd_audio_sources.push_back({"other/track", 0x400000, 1});  // counts whatever its test says
  testing::write_file(game.path() / "other" / "track20.ogg", {0});
  EXPECT_EQ(status(kMciStatusNumberOfTracks), 20u);
}

TEST_F(CdPlay, WithoutSourcesThereAreNoTracksAndPlayEndsAtOnce) {
  host_state->cd_audio_sources.clear();
  EXPECT_EQ(status(kMciStatusNumberOfTracks), 0u);
  EXPECT_EQ(play(2, 3), 0u);
  EXPECT_FALSE(audio().cd);
  EXPECT_EQ(notifications(), 1u);
}

TEST_F(CdPlay, NamesCompareWithoutCaseAndNeedTwoDigits) {
  put_track("music/track2.ogg", kShort44k);
  EXPECT_EQ(play(2, 0), 0u);
  EXPECT_FALSE(audio().cd) << "track2.ogg is not track 2";
  EXPECT_EQ(notifications(), 1u);
  put_track("music/TRACK02.OGG", kMono22k);
  play(2, 0);
  ASSERT_TRUE(audio().cd);
  EXPECT_EQ(audio().cd->channels, 1u);
  EXPECT_EQ(audio().cd->track, 2u);
  EXPECT_EQ(audio().cd->end_track, 3u);
  EXPECT_EQ(notifications(), 1u);
}

TEST_F(CdPlay, TheFirstSourceWhoseGuestTestHoldsIsUsed) {
  constexpr u32 kFlag = 0x500000;
  host_state->cd_audio_sources = {{"english/track", kFlag, 7}, {"music/track", 0, 0}};
  put_track("english/track02.ogg", kMono22k);
  put_track("music/track02.ogg", kShort44k);
  m.set_u32(kFlag, 7);
  play(2, 3);
  ASSERT_TRUE(audio().cd);
  EXPECT_EQ(audio().cd->channels, 1u);
  m.set_u32(kFlag, 8);
  play(2, 3);
  ASSERT_TRUE(audio().cd);
  EXPECT_EQ(audio().cd->channels, 2u);
  EXPECT_EQ(notifications(), 0u) << "a play replacing a play posts nothing";
}

TEST_F(CdPlay, TraceLinesNameThePlayAndTheTrack) {
  put_track("music/track05.ogg", kShort44k);
  testing::set_variable("RECOMP_TRACE", "");
  ::testing::internal::CaptureStdout();
  play(5, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "  CD play 5 to 0\n  CD track 5 from music/track\n");
  testing::unset_variable("RECOMP_TRACE");
  ::testing::internal::CaptureStdout();
  play(5, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(CdPlay, FilesThatAreNotTracksEndPlaybackAtOnce) {
  const std::vector<std::uint8_t> good = testing::file_bytes(test_sound(kShort44k.name));
  std::mt19937 random(2);
  std::vector<std::uint8_t> noise(5000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  const std::vector<std::vector<std::uint8_t>> bad = {{}, noise, {good.begin(), good.begin() + 60}};
  put_track("music/track03.ogg", kMono22k);
  for (const auto& bytes : bad) {
    play(3, 0);
    ASSERT_TRUE(audio().cd);
    testing::write_file(game.path() / "music/track02.ogg", bytes);
    host_state->message_queue.clear();
    play(2, 0);
    EXPECT_FALSE(audio().cd) << bytes.size() << " bytes: the playing track is released";
    EXPECT_EQ(notifications(), 1u);
  }
  fs::remove(game.path() / "music/track02.ogg");
  fs::create_directories(game.path() / "music/track02.ogg");  // a folder of that name
  host_state->message_queue.clear();
  play(2, 0);
  EXPECT_FALSE(audio().cd);
  EXPECT_EQ(notifications(), 1u);
}

TEST_F(CdPlay, StopReleasesWithoutANotification) {
  put_track("music/track02.ogg", kShort44k);
  play(2, 0);
  ASSERT_TRUE(audio().cd);
  mci(kMciStop, 0, {0});
  EXPECT_FALSE(audio().cd);
  mix_after_ns(kSixtiethNs);
  EXPECT_EQ(notifications(), 0u);
}

TEST_F(CdPlay, TheLastTrackNumberDoesNotWrapToTrackZero) {
  put_track("music/track4294967295.ogg", kShort44k);
  put_track("music/track00.ogg", kStereo44k);
  play(0xFFFFFFFFu, 0);
  ASSERT_TRUE(audio().cd);
  EXPECT_EQ(audio().cd->end_track, 0x100000000ull);
  EXPECT_EQ(cycles_until_silent(100), 6);
  EXPECT_FALSE(audio().cd) << "no track 0 after the last number";
  EXPECT_EQ(notifications(), 1u);
}

TEST_F(CdPlay, ARangeRunsOnAndStopsAtAMissingTrack) {
  put_track("music/track03.ogg", kShort44k);
  put_track("music/track05.ogg", kShort44k);
  play(3, 6);  // 3, 4 (missing), 5 never reached
  EXPECT_EQ(cycles_until_silent(100), 6);
  EXPECT_EQ(notifications(), 1u);
}

// Two made tracks, one after the other, heard exactly as decoded: every
// frame but the last, at 0.7, the mono one at half rate on both sides.
TEST_F(CdPlay, TwoTracksPlayIntoTheStreamAndEndWithOneNotification) {
  open_output();
  put_track("music/track02.ogg", kShort44k);
  put_track("music/Track03.ogg", kMono22k);
  ASSERT_EQ(play(2, 4), 0u);

  int cycle = 0;
  for (; cycle < 6; ++cycle) {
    ASSERT_TRUE(audio().cd) << cycle;
    EXPECT_EQ(audio().cd->track, 2u);
    mix_after_ns(kSixtiethNs);
  }
  ASSERT_TRUE(audio().cd) << "the next track waits for the next cycle";
  EXPECT_EQ(audio().cd->track, 3u);
  for (; cycle < 21; ++cycle) {
    ASSERT_TRUE(audio().cd) << cycle;
    EXPECT_EQ(notifications(), 0u) << cycle;
    mix_after_ns(kSixtiethNs);
  }
  EXPECT_FALSE(audio().cd);
  EXPECT_EQ(notifications(), 1u);
  mix_after_ns(kSixtiethNs);
  EXPECT_EQ(notifications(), 1u);

  const std::vector<float> first = decoded_samples(test_sound(kShort44k.name));
  const std::vector<float> second = decoded_samples(test_sound(kMono22k.name));
  std::vector<float> expected;
  float peak = 0;
  for (std::size_t frame = 0; frame + 1 < kShort44k.frames; ++frame) {
    expected.push_back(first[2 * frame] * 0.7f);
    expected.push_back(first[2 * frame + 1] * 0.7f);
    peak = std::max(peak, std::fabs(first[2 * frame]));
  }
  expected.resize(6 * 2 * 735, 0.0f);
  for (std::size_t frame = 0; frame + 1 < kMono22k.frames; ++frame) {
    for (int twice = 0; twice < 2; ++twice) {
      expected.push_back(second[frame] * 0.7f);
      expected.push_back(second[frame] * 0.7f);
    }
    peak = std::max(peak, std::fabs(second[frame]));
  }
  expected.resize(22 * 2 * 735, 0.0f);
  const std::vector<float> out = heard();
  ASSERT_EQ(out.size(), expected.size());
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i]) << "sample " << i;
  EXPECT_FLOAT_EQ(audio().music_peak, peak);
  EXPECT_GT(peak, 0.2f);
  EXPECT_EQ(audio().sound_peak, 0.0f);
}

}  // namespace
}  // namespace host
