#include "host/winmm/winmm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/kernel32/time.h"
#include "host/mod/clocked_fixture.h"
#include "host/winmm/joystick.h"

namespace host {
namespace {

using u32 = std::uint32_t;

class Winmm : public testing::ClockedHostFixture {
 protected:
  u32 api(std::string_view name, std::initializer_list<u32> args) {
    return ClockedHostFixture::api(resolver, name == "GetTickCount" ? "kernel32.dll" : "winmm.dll", name, args);
  }
  void fill(u32 at, u32 count, std::uint8_t value) {
    for (u32 i = 0; i < count; ++i) m.set_u8(at + i, value);
  }

  static constexpr u32 kRecord = 0x300000;
  ImportResolver resolver{winmm_library(), kernel32_time_library()};
};

TEST_F(Winmm, TheTableHoldsEveryWinmmFunctionOfTheGame) {
  const char* names[] = {"timeGetTime",        "timeSetEvent",       "timeKillEvent",
                         "timeBeginPeriod",    "timeEndPeriod",      "joyGetNumDevs",
                         "joyGetDevCapsA",     "joyGetPosEx",        "midiOutGetDevCapsA",
                         "midiStreamOpen",     "midiStreamProperty", "midiStreamOut",
                         "midiStreamRestart",  "midiStreamPause",    "midiStreamStop",
                         "midiStreamClose",    "midiOutPrepareHeader", "midiOutUnprepareHeader",
                         "midiOutReset",       "midiOutSetVolume",   "midiInGetNumDevs",
                         "midiInGetDevCapsA",  "midiInOpen",         "midiInStart",
                         "midiInClose"};
  for (const char* name : names) EXPECT_NE(resolver.resolve("winmm.dll", name), nullptr) << name;
  EXPECT_EQ(winmm_functions().size(), std::size(names));
  EXPECT_EQ(resolver.resolve("winmm.dll", "timegettime"), nullptr);
  EXPECT_EQ(resolver.resolve("winmm.dll", "joyGetPos"), nullptr);
}

TEST_F(Winmm, StubsAnswerTheirFixedValueAndRemoveTheirArguments) {
  struct Case {
    const char* name;
    u32 arguments;
    u32 result;
  };
  const Case cases[] = {
      {"timeBeginPeriod", 1, 0},   {"timeEndPeriod", 1, 0},     {"joyGetNumDevs", 0, 1},
      {"midiStreamProperty", 3, 0}, {"midiStreamOut", 3, 0},    {"midiStreamRestart", 1, 0},
      {"midiStreamPause", 1, 0},   {"midiStreamStop", 1, 0},    {"midiStreamClose", 1, 0},
      {"midiOutReset", 1, 0},      {"midiOutSetVolume", 2, 0},  {"midiInGetNumDevs", 0, 0},
      {"midiInGetDevCapsA", 3, 2}, {"midiInOpen", 5, 2},        {"midiInStart", 1, 0},
      {"midiInClose", 1, 0},
  };
  for (const Case& c : cases) {
    m.eax = 0xEEEEEEEE;
    const std::initializer_list<u32> three = {0x11, 0x22, 0x33}, five = {1, 2, 3, 4, 5};
    u32 result = 0;
    switch (c.arguments) {
      case 0: result = api(c.name, {}); break;
      case 1: result = api(c.name, {0x11}); break;
      case 2: result = api(c.name, {0x11, 0x22}); break;
      case 3: result = api(c.name, three); break;
      default: result = api(c.name, five); break;
    }
    EXPECT_EQ(result, c.result) << c.name;
  }
  // Names with the same result and arguments share one stub.
  EXPECT_EQ(resolver.resolve("winmm.dll", "midiOutReset"), resolver.resolve("winmm.dll", "timeBeginPeriod"));
  EXPECT_EQ(resolver.resolve("winmm.dll", "midiStreamOut"), resolver.resolve("winmm.dll", "midiStreamProperty"));
}

TEST_F(Winmm, TimeGetTimeIsTheTickCountAndSharesItsRepeatCounter) {
  clock->advance_ms(42);
  EXPECT_EQ(api("GetTickCount", {}), 42u);
  EXPECT_EQ(api("timeGetTime", {}), 42u);
  EXPECT_EQ(api("GetTickCount", {}), 42u);
  EXPECT_EQ(host_state->same_tick_calls, 2u);
  for (int i = 0; i < 997; ++i) api("timeGetTime", {});
  EXPECT_EQ(clock->sleeps(), 0u);
  EXPECT_EQ(api("timeGetTime", {}), 42u);  // the 1000th repeat
  EXPECT_EQ(clock->sleeps(), 1u);
}

TEST_F(Winmm, MidiHeadersAreMarkedPreparedAndStreamsGetHandles) {
  m.set_u32(kRecord + 16, 0xF0F0F0F1);
  EXPECT_EQ(api("midiOutPrepareHeader", {0x104, kRecord, 64}), 0u);
  EXPECT_EQ(m.u32(kRecord + 16), 0xF0F0F0F3u);
  EXPECT_EQ(api("midiOutUnprepareHeader", {0x104, kRecord, 64}), 0u);
  EXPECT_EQ(m.u32(kRecord + 16), 0xF0F0F0F1u);

  EXPECT_EQ(api("midiStreamOpen", {kRecord + 100, kRecord + 104, 1, 0, 0, 0}), 0u);
  EXPECT_EQ(api("midiStreamOpen", {kRecord + 108, kRecord + 104, 1, 0, 0, 0}), 0u);
  EXPECT_EQ(m.u32(kRecord + 100), 0x104u);
  EXPECT_EQ(m.u32(kRecord + 108), 0x108u);

  fill(kRecord, 64, 0xCC);
  EXPECT_EQ(api("midiOutGetDevCapsA", {0, kRecord, 50}), 0u);
  for (u32 i = 0; i < 50; ++i) ASSERT_EQ(m.u8(kRecord + i), 0) << i;
  EXPECT_EQ(m.u8(kRecord + 50), 0xCC);
}

TEST_F(Winmm, MidiCapabilitiesNeverWritePastTheGuestSpace) {
  const u32 near_top = 0xFFFFFFF0u;
  fill(near_top, 16, 0xCC);
  EXPECT_EQ(api("midiOutGetDevCapsA", {0, near_top, 0xFFFFFFFFu}), 0u);
  EXPECT_EQ(m.u8(0xFFFFFFFFu), 0);
}

TEST_F(Winmm, JoystickCapabilitiesDescribeOnePadAndStayInsideTheGamesRecord) {
  fill(kRecord, 420, 0xCC);
  EXPECT_EQ(api("joyGetDevCapsA", {1, kRecord, kJoyCapsSize}), kJoyErrorParameters);
  EXPECT_EQ(m.u8(kRecord), 0xCC) << "a refused call writes nothing";

  EXPECT_EQ(api("joyGetDevCapsA", {0, kRecord, kJoyCapsSize}), 0u);
  EXPECT_EQ(m.u16(kRecord), 0u);
  EXPECT_EQ(m.u16(kRecord + 2), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(kRecord + 4))), "Controller");
  for (u32 i = 14; i < 32; ++i) ASSERT_EQ(m.u8(kRecord + 4 + i), 0) << i;
  const std::pair<u32, u32> words[] = {{36, 0},      {40, 0xFFFF}, {44, 0},  {48, 0xFFFF}, {52, 0},
                                       {56, 0xFFFF}, {60, 14},     {64, 10}, {68, 1000},   {72, 0},
                                       {76, 0xFFFF}, {80, 0},      {84, 0xFFFF}, {88, 0},  {92, 0xFFFF},
                                       {96, 0x3F},   {100, 6},     {104, 6}, {108, 32}};
  for (const auto& [offset, value] : words) EXPECT_EQ(m.u32(kRecord + offset), value) << offset;
  for (u32 i = 112; i < kJoyCapsSize; ++i) ASSERT_EQ(m.u8(kRecord + i), 0) << i;
  EXPECT_EQ(m.u8(kRecord + kJoyCapsSize), 0xCC);

