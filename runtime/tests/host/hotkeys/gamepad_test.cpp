#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/dinput/dinput.h"
#include "host/dinput/message_queue.h"
#include "host/hotkeys/gamepad.h"
#include "host/mod/host_fixture.h"
#include "host/video/viewport_rescale.h"

namespace host {

inline bool operator==(const CursorPos& a, const CursorPos& b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& out, const CursorPos& p) { return out << "(" << p.x << ", " << p.y << ")"; }

namespace {

std::int16_t axis_value(double v) { return static_cast<std::int16_t>(std::lround(v * 32767)); }

class Gamepad : public testing::HostFixture {
 protected:
  GamepadState& pad() { return gamepad_of(*host_state); }
  void stick(std::uint8_t axis, double v) { gamepad_axis_event(pad(), axis, axis_value(v)); }
  // Polls `ms` after the previous poll.
  void poll_after(double ms, bool menu = false) {
    now += static_cast<std::uint64_t>(ms * 1e6);
    gamepad_poll_at(*host_state, now, menu);
  }
  std::vector<GuestMessage> messages() const {
    return {host_state->message_queue.begin(), host_state->message_queue.end()};
  }
  CursorPos cursor() const { return host_state->cursor_pos; }

  std::uint64_t now = host_state->clock_origin_ns;
};

TEST_F(Gamepad, TheRightStickMovesTheCursorInPlay) {
  stick(2, 1.0);
  for (int i = 0; i < 5; ++i) poll_after(100);
  EXPECT_EQ(cursor(), (CursorPos{639, 240})) << "700 units in 0.5 s, stopped at the edge";
  const auto posted = messages();
  ASSERT_EQ(posted.size(), 5u) << "a move for every whole step, also against the edge";
  EXPECT_EQ(posted[0].message, kWmMouseMove);
  EXPECT_EQ(posted[0].wparam, 0u);
  EXPECT_EQ(posted[0].lparam, position_lparam({460, 240}));
  EXPECT_EQ(posted[1].lparam, position_lparam({600, 240}));
  EXPECT_EQ(posted[4].lparam, position_lparam({639, 240}));

  // Up and down is slower; the left stick does nothing outside a menu.
  stick(2, 0.0);
  stick(3, -1.0);
  stick(0, 1.0);
  poll_after(100);
  EXPECT_EQ(cursor(), (CursorPos{639, 160}));
}

TEST_F(Gamepad, DeadZoneAndResponseCurve) {
  struct Case {
    double tilt;
    int moved;  // in 0.1 s
  };
  // 0.59 is half of the live range: a quarter of full speed.
  for (const Case& c : {Case{0.18, 0}, Case{-0.1, 0}, Case{0.59, 35}, Case{-0.59, -35}, Case{1.0, 140}}) {
    host_state->cursor_pos = {320, 240};
    pad() = GamepadState{};
    pad().last_poll_ns = now;
    stick(2, c.tilt);
    poll_after(100);
    EXPECT_EQ(cursor().x, 320 + c.moved) << "tilt " << c.tilt;
  }
}

TEST_F(Gamepad, FractionsCarryOverAndLongPausesCount100Ms) {
  stick(2, 0.59);  // 350 units a second: 3.5 per 10 ms
  poll_after(10);
  EXPECT_EQ(cursor().x, 323);
  poll_after(10);
  EXPECT_EQ(cursor().x, 327);
  poll_after(2000);
  EXPECT_EQ(cursor().x, 362) << "as if 0.1 s had passed";
  poll_after(0);
  EXPECT_EQ(cursor().x, 362);
}

TEST_F(Gamepad, InAMenuBothSticksMoveTheCursor) {
  stick(0, 1.0);
  stick(2, 1.0);
  stick(1, 1.0);
  poll_after(100, true);
  EXPECT_EQ(cursor(), (CursorPos{404, 282}));
}

TEST_F(Gamepad, TriggersPressAtHalfAndReleaseBelowThreeTenths) {
  struct Step {
    double value;
    bool pressed;
  };
  for (std::uint8_t axis : {4, 5}) {
    for (const Step& s : {Step{0.4, false}, Step{0.5, true}, Step{0.35, true}, Step{0.29, false}}) {
      stick(axis, s.value);
      EXPECT_EQ(axis == 4 ? pad().left_trigger : pad().right_trigger, s.pressed) << "trigger at " << s.value;
    }
  }
  stick(6, 1.0);  // no such axis
  EXPECT_EQ(pad().axes[0], 0.0f);
}

TEST_F(Gamepad, StartAndBInAMenuAreEscape) {
  pad_button_event_in(*host_state, kPadStart, true, false);
  pad_button_event_in(*host_state, kPadStart, false, false);
  pad_button_event_in(*host_state, kPadEast, true, false);  // B in play: a joystick button only
  EXPECT_EQ(pad().pad_buttons, 1u << kPadEast);
  pad_button_event_in(*host_state, kPadEast, false, true);
  const auto posted = messages();
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[0].message, kWmKeyDown);
  EXPECT_EQ(posted[0].wparam, 27u);
  EXPECT_EQ(posted[0].lparam, 0x00010001u);
  EXPECT_EQ(posted[1].message, kWmKeyUp);
  EXPECT_EQ(posted[1].lparam, 0xC0010001u);
  EXPECT_EQ(posted[2].message, kWmKeyUp);
  EXPECT_EQ(pad().pad_buttons, 0u);
}

TEST_F(Gamepad, AClicksInMenusAndAlwaysLetsGo) {
  host_state->cursor_pos = {100, 50};
  pad_button_event_in(*host_state, kPadSouth, true, false);  // in play: no click
  pad_button_event_in(*host_state, kPadSouth, false, false);
  EXPECT_TRUE(messages().empty());

  pad_button_event_in(*host_state, kPadSouth, true, true);
  EXPECT_TRUE(pad().pad_holds_left_button);
  EXPECT_EQ(dinput_of(*host_state).state[kDinputLeftButton], 0x80);
  stick(2, 1.0);
  poll_after(10);  // dragging: the moves carry the button
  pad_button_event_in(*host_state, kPadSouth, false, false);  // the menu has gone meanwhile
  const auto posted = messages();
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[0].message, kWmLButtonDown);
  EXPECT_EQ(posted[0].wparam, kMkLButton);
  EXPECT_EQ(posted[0].lparam, position_lparam({100, 50}));
  EXPECT_EQ(posted[1].message, kWmMouseMove);
  EXPECT_EQ(posted[1].wparam, kMkLButton);
  EXPECT_EQ(posted[2].message, kWmLButtonUp);
  EXPECT_EQ(posted[2].wparam, 0u);
  EXPECT_EQ(posted[2].lparam, position_lparam({114, 50}));
  EXPECT_FALSE(pad().pad_holds_left_button);
}

