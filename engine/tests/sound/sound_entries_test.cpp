// Every entry of the sound system is reachable through the dispatcher, and
// the client game's slots reach the front end with the calling contract kept.
#include "sound_system_fixture.h"

namespace engine {
namespace {

using namespace engine::audio;

TEST(SoundEntries, EveryEntryIsInTheDispatchTable) {
  const cpu::DispatchMap map = cpu::build_dispatch_map(dispatch_table());
  const Address entries[] = {
      // front end
      0x43e670, 0x43e840, 0x43e8f0, 0x43ea60, 0x43ea80, 0x43eba0, 0x43ec30, 0x43ec90, 0x43ed10, 0x43ed20, 0x43ed80,
      0x43edd0, 0x43edf0, 0x43ee10, 0x43ee70, 0x43eea0, 0x43eec0, 0x43eef0, 0x43ef20, 0x43efb0, 0x43e650, 0x43e660,
      // own mixer channels
      0x43f010, 0x43f0c0, 0x43f490, 0x43f190, 0x43f660, 0x43f1a0, 0x43f810, 0x43f240, 0x43f380, 0x43f5e0, 0x43f690,
      0x43f740, 0x43f790,
      // definitions and sample files
      0x43f890, 0x440270, 0x440480, 0x43ffe0, 0x440065, 0x440170, 0x43fef0, 0x43ff10, 0x43ff50, 0x43ffc0,
      // painting
      0x440940, 0x440760, 0x440840, 0x4405f0, 0x440580, 0x440500,
      // music script and player
      0x440be0, 0x440b50, 0x4417d0, 0x441780, 0x441270, 0x43d170, 0x4414c0, 0x441570, 0x441690, 0x4412a0, 0x441480,
      0x441740, 0x441720, 0x441770, 0x441290};
  for (Address a : entries) EXPECT_NE(map.find(a), nullptr) << std::hex << a;
}

class SoundDispatch : public testing::SoundSystemTest {};

TEST_F(SoundDispatch, TheClientGameSlotsKeepTheContractThroughTheDispatcher) {
  start_with_recording_backend();
  m.set_i32(kMilesMode, 1);
  files["x.wav"] = wave(1, 22050, 8, "abcd");
  // The client game pushes three words for its load slot; only the first is read.
  invoke_at<Cdecl, void>(0x43ea60);
  EXPECT_EQ((invoke_at<Cdecl, i32>(0x43ea80, text("x.wav"), 0xdead, 0xbeef)), 1);
  invoke_at<Cdecl, void>(0x43ec30);
  invoke_at<Cdecl, void>(0x43ed20, Ptr(0), 3, 1, 1, 1.0f, 1.0f);
  invoke_at<Cdecl, void>(0x43edf0);
  invoke_at<Cdecl, void>(0x43eea0);
  EXPECT_EQ(call_names(), (std::vector<std::string>{"start", "clear_loops", "frame"}));
  EXPECT_EQ((invoke_at<Cdecl, i32>(0x441290)), 0);
  EXPECT_EQ((invoke_at<Cdecl, Ptr>(0x43d170, 1)), kAudioStateNames + 16);
}

}  // namespace
}  // namespace engine