  // A smaller record gets only what fits.
  fill(kRecord, 420, 0xCC);
  EXPECT_EQ(api("joyGetDevCapsA", {0, kRecord, 8}), 0u);
  EXPECT_EQ(m.u32(kRecord + 4), 0x746E6F43u);  // "Cont"
  EXPECT_EQ(m.u8(kRecord + 8), 0xCC);
}

// ---------------------------------------------------------------------------
// joyGetPosEx over the gamepad reading

GamepadReading pad;
GamepadReading read_pad(const ::HostState&) { return pad; }

class Joystick : public Winmm {
 protected:
  Joystick() {
    pad = GamepadReading{};
    host_state->read_gamepad = read_pad;
  }
  JoystickPosition read() {
    fill(kRecord, 52, 0xAB);
    EXPECT_EQ(api("joyGetPosEx", {0, kRecord}), 0u);
    for (u32 offset = 16; offset <= 28; offset += 4) EXPECT_EQ(m.u32(kRecord + offset), 0x8000u) << offset;
    EXPECT_EQ(m.u32(kRecord + 36), static_cast<u32>(std::popcount(m.u32(kRecord + 32))));
    // Size, flags and the reserved words are the game's.
    EXPECT_EQ(m.u32(kRecord), 0xABABABABu);
    EXPECT_EQ(m.u32(kRecord + 4), 0xABABABABu);
    EXPECT_EQ(m.u32(kRecord + 44), 0xABABABABu);
    return {m.u32(kRecord + 8), m.u32(kRecord + 12), m.u32(kRecord + 32), m.u32(kRecord + 40)};
  }
  // The engine's console variable that allows the partial-deflection button.
  void allow_partial_deflection(bool on) {
    m.set_u32(kPartialDeflectionVariable, 0x500000);
    m.set_u32(0x500000 + 32, on ? 1 : 0);
  }
};

