// Sample files: WAVE headers, the whole-file path of the sound library, the
// decoded and converted samples of the own mixer, and files refused.
#include "shared/crt/strings.h"
#include "sound_system_fixture.h"

namespace engine::testing {
namespace {

using namespace engine::audio;
using R = SoundRecord;

class Samples : public SoundSystemTest {
 protected:
  Samples() {
    set_output(2, 4096, 512, 16, 22050);
    record = sound_record(1);
  }
  i32 load(const std::string& name) {
    crt::write_text(m, R::name.at(record), name, true);
    return invoke(audio_load_sample, R::name.at(record), record);
  }
  std::string data(u32 n) const {
    return std::string(reinterpret_cast<const char*>(m.ptr(get(m, record, R::data))), n);
  }
  Ptr parse(const std::string& image) {
    const Ptr at = bytes(image), info = scratch(WavInfo::size);
    EXPECT_EQ(invoke(audio_parse_wav_header, Sret{info}, text("x.wav"), at, i32(image.size())), Sret{info}.address);
    return info;
  }
  std::vector<i32> info_words(Ptr info) const {
    std::vector<i32> out;
    for (u32 i = 0; i < 6; ++i) out.push_back(m.i32(info + 4 * i));
    return out;
  }
  static std::string s16(std::initializer_list<i16> values) {
    std::string out;
    for (i16 v : values) out += std::string{char(v), char(u16(v) >> 8)};
    return out;
  }

