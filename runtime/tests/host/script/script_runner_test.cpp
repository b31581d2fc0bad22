#include "host/script/runner/script_runner.h"

#include <gtest/gtest.h>

#include "host/hotkeys/gamepad.h"
#include "host/mod/clock.h"
#include "host/mod/host_state.h"
#include "host/script/script_reports.h"
#include "host/script/script_state.h"
#include "host/user32/host_events.h"
#include "host/video/frame_capture.h"
#include "png_reading.h"
#include "support/child_process.h"
#include "sys/guest_memory.h"

namespace host {
bool operator==(const GuestMessage& a, const GuestMessage& b) {
  return a.message == b.message && a.wparam == b.wparam && a.lparam == b.lparam;
}
std::ostream& operator<<(std::ostream& out, const GuestMessage& g) {
  return out << std::hex << "{" << g.message << ", " << g.wparam << ", " << g.lparam << "}" << std::dec;
}
}  // namespace host

namespace {

using host::GuestMessage;
using Messages = std::vector<GuestMessage>;

constexpr std::uint32_t kDown = 0x100, kUp = 0x101, kChar = 0x102, kMove = 0x200, kLDown = 0x201, kLUp = 0x202;

class ScriptRunner : public ::testing::Test {
 protected:
  ScriptRunner() : shots_("script-runner") {
    m.mem_base = memory_.base();
    host_ = host::new_host_state(".");
    host::use_clock(*host_, clock);
    m.host = host_.get();
    host::video::latest_gl_frame().reset();
  }
  ~ScriptRunner() override { host::video::latest_gl_frame().reset(); }

  // Starts a script as the run reads it.
  void script(const std::string& text) {
    host_->script.emplace(host::parse_script_text(text, shots_.path().string()));
  }
  host::ScriptState& state() { return *host_->script; }
  ::HostState& host() { return *host_; }

  // One poll's steps: the exit status asked for, and what was printed.
  std::pair<std::optional<std::uint32_t>, std::string> poll() {
    ::testing::internal::CaptureStdout();
    const std::optional<std::uint32_t> status = host::run_script_steps(m);
    return {status, ::testing::internal::GetCapturedStdout()};
  }
  std::string printed(const std::string& text) {
    script(text);
    return poll().second;
  }
  Messages queued() const { return {host_->message_queue.begin(), host_->message_queue.end()}; }

  // Sets the last presented frame: `width` x `height` of `colour`, with
  // the first `changed` pixels white.
  void frame(std::uint32_t width, std::uint32_t height, std::uint8_t colour, std::size_t changed = 0) {
    host::video::CapturedPicture picture{width, height, std::vector<std::uint8_t>(width * height * 3, colour)};
    std::fill_n(picture.rgb.begin(), changed * 3, 0xFF);
    host::video::latest_gl_frame() = std::move(picture);
  }

  cpu::MachineState m;
  std::shared_ptr<host::ManualClock> clock = std::make_shared<host::ManualClock>();
  test_support::TempFolder shots_;