TEST_F(Gamepad, ButtonsPastTheMaskChangeNothing) {
  pad_button_event_in(*host_state, 31, true, true);
  EXPECT_EQ(pad().pad_buttons, 1u << 31);
  pad_button_event_in(*host_state, 32, true, true);
  pad_button_event_in(*host_state, 255, true, true);
  EXPECT_EQ(pad().pad_buttons, 1u << 31);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Gamepad, UnpluggingLetsGoOfAHeldClick) {
  host_state->cursor_pos = {10, 20};
  pad_button_event_in(*host_state, kPadSouth, true, true);
  stick(2, 0.7);
  stick(4, 1.0);
  host_state->message_queue.clear();
  gamepad_reset(m);
  const GamepadState& p = pad();
  EXPECT_FALSE(p.pad_holds_left_button);
  EXPECT_EQ(p.pad_buttons, 0u);
  EXPECT_EQ(p.axes[2], 0.0f);
  EXPECT_FALSE(p.left_trigger);
  const auto posted = messages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, kWmLButtonUp);
  EXPECT_EQ(posted[0].lparam, position_lparam({10, 20}));

  // Nothing held: nothing posted.
  host_state->message_queue.clear();
  gamepad_reset(m);
  EXPECT_TRUE(messages().empty());
}

// What the joystick functions get: the left stick (the right one is the
// cursor's), the buttons, the triggers and whether a menu is on screen.
TEST_F(Gamepad, TheJoystickReadsTheLeftStickButtonsTriggersAndTheMenuFlag) {
  video::menu_screen_shown() = false;
  GamepadReading rest = gamepad_reading(*host_state);
  EXPECT_FALSE(host_state->gamepad) << "reading made the area";
  EXPECT_EQ(rest.left_x, 0.0f);
  EXPECT_EQ(rest.buttons, 0u);
  EXPECT_FALSE(rest.menu_screen_shown);

  stick(0, 1.0);
  stick(1, -1.0);
  stick(2, 0.5);
  stick(3, 0.5);
  stick(4, 1.0);
  pad_button_event_in(*host_state, 9, true, false);
  video::menu_screen_shown() = true;
  const GamepadReading held = gamepad_reading(*host_state);
  video::menu_screen_shown() = false;
  EXPECT_EQ(held.left_x, 1.0f);
  EXPECT_EQ(held.left_y, -1.0f);
  EXPECT_EQ(held.buttons, 1u << 9);
  EXPECT_TRUE(held.left_trigger);
  EXPECT_FALSE(held.right_trigger);
  EXPECT_TRUE(held.menu_screen_shown);
}

}  // namespace
}  // namespace host
