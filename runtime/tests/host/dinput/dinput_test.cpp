#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/dinput/dinput.h"
#include "host/dinput/message_queue.h"
#include "host/mod/host_fixture.h"

namespace host {
namespace {

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kT0 = 5'000 * kMs;  // a press at some moment of the run

constexpr std::uint32_t kScratch = 0x00500000;
constexpr std::uint32_t kOut = 0x00500100;
constexpr std::uint32_t kGuid = 0x00500200;
constexpr std::uint32_t kBuffer = 0x00501000;

class DirectInput : public testing::HostFixture {
 protected:
  DirectInputState& state() { return dinput_of(*host_state); }

  // DirectInputCreateA as the game calls it: the IDirectInput object.
  std::uint32_t create_direct_input() {
    ImportResolver resolver{dinput_library()};
    const auto create = resolver.resolve("dinput.dll", "DirectInputCreateA");
    EXPECT_NE(create, nullptr);
    EXPECT_EQ(call(add_thunk(m, "dinput.dll!DirectInputCreateA", create), {0x400000, 0x0700, kOut, 0}), 0u);
    return m.u32(kOut);
  }

  // A method of a COM object, by the byte offset of its slot.
  std::uint32_t method(std::uint32_t object, std::uint32_t offset, std::initializer_list<std::uint32_t> rest) {
    std::vector<std::uint32_t> args{object};
    args.insert(args.end(), rest);
    const std::uint32_t target = m.u32(m.u32(object) + offset);
    const std::uint32_t esp_before = m.esp;
    for (auto it = args.rbegin(); it != args.rend(); ++it) m.push32(*it);
    m.push32(kReturnSentinel);
    cpu::dispatch(m, target);
    EXPECT_EQ(m.esp, esp_before) << "method at " << offset << " must pop its arguments";
    m.esp = esp_before;
    return m.eax;
  }

  std::uint32_t create_device(std::uint32_t direct_input, std::uint32_t data1) {
    m.set_u32(kGuid, data1);
    m.set_u32(kOut, 0xDEADBEEF);
    EXPECT_EQ(method(direct_input, 12, {kGuid, kOut, 0}), 0u);
    return m.u32(kOut);
  }

