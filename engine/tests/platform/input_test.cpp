#include "platform_fixture.h"

#include "shared/crt/strings.h"

namespace engine::testing {
namespace {

using namespace engine::platform;

class InputTest : public PlatformTest {
 protected:
  InputTest() {
    const std::pair<Address, const char*> names[] = {
        {0x4f0eb8, "midi"},   {0x4f0ea8, "midichan"}, {0x4f0e98, "mididev"}, {0x4f0d80, "mouse"},
        {0x4f0e8c, "joy"},    {0x4f0e74, "ball"},     {0x4f0e60, "joydebug"}, {0x4f0e48, "joythresh"},
        {0x4f0e3c, "midiinfo"}, {0x4df958, "0"},      {0x4dfaf8, "1"},        {0x4f0e84, "2"},
        {0x4f0e58, "0.15"},   {0x4dfe24, "-1"}};
    for (const auto& [at, t] : names) plant_text(at, t);
    plant_f32(kZeroF, 0.0f);
    // The axis fraction: scale to -1..1, bounded.
    plant_f64(0x4d56b0, 1.0 / 32768.0);
    plant_f32(0x4d5700, -1.0f);
    plant_f32(0x4d53e8, 1.0f);
    for (u32 i = 0; i < 16; ++i) plant_u32(0x4f0c18 + 4 * i, 200 + i);
    m.set_u32(kLastMessageTime, 55);
    on("ShowCursor", [this](Machine&, const std::vector<u32>& a) { return u32(show_count += a[0] ? 1 : -1); });
    on("GetSystemMetrics", [](Machine&, const std::vector<u32>& a) { return a[0] == 0 ? 640u : 480u; });
    on("GetCursorPos", [this](Machine& mm, const std::vector<u32>& a) {
      mm.set_i32(a[0], cursor_x);
      mm.set_i32(a[0] + 4, cursor_y);
      return 1u;
    });
  }
  void start(const std::string& mouse_mode, const std::string& joystick = "0") {
    variable("mouse", mouse_mode);
    variable("joy", joystick);
    invoke(input_init);
  }
  i32 show_count = 0;
  i32 cursor_x = 0, cursor_y = 0;
};

TEST_F(InputTest, TheCursorPathCapturesCentresAndReportsMotion) {
  on("GetWindowRect", [](Machine& mm, const std::vector<u32>& a) {
    const i32 r[] = {-20, 10, 700, 500};  // past the screen on three sides
    for (u32 i = 0; i < 4; ++i) mm.set_i32(a[1] + 4 * i, r[i]);
    return 1u;
  });
  start("-1");
  EXPECT_TRUE(calls_of("LoadLibraryA").empty());
  EXPECT_EQ(m.u32(kMouseInitialised), 1u);
  EXPECT_EQ(m.u32(kMouseActive), 0u);  // not before the first active frame

  invoke(input_frame);  // the game isn't active yet
  EXPECT_EQ(m.u32(kMouseActive), 0u);
  invoke(input_set_app_active, 1);
  cursor_x = 319 + 7;
  cursor_y = 244 - 3;
  invoke(input_frame);
  EXPECT_EQ(m.i32(kWindowCentreX), 319);  // (0 + 639) / 2
  EXPECT_EQ(m.i32(kWindowCentreY), 244);  // (10 + 479) / 2
  EXPECT_EQ(show_count, -1);
  ASSERT_EQ(queued_events().size(), 1u);
  EXPECT_EQ(queued_events()[0].type, kEventMouse);
  EXPECT_EQ(queued_events()[0].value, 7);
  EXPECT_EQ(queued_events()[0].value2, -3);

  cursor_x = 319;
  cursor_y = 244;
  invoke(input_frame);  // no motion, no event
  EXPECT_EQ(queued_events().size(), 1u);

  invoke(input_set_app_active, 0);
  EXPECT_EQ(m.u32(kMouseActive), 0u);
  EXPECT_EQ(show_count, 0);
  EXPECT_EQ(calls_of("ReleaseCapture").size(), 1u);
}

TEST_F(InputTest, WithoutAMouseOnlyTheJoystickIsPolled) {
  start("0");
  EXPECT_EQ(m.u32(kMouseInitialised), 0u);
  invoke(input_set_app_active, 1);
  invoke(input_frame);
  invoke(input_mouse_buttons, 1u);
  EXPECT_TRUE(queued_events().empty());
  EXPECT_TRUE(calls_of("SetCapture").empty());
}

TEST_F(InputTest, ButtonChangesBecomeKeyEvents) {
  start("-1");
  invoke(input_mouse_buttons, 1u);
  invoke(input_mouse_buttons, 5u);
  invoke(input_mouse_buttons, 4u);
  const auto events = queued_events();
  ASSERT_EQ(events.size(), 3u);
  const std::pair<i32, i32> expected[] = {{178, 1}, {180, 1}, {178, 0}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].value, expected[i].first);
    EXPECT_EQ(events[i].value2, expected[i].second);
    EXPECT_EQ(events[i].time, 55u);
  }
  EXPECT_EQ(m.u32(kMousePreviousButtons), 4u);
}

