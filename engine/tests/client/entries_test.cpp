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
      // keys, characters and the user interface's key services
      0x41eef0, 0x41efd0, 0x41f090, 0x41f0e0, 0x41f130, 0x41f9c0, 0x41fef0, 0x41fec0, 0x41f180, 0x41f1a0, 0x41f1f0,
      0x41fe20,
      // binding commands and configuration lines
      0x41f900, 0x41f790, 0x41f3a0, 0x41f4f0, 0x41f640, 0x41f250, 0x41f2b0, 0x41f310, 0x41f370, 0x41f840, 0x41f880,
      0x41f8c0,
      // class and event commands
      0x41d8d0, 0x41d760, 0x41d790, 0x41d7c0, 0x41d7f0, 0x41d820, 0x41d830, 0x41d860, 0x41d890, 0x41d8c0,
      // user-interface start-up and the screen
      0x422130, 0x424150, 0x424154, 0x424170, 0x424080, 0x423e90, 0x423ec0, 0x423ff0};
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
