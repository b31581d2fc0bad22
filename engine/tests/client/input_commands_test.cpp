// Input start-up, cursor mode, the pointer, mouse look and centre view, and
// the key handler of key-catcher bit 4.
#include "server_message_fixture.h"

namespace engine {
namespace {

class InputCommands : public testing::ServerMessageFixture {
 protected:
  void key_down(i32 key, bool down) { m.set_i32(kKeysPlain + 12 * u32(key), down ? 1 : 0); }
};

TEST_F(InputCommands, StartUpRegistersTheCommandsAndTwoVariables) {
  plant_text(0x4e1504, "nodelta");
  plant_text(0x4e14f4, "debugmove");
  plant_text(0x4df958, "0");
  invoke(input_startup);
  ASSERT_EQ(core.registered.size(), 54u);
  EXPECT_EQ(core.registered.front(), (std::pair<Address, Address>{0x4e172c, 0x41de70}));
  EXPECT_EQ(core.registered[17], (std::pair<Address, Address>{0x4e168c, 0x41dd60})) << "strafe before move left";
  EXPECT_EQ(core.registered[35], (std::pair<Address, Address>{0x4e15e4, 0x41dda0})) << "a second name, same handler";
  EXPECT_EQ(core.registered.back(), (std::pair<Address, Address>{0x4e1510, 0x41dd90}));
  // Each handler is an entry of the dispatch table.
  const cpu::DispatchMap map = cpu::build_dispatch_map(dispatch_table());
  for (const auto& [name, handler] : core.registered) EXPECT_NE(map.find(handler), nullptr) << std::hex << handler;
  EXPECT_EQ(calls_to("declare"), (std::vector<testing::Call>{{"declare", {"nodelta", "0", "0"}},
                                                             {"declare", {"debugmove", "0", "0"}}}));
  EXPECT_NE(m.u32(client_cvar::no_delta_moves), 0u);
  EXPECT_NE(m.u32(client_cvar::debug_move), 0u);
}

TEST_F(InputCommands, CursorModeReleasesHeldPointerKeysFirst) {
  key_down(177, true);
  key_down(178, true);
  key_down(181, true);
  key_down(182, true);
  invoke(input_cursor_mode_toggle);
  EXPECT_EQ(m.i32(kClientCursorMode), 1);
  EXPECT_EQ(calls, (std::vector<testing::Call>{{"key", {"178", "0", "0"}}, {"key", {"181", "0", "0"}}}));

  calls.clear();
  invoke(input_cursor_mode_on);
  invoke(input_cursor_mode_toggle);
  EXPECT_EQ(m.i32(kClientCursorMode), 0);
  EXPECT_TRUE(calls.empty()) << "already on, and turning it off releases nothing";

  invoke(input_cursor_mode_on);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(m.i32(kClientCursorMode), 1);
  invoke(input_cursor_mode_off);
  EXPECT_EQ(m.i32(kClientCursorMode), 0);
}

TEST_F(InputCommands, ThePointerAndItsButtons) {
  invoke(input_set_pointer, -40, 9000);
  m.set_i32(kClientMouseButtons, 5);
  const Ptr out = scratch(12);
  plant_i32s(out, {1, 1, 1});
  invoke(input_get_pointer, out, out + 4, out + 8);
  EXPECT_EQ(m.i32(out), -40);
  EXPECT_EQ(m.i32(out + 4), 9000);
  EXPECT_EQ(m.i32(out + 8), 0) << "no buttons outside cursor mode";
  m.set_i32(kClientCursorMode, 1);
  invoke(input_get_pointer, Ptr(0), Ptr(0), out + 8);
  EXPECT_EQ(m.i32(out + 8), 5);
}

TEST_F(InputCommands, MouseLookAndCentreView) {
  plant_f64(0x4d5698, 0.5);
  m.set_i32(0xb1293c, 30);
  m.set_f32(kClientViewAngles, 12.0f);
  invoke(input_mouse_look_press);
  EXPECT_EQ(m.i32(kMouseLookHeld), 1);

  set_cvar(client_cvar::free_look, 1);
  invoke(input_mouse_look_release);
  EXPECT_EQ(m.i32(kMouseLookHeld), 0);
  EXPECT_EQ(m.f32(kClientViewAngles), 12.0f) << "free look keeps the pitch";
  EXPECT_EQ(m.i32(kViewCentered), 0);

  set_cvar(client_cvar::free_look, 0);
  invoke(input_mouse_look_release);
  EXPECT_EQ(m.f32(kClientViewAngles), -15.0f);
  EXPECT_EQ(m.i32(kViewCentered), 1);
}

TEST_F(InputCommands, KeyCatcherFourEndsOnEscapeEnterOrItsOwnKey) {
  for (const i32 key : {27, 13, 169, 32, 0}) {
    m.set_i32(kClientKeyCatchers, 4 | 2);
    invoke(input_catcher4_key_handler, key);
    EXPECT_EQ(m.i32(kClientKeyCatchers), key == 27 || key == 13 || key == 169 ? 2 : 6) << key;
  }
}

}  // namespace
}  // namespace engine
