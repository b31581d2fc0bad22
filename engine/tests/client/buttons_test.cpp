// Button press and release commands, held fractions and the button byte.
#include "client_fixture.h"
#include "engine/common/core.h"

namespace engine {
namespace {

constexpr Address kPressForward = 0x41dc70, kReleaseForward = 0x41dc80;

class Buttons : public testing::ClientFixture {
 protected:
  Buttons() {
    make_cvar(kCvarAlwaysRun, 0);
    m.set_i32(kEngineFrameTime, 1000);
  }
  i32 field(Address b, u32 offset) const { return m.i32(b + offset); }
  double fraction(Address b) { return invoke(input_button_fraction, b); }
  u8 buttons() {
    const Ptr cmd = scratch(20);
    invoke(input_command_buttons, cmd);
    return m.u8(cmd + 5);
  }
};

TEST_F(Buttons, TwoKeysHoldAButtonUntilBothAreReleased) {
  const Address b = kButtonForward;
  run_command(kPressForward, {"65", "900"});
  run_command(kPressForward, {"65", "950"});  // auto-repeat changes nothing
  run_command(kPressForward, {"66", "960"});
  EXPECT_EQ(field(b, 0), 65);
  EXPECT_EQ(field(b, 4), 66);
  EXPECT_EQ(field(b, 8), 900) << "the held time runs from the first press";
  EXPECT_EQ(field(b, 16), 1);
  EXPECT_EQ(field(b, 20), 1);

  run_command(kPressForward, {"67", "970"});
  EXPECT_EQ(prints_of(0x4e1458).size(), 1u) << "a third key is refused with a message";
  EXPECT_EQ(field(b, 0), 65);

  run_command(kReleaseForward, {"99", "980"});
  EXPECT_EQ(field(b, 16), 1) << "a key that never held the button is ignored";
  run_command(kReleaseForward, {"65", "980"});
  EXPECT_EQ(field(b, 16), 1);
  run_command(kReleaseForward, {"66", "990"});
  EXPECT_EQ(field(b, 16), 0);
  EXPECT_EQ(field(b, 12), 90);
}

TEST_F(Buttons, ReleaseTimesAddToTheHeldMilliseconds) {
  struct Case {
    std::vector<std::string> press, release;
    i32 held_msec;
    const char* what;
  };
  const Case cases[] = {
      {{"65", "900"}, {"65", "940"}, 40, "release minus press"},
      {{"65", "900"}, {"65", "0"}, 25, "a release at time 0 adds half the command period"},
      {{"65", "900"}, {"65"}, 25, "no release time reads as 0"},
      {{"65", "900"}, {}, 0, "a console release frees the keys and adds nothing"},
      {{"65", "900"}, {"65", "880"}, -20, "an earlier release goes negative"},
  };
  for (const Case& c : cases) {
    std::memset(m.ptr(kButtonBack), 0, 24);
    run_command(0x41dc90, c.press);
    run_command(0x41dca0, c.release);
    EXPECT_EQ(field(kButtonBack, 12), c.held_msec) << c.what;
    EXPECT_EQ(field(kButtonBack, 16), 0) << c.what;
    EXPECT_EQ(field(kButtonBack, 0), 0) << c.what;
  }
}

TEST_F(Buttons, ConsolePressHoldsWithKeyMinusOneAndSamplesFromTheFrameTime) {
  run_command(0x41dd60, {});
  EXPECT_EQ(field(kButtonStrafe, 0), -1);
  EXPECT_EQ(field(kButtonStrafe, 8), 0);
  m.set_u32(kInputCommandMsec, 4000);
  EXPECT_DOUBLE_EQ(fraction(kButtonStrafe), 1000.0 / 4000.0) << "the first sample takes the frame time itself";
  EXPECT_EQ(field(kButtonStrafe, 8), 1000);
  m.set_i32(kEngineFrameTime, 1020);
  EXPECT_DOUBLE_EQ(fraction(kButtonStrafe), 20.0 / 4000.0);
}

TEST_F(Buttons, FractionsAreClampedToTheGameBounds) {
  struct Case {
    i32 held_msec;
    u32 period;
    double expected;
  };
  const Case cases[] = {{25, 50, 0.5}, {100, 50, kHigh}, {-10, 50, kLow}, {0, 0, kLow}, {50, 50, 1.0}};
  for (const Case& c : cases) {
    m.set_i32(kButtonUp + 12, c.held_msec);
    m.set_u32(kInputCommandMsec, c.period);
    EXPECT_DOUBLE_EQ(fraction(kButtonUp), c.expected) << c.held_msec << "/" << c.period;
    EXPECT_EQ(field(kButtonUp, 12), 0) << "sampling consumes the held time";
  }
  plant_f32(0x4d53e8, 0.75f);
  m.set_i32(kButtonUp + 12, 50);
  m.set_u32(kInputCommandMsec, 50);
  EXPECT_DOUBLE_EQ(fraction(kButtonUp), 0.75) << "the bounds are read from the game's data";
}

TEST_F(Buttons, AHeldButtonMeasuresFromItsPressThenFromEachSample) {
  run_command(kPressForward, {"65", "990"});
  m.set_i32(kEngineFrameTime, 1010);
  m.set_u32(kInputCommandMsec, 40);
  EXPECT_DOUBLE_EQ(fraction(kButtonForward), 0.5);
  m.set_i32(kEngineFrameTime, 1030);
  EXPECT_DOUBLE_EQ(fraction(kButtonForward), 0.5);
  run_command(kReleaseForward, {"65", "1040"});
  m.set_i32(kEngineFrameTime, 1050);
  EXPECT_DOUBLE_EQ(fraction(kButtonForward), 10.0 / 40.0);
}

TEST_F(Buttons, ButtonByteCarriesActionsRunAndKeysHeld) {
  run_command(0x41ddd0, {"70", "900"});  // action 2 pressed and released before the command
  run_command(0x41dde0, {"70", "910"});
  run_command(0x41de50, {"71", "900"});  // action 6 held
  run_command(0x41dd80, {"72", "900"});  // action 8 never reaches the byte
  EXPECT_EQ(buttons(), 0x04 | 0x40);
  EXPECT_EQ(buttons(), 0x40) << "a finished press counts once";
  EXPECT_EQ(m.i32(action_button(8) + 20), 1) << "the flag of action 8 is never cleared";

  // Run (bit 3) is on when exactly one of the speed button and always-run is.
  struct Case {
    bool speed;
    float always_run;
    i32 keys_down, catchers;
    u8 expected;
  };
  run_command(0x41de60, {"71", "950"});
  const Case cases[] = {
      {false, 0, 0, 0, 0x00}, {true, 0, 0, 0, 0x08},  {false, 1, 0, 0, 0x08},
      {true, 1, 0, 0, 0x00},  {false, 0, 2, 0, 0x80}, {false, 0, 2, 4, 0x00},
  };
  for (const Case& c : cases) {
    m.set_i32(kButtonSpeed + 16, c.speed ? 1 : 0);
    set_cvar(kCvarAlwaysRun, c.always_run);
    m.set_i32(kKeysDownCount, c.keys_down);
    m.set_i32(kClientKeyCatchers, c.catchers);
    EXPECT_EQ(buttons(), c.expected) << c.speed << " " << c.always_run << " " << c.keys_down << " " << c.catchers;
  }
}

TEST_F(Buttons, EveryCommandReachesItsOwnButton) {
  struct Case {
    Address press, release, button;
  };
  const Case cases[] = {
      {0x41dbf0, 0x41dc00, kButtonUp},         {0x41dc10, 0x41dc20, kButtonDown},
      {0x41dc30, 0x41dc40, kButtonTurnLeft},   {0x41dc50, 0x41dc60, kButtonTurnRight},
      {0x41dc70, 0x41dc80, kButtonForward},    {0x41dc90, 0x41dca0, kButtonBack},
      {0x41dcb0, 0x41dcc0, kButtonLookUp},     {0x41dcd0, 0x41dce0, kButtonLookDown},
      {0x41dcf0, 0x41dd00, kButtonMoveLeft},   {0x41dd10, 0x41dd20, kButtonMoveRight},
      {0x41dd40, 0x41dd50, kButtonSpeed},      {0x41dd60, 0x41dd70, kButtonStrafe},
      {0x41dda0, 0x41ddb0, action_button(0)},  {0x41ddc0, 0x41dd30, action_button(1)},
      {0x41ddd0, 0x41dde0, action_button(2)},  {0x41ddf0, 0x41de00, action_button(3)},
      {0x41de10, 0x41de20, action_button(4)},  {0x41de30, 0x41de40, action_button(5)},
      {0x41de50, 0x41de60, action_button(6)},  {0x41dd80, 0x41dd90, action_button(8)},
  };
  for (const Case& c : cases) {
    run_command(c.press, {"5", "100"});
    EXPECT_EQ(field(c.button, 16), 1) << std::hex << c.press;
    for (const Case& other : cases)
      if (other.button != c.button) EXPECT_EQ(field(other.button, 16), 0) << std::hex << c.press;
    run_command(c.release, {"5", "100"});
    EXPECT_EQ(field(c.button, 16), 0) << std::hex << c.release;
  }
}

}  // namespace
}  // namespace engine
