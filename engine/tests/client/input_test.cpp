// Mouse motion, keyboard and joystick contributions, and whole commands
// with their pitch limit, packed angles and debug graph.
#include "client_fixture.h"

namespace engine {
namespace {

class Input : public testing::ClientFixture {
 protected:
  Input() {
    using namespace client_cvar;
    for (const Address a : {mouse_filter, mouse_accel, show_mouse_rate, mouse_up, free_look, debug_move,
                            kCvarAlwaysRun})
      make_cvar(a, 0);
    for (const Address a : {mouse_sensitivity, mouse_yaw, mouse_pitch, mouse_side, mouse_forward, yaw_speed,
                            pitch_speed, angle_speed_key})
      make_cvar(a, 1);
    set_cvar(angle_speed_key, 2);
    plant_f64(0x4d56b0, 0.5);     // J
    plant_f32(0x4d56a8, 0.25f);   // Js
    plant_f32(0x4d56a4, 0.125f);  // Jf
    m.set_i32(kClientFrameMsec, 1000);
    m.set_u32(kInputCommandMsec, 50);
    cmd = scratch(20);
  }

  float pitch() const { return m.f32(kClientViewAngles); }
  float yaw() const { return m.f32(kClientViewAngles + 4); }
  void set_angles(float p, float y) {
    m.set_f32(kClientViewAngles, p);
    m.set_f32(kClientViewAngles + 4, y);
  }
  i32 forward() const { return sign_extended_move(cmd, 0x0e); }
  i32 side() const { return sign_extended_move(cmd, 0x0f); }
  i32 up() const { return sign_extended_move(cmd, 0x10); }
  void clear_command() { std::memset(m.ptr(cmd), 0, 20); }
  void mouse(i32 dx, i32 dy) { invoke(input_mouse_event, dx, dy, 0); }
  void move_mouse() { invoke(input_mouse_move, cmd); }
  // A button whose next fraction is `held_msec` over the 50 ms period.
  void hold_for(Address button, i32 held_msec) { m.set_i32(button + 12, held_msec); }
  void hold(Address button, bool on = true) { m.set_i32(button + 16, on ? 1 : 0); }