  Ptr record = 0;
};

TEST_F(Samples, TheHeaderGivesFormatRateWidthChannelsSamplesAndDataOffset) {
  // An odd-length chunk ahead of the format chunk is skipped with its pad byte.
  const std::string image = wave(1, 11025, 16, s16({1, 2, 3}), 1, std::string("LIST\3\0\0\0abc\0", 12));
  EXPECT_EQ(info_words(parse(image)), (std::vector<i32>{1, 11025, 2, 1, 3, i32(image.size()) - 6}));
}

TEST_F(Samples, BrokenHeadersLeaveNoChannelsAndSayWhy) {
  const std::string good = wave(1, 11025, 8, "abcd");
  std::string form = good;
  form[8] = 'X';
  std::string no_format = good;
  no_format.replace(12, 4, "xxxx");
  std::string no_data = good;
  no_data.replace(36, 4, "dat_");
  std::string long_data = good;
  long_data[40] = 5;  // five bytes claimed, four present
  struct Case {
    const char* what;
    std::string image;
    Address message;
    i32 channels;
  };
  const Case cases[] = {
      {"no RIFF chunk", "RIFX" + good.substr(4), 0x4ec4e4, 0},
      {"another form", form, 0x4ec4e4, 0},
      {"no format chunk", no_format, 0x4ec558, 0},
      {"compressed", wave(1, 11025, 8, "abcd", 2), 0x4ec53c, 1},
      {"no data chunk", no_data, 0x4ec520, 1},
      {"data past the end", long_data, 0x4ec520, 0},
      {"under 8 bits", wave(1, 11025, 4, "abcd"), 0x4ec53c, 0},
      {"under 8 bits without data", no_data.substr(0, 34) + std::string("\4\0", 2) + no_data.substr(36), 0x4ec53c, 0},
      {"no rate", wave(1, 0, 8, "abcd"), 0x4ec53c, 0},
      {"cut short", good.substr(0, 30), 0x4ec558, 0},
      {"empty", "", 0x4ec4e4, 0},
  };
  for (const Case& c : cases) {
    printed.clear();
    const Ptr info = parse(c.image);
    EXPECT_EQ(get(m, info, WavInfo::channels), c.channels) << c.what;
    ASSERT_EQ(printed.size(), 1u) << c.what;
    EXPECT_EQ(printed[0].format, c.message) << c.what;
  }
}

TEST_F(Samples, TheLibraryKeepsTheWholeImageOfAMonoFile) {
  m.set_i32(kMilesMode, 1);
  files["a.wav"] = wave(1, 8000, 16, s16({5, 6, 7, 8}));
  EXPECT_EQ(load("a.wav"), 1);
  EXPECT_EQ(get(m, record, R::sample_count), 4);
  EXPECT_EQ(get(m, record, R::bytes_per_sample), 2);
  EXPECT_EQ(get(m, record, R::play_length), 0.5f);  // 4 samples at 8000 per second, in milliseconds
  EXPECT_EQ(data(u32(files["a.wav"].size())), files["a.wav"]);
  EXPECT_EQ(block_tags[get(m, record, R::data)], kSoundTag);
  EXPECT_TRUE(open_files.empty());
}

TEST_F(Samples, StereoIsRefusedOnBothPathsAndLeavesNoData) {
  for (i32 library : {1, 0}) {
    m.set_i32(kMilesMode, library);
    printed.clear();
    files["st.wav"] = wave(2, 22050, 16, s16({1, 2, 3, 4}));
    const std::size_t blocks = live_blocks.size();
    EXPECT_EQ(load("st.wav"), 0) << library;
    EXPECT_EQ(get(m, record, R::data), 0u) << library;
    EXPECT_EQ(texts_with_format(0x4ec584), (std::vector<std::string>{"not mono st.wav\n"})) << library;
    EXPECT_EQ(live_blocks.size(), blocks) << library;
    EXPECT_TRUE(open_files.empty());
  }
}

TEST_F(Samples, NamesThatAreNoFilesOrNoWaveFiles) {
  m.set_i32(kMilesMode, 1);
  files["*player"] = wave(1, 22050, 8, "ab");
  EXPECT_EQ(load("*player"), 0);
  EXPECT_TRUE(printed.empty());
  EXPECT_EQ(load("none.wav"), 0);
  files["empty.wav"] = "";
  EXPECT_EQ(load("empty.wav"), 0);
  EXPECT_TRUE(open_files.empty());
  EXPECT_TRUE(printed.empty());
  // A file only the library decodes is kept whole, never parsed.
  files["song.mp3"] = "not a wave at all";
  EXPECT_EQ(load("song.mp3"), 1);
  EXPECT_EQ(get(m, record, R::sample_count), 17);
  EXPECT_EQ(get(m, record, R::bytes_per_sample), 1);
  EXPECT_EQ(data(17), "not a wave at all");
  EXPECT_TRUE(printed.empty());
  // The own mixer has no use for such files.
  m.set_i32(kMilesMode, 0);
  EXPECT_EQ(invoke(audio_load_library_file, text("song.mp3"), record), 0);
}

TEST_F(Samples, TheOwnMixerConvertsToItsRateAndWidth) {
  struct Case {
    const char* what;
    i32 rate, bits, eight_bit;
    std::string samples, converted;
    i32 count, width;
  };
  const Case cases[] = {
      // Same rate, 8-bit in and out: each byte with its top bit flipped.
      {"8-bit copy", 22050, 8, 1, std::string("\x80\x00\xff\x7f", 4), std::string("\x00\x80\x7f\xff", 4), 4, 1},
      // Half the rate: every second sample, no averaging.
      {"halved", 44100, 16, 0, s16({1, 2, 3, 4, 5, 6}), s16({1, 3, 5}), 3, 2},
      // Double the rate: each sample twice.
      {"doubled", 11025, 16, 0, s16({100, -200}), s16({100, 100, -200, -200}), 4, 2},
      // 16-bit source, 8-bit output: the high bytes.
      {"16 to 8", 22050, 16, 1, s16({0x1234, -0x100}), std::string("\x12\xff", 2), 2, 1},
      // 8-bit at another rate: made signed, one byte each.
      {"8-bit halved", 44100, 8, 0, std::string("\x80\x81\x00\xff", 4), std::string("\x00\x80", 2), 2, 1},
  };
  for (const Case& c : cases) {
    set_integer(kCvarOutput8bit, c.eight_bit);
    files["c.wav"] = wave(1, c.rate, c.bits, c.samples);
    ASSERT_EQ(load("c.wav"), 1) << c.what;
    EXPECT_EQ(get(m, record, R::sample_count), c.count) << c.what;
    EXPECT_EQ(get(m, record, R::bytes_per_sample), c.width) << c.what;
    EXPECT_EQ(live_blocks[get(m, record, R::data)], u32(c.count * c.width)) << c.what;
    EXPECT_EQ(data(u32(c.converted.size())), c.converted) << c.what;
    EXPECT_EQ(block_tags[get(m, record, R::data)], kSoundTag) << c.what;
  }
  // Every loaded file was released again; only the converted samples stay.
  for (const auto& [block, tag] : block_tags) EXPECT_EQ(tag, kSoundTag);
}

TEST_F(Samples, AConversionNoBlockCouldHoldIsRefused) {
  files["slow.wav"] = wave(1, 1, 16, s16({1, 2, 3, 4}));
  set_output(2, 4096, 512, 16, 2000000000);
  const std::size_t blocks = live_blocks.size();
  EXPECT_EQ(load("slow.wav"), 0);
  EXPECT_EQ(live_blocks.size(), blocks);
}

}  // namespace
}  // namespace engine::testing