TEST_F(Joystick, OnlyJoystickZeroExistsAndWithoutAPadItRests) {
  fill(kRecord, 52, 0xAB);
  EXPECT_EQ(api("joyGetPosEx", {1, kRecord}), kJoyErrorUnplugged);
  EXPECT_EQ(m.u32(kRecord + 8), 0xABABABABu);

  host_state->read_gamepad = nullptr;
  const JoystickPosition p = read();
  EXPECT_EQ(p.x, 0x8000u);
  EXPECT_EQ(p.y, 0x8000u);
  EXPECT_EQ(p.buttons, 0u);
  EXPECT_EQ(p.hat, 0xFFFFu);
}

TEST_F(Joystick, StickValuesBecomeAxisPositionsOutsideTheDeadZone) {
  struct Case {
    float v;
    u32 position;
  };
  const Case cases[] = {
      {0.0f, 0x8000}, {0.1f, 0x8000},  {-0.17f, 0x8000}, {-1.0f, 1},  {1.0f, 65535},
      {0.5f, 49152},  {-0.5f, 16385},  {3.0f, 65535},    {-7.0f, 1},  {0.18f, 38666},
      {-0.18f, 26870}, {std::numeric_limits<float>::quiet_NaN(), 0x8000},
  };
  for (const Case& c : cases) {
    pad.left_x = c.v;
    pad.left_y = c.v;
    const JoystickPosition p = read();
    EXPECT_EQ(p.x, c.position) << c.v;
    EXPECT_EQ(p.y, c.position) << c.v;
  }
  pad.left_x = 0.1f;
  pad.left_y = -1.0f;
  const JoystickPosition p = read();
  EXPECT_EQ(p.x, 0x8000u);
  EXPECT_EQ(p.y, 1u);
}