  void fill(std::uint32_t at, std::uint32_t bytes, std::uint8_t value) { std::memset(m.ptr(at), value, bytes); }
};

TEST_F(DirectInput, AQuickTapStaysDownForTheMinimumHold) {
  DirectInputState& s = state();
  const std::uint32_t kKeyA = 30;
  dinput_set_key(s, kKeyA, true, kT0);
  dinput_set_key(s, kKeyA, false, kT0 + 10 * kMs);
  dinput_apply_due_releases(s, kT0 + 20 * kMs);
  EXPECT_EQ(s.state[kKeyA], 0x80) << "20 ms after the press";
  dinput_apply_due_releases(s, kT0 + 60 * kMs);
  EXPECT_EQ(s.state[kKeyA], 0) << "the hold ends 60 ms after the press";

  // A long press is let go at once; a release without a press too.
  dinput_set_key(s, kKeyA, true, kT0 + 100 * kMs);
  dinput_set_key(s, kKeyA, false, kT0 + 300 * kMs);
  EXPECT_EQ(s.state[kKeyA], 0);
  s.state[31] = 0x80;
  dinput_set_key(s, 31, false, kT0);
  EXPECT_EQ(s.state[31], 0);
  EXPECT_TRUE(s.pending_releases.empty());
}

TEST_F(DirectInput, ASecondPressCancelsTheDeferredRelease) {
  DirectInputState& s = state();
  dinput_set_key(s, kDinputLeftButton, true, kT0);
  dinput_set_key(s, kDinputLeftButton, false, kT0 + 5 * kMs);
  dinput_set_key(s, kDinputLeftButton, true, kT0 + 30 * kMs);
  dinput_apply_due_releases(s, kT0 + 80 * kMs);
  EXPECT_EQ(s.state[kDinputLeftButton], 0x80) << "held by the second press";
  EXPECT_TRUE(s.pending_releases.empty());
}

TEST_F(DirectInput, DueReleasesLeaveInOrderAndLaterOnesWait) {
  DirectInputState& s = state();
  dinput_set_key(s, 2, true, kT0);
  dinput_set_key(s, 3, true, kT0 + 20 * kMs);
  dinput_set_key(s, 2, false, kT0 + 21 * kMs);
  dinput_set_key(s, 3, false, kT0 + 22 * kMs);
  dinput_apply_due_releases(s, kT0 + 60 * kMs);
  EXPECT_EQ(s.state[2], 0);
  EXPECT_EQ(s.state[3], 0x80);
  ASSERT_EQ(s.pending_releases.size(), 1u);
  EXPECT_EQ(s.pending_releases[0].entry, 3u);
}

TEST_F(DirectInput, WindowMessagesReachTheStateByVirtualKey) {
  struct Case {
    std::uint32_t vk, dik;
  };
  const Case cases[] = {{8, 14},    {13, 28},  {16, 42},  {17, 29},  {18, 56},  {27, 1},   {32, 57},
                        {33, 201},  {40, 208}, {45, 210}, {46, 211}, {48, 11},  {49, 2},   {57, 10},
                        {'A', 30},  {'Q', 16}, {'Z', 44}, {112, 59}, {121, 68}, {122, 87}, {123, 88}};
  for (const Case& c : cases) {
    DirectInputState& s = state();
    s = DirectInputState{};
    dinput_feed_message(s, kWmKeyDown, c.vk, kT0);
    EXPECT_EQ(s.state[c.dik], 0x80) << "virtual key " << c.vk;
    dinput_feed_message(s, kWmKeyUp, c.vk, kT0 + 100 * kMs);
    EXPECT_EQ(s.state[c.dik], 0) << "virtual key " << c.vk;
  }
  // Keys DirectInput is not told about, the middle button and other messages.
  DirectInputState& s = state();
  s = DirectInputState{};
  for (std::uint32_t vk : {0x5Bu, 0x60u, 124u, 0u}) dinput_feed_message(s, kWmKeyDown, vk, kT0);
  dinput_feed_message(s, kWmMButtonDown, 0, kT0);
  dinput_feed_message(s, kWmChar, 'a', kT0);
  for (std::uint8_t b : s.state) EXPECT_EQ(b, 0);

  dinput_feed_message(s, kWmLButtonDown, 0, kT0);
  dinput_feed_message(s, kWmRButtonDown, 0, kT0);
  EXPECT_EQ(s.state[256], 0x80);
  EXPECT_EQ(s.state[257], 0x80);
  dinput_feed_message(s, kWmLButtonUp, 0, kT0 + 100 * kMs);
  dinput_feed_message(s, kWmRButtonUp, 0, kT0 + 100 * kMs);
  EXPECT_EQ(s.state[256], 0);
  EXPECT_EQ(s.state[257], 0);
}

TEST_F(DirectInput, PostedMessagesKeepTheirOrderAndTheStateInStep) {
  post_guest_message(*host_state, {kWmKeyDown, 'W', 0x00110001});
  EXPECT_EQ(state().state[17], 0x80) << "W is down before anyone reads the queue";
  post_guest_message(*host_state, {kWmMouseMove, 0, 0x00F00140});
  post_guest_message(*host_state, {kWmKeyUp, 'W', 0xC0110001});
  ASSERT_EQ(host_state->message_queue.size(), 3u);
  EXPECT_EQ(host_state->message_queue[0].message, kWmKeyDown);
  EXPECT_EQ(host_state->message_queue[1].message, kWmMouseMove);
  EXPECT_EQ(host_state->message_queue[1].lparam, 0x00F00140u);
  EXPECT_EQ(host_state->message_queue[2].message, kWmKeyUp);
}

TEST_F(DirectInput, ObjectsAndTheirFixedAnswers) {
  const std::uint32_t di = create_direct_input();
  const std::uint32_t second = create_direct_input();
  EXPECT_NE(di, 0u);
  EXPECT_NE(second, di) << "every call makes a new object";
  EXPECT_EQ(m.u32(second), m.u32(di)) << "one table for the run";

  m.set_u32(kOut, 0);
  EXPECT_EQ(method(di, 0, {kGuid, kOut}), 0u);
  EXPECT_EQ(m.u32(kOut), di);
  EXPECT_EQ(method(di, 4, {}), 1u);
  EXPECT_EQ(method(di, 8, {}), 0u);

  const std::uint32_t keyboard = create_device(di, kGuidSysKeyboard);
  const std::uint32_t mouse = create_device(di, kGuidSysMouse);
  EXPECT_NE(keyboard, mouse);
  EXPECT_EQ(method(keyboard, 24, {kGuid, kScratch}), 0u);  // SetProperty
  EXPECT_EQ(method(keyboard, 28, {}), 0u);                 // Acquire
  EXPECT_EQ(method(keyboard, 32, {}), 0u);                 // Unacquire
  EXPECT_EQ(method(keyboard, 44, {kScratch}), 0u);         // SetDataFormat
  EXPECT_EQ(method(keyboard, 52, {0x104, 5}), 0u);         // SetCooperativeLevel

  // A joystick is no device here; only Data1 of the GUID counts.
  m.set_u32(kGuid, 0x6F1D2B70);
  m.set_u32(kOut, 0xDEADBEEF);
  EXPECT_EQ(method(di, 12, {kGuid, kOut, 0}), kDierrDeviceNotReg);
  EXPECT_EQ(m.u32(kOut), 0xDEADBEEFu);

  // A slot without a method stops the run, naming it.
  const std::string message = testing::fatal_message([&] { method(keyboard, 40, {0, 0, 0, 0}); });
  EXPECT_NE(message.find("IDirectInputDevice method 0x28"), std::string::npos) << message;
}

TEST_F(DirectInput, CapabilitiesByDeviceKind) {
  const std::uint32_t di = create_direct_input();
  const std::uint32_t mouse = create_device(di, kGuidSysMouse);
  const std::uint32_t stranger = 0x00777000;  // the device table, but not made by CreateDevice
  m.set_u32(stranger, m.u32(mouse));
  struct Case {
    std::uint32_t object;
    std::uint32_t type, axes, buttons;
  };
  // An object CreateDevice did not make answers as a keyboard.
  for (const Case& c : {Case{mouse, 2, 2, 2}, Case{create_device(di, kGuidSysKeyboard), 3, 0, 256},
                        Case{stranger, 3, 0, 256}}) {
    fill(kBuffer, 64, 0xAA);
    m.set_u32(kBuffer, 44);  // dwSize of DIDEVCAPS
    EXPECT_EQ(method(c.object, 12, {kBuffer}), 0u);
    EXPECT_EQ(m.u32(kBuffer), 44u);
    EXPECT_EQ(m.u32(kBuffer + 4), 1u);
    EXPECT_EQ(m.u32(kBuffer + 8), c.type);
    EXPECT_EQ(m.u32(kBuffer + 12), c.axes);
    EXPECT_EQ(m.u32(kBuffer + 16), c.buttons);
    EXPECT_EQ(m.u32(kBuffer + 40), 0u) << "the rest of the record is zeroed";
    EXPECT_EQ(m.u8(kBuffer + 44), 0xAA) << "nothing past dwSize";
  }
}

TEST_F(DirectInput, KeyboardStateCopiesAtMostTheKeys) {
  const std::uint32_t di = create_direct_input();
  const std::uint32_t keyboard = create_device(di, kGuidSysKeyboard);
  state().state[57] = 0x80;
  state().state[256] = 0x80;  // a mouse button is no key
  fill(kBuffer, 400, 0xAA);
  dinput_get_device_state(m, keyboard, 300, kBuffer, kT0);
  EXPECT_EQ(m.u8(kBuffer + 57), 0x80);
  EXPECT_EQ(m.u8(kBuffer + 255), 0);
  EXPECT_EQ(m.u8(kBuffer + 256), 0xAA);

  fill(kBuffer, 400, 0xAA);
  EXPECT_EQ(method(keyboard, 36, {16, kBuffer}), 0u);
  EXPECT_EQ(m.u8(kBuffer + 15), 0);
  EXPECT_EQ(m.u8(kBuffer + 16), 0xAA);
}

TEST_F(DirectInput, MouseMotionComesFromTheCursor) {
  const std::uint32_t di = create_direct_input();
  const std::uint32_t mouse = create_device(di, kGuidSysMouse);
  auto read = [&](std::uint32_t size) {
    fill(kBuffer, 32, 0xAA);
    dinput_get_device_state(m, mouse, size, kBuffer, kT0);
    return std::pair{m.i32(kBuffer), m.i32(kBuffer + 4)};
  };
  EXPECT_EQ(read(16), std::pair(0, 0)) << "no previous position yet";
  host_state->cursor_pos = {330, 235};
  EXPECT_EQ(read(16), std::pair(10, -5));
  EXPECT_EQ(read(16), std::pair(0, 0));
  host_state->cursor_pos = {639, 235};
  read(16);
  host_state->cursor_pos = {639, 235};  // pushed further right: the cursor stays at the edge
  EXPECT_EQ(read(16), std::pair(0, 0));

  // The buttons only with room for them; lZ is always 0.
  state().state[256] = 0x80;
  host_state->cursor_pos = {600, 200};
  EXPECT_EQ(read(12), std::pair(-39, -35));
  EXPECT_EQ(m.u32(kBuffer + 8), 0u);
  EXPECT_EQ(m.u8(kBuffer + 12), 0xAA) << "12 bytes: no buttons";
  read(20);
  EXPECT_EQ(m.u8(kBuffer + 12), 0x80);
  EXPECT_EQ(m.u8(kBuffer + 13), 0);
  EXPECT_EQ(m.u32(kBuffer + 16), 0u) << "zeroed up to cbData";
  EXPECT_EQ(m.u8(kBuffer + 20), 0xAA);

  // A record too short for the motion gets only what fits.
  host_state->cursor_pos = {610, 200};
  read(4);
  EXPECT_EQ(m.i32(kBuffer), 10);
  EXPECT_EQ(m.u32(kBuffer + 4), 0xAAAAAAAAu);
}

TEST_F(DirectInput, AMouseReadAppliesDueReleases) {
  const std::uint32_t di = create_direct_input();
  const std::uint32_t mouse = create_device(di, kGuidSysMouse);
  dinput_feed_message(state(), kWmLButtonDown, 0, kT0);
  dinput_feed_message(state(), kWmLButtonUp, 0, kT0 + 1 * kMs);
  dinput_get_device_state(m, mouse, 16, kBuffer, kT0 + 20 * kMs);
  EXPECT_EQ(m.u8(kBuffer + 12), 0x80);
  dinput_get_device_state(m, mouse, 16, kBuffer, kT0 + 70 * kMs);
  EXPECT_EQ(m.u8(kBuffer + 12), 0);
}

}  // namespace
}  // namespace host