 private:
  sys::GuestMemory memory_;
  std::unique_ptr<::HostState> host_;
};

TEST_F(ScriptRunner, InputStepsQueueWindowMessagesInOrder) {
  const std::uint32_t a_scan = host::windows_scan_code(4)->code;  // SDL scancode 4: A
  const struct {
    std::string script;
    Messages messages;
  } cases[] = {
      {"key:13", {{kDown, 13, 0}, {kChar, 13, 0}, {kUp, 13, 0}}},
      {"key:65", {{kDown, 65, 0}, {kUp, 65, 0}}},
      {"key:x key:+8", {{kDown, 0, 0}, {kUp, 0, 0}, {kDown, 8, 0}, {kChar, 8, 0}, {kUp, 8, 0}}},
      {"type:a~B",
       {{kDown, 65, 0}, {kChar, 97, 0}, {kUp, 65, 0}, {kDown, 32, 0}, {kChar, 32, 0}, {kUp, 32, 0},
        {kDown, 66, 0}, {kChar, 66, 0}, {kUp, 66, 0}}},
      {"type:\xc3\xa9!", {{kDown, 33, 0}, {kChar, 33, 0}, {kUp, 33, 0}}},
      {"move:100", {{kMove, 0, 100}}},
      {"move:70000,5", {{kMove, 0, 0x51170}}},  // neither value masked
      {"click:10,20", {{kMove, 0, 0x0014000A}, {kLDown, 1, 0x0014000A}, {kLUp, 0, 0x0014000A}}},
      {"scan:4", {{kDown, 0, a_scan << 16 | 1}, {kUp, 0, a_scan << 16 | 0xC0000001}}},
      {"scan:9999", {{kDown, 0, 1}, {kUp, 0, 0xC0000001}}},
  };
  for (const auto& c : cases) {
    host().message_queue.clear();
    EXPECT_EQ(printed(c.script), "") << c.script;
    EXPECT_EQ(queued(), c.messages) << c.script;
  }
  printed("move:100");
  EXPECT_EQ(host().cursor_pos.x, 100);
  EXPECT_EQ(host().cursor_pos.y, 0);
}

TEST_F(ScriptRunner, StepsThatReportPrintTheirLines) {
  m.set_u32(0, 0xAB);
  m.set_u32(0x4D5000, 0x12345678);
  m.set_u32(0x1000, 0x1205);
  const struct {
    std::string script, out;
  } cases[] = {
      {"peek:4d5000", "peek 4d5000 = 0x12345678\n"},
      {"peek:0x4d5000", "peek 0 = 0xab\n"},
      {"peek:+4D5000", "peek 4d5000 = 0x12345678\n"},
      {"peek:100000000", "peek 0 = 0xab\n"},
      {"poke:2000,ABC peek:2000", "poke 2000 = 0xabc\npeek 2000 = 0xabc\n"},
      {"poke:2004 peek:2004", "poke 2004 = 0x0\npeek 2004 = 0x0\n"},
      {"expect:1000,5,ff", "expect 1000 = 0x5: ok\n"},
      {"expect:1000,1205", "expect 1000 = 0x1205: ok\n"},
      {"expect:2008", "expect 2008 = 0x0: ok\n"},
      {"expect:1000,7,x", "expect 1000 = 0x0: ok\n"},  // an invalid mask is 0
      {"expect:1000,1205,ffffffff,zz", "expect 1000 = 0x1205: ok\n"},
      {"trigger", "trigger  at (320, 240)\n"},
      {"trigger:lt", "trigger lt at (320, 240)\n"},
      {"move:7,9 pad:south padrelease:south", "pad south at (7, 9)\npadrelease south at (7, 9)\n"},
      {"padhold:x", "padhold x at (7, 9)\n"},
      {"foo:bar launcher:x f9 Quit", "unknown script step: foo:bar\nunknown script step: Quit\n"},
      {"peek:fffffffd", "peek fffffffd: the word would run past the end of the game's memory\n"},
      {"poke:fffffffe,1", "poke fffffffe: the word would run past the end of the game's memory\n"},
      {"expect:ffffffff,0", "expect ffffffff: the word would run past the end of the game's memory\n"},
      {"peek:fffffffc", "peek fffffffc = 0x0\n"},
      {"window:w", "no window drawn with OpenGL for w\n"},
      {"shot:none", "no frame yet for none\n"},
      {"audio", "sound peak 0.000, music peak 0.000, long Miles samples playing 0\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printed(c.script), c.out) << c.script;
    EXPECT_TRUE(state().tokens.empty()) << c.script;
  }
  EXPECT_EQ(m.u32(0x2000), 0xABCu);
}

TEST_F(ScriptRunner, AFailedCheckStopsTheScriptWithStatus3) {
  m.set_u32(0x1000, 0x1205);
  const struct {
    std::string script, out;
    std::optional<std::uint32_t> status;
  } cases[] = {
      {"expect:1000,6 key:65", "expect failed: 1000 holds 0x1205, not 0x6\n", 3},
      {"expect:1000,ff00,ff00 key:65", "expect failed: 1000 holds 0x1200, not 0xff00\n", 3},
      {"changed:never key:65", "expect failed: only 0.0% of the screen changed from never, not 20%\n", 3},
      {"changed:never,12.5 key:65", "expect failed: only 0.0% of the screen changed from never, not 12.5%\n", 3},
      {"changed:never,x key:65", "expect failed: only 0.0% of the screen changed from never, not 20%\n", 3},
      {"changed:a,0", "changed 0.0% from a: ok\n", std::nullopt},
      {"quit key:65", "the script ended the run\n", 0},
  };
  for (const auto& c : cases) {
    script(c.script);
    const auto [status, out] = poll();
    EXPECT_EQ(status, c.status) << c.script;
    EXPECT_EQ(out, c.out) << c.script;
    if (c.status) {
      EXPECT_EQ(state().tokens.size(), 1u) << "nothing runs after it: " << c.script;
    }
  }
}

TEST_F(ScriptRunner, ShotsAreWrittenCountedKeptAndCompared) {
  script("shot:first wait:1 changed:first,50 changed:first,50.5");
  frame(4, 2, 0x40, 1);
  EXPECT_EQ(poll().second, "frame 0 saved as first.png, 2 colours\n");
  const std::optional<png_reading::Decoded> png = png_reading::decode_file(shots_.path() / "first.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 4);
  EXPECT_EQ(png->height, 2);
  std::vector<std::uint8_t> expected(4 * 2 * 3, 0x40);
  std::fill_n(expected.begin(), 3, 0xFF);
  EXPECT_EQ(png->rgb, expected);

  frame(4, 2, 0x40, 5);  // four more pixels changed: half of them
  host().presented_frames = 9;
  clock->advance_ms(1000);
  const auto [status, out] = poll();
  EXPECT_EQ(out,
            "changed 50.0% from first: ok\n"
            "expect failed: only 50.0% of the screen changed from first, not 50.5%\n");
  EXPECT_EQ(status, 3u);

  state().tokens = {"changed:first,100", "shot:first"};
  frame(3, 3, 0x10);
  EXPECT_EQ(poll().second, "changed 100.0% from first: ok\nframe 9 saved as first.png, 1 colours\n")
      << "a picture of another size counts as all changed, and a new shot replaces the old";
  EXPECT_EQ(state().saved_frames.at("first").width, 3u);
}

TEST_F(ScriptRunner, AShotThatCantBeWrittenIsStillReportedAndKept) {
  host().script.emplace(host::parse_script_text("shot:lost", (shots_.path() / "missing").string()));
  frame(1, 1, 0);
  const std::string out = poll().second;
  EXPECT_TRUE(out.starts_with("couldn't write ")) << out;
  EXPECT_TRUE(out.ends_with("frame 0 saved as lost.png, 1 colours\n")) << out;
  EXPECT_EQ(state().saved_frames.count("lost"), 1u);
}

TEST_F(ScriptRunner, WaitsHoldTheFollowingStepsUntilTheirTime) {
  const struct {
    std::string wait;
    std::uint64_t ns;  // the wait as it is kept
  } cases[] = {
      {"wait:1", 1'000'000'000},   {"wait:0.25", 250'000'000}, {"wait:abc", 0},    {"wait:", 0},
      {"wait:-5", 0},              {"wait:nan", 0},            {"wait:-inf", 0},   {"wait:1e-12", 0},
      {"wait:inf", 86'400'000'000'000}, {"wait:1e300", 86'400'000'000'000},
      {"wait:+2E0", 2'000'000'000},
  };
  for (const auto& c : cases) {
    script(c.wait + " key:65");
    host().message_queue.clear();
    poll();
    if (c.ns > 0) {
      EXPECT_TRUE(host().message_queue.empty()) << c.wait;
      clock->advance_ns(c.ns - 1);
      poll();
      EXPECT_TRUE(host().message_queue.empty()) << c.wait;
      clock->advance_ns(1);
      poll();
    }
    EXPECT_EQ(host().message_queue.size(), 2u) << c.wait;
  }
}

TEST_F(ScriptRunner, AnswerStickAndHudSteps) {
  const struct {
    std::string script;
    bool answer;
  } answers[] = {{"answer:no", false}, {"answer:No", true}, {"answer", true}, {"answer:yes", true}};
  for (const auto& c : answers) {
    script("answer:no " + c.script);
    poll();
    EXPECT_EQ(state().answer, c.answer) << c.script;
  }

  printed("stick:0.5 look:-1,1e3");
  const host::GamepadState& pad = host::gamepad_of(host());
  EXPECT_EQ(std::vector<float>(pad.axes, pad.axes + 4), (std::vector<float>{0.5f, 0.0f, -1.0f, 1000.0f}));
  printed("stick:x,nan");
  EXPECT_EQ(pad.axes[0], 0.0f);
  EXPECT_TRUE(std::isnan(pad.axes[1])) << "stored unchanged";

  printed("trigger trigger:lt");
  EXPECT_FALSE(pad.right_trigger) << "pulled and let go in the step";
  EXPECT_FALSE(pad.left_trigger);

  printed("padhold:7 padhold:start");
  EXPECT_EQ(pad.pad_buttons, 1u << 7 | 1u << 6);
  printed("pad:north padrelease:7");
  EXPECT_EQ(pad.pad_buttons, 1u << 6);

  printed("f8 f8");
  EXPECT_EQ(host().hud_size_presses, 2u);
}

TEST_F(ScriptRunner, TriggersPressAtHalfAndLetGoBelowAThird) {
  const struct {
    std::vector<float> values;
    bool pressed;
  } cases[] = {
      {{0.49f}, false}, {{0.5f}, true}, {{0.5f, 0.3f}, true}, {{0.5f, 0.29f}, false},
      {{0.4f, 0.3f}, false}, {{1.0f, 0.0f, 0.4f}, false}, {{NAN}, false},
  };
  for (const auto& c : cases) {
    host::GamepadState& pad = host::gamepad_of(host());
    pad.left_trigger = pad.right_trigger = false;
    for (float v : c.values) host::set_pad_axis(m, 4, v);
    EXPECT_EQ(pad.left_trigger, c.pressed) << c.values.back();
    EXPECT_FALSE(pad.right_trigger);
  }
  host::set_pad_axis(m, 6, 1.0f);  // no such axis
  host::set_pad_axis(m, 5, 0.7f);
  EXPECT_TRUE(host::gamepad_of(host()).right_trigger);
}

// ---------------------------------------------------------------------------
// Reports

host::AudioFigures loud(::HostState&) {
  host::AudioFigures figures{0.5f, 1.25f, {}};
  figures.samples = {
      {4, 44100 * 2 * 21, 2, 44100.0},   // 21 seconds, playing
      {4, 44100 * 2 * 20, 2, 44100.0},   // exactly 20: not more
      {2, 44100 * 2 * 30, 2, 44100.0},   // not playing
      {4, std::nullopt, 2, 44100.0},     // no data
      {4, 22050 * 25, 0, 22050.0},       // no frame size: a byte a frame
  };
  return figures;
}

TEST_F(ScriptRunner, TheAudioStepReportsPeaksAndLongSamples) {
  script("audio");
  state().take_audio_figures = loud;
  EXPECT_EQ(poll().second, "sound peak 0.500, music peak 1.250, long Miles samples playing 2\n");
}

std::optional<host::GlideFigures> glide_on_card(::HostState&) {
  host::GlideFigures g;
  g.swaps = 30;
  g.seconds_drawing = 0.5, g.seconds_2d = 0.25, g.locks_2d = 15, g.longest_frame = 0.0456;
  g.card = host::GlideFigures::Card{30 * 2048, 300, 150, 3000, 3, 1};
  return g;
}

TEST_F(ScriptRunner, TheFrameRateReportCoversTheSpanSinceTheLastOne) {
  script("fps");
  clock->advance_ms(2000);
  host().presented_frames = 30;
  host().time_asleep = 0.5;
  host().present_seconds = 0.1;
  state().frame_times = {40.0f, 10.0f, 30.0f, 20.0f, 50.0f};
  EXPECT_EQ(poll().second,
            "15.0 frames a second\n"
            "25% asleep, 5% putting frames on screen\n"
            "frames shown 30.0 ms apart in the middle, 10% to 90% 10.0 to 40.0, 1% 40.0, longest 50.0\n");
  EXPECT_TRUE(state().frame_times.empty());
  EXPECT_EQ(host().time_asleep, 0.0);

  state().tokens = {"fps", "fps"};
  state().take_glide_figures = glide_on_card;
  clock->advance_ms(1000);
  EXPECT_EQ(poll().second,
            "30.0 frames a second\n"
            "50% of the time drawing, 25% on 2D, 0.5 2D locks a frame\n"
            "longest frame 46 ms\n"
            "a frame on the card: 10 draws (5 with the same settings as the one before), 100 triangles, 0.1 "
            "textures sent, 2 KB sent, 0.03 reads\n"
            "0% asleep, 0% putting frames on screen\n"
            "0.0 frames a second\n"
            "0% of the time drawing, 0% on 2D, 15.0 2D locks a frame\n"
            "longest frame 46 ms\n"
            "a frame on the card: 300 draws (150 with the same settings as the one before), 3000 triangles, 3.0 "
            "textures sent, 60 KB sent, 1.00 reads\n"
            "0% asleep, 0% putting frames on screen\n")
      << "the second report: no frames over no time, divided by at least one frame";
}

TEST_F(ScriptRunner, ProfileAndHitsMeasureTheSpanBetweenThem) {
  for (int i = 0; i < 40; ++i) m.imports.push_back({"lib.dll!F" + std::to_string(i), nullptr});
  script("profile");
  m.call_counts[1] = 5;
  poll();
  EXPECT_TRUE(m.trace_functions);
  EXPECT_TRUE(m.call_counts.empty());
  for (std::uint32_t i = 0; i < 40; ++i) m.import_call_times[i] = {i * 4, (i % 20) * 1'000'000};
  m.call_counts = {{0x401000, 7}, {0x11000010, 3}, {0x12000000, 1}, {0x3FFFFF, 2}, {0x400000, 9}};
  host().presented_frames = 4;
  clock->advance_ms(100);
  state().tokens = {"hits:400000", "hits:11000000", "hits"};
  const std::string out = poll().second;
  EXPECT_FALSE(m.trace_functions);
  EXPECT_EQ(out,
            "profile: 4 frames, 25.00 ms a frame, 95.00 ms of it in runtime calls, 0.00 ms in game code\n"
            "profile:     4.750 ms/frame       19 calls/frame lib.dll!F19\n"
            "profile:     4.750 ms/frame       39 calls/frame lib.dll!F39\n"
            "profile:     4.500 ms/frame       18 calls/frame lib.dll!F18\n"
            "profile:     4.500 ms/frame       38 calls/frame lib.dll!F38\n"
            "profile:     4.250 ms/frame       17 calls/frame lib.dll!F17\n"
            "profile:     4.250 ms/frame       37 calls/frame lib.dll!F37\n"
            "profile:     4.000 ms/frame       16 calls/frame lib.dll!F16\n"
            "profile:     4.000 ms/frame       36 calls/frame lib.dll!F36\n"
            "profile:     3.750 ms/frame       15 calls/frame lib.dll!F15\n"
            "profile:     3.750 ms/frame       35 calls/frame lib.dll!F35\n"
            "profile:     3.500 ms/frame       14 calls/frame lib.dll!F14\n"
            "profile:     3.500 ms/frame       34 calls/frame lib.dll!F34\n"
            "profile:     3.250 ms/frame       13 calls/frame lib.dll!F13\n"
            "profile:     3.250 ms/frame       33 calls/frame lib.dll!F33\n"
            "profile:     3.000 ms/frame       12 calls/frame lib.dll!F12\n"
            "hit 400000 9\n"
            "hit 401000 7\n"
            "hit 400010 3\n"  // not 0x12000000, 16 MiB past 0x11000000: the next module's
            "hit 7fffff 2\n"
            "hit 800000 9\n"
            "hit 801000 7\n")
      << "only the first hits after a profile prints the profile";
}

TEST(ScriptReports, ColoursAreCountedUpTo256) {
  std::vector<std::uint8_t> many;
  for (int i = 0; i < 300; ++i) many.insert(many.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0});
  const struct {
    std::vector<std::uint8_t> rgb;
    std::uint32_t colours;
  } cases[] = {
      {{}, 0},
      {{1, 2, 3, 1, 2, 3}, 1},
      {{1, 2, 3, 3, 2, 1, 1, 2, 3}, 2},
      {{1, 2, 3, 1, 2}, 1},  // a pixel's worth only
      {std::vector<std::uint8_t>(many.begin(), many.begin() + 255 * 3), 255},
      {std::vector<std::uint8_t>(many.begin(), many.begin() + 256 * 3), 256},
      {many, 256},
  };
  for (const auto& c : cases) EXPECT_EQ(host::count_colours(c.rgb), c.colours) << c.rgb.size();
}

TEST(ScriptReports, DifferenceIsTheShareOfPixelsThatChanged) {
  const host::RgbPicture base{2, 2, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}};
  host::RgbPicture one_byte = base;
  one_byte.rgb[5] = 9;
  const struct {
    host::RgbPicture other;
    double difference;
  } cases[] = {
      {base, 0.0},
      {one_byte, 0.25},
      {{2, 2, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}}, 1.0},
      {{4, 1, base.rgb}, 1.0},
      {{2, 2, {0, 0, 0}}, 1.0},
  };
  for (const auto& c : cases) EXPECT_EQ(host::frame_difference(base, c.other), c.difference);
  EXPECT_EQ(host::frame_difference({0, 0, {}}, {0, 0, {}}), 1.0) << "no pixels";
}

}  // namespace