TEST_F(InputTest, DirectInputThatCannotLoadFallsBackToTheCursor) {
  start("1");
  EXPECT_EQ(calls_of("LoadLibraryA").size(), 1u);
  EXPECT_EQ(m.u32(kMouseInitialised), 1u);
  EXPECT_EQ(m.u32(kMouseDevice), 0u);
}

TEST_F(InputTest, ShutdownUnregistersTheMidiCommandAndClosesTheDevice) {
  start("0");
  set(m, kMidi, MidiInputState::handle, 0x44u);
  invoke(input_shutdown);
  EXPECT_EQ(unregistered_commands, std::vector<std::string>{"midiinfo"});
  EXPECT_EQ(calls_of("midiInClose").at(0).arg(0), 0x44u);
  EXPECT_EQ(get(m, kMidi, MidiInputState::handle), 0u);
}

class JoystickTest : public InputTest {
 protected:
  JoystickTest() {
    returns("joyGetNumDevs", 1);
    on("joyGetDevCapsA", [this](Machine& mm, const std::vector<u32>& a) {
      mm.set_u32(a[1] + 68, 4);   // buttons
      mm.set_u32(a[1] + 104, caps_bits);
      mm.set_u32(a[1] + 112, axes);
      return 0u;
    });
    on("joyGetPosEx", [this](Machine& mm, const std::vector<u32>& a) {
      for (u32 i = 0; i < 6; ++i) mm.set_u32(a[1] + 8 + 4 * i, position[i]);
      mm.set_u32(a[1] + 32, buttons);
      mm.set_u32(a[1] + 40, hat);
      return 0u;
    });
  }
  void start_joystick() { start("0", "1"); }
  std::vector<std::pair<i32, i32>> keys() {
    std::vector<std::pair<i32, i32>> out;
    for (const auto& e : queued_events())
      if (e.type == kEventKey) out.emplace_back(e.value, e.value2);
    m.set_u32(kEventTail, m.u32(kEventHead));
    return out;
  }
  u32 caps_bits = 0x10, axes = 4;
  u32 position[6] = {32768, 32768, 32768, 32768, 32768, 32768};
  u32 buttons = 0, hat = 0xFFFF;
};

TEST_F(JoystickTest, DirectionsAreReportedOnChangeOnly) {
  start_joystick();
  ASSERT_EQ(get(m, kJoystick, JoystickState::available), 1);
  position[0] = 32768 + 16384;  // X at +0.5
  invoke(input_frame);
  invoke(input_frame);
  EXPECT_EQ(keys(), (std::vector<std::pair<i32, i32>>{{201, 1}}));
  position[0] = 32768;
  position[1] = 0;  // Y at -1
  invoke(input_frame);
  EXPECT_EQ(keys(), (std::vector<std::pair<i32, i32>>{{201, 0}, {202, 1}}));
}

TEST_F(JoystickTest, TheThresholdItselfSetsNoBit) {
  variable("joythresh", "0.5");
  start_joystick();
  position[0] = 32768 + 16384;  // exactly 0.5
  position[1] = 32768 - 16384;  // exactly -0.5
  invoke(input_frame);
  EXPECT_TRUE(keys().empty());
  position[0] = 32768 + 16385;
  invoke(input_frame);
  EXPECT_EQ(keys(), (std::vector<std::pair<i32, i32>>{{201, 1}}));
}