  Ptr cmd = 0;
};

TEST_F(Input, FilteredMotionIsSpreadOverTwoCommands) {
  struct Case {
    float filter;
    std::vector<float> yaw_changes;
  };
  for (const Case& c : {Case{0, {-10, 0, 0}}, Case{1, {-5, -5, 0}}}) {
    set_cvar(client_cvar::mouse_filter, c.filter);
    set_angles(0, 0);
    mouse(10, 0);
    for (const float change : c.yaw_changes) {
      const float before = yaw();
      move_mouse();
      EXPECT_FLOAT_EQ(yaw() - before, change) << "filter " << c.filter;
    }
  }
}

TEST_F(Input, GainGrowsWithTheRateAndCanBeShown) {
  set_cvar(client_cvar::mouse_accel, 0.5f);
  set_cvar(client_cvar::show_mouse_rate, 1);
  mouse(30, 40);  // 50 units over 50 ms: rate 1, gain 1.5
  move_mouse();
  EXPECT_FLOAT_EQ(yaw(), -45.0f);
  ASSERT_EQ(prints_of(0x4e1498).size(), 1u);
  EXPECT_DOUBLE_EQ(prints_of(0x4e1498)[0].f64(0), 1.0);
  EXPECT_DOUBLE_EQ(prints_of(0x4e1498)[0].f64(2), 1.5);
  EXPECT_EQ(forward(), -60) << "without mouse look, y moves forward";
  EXPECT_FLOAT_EQ(pitch(), 0.0f);

  move_mouse();
  EXPECT_EQ(prints_of(0x4e1498).size(), 1u) << "no rate, no print";
}

TEST_F(Input, MouseYTurnsThePitchWithMouseLookOrFreeLook) {
  struct Case {
    i32 look_held;
    float free_look;
    bool turns;
  };
  for (const Case c : {Case{1, 0, true}, Case{0, 1, true}, Case{0, 0, false}}) {
    m.set_i32(kMouseLookHeld, c.look_held);
    set_cvar(client_cvar::free_look, c.free_look);
    set_angles(0, 0);
    clear_command();
    const float diverted = m.f32(kDivertedMouse);
    mouse(0, 20);
    move_mouse();
    EXPECT_FLOAT_EQ(pitch(), c.turns ? 20.0f : 0.0f) << c.look_held << c.free_look;
    EXPECT_EQ(forward(), c.turns ? 0 : -20) << c.look_held << c.free_look;
    EXPECT_FLOAT_EQ(m.f32(kDivertedMouse), diverted + 20.0f) << "the client game's share is kept in every mode";
  }
}

TEST_F(Input, StrafingMovesInsteadOfTurning) {
  hold(kButtonStrafe);
  m.set_i32(kMouseLookHeld, 1);
  set_cvar(client_cvar::mouse_up, 2);
  mouse(7, 30);
  move_mouse();
  EXPECT_EQ(side(), 7);
  EXPECT_EQ(forward(), -60) << "y moves forward twice while strafing";
  EXPECT_EQ(up(), -60);
  EXPECT_FLOAT_EQ(yaw(), 0.0f);
  EXPECT_FLOAT_EQ(pitch(), 0.0f);

  clear_command();
  mouse(0, 200);
  move_mouse();
  EXPECT_EQ(forward(), -128) << "each step is clamped to a signed byte";
}

TEST_F(Input, ActionEightDivertsTheMotionToTheClientGameOnly) {
  hold(action_button(8));
  m.set_f32(kDivertedMouse, 1.0f);
  m.set_f32(kDivertedMouse + 4, 2.0f);
  mouse(4, 6);
  move_mouse();
  EXPECT_FLOAT_EQ(m.f32(kDivertedMouse), 7.0f);
  EXPECT_FLOAT_EQ(m.f32(kDivertedMouse + 4), -2.0f);
  EXPECT_FLOAT_EQ(yaw(), 0.0f);
  EXPECT_EQ(forward(), 0);

  hold(action_button(8), false);
  set_cvar(client_cvar::mouse_sensitivity, 0);
  mouse(4, 6);
  move_mouse();
  EXPECT_FLOAT_EQ(m.f32(kDivertedMouse), 7.0f) << "motion gained to nothing changes nothing";
  EXPECT_EQ(forward(), 0);
}

TEST_F(Input, CursorModeMovesThePointerWithinTheScreen) {
  m.set_i32(kClientCursorMode, 1);
  m.set_i32(kClientVideoWidth, 800);
  m.set_i32(kClientVideoHeight, 600);
  struct Case {
    i32 dx, dy, x, y;
  };
  for (const Case c : {Case{100, 50, 100, 50}, Case{-500, 0, 0, 50}, Case{5000, 5000, 800, 600}, Case{-1, -1, 799, 599}})
  {
    mouse(c.dx, c.dy);
    EXPECT_EQ(m.i32(kPointerX), c.x);
    EXPECT_EQ(m.i32(kPointerY), c.y);
  }
  EXPECT_EQ(m.i32(kMouseAccumX), 0) << "cursor motion is not summed for commands";
}

TEST_F(Input, KeyMovesSampleEveryButtonOnceInOrder) {
  struct Case {
    bool strafe;
    i32 turn_right, turn_left, move_right, move_left, forward, back, up, down;
    i32 side, forward_move, up_move;
  };
  const Case cases[] = {
      {false, 50, 0, 25, 0, 50, 50, 0, 50, 63, 0, -127},
      {true, 50, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0},
      {true, 50, 0, 50, 0, 0, 0, 0, 0, 127, 0, 0},  // 254 is clamped
      {true, 0, 50, 0, 50, 0, 0, 0, 0, -128, 0, 0},
      {false, 0, 0, 0, 0, 10, 0, 20, 0, 0, 25, 50},
  };
  for (const Case& c : cases) {
    hold(kButtonStrafe, c.strafe);
    hold_for(kButtonTurnRight, c.turn_right);
    hold_for(kButtonTurnLeft, c.turn_left);
    hold_for(kButtonMoveRight, c.move_right);
    hold_for(kButtonMoveLeft, c.move_left);
    hold_for(kButtonForward, c.forward);
    hold_for(kButtonBack, c.back);
    hold_for(kButtonUp, c.up);
    hold_for(kButtonDown, c.down);
    clear_command();
    invoke(input_key_move, cmd);
    EXPECT_EQ(side(), c.side) << &c - cases;
    EXPECT_EQ(forward(), c.forward_move) << &c - cases;
    EXPECT_EQ(up(), c.up_move) << &c - cases;
    EXPECT_EQ(m.i32(kButtonTurnRight + 12), c.strafe ? 0 : c.turn_right) << "turns are sampled only while strafing";
    hold_for(kButtonTurnRight, 0);
    hold_for(kButtonTurnLeft, 0);
  }
}

TEST_F(Input, KeyAnglesTurnAtTheSpeedOfTheFrame) {
  // Rate: 1000 ms x 0.001 = 1; doubled while the speed button is held.
  hold_for(kButtonTurnRight, 25);
  hold_for(kButtonLookDown, 50);
  invoke(input_key_angles);
  EXPECT_FLOAT_EQ(yaw(), -0.5f);
  EXPECT_FLOAT_EQ(pitch(), 1.0f);

  hold(kButtonSpeed);
  hold_for(kButtonTurnLeft, 50);
  hold_for(kButtonLookUp, 25);
  invoke(input_key_angles);
  EXPECT_FLOAT_EQ(yaw(), 1.5f);
  EXPECT_FLOAT_EQ(pitch(), 0.0f);

  hold(kButtonStrafe);
  hold_for(kButtonTurnLeft, 50);
  invoke(input_key_angles);
  EXPECT_FLOAT_EQ(yaw(), 1.5f) << "while strafing the turn keys don't turn";
  EXPECT_EQ(m.i32(kButtonTurnLeft + 12), 50) << "and aren't sampled here";
}

TEST_F(Input, JoystickAxesTurnAndMoveAndAreChecked) {
  invoke(input_joystick_axis_event, 0, -2000, 0);
  invoke(input_joystick_axis_event, 1, 64, 0);
  invoke(input_joystick_axis_event, 2, 3, 0);
  invoke(input_joystick_axis_event, 3, -4, 0);
  invoke(input_joystick_axis_event, 5, 9, 0);
  EXPECT_EQ(m.i32(kJoystickAxes + 20), 9);
  for (const i32 bad : {-1, 6}) {
    EXPECT_EQ(expect_error(kErrorDrop, 0x4e1478, [&] { invoke(input_joystick_axis_event, bad, 1, 0); }).first_value,
              u32(bad));
  }
  set(m, cmd, UserCommand::side_move, i8(100));
  set(m, cmd, UserCommand::forward_move, i8(-10));
  invoke(input_joystick_move, cmd);
  EXPECT_FLOAT_EQ(yaw(), -1.5f);
  EXPECT_FLOAT_EQ(pitch(), 2.0f);
  EXPECT_EQ(side(), 127) << "100 + 250 is clamped";
  EXPECT_EQ(forward(), -14);
}

TEST_F(Input, CommandsLimitThePitchChangeAndPackTheAngles) {
  m.set_i32(kClientServerTime, 7000);
  set_angles(10, 0);
  invoke(input_joystick_axis_event, 3, -500, 0);  // 250 degrees of pitch
  invoke(input_joystick_axis_event, 2, -1440, 0); // 720 degrees of yaw
  const Ptr out = scratch(20);
  EXPECT_EQ(invoke(input_create_command, out), out);
  EXPECT_FLOAT_EQ(pitch(), 10 + kPitchLimit);
  EXPECT_FLOAT_EQ(yaw(), 720.0f) << "yaw has no limit";
  EXPECT_EQ(get(m, out, UserCommand::server_time), 7000);
  EXPECT_EQ(get(m, out, UserCommand::angles, 0), i16(ftol(100.0 * kAngleScale)));
  EXPECT_EQ(get(m, out, UserCommand::angles, 1), 0) << "whole turns pack alike";

  invoke(input_joystick_axis_event, 2, 0, 0);
  invoke(input_joystick_axis_event, 3, 2 * i32(kPitchLimit), 0);
  invoke(input_create_command, out);
  EXPECT_FLOAT_EQ(pitch(), 10.0f) << "a change of exactly the limit stays";
}

TEST_F(Input, DebugMoveGraphsTheYawOrPitchChange) {
  invoke(input_joystick_axis_event, 2, -7, 0);
  invoke(input_joystick_axis_event, 3, 5, 0);
  const Ptr out = scratch(20);
  m.set_u32(kClientGraphCount, 1023);
  struct Case {
    float mode, value;
  };
  u32 count = 1023;
  for (const Case c : {Case{1, 3}, Case{2, 2}, Case{3, -1}, Case{0, -1}}) {
    set_cvar(client_cvar::debug_move, c.mode);
    m.set_f32(kClientGraphRing + 8 * (count & 1023), -1);
    invoke(input_create_command, out);
    EXPECT_FLOAT_EQ(m.f32(kClientGraphRing + 8 * (count & 1023)), c.value) << c.mode;
    if (c.value >= 0) {
      EXPECT_EQ(m.u32(kClientGraphRing + 8 * (count & 1023) + 4), 0u);
      ++count;
    }
    EXPECT_EQ(m.u32(kClientGraphCount), count) << c.mode;
  }
}

}  // namespace
}  // namespace engine