TEST_F(Joystick, PadButtonsTriggersAndTheDpadHat) {
  struct Case {
    u32 pad_buttons;
    bool left_trigger, right_trigger;
    u32 buttons, hat;
  };
  const Case cases[] = {
      {0x0001, false, false, 0x0001, 0xFFFF},             // A is JOY1
      {0x0040, false, false, 0x0000, 0xFFFF},             // Start is no button
      {0x07FF, false, false, 0x07BF, 0xFFFF},             // every face, stick and shoulder button
      {0x0000, true, false, 0x0800, 0xFFFF},              // left trigger: JOY12
      {0x0000, false, true, 0x1000, 0xFFFF},              // right trigger: JOY13
      {1u << 11, false, false, 0, 0},                     // d-pad up
      {1u << 12, false, false, 0, 18000},                 // down
      {1u << 14, false, false, 0, 9000},                  // right
      {1u << 13, false, false, 0, 27000},                 // left
      {(1u << 11) | (1u << 14), false, false, 0, 0},      // up and right: up
      {(1u << 12) | (1u << 13), false, false, 0, 18000},  // down and left: down
      {0xFFFFFFFF, true, true, 0x1FBF, 0},                // everything at once
  };
  for (const Case& c : cases) {
    pad.buttons = c.pad_buttons;
    pad.left_trigger = c.left_trigger;
    pad.right_trigger = c.right_trigger;
    const JoystickPosition p = read();
    EXPECT_EQ(p.buttons, c.buttons) << std::hex << c.pad_buttons;
    EXPECT_EQ(p.hat, c.hat) << std::hex << c.pad_buttons;
  }
}

TEST_F(Joystick, APartlyDeflectedStickPressesJoy14WhenTheEngineAllowsIt) {
  struct Case {
    float x, y;
    bool allowed;
    const char* left_stick;  // the patch choice, or none
    bool pressed;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {0.5f, 0.0f, true, nullptr, true},
      {0.0f, -0.18f, true, nullptr, true},
      {0.17f, 0.0f, true, nullptr, false},  // inside the dead zone
      {0.85f, 0.1f, true, nullptr, false},  // fully deflected
      {0.3f, 0.9f, true, nullptr, false},   // the larger of the two counts
      {nan, 0.5f, true, nullptr, true},     // a stick x that is no number: y alone
      {0.5f, 0.0f, false, nullptr, false},  // the engine's variable is off
      {0.5f, 0.0f, true, "1", false},       // left_stick choice 1 turns it off
      {0.5f, 0.0f, true, "0", true},
  };
  for (const Case& c : cases) {
    pad = GamepadReading{c.x, c.y};
    allow_partial_deflection(c.allowed);
    host_state->patch_choices.clear();
    if (c.left_stick) host_state->patch_choices.emplace_back("left_stick", std::stoull(c.left_stick));
    EXPECT_EQ((read().buttons & (1u << 13)) != 0, c.pressed) << c.x << ", " << c.y;
  }
  // No variable recorded by the engine yet.
  m.set_u32(kPartialDeflectionVariable, 0);
  host_state->patch_choices.clear();
  pad = GamepadReading{0.5f, 0.0f};
  EXPECT_EQ(read().buttons & (1u << 13), 0u);
}

TEST_F(Joystick, InAMenuTheStickAndButtonsAreIgnored) {
  allow_partial_deflection(true);
  pad = GamepadReading{1.0f, -0.5f, 0xFFFF, true, true, true};
  const JoystickPosition p = read();
  EXPECT_EQ(p.x, 0x8000u);
  EXPECT_EQ(p.y, 0x8000u);
  EXPECT_EQ(p.buttons, 0u);
  EXPECT_EQ(p.hat, 0xFFFFu);
}

}  // namespace
}  // namespace host