TEST_F(JoystickTest, HatPositionsAndButtons) {
  start_joystick();
  const struct {
    u32 hat;
    i32 key;
  } cases[] = {{0, 212}, {18000, 213}, {9000, 214}, {27000, 215}};
  for (const auto& c : cases) {
    hat = c.hat;
    invoke(input_frame);
    EXPECT_EQ(keys(), (std::vector<std::pair<i32, i32>>{{c.key, 1}})) << c.hat;
    hat = 0xFFFF;
    invoke(input_frame);
    keys();
  }
  hat = 4500;  // a diagonal
  invoke(input_frame);
  EXPECT_TRUE(keys().empty());
  buttons = 0b1001;
  invoke(input_frame);
  EXPECT_EQ(keys(), (std::vector<std::pair<i32, i32>>{{185, 1}, {188, 1}}));
}

TEST_F(JoystickTest, TwoAxesNeverReachTheThirdAndSixAxesMakeATrackball) {
  axes = 2;
  start_joystick();
  position[2] = 0;
  invoke(input_frame);
  EXPECT_TRUE(keys().empty());

  axes = 6;
  start_joystick();
  position[2] = 32768;
  position[4] = 32768 + 3;   // 3 x scale 2
  position[5] = 32768;
  invoke(input_frame);
  const auto events = queued_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, kEventMouse);
  EXPECT_EQ(events[0].value, 6);
  EXPECT_EQ(events[0].value2, 0);
}

TEST_F(JoystickTest, AFailedPollChangesNothing) {
  start_joystick();
  buttons = 1;
  invoke(input_frame);
  returns("joyGetPosEx", 167);
  invoke(input_frame);
  EXPECT_EQ(keys().size(), 1u);
  EXPECT_EQ(get(m, kJoystick, JoystickState::previous_buttons), 1u);
}

class MidiTest : public InputTest {};

TEST_F(MidiTest, NotesOfTheChannelBecomeKeys) {
  variable("midichan", "1");
  m.set_u32(kMidiChannelVariable, named_variables["midichan"]);
  const struct {
    u32 status, note, velocity;
    std::vector<std::pair<i32, i32>> keys;
  } cases[] = {{0x90, 60, 64, {{217, 1}}}, {0x90, 98, 1, {{255, 1}}}, {0x90, 59, 64, {}},
               {0x90, 99, 64, {}},       {0x80, 60, 0, {{217, 0}}},  {0x90, 61, 0, {{218, 0}}},
               {0x91, 60, 64, {}},       {0xB0, 60, 64, {}}};
  for (const auto& c : cases) {
    m.set_u32(kEventTail, m.u32(kEventHead));
    invoke(input_midi_callback, 0x1u, 0x3C3u, 0u, c.status | c.note << 8 | c.velocity << 16, 0u);
    std::vector<std::pair<i32, i32>> got;
    for (const auto& e : queued_events()) got.emplace_back(e.value, e.value2);
    EXPECT_EQ(got, c.keys) << std::hex << c.status << " " << std::dec << c.note;
  }
  m.set_u32(kEventTail, m.u32(kEventHead));
  invoke(input_midi_callback, 0x1u, 0x3C4u, 0u, 0x90u | 60u << 8 | 64u << 16, 0u);
  EXPECT_TRUE(queued_events().empty());
}

TEST_F(MidiTest, DisabledMidiCallsNothingAndAFailedOpenWarns) {
  plant_text(0x4f10ec, "midi device %i not opened\n");
  start("0");  // the enable variable reads its off value
  EXPECT_TRUE(calls_of("midiInGetNumDevs").empty());
  variable("midi", "1");
  variable("mididev", "9");  // past the eight devices kept
  returns("midiInGetNumDevs", 12);
  returns("midiInOpen", 2);
  invoke(input_init);
  EXPECT_EQ(calls_of("midiInGetDevCapsA").size(), 8u);
  EXPECT_TRUE(calls_of("midiInStart").empty());
  EXPECT_TRUE(printed_format(0x4f10ec));
}

}  // namespace
}  // namespace engine::testing
