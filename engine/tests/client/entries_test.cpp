// Every entry of the client core is reachable through the dispatcher.
#include "client_fixture.h"

namespace engine {
namespace {

TEST(ClientEntries, EveryEntryIsInTheDispatchTable) {
  const cpu::DispatchMap map = cpu::build_dispatch_map(dispatch_table());
  const Address entries[] = {
      // buttons and their commands
      0x41da40, 0x41dac0, 0x41db50, 0x41e540, 0x41dbf0, 0x41dc00, 0x41dc10, 0x41dc20, 0x41dc30, 0x41dc40, 0x41dc50,
      0x41dc60, 0x41dc70, 0x41dc80, 0x41dc90, 0x41dca0, 0x41dcb0, 0x41dcc0, 0x41dcd0, 0x41dce0, 0x41dcf0, 0x41dd00,
      0x41dd10, 0x41dd20, 0x41dd30, 0x41dd40, 0x41dd50, 0x41dd60, 0x41dd70, 0x41dd80, 0x41dd90, 0x41dda0, 0x41ddb0,
      0x41ddc0, 0x41ddd0, 0x41dde0, 0x41ddf0, 0x41de00, 0x41de10, 0x41de20, 0x41de30, 0x41de40, 0x41de50, 0x41de60,
      // read services
      0x41c5b0, 0x41c5d0, 0x41c6b0, 0x41c640, 0x41c5f0, 0x41c650, 0x41c6d0,
      // client-game interface
      0x41ce90, 0x41d350, 0x41ce60, 0x41d400, 0x41d410, 0x41ce50, 0x41ce20,
      // mouse, command building, joystick
      0x41e100, 0x41e2b0, 0x41e5f0, 0x41de90, 0x41df60, 0x41e190, 0x41e1d0, 0x41e5b0,
      // server messages, snapshots, server commands, server time
      0x423d60, 0x4234b0, 0x423b60, 0x423d10, 0x4237c0, 0x4237e0, 0x423820, 0x423560, 0x4234e0, 0x41cda0, 0x41cba0,
      0x41ca40, 0x423aa0, 0x41d590, 0x41d520, 0x41d430,
      // command packets, input start-up and cursor mode
      0x41eb00, 0x41e730, 0x41e7b0, 0x41e890, 0x41eb50, 0x41d960, 0x41d9b0, 0x41da00, 0x41e0a0, 0x41e0e0, 0x41da10,
      0x41da20, 0x41de70, 0x41eec0};
  for (Address a : entries) EXPECT_NE(map.find(a), nullptr) << std::hex << a;
}

class ClientDispatch : public testing::ClientFixture {};

TEST_F(ClientDispatch, EntriesKeepTheCallingContractThroughTheDispatcher) {
  m.set_i32(kClientCommandNumber, 12);
  EXPECT_EQ((invoke_at<Cdecl, i32>(0x41c640)), 12);
  m.set_i32(kButtonUp + 12, 25);
  EXPECT_DOUBLE_EQ((invoke_at<Cdecl, double>(0x41db50, kButtonUp)), 0.5);
  invoke_at<Cdecl, void>(0x41e190, 4, 77, 0);
  EXPECT_EQ(m.i32(kJoystickAxes + 16), 77);
}

}  // namespace
}  // namespace engine
